// MdlFvf.cpp: model vertex formats and the vertex writer.
#include "Engine/Model/MdlFvf.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvf.h"

#include <cmath>
#include <cstring>

// Composes and converts the packed format words of model vertices, and fills or compares vertices
// laid out by them. MdlFvfBuild makes a model word and sizes it through MdlFvfToGr, while the
// writer and the comparison take the graphics word, so a model word must be converted first. Both
// find a component through OffsetOf, which adds up the sizes of the components with lower bits. No
// state is kept between calls.
uint32_t MdlFvfBuild(unsigned hasNormals, unsigned hasTangents, unsigned hasBitangents, unsigned forceGroups,
                     unsigned texCoordSets, unsigned groupCount, unsigned* vertexSize) {
    ASSERT(texCoordSets <= 8);
    uint32_t fvf = MDL_FVF_POSITION;
    if (hasNormals) fvf |= MDL_FVF_NORMAL;
    // Two sets give (1 << 2) - 1 = 3, which sets bits 4 and 5; no sets leave the field 0.
    fvf |= ((1u << texCoordSets) - 1) << 4;
    if (hasTangents) fvf |= MDL_FVF_TANGENT;
    if (hasBitangents) fvf |= MDL_FVF_BITANGENT;
    if (forceGroups || groupCount > 1) fvf |= MDL_FVF_GROUP;
    if (vertexSize) *vertexSize = GrFvfGetVertexSize(MdlFvfToGr(fvf));
    return fvf;
}

// The low four bits carry over unchanged and the texture-set bits move from bit 4 up to bit 8, so
// 0x31 (position, two sets) becomes 0x301.
uint32_t MdlFvfToGr(uint32_t mdlFvf) {
    uint32_t gr = mdlFvf & 0xF;
    if (mdlFvf & MDL_FVF_TANGENT) gr |= GR_FVF_TANGENT;
    if (mdlFvf & MDL_FVF_BITANGENT) gr |= GR_FVF_BITANGENT;
    gr |= ((mdlFvf & MDL_FVF_TEXCOORD_MASK) >> 4) << 8;
    return gr;
}

namespace {

// Byte offset of the component of bit within a vertex of fvf: the size of the components before it.
unsigned OffsetOf(uint32_t fvf, uint32_t bit) {
    return GrFvfGetVertexSize(fvf & (bit - 1));
}

void WriteComponent(uint8_t* dest, unsigned offset, unsigned stride, unsigned count, const void* source,
                    unsigned size) {
    ASSERT(offset + size <= stride);
    const uint8_t* from = (const uint8_t*)source;
    for (unsigned i = 0; i < count; ++i) memcpy(dest + i * stride + offset, from + i * size, size);
}

} // namespace

void MdlFvfWriteVertices(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                         const MdlVertexSources& sources) {
    uint8_t* out = (uint8_t*)dest;
    const unsigned vec = sizeof(MathVec3);
    if (grFvf & GR_FVF_POSITION)
        WriteComponent(out, OffsetOf(grFvf, GR_FVF_POSITION), stride, vertexCount, sources.positions, vec);
    if (grFvf & GR_FVF_NORMAL)
        WriteComponent(out, OffsetOf(grFvf, GR_FVF_NORMAL), stride, vertexCount, sources.normals, vec);
    const unsigned texOffset = OffsetOf(grFvf, 0x100);
    for (unsigned set = 0; set < GR_FVF_TEXCOORD_COUNT(grFvf); ++set)
        WriteComponent(out, texOffset + 8 * set, stride, vertexCount, sources.texCoords[set], 8);
    if (grFvf & GR_FVF_TANGENT)
        WriteComponent(out, OffsetOf(grFvf, GR_FVF_TANGENT), stride, vertexCount, sources.tangents, vec);
    if (grFvf & GR_FVF_BITANGENT)
        WriteComponent(out, OffsetOf(grFvf, GR_FVF_BITANGENT), stride, vertexCount, sources.bitangents, vec);
    if (!(grFvf & GR_FVF_GROUP)) return;
    const unsigned groupOffset = OffsetOf(grFvf, GR_FVF_GROUP);
    ASSERT(groupOffset + 4 <= stride);
    // Counts {2, 3} with four vertices give indices 0, 0, 1, 1. When the counts add up to less
    // than vertexCount, the remaining vertices keep the group bytes dest already had.
    unsigned index = 0;
    for (uint32_t group = 0; group < sources.groupCount && index < vertexCount; ++group)
        for (unsigned n = 0; n < sources.vertsPerGroup[group] && index < vertexCount; ++n, ++index)
            memcpy(out + index * stride + groupOffset, &group, 4);
}

unsigned MdlFvfCompareTexCoords(uint32_t grFvf, unsigned stride, const void* a, const void* b) {
    // Texture sets are the last components, so everything from the first set to the stride is compared; a
    // format without sets has nothing to tell two vertices apart and compares equal.
    const float tolerance = 1.0f / 256;
    for (unsigned at = OffsetOf(grFvf, 0x100); at + 4 <= stride; at += 4) {
        float fa, fb;
        memcpy(&fa, (const uint8_t*)a + at, 4);
        memcpy(&fb, (const uint8_t*)b + at, 4);
        // The test is negated so that a NaN counts as a difference; a gap of exactly 1/256 still
        // matches.
        if (!(std::fabs(fa - fb) <= tolerance)) return 0;
    }
    return 1;
}

// For (0,0,0), (3,0,0), (0,4,0) the cross product is (0,0,12) and the area 6; corners on one line
// give 0.
float MdlTriangleArea(const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
}
