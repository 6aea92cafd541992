// MdlFvf.h: the compact vertex format word that expanded model geosets store, its conversion to the graphics
// core's format, the writer that places each vertex component at its graphics offset, and the texture
// coordinate comparison that seam welding uses.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

enum EMdlFvf : uint32_t {
    MDL_FVF_POSITION = 0x1,        // 3 floats
    MDL_FVF_GROUP = 0x2,           // blend-group index, 32 bits
    MDL_FVF_NORMAL = 0x4,          // 3 floats
    MDL_FVF_DIFFUSE = 0x8,         // 32-bit colour
    MDL_FVF_TEXCOORD_MASK = 0xFF0, // set i (2 floats) is bit 4 + i; sets are always the lowest ones
    MDL_FVF_TANGENT = 0x1000,      // 3 floats
    MDL_FVF_BITANGENT = 0x2000,    // 3 floats
};

// The format of an expanded geoset: position always, a normal when hasNormals, texCoordSets (0..8) sets, a
// tangent and a bitangent when present, a blend group when forced or when groupCount is above 1. Writes the
// graphics vertex size to *vertexSize when it is not null.
uint32_t MdlFvfBuild(unsigned hasNormals, unsigned hasTangents, unsigned hasBitangents, unsigned forceGroups,
                     unsigned texCoordSets, unsigned groupCount, unsigned* vertexSize);

// The graphics format (GrFvf.h) of a model format word.
uint32_t MdlFvfToGr(uint32_t mdlFvf);

// The source arrays of MdlFvfWriteVertices; an array whose component the format lacks is not read.
struct MdlVertexSources {
    const MathVec3* positions = nullptr;
    const MathVec3* normals = nullptr;
    const MathVec3* tangents = nullptr;
    const MathVec3* bitangents = nullptr;
    const float* const* texCoords = nullptr; // per set, 2 floats a vertex
    unsigned groupCount = 0;
    const unsigned* vertsPerGroup = nullptr; // groupCount entries
};

// Fills every component of grFvf present in vertexCount vertices of stride bytes at dest. The vertices of the
// first group count get group index 0, the next count index 1, and so on, stopping at vertexCount.
void MdlFvfWriteVertices(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                         const MdlVertexSources& sources);

// 1 when every texture-coordinate pair of b lies within 1/256 of a's in both u and v, else 0. A format
// without texture sets gives 1.
unsigned MdlFvfCompareTexCoords(uint32_t grFvf, unsigned stride, const void* a, const void* b);

// Half the length of (b - a) x (c - a).
float MdlTriangleArea(const MathVec3& a, const MathVec3& b, const MathVec3& c);
