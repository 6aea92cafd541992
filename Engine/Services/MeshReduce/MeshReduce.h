// MeshReduce.h: a coarser index list for a triangle mesh by edge collapse, without moving or adding vertices.
// The cheapest edge by an area-weighted quadric error of the position plus a texture-coordinate error is
// collapsed first; collapses that fold or crush triangles or shrink texture-space area too much cost four
// times as much; locked vertices stay; the copies of a welded position (MeshReduceAdj's shared groups) move
// together.
#pragma once

#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include <cstdint>
#include <vector>

// Shared by both forms: fvf is the graphics vertex format of the vertices (its size is the stride; with
// texture set 0, flag 0x100, the first pair feeds the texture error). The locked vertices never move. adj
// must be MeshReduceAdjBuild's result for the same vertices and indices. The surviving triangles are appended
// to out. False, with an Error line and out unchanged, for indices or locked vertices past the vertex count
// or an adjacency of another size.
struct MeshReduceInput {
    uint32_t fvf = 0;
    unsigned vertexCount = 0;
    const void* vertices = nullptr;
    unsigned indexCount = 0;
    const uint16_t* indices = nullptr;
    unsigned lockedCount = 0;
    const uint16_t* locked = nullptr;
    const MeshReduceAdj* adj = nullptr;
    float borderWeight = 100;
    float seamWeight = 100;
};

// Collapses while the cheapest edge costs less than costLimit.
bool MeshReduceByCost(const MeshReduceInput& input, float costLimit, std::vector<uint16_t>* out);
// Performs ((indexCount / 3) - targetTriangles) / 2 collapses (unsigned: a target above the triangle count
// means as many as there are), or fewer when no edge can be collapsed.
bool MeshReduceToCount(const MeshReduceInput& input, unsigned targetTriangles, std::vector<uint16_t>* out);
