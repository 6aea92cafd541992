// GrMaterialFileFuzz.cpp: any bytes as a material file image, made into materials with 0 to 4 textures and
// 0 to 4 texture transforms (chosen by the first byte) from memory and through a file: binding, every pass
// a back end may ask for at several stage counts, and the chunks the back ends fetch. Nothing asserts or
// reads outside the image; a material that fails its checks is invalid.
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include <cstdint>

namespace {

void Exercise(HGrMaterial handle, uint8_t capacitySeed) {
    CIGrMaterial* material = IGrMaterialFromHandle(handle);
    GrMaterialIsValid(material);
    uint32_t shaderId, shaderFlags, texturesId, flags, sortOrder;
    GrMaterialGetDrawInfo(material, &shaderId, &shaderFlags, &texturesId, &flags, &sortOrder);
    ASSERT(sortOrder > 0 && sortOrder < GR_SORTS);
    GrMaterialGetTexArrayRange(material);
    GrMaterialGetTexTransformRange(material);
    for (unsigned mask = 0; mask < 4; ++mask) material->m_shader->GetTextureMask(mask);
    for (uint32_t capacity = 2 + capacitySeed % 7; capacity <= 8; capacity += 3) {
        uint32_t counts[33] = {};
        GrStageDef stages[8];
        uint32_t last = 0;
        for (uint32_t pass = 0; pass < 33 && !last; ++pass) {
            counts[pass] = capacity;
            uint32_t outFlags, mask;
            DdiShaderGetPass(shaderId, pass, counts, stages, &outFlags, &mask, &last);
            ASSERT(counts[pass] <= capacity);
        }
    }
    const uint32_t chunks[] = {AMAT_CHUNK_SHADING, AMAT_CHUNK_SETTINGS, AMAT_CHUNK_LAYERS};
    for (uint32_t id : chunks) {
        uint32_t count;
        const void* transforms;
        DdiShaderGetBinary(shaderId, id, &shaderFlags, &flags, &count, &transforms);
    }
}

} // namespace

int GrMaterialFileFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0xFFFFFFFF) return 0;
    static const uint32_t s_texels[16] = {};
    static const GrImageDims s_dims = {4, 4};
    HGrTexture textures[4];
    for (HGrTexture& t : textures) t = GrTextureCreate(s_texels, GR_FORMAT_ARGB8888, &s_dims, 1, 0);
    const unsigned textureCount = data[0] % 5, transformCount = (data[0] / 5) % 5;
    const uint32_t transforms[4] = {0, 3, 1, 0x7F};
    const uint8_t* image = data + 1;
    const unsigned bytes = (unsigned)size - 1;

    HGrMaterial fromMemory =
        GrMaterialCreateFromMemory(bytes, image, textureCount, textures, transformCount, transforms, 0);
    Exercise(fromMemory, data[0]);
    HandleClose(fromMemory);

    CGrTestFiles files;
    files.Put(u"Fuzz\\any.amat", TexBytes(image, image + bytes), CGrTestFiles::WAITING);
    HGrMaterial fromFile =
        GrMaterialCreateFromFile(u"Fuzz\\any.amat", textureCount, textures, transformCount, transforms, 0);
    files.SetState(u"Fuzz\\any.amat", CGrTestFiles::RESIDENT);
    GrMaterialFileUpdate();
    Exercise(fromFile, data[0] / 25);
    HandleClose(fromFile);

    for (HGrTexture t : textures) HandleClose(t);
    ASSERT(!IGrMaterialLiveCount());
    return 0;
}
