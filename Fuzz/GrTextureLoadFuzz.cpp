// GrTextureLoadFuzz.cpp: any bytes as a texture file and as a cube-map file of the in-memory archive, loaded
// through the frame upkeep once the file becomes resident: each texture ends loaded or as the placeholder,
// and nothing asserts.
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include "Base/Rtl/Assert.h"

#include <cstdint>

int GrTextureLoadFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    CGrTestFiles files;
    const std::u16string name = CGrTestFiles::IdPath(0x55);
    files.Put(name, TexBytes(data, data + size), CGrTestFiles::WAITING);
    HGrTexture texture = GrTextureCreateFromFile(name.c_str(), 0);
    HGrTextureCube cube = GrTextureCubeCreateFromFile(name.c_str(), 0);
    files.SetState(name, CGrTestFiles::RESIDENT);
    for (unsigned frame = 0; frame < 11; ++frame) {
        GrTextureResetModifyCount();
        GrTextureFrameUpdate();
        GrTextureCubeUpdate();
    }
    ASSERT(GrTextureIsReady(texture));
    GrTextureCubeState state;
    IGrTextureCubeGetState(cube, &state);
    ASSERT(state.loaded);
    HandleClose(texture);
    HandleClose(cube);
    ASSERT(!IGrTexture2dCount() && !IGrTextureCubeCount());
    return 0;
}
