// MeshReduceAdj.cpp: vertices are welded through buckets along x + y + z: a vertex looks in its own bucket
// and the two above it, and a new shared position is stored one bucket below its own. The asymmetry is
// deliberate: the stored adjacency of delivered models was made this way, and re-expansion must repeat it.
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

struct SharedVertex {
    float position[3];
    int32_t key;                // the bucket it is stored under
    std::vector<uint16_t> uses; // the vertex met last first
};

// Shared vertices by cells twice the weld distance wide: a vertex within the weld distance of another lies
// in one of the 27 cells around it. Only a faster way to find the same candidates the buckets hold.
struct CellGrid {
    double scale;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;

    static int64_t Cell(double coordinate) {
        // Far-out coordinates share the edge cells; the distance test still tells them apart.
        return (int64_t)std::floor(std::clamp(coordinate, -1e15, 1e15));
    }
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        return (uint64_t)x * 73856093u ^ (uint64_t)y * 19349663u ^ (uint64_t)z * 83492791u;
    }
    template <class Visit> void Around(const float p[3], Visit visit) const {
        const int64_t x = Cell(p[0] * scale), y = Cell(p[1] * scale), z = Cell(p[2] * scale);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(Key(x + dx, y + dy, z + dz));
                    if (it != cells.end())
                        for (uint32_t s : it->second) visit(s);
                }
    }
    void Add(const float p[3], uint32_t s) {
        cells[Key(Cell(p[0] * scale), Cell(p[1] * scale), Cell(p[2] * scale))].push_back(s);
    }
};

// Bucket keys stay well inside 32 bits so that key + 2 cannot overflow.
constexpr double MAX_BUCKET = 1 << 30;

// Directed edges, each with the first triangle that used it: open addressing over a power of two.
class EdgeTable {
public:
    explicit EdgeTable(size_t count) {
        size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        m_keys.assign(capacity, EMPTY);
        m_triangles.resize(capacity);
    }
    // False when the edge was there already (its first triangle stays).
    bool Add(uint64_t key, int32_t triangle) {
        size_t at = Slot(key);
        for (; m_keys[at] != EMPTY; at = (at + 1) & (m_keys.size() - 1))
            if (m_keys[at] == key) return false;
        m_keys[at] = key;
        m_triangles[at] = triangle;
        return true;
    }
    int32_t Find(uint64_t key) const {
        for (size_t at = Slot(key); m_keys[at] != EMPTY; at = (at + 1) & (m_keys.size() - 1))
            if (m_keys[at] == key) return m_triangles[at];
        return -1;
    }

private:
    static constexpr uint64_t EMPTY = ~0ull; // no vertex number reaches it
    size_t Slot(uint64_t key) const {
        return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_keys.size() - 1);
    }
    std::vector<uint64_t> m_keys;
    std::vector<int32_t> m_triangles;
};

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
    if (vertexSize < 12 || !vertexCount || !vertices || !indexCount || !indices || indexCount % 3 ||
        !result || vertexCount > 65536 || !(weldDistance > 0)) {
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

    // Weld: each vertex joins the first shared vertex within reach, or makes a new one. The buckets are
    // searched as keys k, k + 1, k + 2, each in the order its shared vertices were made, so the first is the
    // candidate of the lowest key and then the lowest number.
    std::vector<SharedVertex> shared;
    CellGrid grid{1.0 / (2.0 * weldDistance), {}};
    std::vector<uint32_t> sharedOf(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        float p[3];
        const double bucket =
            ReadPosition(base, vertexSize, v, p) ? std::trunc((p[0] + p[1] + p[2]) / bucketWidth) : NAN;
        if (!(std::fabs(bucket) < MAX_BUCKET)) {
            LogMsg(LOG_ERROR, "Mesh adjacency refused: vertex %u is not finite or too far out.\n", v);
            return MESH_ADJ_REFUSED;
        }
        const int32_t key = (int32_t)bucket - 1;
        uint32_t found = UINT32_MAX;
        grid.Around(p, [&](uint32_t s) {
            const SharedVertex& candidate = shared[s];
            if (candidate.key < key || candidate.key > key + 2) return;
            if (found != UINT32_MAX &&
                (candidate.key > shared[found].key || (candidate.key == shared[found].key && s > found)))
                return;
            const float* q = candidate.position;
            const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            if (dx * dx + dy * dy + dz * dz <= weldSq) found = s;
        });
        if (found == UINT32_MAX) {
            found = (uint32_t)shared.size();
            shared.push_back({{p[0], p[1], p[2]}, key, {}});
            grid.Add(p, found);
        }
        shared[found].uses.insert(shared[found].uses.begin(), (uint16_t)v);
        sharedOf[v] = found;
    }

    // Directed edges: each remembers the first triangle that used it.
    int answer = MESH_ADJ_OK;
    EdgeTable byPosition(indexCount), byIndex(indexCount);
    const unsigned triangles = indexCount / 3;
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            if (!byPosition.Add(EdgeKey(sharedOf[a], sharedOf[b]), (int32_t)t)) answer = MESH_ADJ_SHARED_EDGE;
            byIndex.Add(EdgeKey(a, b), (int32_t)t);
        }

    MeshReduceAdj out;
    out.indexAdj.resize(indexCount);
    out.positionAdj.resize(indexCount);
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            out.positionAdj[3 * t + k] = byPosition.Find(EdgeKey(sharedOf[b], sharedOf[a]));
            out.indexAdj[3 * t + k] = byIndex.Find(EdgeKey(b, a));
        }
    for (const SharedVertex& s : shared)
        if (s.uses.size() > 1) {
            out.sharedGroups.push_back((uint16_t)s.uses.size());
            out.sharedGroups.insert(out.sharedGroups.end(), s.uses.begin(), s.uses.end());
        }
    *result = std::move(out);
    return answer;
}
