// MdlCloth.h: cloth records of model geometry. A compressed record (as delivered) is expanded once into the
// record the instance build reads: constraint edges with rest lengths for the full and the reduced mesh, the
// reduced mesh itself with barycentric transitions for the vertices it drops, and the per-frame force.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Model/MdlFile.h"

#include <cstdint>
#include <vector>

enum EMdlClothFlag : uint8_t {
    MDL_CLOTH_NO_REDUCED = 0x2,  // no reduced resolution (added by the expansion when there is none)
    MDL_CLOTH_ALL_VALUES = 0x40, // the per-vertex values cover every vertex, not only the locked ones
};

constexpr unsigned MDL_CLOTH_PACKED_HEADER_BYTES = 31;
constexpr unsigned MDL_CLOTH_HEADER_BYTES = 46;
constexpr unsigned MDL_CLOTH_RECORD_BYTES = 36; // the records carried through for the graphics core
constexpr float MDL_CLOTH_WELD = 0.1f;

// One expanded cloth record, copied out of the file into aligned arrays. Locked vertices are 0 to
// lockedCount - 1; the reduced mesh uses vertices 0 to reducedVertexCount - 1, and vertex
// reducedVertexCount + j is placed by transition j (weights and parents, three each).
struct MdlCloth {
    uint32_t countA = 0;
    uint32_t countB = 0;
    uint32_t value = 0; // carried through unchanged
    uint8_t flags = 0;
    float weight = 1; // weight factor: scales gravity and divides the wind
    uint8_t rigidness = 1;
    uint8_t bend = 0;
    uint8_t texSets = 0; // vertex: position, then texSets pairs of floats
    uint32_t vertexCount = 0;
    uint32_t lockedCount = 0;
    uint32_t recordCount = 0;
    uint32_t reducedVertexCount = 0; // kept when the reduced mesh was dropped (flag MDL_CLOTH_NO_REDUCED)
    std::vector<uint8_t> array1;     // countA x 4 bytes
    std::vector<uint8_t> array2;     // countB x 4 bytes
    std::vector<float> values;       // per vertex, or per locked vertex without MDL_CLOTH_ALL_VALUES
    std::vector<float> vertices;     // vertexCount x (3 + 2 x texSets)
    std::vector<uint16_t> indices;   // full mesh, three per triangle
    std::vector<uint8_t> records;    // recordCount x MDL_CLOTH_RECORD_BYTES
    std::vector<float> softness;     // one per free vertex (softness / 255), or none
    std::vector<uint16_t> edges;     // full-mesh constraint pairs
    std::vector<float> restLengths;  // one per pair
    std::vector<uint16_t> reducedEdges;
    std::vector<float> reducedRestLengths;
    std::vector<uint16_t> reducedIndices;
    std::vector<float> transitionWeights;    // three per dropped vertex
    std::vector<uint16_t> transitionParents; // three per dropped vertex

    unsigned VertexFloats() const { return 3 + 2u * texSets; }
    bool HasReduced() const { return !(flags & MDL_CLOTH_NO_REDUCED); }
};

// Expands one compressed cloth record at data (at most bytes long) and appends the expanded record to out.
// Answers the bytes the compressed record took, or 0 for data that does not fit or cannot be a cloth
// (indices out of range, edges of length 0.001 or less or infinite, counts that disagree, rigidness outside
// 1-31, no locked vertex, too many edges, a weight factor 0 or not finite); then *why names the fault and
// out is unchanged.
size_t MdlClothExpand(const uint8_t* data, size_t bytes, std::vector<uint8_t>* out, const char** why);

// Reads one expanded record; answers the bytes it took, or 0 (with an Error line) when it does not fit or
// names vertices past its counts.
size_t MdlClothRead(const uint8_t* data, size_t bytes, MdlCloth* cloth);
// Reads the count records of a geometry's cloth section; false (with an Error line) when one fails or bytes
// are left over.
bool MdlClothReadAll(MdlBytes section, unsigned count, std::vector<MdlCloth>* cloths);

// The acceleration handed to the solver each frame: the wind divided by the weight factor, plus gravity
// (980 units per second squared, +z is down) scaled by it.
MathVec3 MdlClothForce(const MathVec3& wind, float weight);

// The connectivity check of a reduced cloth: every locked vertex used and every triangle edge reachable from
// a locked vertex. A failure names the first unreached edge in an Error line.
bool MdlClothConnected(unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                       unsigned lockedCount);
