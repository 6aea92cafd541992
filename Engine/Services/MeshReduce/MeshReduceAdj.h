// MeshReduceAdj.h: triangle adjacency of a 16-bit indexed mesh, by vertex index and by welded position, and
// the groups of vertices that share one welded position (the copies that texture seams and hard normals
// make).
#pragma once

#include <cstdint>
#include <vector>

struct MeshReduceAdj {
    // Three entries per triangle (edge k runs from corner k to corner k + 1): a triangle holding the same
    // edge in the opposite direction, or -1.
    std::vector<int32_t> indexAdj;    // by vertex index
    std::vector<int32_t> positionAdj; // by welded position
    // For every welded position that two or more vertices share: the count n, then the n vertex indices
    // (groups in the order their positions were first met; within a group the vertex met last first).
    std::vector<uint16_t> sharedGroups;
};

enum EMeshReduceAdj : int {
    MESH_ADJ_REFUSED = -1, // an index past the vertices, or a position not finite or too far out to bucket
    MESH_ADJ_OK = 0,
    MESH_ADJ_SHARED_EDGE = 1, // some directed edge between welded positions occurs in more than one triangle
};

// Every vertex starts with its position (three floats); vertexSize is the stride in bytes (at least 12).
// Vertices within weldDistance of one another (and in neighbouring buckets of 10 x weldDistance along
// x + y + z) are welded. A refusal logs an Error line and leaves result as it was.
int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, float weldDistance, MeshReduceAdj* result);
