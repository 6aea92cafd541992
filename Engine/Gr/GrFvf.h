// GrFvf.h: the vertex format word that describes every vertex array of the graphics core, the byte layout
// of a vertex of any format, and the conversion of vertex arrays from one format into another, optionally
// moving positions and directions by per-vertex matrices (software skinning by blend group).
#pragma once

#include "Engine/Gr/GrMath.h"

#include <cstdint>

// A vertex holds the components of its set bits, tightly packed in this order; other bits (7, 16-31) carry
// no data.
enum EGrFvf : uint32_t {
    GR_FVF_POSITION = 0x1,       // x, y, z: 3 floats
    GR_FVF_GROUP = 0x2,          // blend group, 32 bits; conversions index the matrices by its low byte
    GR_FVF_NORMAL = 0x4,         // 3 floats
    GR_FVF_DIFFUSE = 0x8,        // 32-bit ARGB
    GR_FVF_TANGENT = 0x10,       // 3 floats
    GR_FVF_BITANGENT = 0x20,     // 3 floats
    GR_FVF_TANGENT_FRAME = 0x40, // three packed words: normal, tangent, bitangent (GrFvfPackVector)
    GR_FVF_TEXCOORD_MASK = 0xff00,
};
// Texture set k (u, v: 2 floats) is bit 8 + k; GR_FVF_TEXCOORDS(n) is the mask of sets 0 to n - 1.
constexpr uint32_t GR_FVF_TEXCOORDS(unsigned n) {
    return ((1u << n) - 1) << 8;
}
// The sets up to the highest one present (contiguous sets from set 0 assumed); 0 without sets.
constexpr unsigned GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    unsigned count = 0;
    for (uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8; sets; sets >>= 1) ++count;
    return count;
}

// Bytes of one vertex: the sum of the sizes of the components present.
unsigned GrFvfGetVertexSize(uint32_t fvf);
// Bytes of one vertex when every texture set up to the highest one counts (gaps included); equals
// GrFvfGetVertexSize for contiguous sets.
unsigned GrFvfGetStorageSize(uint32_t fvf);
// The models' format: position, texCoordCount sets, a normal when hasNormal, a group when groupCount > 1.
void GrFvfCompose(unsigned hasNormal, unsigned texCoordCount, unsigned groupCount, uint32_t* fvf,
                  unsigned* vertexSize);

// Packs a direction of components in [-1, 1] into (X << 16) | (Y << 8) | Z, each byte 256 (0.5 + 0.49999952
// c) truncated: -1 gives 0, 0 gives 128, 1 gives 255.
uint32_t GrFvfPackVector(float x, float y, float z);

// Writes count vertices of destFvf into dest from vertex index destFirst on, from count vertices of
// sourceFvf at source. matrices (may be null when nothing is transformed) are 3 x 4 records indexed by a
// vertex's group byte when the source has a group, else the first one only; transform (0 or 1) moves
// positions and directions through them, and is forced on when the source's group would be dropped. A
// destination with a group under a transform asserts. Same format without a transform copies the bytes.
// Any thread; the ranges must not overlap.
void ConvertFvf(void* dest, unsigned destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                unsigned count, const GrMatrix* matrices, unsigned transform);

// Applies matrix to texture set texCoord (below GR_FVF_TEXCOORD_COUNT(fvf), asserted) of count vertices from
// index first on, in place: by its flags nothing (0 without translation), a translation (0), a scale and
// translation (GR_MATRIX_SCALE alone), or the full 2 x 2 part and translation.
void GrFvfTransformTexCoords(void* vertices, unsigned first, uint32_t fvf, unsigned texCoord, unsigned count,
                             const GrMatrix* matrix);
