// MeshReduceAdj.cpp: vertices are welded through buckets along x + y + z: a vertex looks in its own bucket
// and the two above it, and a new shared position is stored one bucket below its own. The asymmetry is
// deliberate: the stored adjacency of delivered models was made this way, and re-expansion must repeat it.
#include "Engine/Services/MeshReduce/MeshReduceAdj.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct SharedVertex {
    float position[3];
    int32_t key; // the bucket it is stored under
};

// Shared vertices by cells four weld distances wide, so that the reach of a vertex (a little over the weld
// distance each way) touches at most two cells along each axis. Only a faster way to find the same
// candidates the buckets hold: cells whose keys collide merely add candidates the distance test rejects.
class CellGrid {
public:
    CellGrid(double weldDistance, unsigned capacityFor)
        : m_scale(1.0 / (4.0 * weldDistance)), m_reach(1.01 * weldDistance) {
        size_t capacity = 16;
        while (capacity < 2 * (size_t)capacityFor) capacity *= 2;
        m_keys.assign(capacity, EMPTY);
        m_heads.resize(capacity);
    }
    template <class Visit> void Around(const float p[3], Visit visit) const {
        int64_t lo[3], hi[3];
        for (unsigned a = 0; a < 3; ++a) {
            lo[a] = Cell(((double)p[a] - m_reach) * m_scale);
            hi[a] = Cell(((double)p[a] + m_reach) * m_scale);
        }
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z)
                    for (int32_t s = Head(Key(x, y, z)); s >= 0; s = m_next[(size_t)s]) visit((uint32_t)s);
    }
    // Shared vertex s (the next number) joins the cell of p.
    void Add(const float p[3], uint32_t s) {
        const uint64_t key =
            Key(Cell((double)p[0] * m_scale), Cell((double)p[1] * m_scale), Cell((double)p[2] * m_scale));
        size_t at = Slot(key);
        while (m_keys[at] != EMPTY && m_keys[at] != key) at = (at + 1) & (m_keys.size() - 1);
        if (m_keys[at] == EMPTY) {
            m_keys[at] = key;
            m_heads[at] = -1;
        }
        m_next.push_back(m_heads[at]);
        m_heads[at] = (int32_t)s;
    }

private:
    static constexpr uint64_t EMPTY = ~0ull;
    static int64_t Cell(double coordinate) {
        // Far-out coordinates share the edge cells; the distance test still tells them apart.
        return (int64_t)std::floor(std::clamp(coordinate, -1e15, 1e15));
    }
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        const uint64_t key = (uint64_t)x * 73856093u ^ (uint64_t)y * 19349663u ^ (uint64_t)z * 83492791u;
        return key == EMPTY ? 0 : key;
    }
    size_t Slot(uint64_t key) const {
        return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 24) & (m_keys.size() - 1);
    }
    int32_t Head(uint64_t key) const {
        for (size_t at = Slot(key); m_keys[at] != EMPTY; at = (at + 1) & (m_keys.size() - 1))
            if (m_keys[at] == key) return m_heads[at];
        return -1;
    }

    double m_scale, m_reach;
    std::vector<uint64_t> m_keys;
    std::vector<int32_t> m_heads; // the newest shared vertex of the cell
    std::vector<int32_t> m_next;  // per shared vertex, the one added to its cell before it
};

// Bucket keys stay well inside 32 bits so that key + 2 cannot overflow.
constexpr double MAX_BUCKET = 1 << 30;

// Directed edges grouped by their start vertex, each group sorted by end vertex and then by the edge's place
// in the index list, so that the first match of a search is the first triangle that used the edge.
class EdgeLists {
public:
    // Edge e (corner e % 3 of triangle e / 3 to the next corner) runs from from(e) to to(e), both below
    // vertexCount.
    template <class From, class To>
    EdgeLists(unsigned vertexCount, unsigned edgeCount, From from, To to)
        : m_start(vertexCount + 1, 0), m_entries(edgeCount) {
        for (unsigned e = 0; e < edgeCount; ++e) ++m_start[from(e) + 1];
        for (unsigned v = 0; v < vertexCount; ++v) m_start[v + 1] += m_start[v];
        std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (unsigned e = 0; e < edgeCount; ++e) m_entries[fill[from(e)]++] = (uint64_t)to(e) << 32 | e;
        for (unsigned v = 0; v < vertexCount; ++v)
            std::sort(m_entries.begin() + m_start[v], m_entries.begin() + m_start[v + 1]);
    }
    // Whether some edge occurs more than once.
    bool HasRepeats() const {
        for (size_t v = 0; v + 1 < m_start.size(); ++v)
            for (uint32_t i = m_start[v] + 1; i < m_start[v + 1]; ++i)
                if (m_entries[i] >> 32 == m_entries[i - 1] >> 32) return true;
        return false;
    }
    // The first triangle with the edge from a to b, or -1.
    int32_t Find(uint32_t a, uint32_t b) const {
        const auto first = m_entries.begin() + m_start[a], last = m_entries.begin() + m_start[a + 1];
        const auto at = std::lower_bound(first, last, (uint64_t)b << 32);
        return at != last && *at >> 32 == b ? (int32_t)((uint32_t)*at / 3) : -1;
    }

private:
    std::vector<uint32_t> m_start;
    std::vector<uint64_t> m_entries; // end vertex << 32 | edge
};

