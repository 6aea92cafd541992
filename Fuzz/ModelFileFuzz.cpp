// ModelFileFuzz.cpp: any bytes as the expanded container of a model file: its name lists, geometry,
// skeleton and cameras through the readers the loader uses. Nothing asserts or reads outside the image; a
// chunk that fails its checks answers a failure code.
#include "Engine/Model/MdlFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000 || !RiffGetType((unsigned)size, data)) return 0;
    HRiff riff = RiffOpen(0, (unsigned)size, data);
    std::vector<std::u16string> names;
    for (uint32_t chunk :
         {MDL_CHUNK_SOUND_NAMES, MDL_CHUNK_ANIMATION_NAMES, MDL_CHUNK_TEXTURE_NAMES_2, MDL_CHUNK_CHILD_NAMES})
        MdlReadNameList(riff, chunk, &names);

    MdlGeometry geometry;
    MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES, &geometry.m_textureNames);
    unsigned bytes = 0;
    if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
        MdlReadGeometry(&geometry, chunk, bytes);
        RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
    }
    MdlSkeleton skeleton;
    if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes)) {
        MdlParseSkeleton(&skeleton, chunk, bytes);
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    }
    MdlReadCameras(&skeleton, riff);
    HandleClose(riff);
    return 0;
}
