// MeshReduceAdj.cpp: vertices are welded through buckets along x + y + z: a vertex looks in its own bucket
// and the two above it, and a new shared position is stored one bucket below its own. The asymmetry is
// deliberate: the stored adjacency of delivered models was made this way, and re-expansion must repeat it.
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

struct SharedVertex {
    float position[3];
    std::vector<uint16_t> uses; // the vertex met last first
};

// Bucket keys stay well inside 32 bits so that key + 2 cannot overflow.
constexpr double MAX_BUCKET = 1 << 30;

uint64_t EdgeKey(uint32_t a, uint32_t b) {
    return (uint64_t)a << 32 | b;
}

bool ReadPosition(const uint8_t* base, unsigned vertexSize, unsigned vertex, float out[3]) {
    memcpy(out, base + (size_t)vertex * vertexSize, 12);
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

} // namespace

int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, float weldDistance, MeshReduceAdj* result) {
    if (vertexSize < 12 || !vertexCount || !vertices || !indexCount || !indices || indexCount % 3 || !result || vertexCount > 65536 ||
        !(weldDistance > 0)) {
        LogMsg(LOG_ERROR, "Mesh adjacency refused: %u vertices of %u bytes, %u indices.\n", vertexCount,
               vertexSize, indexCount);
        return MESH_ADJ_REFUSED;
    }
    for (unsigned i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) {
            LogMsg(LOG_ERROR, "Mesh adjacency refused: index %u names vertex %u of %u.\n", i, indices[i],
                   vertexCount);
            return MESH_ADJ_REFUSED;
        }

    const float weldSq = weldDistance * weldDistance;
    const float bucketWidth = 10 * weldDistance;
    const uint8_t* base = static_cast<const uint8_t*>(vertices);

    // Weld: each vertex joins the first shared vertex within reach, or makes a new one.
    std::vector<SharedVertex> shared;
    std::unordered_map<int32_t, std::vector<uint32_t>> buckets;
    buckets.reserve(8);
    std::vector<uint32_t> sharedOf(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        float p[3];
        const double bucket = ReadPosition(base, vertexSize, v, p) ? std::trunc((p[0] + p[1] + p[2]) / bucketWidth)
                                                                   : NAN;
        if (!(std::fabs(bucket) < MAX_BUCKET)) {
            LogMsg(LOG_ERROR, "Mesh adjacency refused: vertex %u is not finite or too far out.\n", v);
            return MESH_ADJ_REFUSED;
        }
        const int32_t key = (int32_t)bucket - 1;
        uint32_t found = UINT32_MAX;
        for (int32_t k = key; k <= key + 2 && found == UINT32_MAX; ++k) {
            auto it = buckets.find(k);
            if (it == buckets.end()) continue;
            for (uint32_t s : it->second) {
                const float* q = shared[s].position;
                const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
                if (dx * dx + dy * dy + dz * dz <= weldSq) {
                    found = s;
                    break;
                }
            }
        }
        if (found == UINT32_MAX) {
            found = (uint32_t)shared.size();
            shared.push_back({{p[0], p[1], p[2]}, {}});
            buckets[key].push_back(found);
        }
        shared[found].uses.insert(shared[found].uses.begin(), (uint16_t)v);
        sharedOf[v] = found;
    }

    // Directed edges: each remembers the first triangle that used it.
    int answer = MESH_ADJ_OK;
    std::unordered_map<uint64_t, int32_t> byPosition, byIndex;
    byPosition.reserve(indexCount);
    byIndex.reserve(indexCount);
    const unsigned triangles = indexCount / 3;
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            if (!byPosition.emplace(EdgeKey(sharedOf[a], sharedOf[b]), (int32_t)t).second) answer = MESH_ADJ_SHARED_EDGE;
            byIndex.emplace(EdgeKey(a, b), (int32_t)t);
        }

    MeshReduceAdj out;
    out.indexAdj.resize(indexCount);
    out.positionAdj.resize(indexCount);
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            auto p = byPosition.find(EdgeKey(sharedOf[b], sharedOf[a]));
            out.positionAdj[3 * t + k] = p == byPosition.end() ? -1 : p->second;
            auto i = byIndex.find(EdgeKey(b, a));
            out.indexAdj[3 * t + k] = i == byIndex.end() ? -1 : i->second;
        }
    for (const SharedVertex& s : shared)
        if (s.uses.size() > 1) {
            out.sharedGroups.push_back((uint16_t)s.uses.size());
            out.sharedGroups.insert(out.sharedGroups.end(), s.uses.begin(), s.uses.end());
        }
    *result = std::move(out);
    return answer;
}