bool ReadPosition(const uint8_t* base, unsigned vertexSize, unsigned vertex, float out[3]) {
    memcpy(out, base + (size_t)vertex * vertexSize, 12);
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

} // namespace

int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, float weldDistance, MeshReduceAdj* result) {
    if (vertexSize < 12 || !vertexCount || !vertices || !indexCount || !indices || indexCount % 3 ||
        !result || vertexCount > 65536 || !(weldDistance > 0)) {
        LogMsg(LOG_ERROR, "Mesh adjacency refused: %u vertices of %u bytes, %u indices.", vertexCount,
               vertexSize, indexCount);
        return MESH_ADJ_REFUSED;
    }
    for (unsigned i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) {
            LogMsg(LOG_ERROR, "Mesh adjacency refused: index %u names vertex %u of %u.", i, indices[i],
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
    CellGrid grid(weldDistance, vertexCount);
    std::vector<uint32_t> sharedOf(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        float p[3];
        const double bucket =
            ReadPosition(base, vertexSize, v, p) ? std::trunc((p[0] + p[1] + p[2]) / bucketWidth) : NAN;
        if (!(std::fabs(bucket) < MAX_BUCKET)) {
            LogMsg(LOG_ERROR, "Mesh adjacency refused: vertex %u is not finite or too far out.", v);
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
            shared.push_back({{p[0], p[1], p[2]}, key});
            grid.Add(p, found);
        }
        sharedOf[v] = found;
    }

    // Directed edges: a search finds the first triangle that used one.
    const unsigned triangles = indexCount / 3;
    const auto from = [indices](unsigned e) -> uint32_t { return indices[e]; };
    const auto to = [indices](unsigned e) -> uint32_t { return indices[e - e % 3 + (e % 3 + 1) % 3]; };
    const EdgeLists byIndex(vertexCount, indexCount, from, to);
    const EdgeLists byPosition((unsigned)shared.size(), indexCount,
                               [&](unsigned e) { return sharedOf[from(e)]; },
                               [&](unsigned e) { return sharedOf[to(e)]; });
    const int answer = byPosition.HasRepeats() ? MESH_ADJ_SHARED_EDGE : MESH_ADJ_OK;

    MeshReduceAdj out;
    out.indexAdj.resize(indexCount);
    out.positionAdj.resize(indexCount);
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            out.positionAdj[3 * t + k] = byPosition.Find(sharedOf[b], sharedOf[a]);
            out.indexAdj[3 * t + k] = byIndex.Find(b, a);
        }
    // Each group lists its vertices from the last met to the first: by shared vertex, counted, then filled
    // from the highest vertex number down.
    std::vector<uint32_t> groupEnd(shared.size() + 1, 0);
    for (unsigned v = 0; v < vertexCount; ++v) ++groupEnd[sharedOf[v] + 1];
    for (size_t s = 0; s < shared.size(); ++s) groupEnd[s + 1] += groupEnd[s];
    std::vector<uint16_t> byShared(vertexCount);
    std::vector<uint32_t> fill(groupEnd.begin(), groupEnd.end() - 1);
    for (unsigned v = vertexCount; v-- > 0;) byShared[fill[sharedOf[v]]++] = (uint16_t)v;
    for (size_t s = 0; s < shared.size(); ++s) {
        const uint32_t count = groupEnd[s + 1] - groupEnd[s];
        if (count < 2) continue;
        out.sharedGroups.push_back((uint16_t)count);
        out.sharedGroups.insert(out.sharedGroups.end(), byShared.begin() + groupEnd[s],
                                byShared.begin() + groupEnd[s + 1]);
    }
    *result = std::move(out);
    return answer;
}
