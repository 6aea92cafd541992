// PackMaterial.cpp: material file images of programmable materials: the settings and layer chunks the core
// checks, and the binary shading block.
#include "Tools/Pack/Pack.h"

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back((uint8_t)(value >> 8 * i));
}

void PutChunk(std::vector<uint8_t>* out, const char id[4], const std::vector<uint8_t>& data) {
    out->insert(out->end(), id, id + 4);
    Put32(out, (uint32_t)data.size());
    out->insert(out->end(), data.begin(), data.end());
}

std::vector<uint8_t> Settings(const PackMaterialDesc& desc) {
    // texArrayRange, textureCount, texTransformRange, sort code; settings (none) and texture types (the
    // cube textures); the four texture masks: every texture.
    std::vector<uint8_t> d = {
        1, (uint8_t)desc.textureCount, desc.texTransformRange, (uint8_t)desc.sortCode, 0, 0};
    d.push_back((uint8_t)desc.cubeMask);
    d.push_back((uint8_t)(desc.cubeMask >> 8));
    for (int i = 0; i < 4; ++i) Put32(&d, (1u << desc.textureCount) - 1);
    return d;
}

// Five parallel arrays after a header of the count and one self-relative offset per array.
std::vector<uint8_t> Layers(const PackMaterialDesc& desc) {
    const uint32_t count = desc.textureCount;
    std::vector<uint8_t> d;
    Put32(&d, count);
    for (uint32_t field = 0; field < 5; ++field) Put32(&d, 24 + field * 4 * count - (4 + 4 * field));
    for (uint32_t i = 0; i < count; ++i) Put32(&d, 0);          // load
    for (uint32_t i = 0; i < count; ++i) Put32(&d, 0);          // coordinate set 0
    for (uint32_t i = 0; i < count; ++i) Put32(&d, 0xFFFFFFFF); // no texture transform
    for (uint32_t i = 0; i < count; ++i) Put32(&d, 0);          // no flags
    for (uint32_t i = 0; i < count; ++i) Put32(&d, i);          // texture i
    return d;
}

} // namespace

bool PackMaterialFile(const PackMaterialDesc& desc, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    if (desc.textureCount < 1 || desc.textureCount > 8) {
        *error = "a material samples 1 to 8 textures";
        return false;
    }
    std::vector<uint8_t> shading;
    if (!PackShaderBinary(desc.shading, &shading, error)) return false;
    std::vector<uint8_t> image;
    Put32(&image, 0x54414D41); // "AMAT"
    Put32(&image, 4);
    PutChunk(&image, "GRMT", Settings(desc));
    PutChunk(&image, "GRSN", Layers(desc));
    image.insert(image.end(), shading.begin(), shading.end());
    *out = std::move(image);
    return true;
}
