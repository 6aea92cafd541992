// GrVertexPacker.cpp: the eight packers that write position, normal and texture-coordinate vertices from
// three separate arrays (cloth writes its vertices with them; the flip packers give the back faces).
#include "Engine/Gr/GrTexture.h"

namespace {

constexpr unsigned SLOTS = 8;
// Filled by the packers' constructors before main; constant-initialised, so it exists before the first one.
const GrVertexPacker* s_packerSlots[SLOTS];

} // namespace

GrVertexPacker::GrVertexPacker(unsigned setCount, unsigned flip)
    : setCount(setCount), flip(flip), key(setCount << (flip != 0)) {
    const GrVertexPacker** slot = &s_packerSlots[key % SLOTS];
    while (*slot) slot = const_cast<const GrVertexPacker**>(&(*slot)->m_next);
    *slot = this;
}

void GrVertexPacker::Pack(float* dest, const float* positions, const float* normals, const float* texCoords,
                          unsigned count) const {
    const unsigned uvFloats = 2 * setCount;
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned k = 0; k < 3; ++k) *dest++ = positions[3 * i + k];
        // Why: 0 - x rather than -x, so that a zero normal stays +0.
        for (unsigned k = 0; k < 3; ++k) *dest++ = flip ? 0.0f - normals[3 * i + k] : normals[3 * i + k];
        for (unsigned k = 0; k < uvFloats; ++k) *dest++ = texCoords[uvFloats * i + k];
    }
}

namespace {

struct Packer final : GrVertexPacker {
    using GrVertexPacker::GrVertexPacker;
};

const Packer s_packers[8] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};

} // namespace

const GrVertexPacker* GrVertexPackerFind(unsigned setCount, unsigned flip) {
    const uint32_t key = setCount << (flip != 0);
    for (const GrVertexPacker* packer = s_packerSlots[key % SLOTS]; packer; packer = packer->m_next)
        if (packer->key == key && packer->setCount == setCount && packer->flip == flip) return packer;
    return nullptr;
}
