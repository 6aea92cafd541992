// PathImport.cpp: the bloated path payload read into a PathState. Every count and index comes from the data,
// so each is checked against the bytes present and the arrays it points into before it is used; a failure
// logs one Error line and leaves nothing behind.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/PathLocal.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

// Turns a stored path payload into a PathState by walking one Reader cursor through the chunks in
// their stored order. PathCreateFromData runs the steps and stops at the first that returns false,
// and a step leaves the cursor where the next chunk must begin. ReadMaps hands the planes one
// after another to a PlaneReader, which sizes a single block from the plane's counts and then
// turns stored indices into pointers within it. Trapezoid ids, node ids and the table of portals
// awaiting their partner run on from plane to plane. Props and obstacles come later, since the
// props are matched against the finished plane array.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;

    // The cast relies on the cursor not having passed end; a negative difference would become a
    // huge count and let the size checks pass.
    uint64_t Left() const { return (uint64_t)(end - at); }

    // The payload of the next chunk, which must have tag and hold need bytes; the cursor moves past need.
    const uint8_t* Chunk(unsigned tag, uint64_t need, const char* what) {
        uint32_t size = 0;
        const uint8_t* head = at;
        // A chunk longer than need is accepted, but the cursor later moves by need and not by
        // size, so the next chunk has to start right after the needed bytes. On failure the cursor
        // returns to the chunk's head.
        if (!MsChunkRead(MAP_STAGE_BLOAT, &at, end, tag, &size) || size < need) {
            at = head;
            LogMsg(LOG_ERROR, "Path data: %s (tag %u) missing or shorter than %llu bytes", what, tag,
                   (unsigned long long)need);
            return nullptr;
        }
        const uint8_t* payload = at;
        at += need;
        return payload;
    }
};

// Copies the bytes because records such as the 9-byte portals leave values at unaligned addresses.
// The result has the host's byte order, so it matches the little-endian data on a little-endian
// host.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
float ReadF32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

// Returns false so that a check can log and leave its bool method in one statement.
template <typename... Args> bool Fail(const char* format, Args... args) {
    LogMsg(LOG_ERROR, format, args...);
    return false;
}

// Bytes that a plane's sub-chunks need after its header, from its counts (every header included).
uint64_t PlaneBytes(const uint32_t* counts) {
    // Nine sub-chunk headers and the single root byte are the fixed part. The counts are widened
    // to 64 bits before the multiplication: 0x20000000 points of 8 bytes would wrap to 0 in 32
    // bits and pass the size check.
    return (uint64_t)(PATH_PLANE_CHUNKS - 1) * MS_CHUNK_HEADER_BYTES + 1 +
           (uint64_t)counts[PATH_COUNT_POINTS] * PATH_POINT_BYTES +
           (uint64_t)counts[PATH_COUNT_VERTICES] * PATH_POINT_BYTES +
           (uint64_t)counts[PATH_COUNT_TRAPEZOIDS] * PATH_TRAPEZOID_BYTES +
           (uint64_t)counts[PATH_COUNT_X_NODES] * PATH_X_NODE_BYTES +
           (uint64_t)counts[PATH_COUNT_Y_NODES] * PATH_Y_NODE_BYTES +
           (uint64_t)counts[PATH_COUNT_SINK_NODES] * PATH_SINK_NODE_BYTES +
           (uint64_t)counts[PATH_COUNT_PORTAL_TRAPEZOIDS] * PATH_PORTAL_TRAPEZOID_BYTES +
           (uint64_t)counts[PATH_COUNT_PORTALS] * PATH_PORTAL_BYTES;
}

// Rounds up to a multiple of 8: 12 becomes 19 and is masked to 16, while 16 becomes 23 and stays
// 16.
constexpr uint64_t Align8(uint64_t bytes) {
    return (bytes + 7) & ~(uint64_t)7;
}

// Reads one plane into its slot of the plane array. The reader, the id counters and the pair table
// are held by reference, so what one plane consumes or adds is seen by the next.
class PlaneReader {
public:
    PlaneReader(PathStaticData* data, unsigned mapIndex, Reader* reader, uint32_t* trapezoidIds,
                uint32_t* nodeIds, std::unordered_map<uint32_t, PathPortal*>* pairs)
        : m_data(data), m_mapIndex(mapIndex), m_map(data->map[mapIndex]), m_reader(*reader),
          m_trapezoidIds(*trapezoidIds), m_nodeIds(*nodeIds), m_pairs(*pairs) {}

    bool Read() {
        // The order is that of the stored sub-chunks. Header must come first because it allocates
        // the arrays, and Vertices must precede the X and Y nodes, which copy coordinates out of
        // it. Links to entries not yet read are fine, as they need just the address.
        return Header() && Points() && Vertices() && Trapezoids() && Root() && XNodes() && YNodes() &&
               SinkNodes() && PortalTrapezoids() && Portals();
    }

private:
    bool Header() {
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_MAP_HEADER, PATH_PLANE_COUNTS * 4, "plane header");
        if (!p) return false;
        for (unsigned i = 0; i < PATH_PLANE_COUNTS; ++i) m_counts[i] = Read32(p + 4 * i);
        // Why: the counts size the plane's allocation, so they must be backed by data before it is made.
        const uint64_t need = PlaneBytes(m_counts);
        if (need > m_reader.Left())
            return Fail("Path data: plane %u needs %u bytes, %u are left", m_mapIndex, (unsigned)need,
                        (unsigned)m_reader.Left());
        // Portal indices are 16 bits wide and PATH_PORTAL_NONE is taken as the marker for no
        // portal. A count equal to it still passes, because the highest index is then one lower.
        if (m_counts[PATH_COUNT_PORTALS] > PATH_PORTAL_NONE)
            return Fail("Path data: plane %u has %u portals, more than %u", m_mapIndex,
                        m_counts[PATH_COUNT_PORTALS], PATH_PORTAL_NONE);

        PathMap& m = m_map;
        m.pointCount = m_counts[PATH_COUNT_POINTS];
        m.trapezoidCount = m_counts[PATH_COUNT_TRAPEZOIDS];
        m.xNodeCount = m_counts[PATH_COUNT_X_NODES];
        m.yNodeCount = m_counts[PATH_COUNT_Y_NODES];
        m.sinkNodeCount = m_counts[PATH_COUNT_SINK_NODES];
        m.portalTrapezoidCount = m_counts[PATH_COUNT_PORTAL_TRAPEZOIDS];
        m.portalCount = m_counts[PATH_COUNT_PORTALS];
        // Entry i holds the padded size of the array in front of array i, not a finished offset;
        // the loop below adds them up.
        const uint64_t offsets[7] = {
            0,
            Align8((uint64_t)m.pointCount * sizeof(MathVec2)),
            Align8((uint64_t)m.trapezoidCount * sizeof(PathTrapezoid)),
            Align8((uint64_t)m.xNodeCount * sizeof(PathXNode)),
            Align8((uint64_t)m.yNodeCount * sizeof(PathYNode)),
            Align8((uint64_t)m.sinkNodeCount * sizeof(PathSinkNode)),
            Align8((uint64_t)m.portalTrapezoidCount * sizeof(PathTrapezoid*)),
        };
        uint64_t at[7], total = 0;
        // Makes at[i] the start of array i. With 3 points of 8 bytes, at[0] is 0 and at[1], the
        // start of the trapezoids, is 24.
        for (unsigned i = 0; i < 7; ++i) at[i] = total += offsets[i];
        // The portals come last, so their size needs no padding.
        total += (uint64_t)m.portalCount * sizeof(PathPortal);
        // Zeroing matters: Portals tests the pair pointer of earlier portals, and one that finds
        // no partner must keep null. An empty plane still requests one byte.
        uint8_t* block = (uint8_t*)MEM_ALLOC_ZERO(total ? (unsigned)total : 1);
        // Stored before a later step can fail, so a half-read plane still holds its block when
        // PathCreateFromData passes the state to PathDestroy.
        m.block = block;
        m.points = (MathVec2*)(block + at[0]);
        m.trapezoids = (PathTrapezoid*)(block + at[1]);
        m.xNodes = (PathXNode*)(block + at[2]);
        m.yNodes = (PathYNode*)(block + at[3]);
        m.sinkNodes = (PathSinkNode*)(block + at[4]);
        m.portalTrapezoids = (PathTrapezoid**)(block + at[5]);
        m.portals = (PathPortal*)(block + at[6]);
        return true;
    }

    bool Points() {
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_POINTS, (uint64_t)m_map.pointCount * 8, "seed points");
        if (!p) return false;
        // The raw copy requires MathVec2 to be two packed floats in stored order.
        if (m_map.pointCount) memcpy(m_map.points, p, (size_t)m_map.pointCount * 8);
        return true;
    }

    // The vertices stay in the PlaneReader and don't become part of the plane; the nodes take
    // copies of the coordinates they name.
    bool Vertices() {
        const unsigned count = m_counts[PATH_COUNT_VERTICES];
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_VERTICES, (uint64_t)count * 8, "vertices");
        if (!p) return false;
        m_vertices.resize(count);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (count) memcpy(m_vertices.data(), p, (size_t)count * 8);
        return true;
    }

    // Turns a stored index into a pointer, with -1 giving null. Other negative values become large
    // when cast to unsigned, so -2 turns into 0xFFFFFFFE and fails the same range check as an
    // index that is too high.
    bool Neighbour(int32_t index, PathTrapezoid** out) {
        if (index == PATH_TRAPEZOID_NONE) {
            *out = nullptr;
            return true;
        }
        if ((uint32_t)index >= m_map.trapezoidCount)
            return Fail("Path data: plane %u links trapezoid %u of %u", m_mapIndex, (uint32_t)index,
                        m_map.trapezoidCount);
        *out = &m_map.trapezoids[index];
        return true;
    }

    // Can run before the portals are read, because it needs just their count from the plane
    // header.
    bool SidePortal(uint16_t portal) {
        if (portal == PATH_PORTAL_NONE || portal < m_map.portalCount) return true;
        return Fail("Path data: plane %u names side portal %u of %u", m_mapIndex, portal, m_map.portalCount);
    }

    bool Trapezoids() {
        const uint8_t* p = m_reader.Chunk(
            PATH_CHUNK_TRAPEZOIDS, (uint64_t)m_map.trapezoidCount * PATH_TRAPEZOID_BYTES, "trapezoids");
        if (!p) return false;
        for (unsigned i = 0; i < m_map.trapezoidCount; ++i, p += PATH_TRAPEZOID_BYTES) {
            PathTrapezoid& t = m_map.trapezoids[i];
            // Ids start at 0 and continue over the planes: if plane 0 has 3 trapezoids, plane 1
            // begins at 3. They serve as indices into searchNodes, so there must be no gaps.
            t.id = m_trapezoidIds++;
            // The 44-byte record holds four neighbour indices at 0 to 15, two 16-bit side portals
            // at 16 to 19, and six floats from 20 on.
            if (!Neighbour((int32_t)Read32(p), &t.above[0]) ||
                !Neighbour((int32_t)Read32(p + 4), &t.above[1]) ||
                !Neighbour((int32_t)Read32(p + 8), &t.below[0]) ||
                !Neighbour((int32_t)Read32(p + 12), &t.below[1]))
                return false;
            t.portalLeft = Read16(p + 16);
            t.portalRight = Read16(p + 18);
            if (!SidePortal(t.portalLeft) || !SidePortal(t.portalRight)) return false;
            t.yTop = ReadF32(p + 20);
            t.yBottom = ReadF32(p + 24);
            t.xTopLeft = ReadF32(p + 28);
            t.xTopRight = ReadF32(p + 32);
            t.xBottomLeft = ReadF32(p + 36);
            t.xBottomRight = ReadF32(p + 40);
            // Why: the queries rely on ordered, finite corners (the point snap asserts the order).
            const float corners[6] = {t.yTop,      t.yBottom,     t.xTopLeft,
                                      t.xTopRight, t.xBottomLeft, t.xBottomRight};
            bool finite = true;
            for (float c : corners) finite = finite && std::isfinite(c);
            // Equal values pass, so a trapezoid may shrink to a point at its top or bottom edge,
            // or have no height.
            if (!finite || !(t.yBottom <= t.yTop) || !(t.xTopLeft <= t.xTopRight) ||
                !(t.xBottomLeft <= t.xBottomRight))
                return Fail("Path data: plane %u trapezoid %u has corners out of order", m_mapIndex, i);
        }
        return true;
    }

    bool Root() {
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_ROOT, 1, "root");
        if (!p) return false;
        // The stored root byte picks a node kind, and the root is the first node of that kind. A
        // kind without nodes has a null entry and is refused, so a plane without nodes fails here.
        PathQueryNode* first[3] = {m_map.xNodeCount ? m_map.xNodes : nullptr,
                                   m_map.yNodeCount ? m_map.yNodes : nullptr,
                                   m_map.sinkNodeCount ? m_map.sinkNodes : nullptr};
        if (*p > SINK_NODE || !first[*p])
            return Fail("Path data: plane %u has root type %u (node arrays %u)", m_mapIndex, *p,
                        (m_map.xNodeCount ? 1 : 0) | (m_map.yNodeCount ? 2 : 0) |
                            (m_map.sinkNodeCount ? 4 : 0));
        m_map.root = first[*p];
        return true;
    }

    // The index range tells the node kind: 0x40000002 means Y node 2, and 0x80000000 means sink
    // node 0. The ranges are tested from the highest down, each after subtracting its base. Node
    // contents need not be read yet, since just the address is taken.
    bool Child(uint32_t index, PathQueryNode** out) {
        *out = nullptr;
        // Has to come before the range tests, because PATH_NODE_NONE also lies above
        // FIRST_SINK_NODE_INDEX. The null child is valid, and the descents skip it.
        if (index == PATH_NODE_NONE) return true;
        if (index >= FIRST_SINK_NODE_INDEX) {
            if (index - FIRST_SINK_NODE_INDEX < m_map.sinkNodeCount)
                return *out = &m_map.sinkNodes[index - FIRST_SINK_NODE_INDEX], true;
        } else if (index >= FIRST_Y_NODE_INDEX) {
            if (index - FIRST_Y_NODE_INDEX < m_map.yNodeCount)
                return *out = &m_map.yNodes[index - FIRST_Y_NODE_INDEX], true;
        } else if (index - FIRST_X_NODE_INDEX < m_map.xNodeCount) {
            return *out = &m_map.xNodes[index - FIRST_X_NODE_INDEX], true;
        }
        return Fail("Path data: plane %u links node 0x%08x (%u nodes)", m_mapIndex, index,
                    m_map.xNodeCount + m_map.yNodeCount + m_map.sinkNodeCount);
    }

    bool Vertex(uint32_t index, MathVec2* out) {
        if (index >= m_vertices.size())
            return Fail("Path data: plane %u names vertex %u of %u", m_mapIndex, index,
                        (unsigned)m_vertices.size());
        *out = m_vertices[index];
        return true;
    }

    bool XNodes() {
        const uint8_t* p =
            m_reader.Chunk(PATH_CHUNK_X_NODES, (uint64_t)m_map.xNodeCount * PATH_X_NODE_BYTES, "X nodes");
        if (!p) return false;
        for (unsigned i = 0; i < m_map.xNodeCount; ++i, p += PATH_X_NODE_BYTES) {
            PathXNode& n = m_map.xNodes[i];
            n.type = X_NODE;
            // Incremented before use, so ids begin at 1 and run on through X, Y and sink nodes and
            // over the planes. Two X nodes and a Y node in the first plane get 1, 2 and 3. The
            // tolerant descent recognises visited nodes by id, so they must be unique.
            n.id = ++m_nodeIds;
            MathVec2 a, b;
            if (!Vertex(Read32(p), &a) || !Vertex(Read32(p + 4), &b)) return false;
            n.origin = a;
            // Keeps the full edge vector, not a unit one. Its sense, from the first vertex to the
            // second, decides which side the descents treat as left or right, so the two vertices
            // can't be swapped.
            n.direction = {b.x - a.x, b.y - a.y};
            if (!Child(Read32(p + 8), &n.leftChild) || !Child(Read32(p + 12), &n.rightChild)) return false;
        }
        return true;
    }

    bool YNodes() {
        const uint8_t* p =
            m_reader.Chunk(PATH_CHUNK_Y_NODES, (uint64_t)m_map.yNodeCount * PATH_Y_NODE_BYTES, "Y nodes");
        if (!p) return false;
        for (unsigned i = 0; i < m_map.yNodeCount; ++i, p += PATH_Y_NODE_BYTES) {
            PathYNode& n = m_map.yNodes[i];
            n.type = Y_NODE;
            n.id = ++m_nodeIds;
            if (!Vertex(Read32(p), &n.point)) return false;
            if (!Child(Read32(p + 4), &n.aboveChild) || !Child(Read32(p + 8), &n.belowChild)) return false;
        }
        return true;
    }

    bool SinkNodes() {
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_SINK_NODES,
                                          (uint64_t)m_map.sinkNodeCount * PATH_SINK_NODE_BYTES, "sink nodes");
        if (!p) return false;
        for (unsigned i = 0; i < m_map.sinkNodeCount; ++i, p += PATH_SINK_NODE_BYTES) {
            PathSinkNode& n = m_map.sinkNodes[i];
            n.type = SINK_NODE;
            n.id = ++m_nodeIds;
            const uint32_t index = Read32(p);
            // Unlike a child link, a sink has no value for none. The tolerant descent dereferences
            // the trapezoid without a null test and depends on this check.
            if (index >= m_map.trapezoidCount)
                return Fail("Path data: plane %u sink names trapezoid %u of %u", m_mapIndex, index,
                            m_map.trapezoidCount);
            n.trapezoid = &m_map.trapezoids[index];
        }
        return true;
    }

    bool PortalTrapezoids() {
        const uint8_t* p = m_reader.Chunk(PATH_CHUNK_PORTAL_TRAPEZOIDS,
                                          (uint64_t)m_map.portalTrapezoidCount * PATH_PORTAL_TRAPEZOID_BYTES,
                                          "portal trapezoids");
        if (!p) return false;
        // Builds one flat list of pointers for the plane; Portals then gives a portal a run of
        // consecutive entries in it.
        for (unsigned i = 0; i < m_map.portalTrapezoidCount; ++i, p += 4) {
            const uint32_t index = Read32(p);
            if (index >= m_map.trapezoidCount)
                return Fail("Path data: plane %u portal entry names trapezoid %u of %u", m_mapIndex, index,
                            m_map.trapezoidCount);
            m_map.portalTrapezoids[i] = &m_map.trapezoids[index];
        }
        return true;
    }

    bool Portals() {
        const uint8_t* p =
            m_reader.Chunk(PATH_CHUNK_PORTALS, (uint64_t)m_map.portalCount * PATH_PORTAL_BYTES, "portals");
        if (!p) return false;
        for (unsigned i = 0; i < m_map.portalCount; ++i, p += PATH_PORTAL_BYTES) {
            PathPortal& portal = m_map.portals[i];
            // Record layout: run length at 0, first entry at 2, target plane at 4, link id at 6
            // and flags at 8, which makes 9 bytes.
            const unsigned count = Read16(p), first = Read16(p + 2), linkId = Read16(p + 6);
            portal.map = (uint16_t)m_mapIndex;
            portal.targetMap = Read16(p + 4);
            portal.flags = p[8];
            // Both values come from 16 bits, so the sum is at most 131070 and can't wrap. An empty
            // run may start right at the end of the list.
            if (first + count > m_map.portalTrapezoidCount)
                return Fail("Path data: plane %u portal runs to entry %u of %u", m_mapIndex, first + count,
                            m_map.portalTrapezoidCount);
            // The plane array has its final size before the first plane is read, so a portal may
            // lead to a plane that is still to come.
            if (portal.targetMap >= m_data->map.Count())
                return Fail("Path data: plane %u portal leads to plane %u of %u", m_mapIndex,
                            portal.targetMap, m_data->map.Count());
            portal.trapezoidCount = count;
            portal.trapezoids = m_map.portalTrapezoids + first;
            // Looks under the target plane but stores under its own, so the second portal of a
            // link finds the first. Plane 2, link 5, leading to plane 7 looks up 0x00070005, finds
            // nothing and is stored as 0x00020005; plane 7's portal back to plane 2 with link 5
            // then finds it.
            const auto found = m_pairs.find((uint32_t)portal.targetMap << 16 | linkId);
            if (found != m_pairs.end()) {
                if (found->second->pair)
                    return Fail("Path data: plane %u portal link %u to plane %u is paired twice", m_mapIndex,
                                linkId, portal.targetMap);
                found->second->pair = &portal;
                portal.pair = found->second;
            }
            // The plane index fits the upper 16 bits because ReadMaps caps the plane count at
            // 0x10000. If the key is already present, emplace keeps the earlier portal.
            m_pairs.emplace(m_mapIndex << 16 | linkId, &portal);
        }
        return true;
    }

    PathStaticData* m_data;
    unsigned m_mapIndex;
    // Refers into the plane array, so that array must not be resized while a PlaneReader exists.
    PathMap& m_map;
    Reader& m_reader;
    uint32_t& m_trapezoidIds;
    uint32_t& m_nodeIds;
    std::unordered_map<uint32_t, PathPortal*>& m_pairs;
    uint32_t m_counts[PATH_PLANE_COUNTS] = {};
    std::vector<MathVec2> m_vertices; // only while the nodes are read
};

bool ReadHeader(Reader& r) {
    if (r.Left() < PATH_BLOAT_HEADER_BYTES)
        return Fail("Path data: %u bytes hold no header", (unsigned)r.Left());
    const uint32_t magic = Read32(r.at), version = Read32(r.at + 4), sequence = Read32(r.at + 8);
    r.at += PATH_BLOAT_HEADER_BYTES;
    // Tested before magic and version, so such a payload is reported by its sequence whatever else
    // its header holds.
    if (sequence == PATH_SEQUENCE_FAST_SAVE) return Fail("Path data: sequence 0x%08x is refused", sequence);
    if (magic != PATH_DATA_MAGIC || version != PATH_DATA_VERSION)
        return Fail("Path data: magic 0x%08x version %u (expected version %u)", magic, version,
                    PATH_DATA_VERSION);
    return true;
}

// Nothing from this chunk enters the PathState; the step brings the cursor to the maps chunk that
// ReadMaps expects next.
bool SkipSourcePoints(Reader& r) {
    if (MsChunkSkip(MAP_STAGE_BLOAT, &r.at, r.end)) return true;
    return Fail("Path data: source points chunk truncated");
}

// The smallest plane: the header's counts and nine empty sub-chunks, one of them the root byte.
constexpr uint64_t kMinPlaneBytes = PATH_PLANE_CHUNKS * MS_CHUNK_HEADER_BYTES + PATH_PLANE_COUNTS * 4 + 1;

bool ReadMaps(Reader& r, PathStaticData* data) {
    uint32_t size = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r.at, r.end, PATH_CHUNK_MAPS, &size) || size < 4)
        return Fail("Path data: maps chunk missing or truncated");
    // A separate reader ends at the chunk's end, so a plane's counts are measured against the maps
    // data and not against the chunks after it.
    Reader maps = {r.at, r.at + size};
    const uint32_t mapCount = Read32(maps.at);
    maps.at += 4;
    // Checked before the array is sized. Dividing the bytes left avoids the overflow that
    // multiplying the count could cause, and the cap keeps plane indices within 16 bits for
    // portals and pair keys.
    if (mapCount > maps.Left() / kMinPlaneBytes || mapCount > 0x10000)
        return Fail("Path data: %u planes cannot fit in %u bytes", mapCount, (unsigned)maps.Left());
    data->map.SetCount(mapCount);
    // Planes not reached before a failure then have null pointers and zero counts when the state
    // is destroyed.
    if (mapCount) memset(data->map.Ptr(), 0, data->map.Bytes());
    uint32_t trapezoidIds = 0, nodeIds = 0;
    std::unordered_map<uint32_t, PathPortal*> pairs;
    for (unsigned i = 0; i < mapCount; ++i) {
        PlaneReader plane(data, i, &maps, &trapezoidIds, &nodeIds, &pairs);
        if (!plane.Read()) return false;
    }
    data->trapezoidTotal = trapezoidIds;
    // Continues where the last plane ended and not at the chunk's stated end, so the planes have
    // to fill the chunk exactly for the props chunk to be found.
    r.at = maps.at;
    return true;
}

bool ReadProps(Reader& r, PathStaticData* data) {
    uint32_t size = 0;
    const uint8_t* head = r.at;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r.at, r.end, PATH_CHUNK_PROPS, &size) || size < 2)
        return Fail("Path data: props chunk missing or truncated");
    const unsigned count = Read16(r.at);
    if (size < 2 + 2 * count) {
        r.at = head;
        return Fail("Path data: props chunk of %u bytes lists %u props", size, count);
    }
    // Fewer props than planes is allowed; the remaining planes keep their zeroed prop fields and
    // get no entry.
    if (count > data->map.Count()) return Fail("Path data: %u props for %u planes", count, data->map.Count());
    const uint8_t* ids = r.at + 2;
    r.at += 2 + 2 * count;
    // Plane 0 stands for no prop, and its stored id is ignored. This is set before the early
    // return so that it also holds for an empty list.
    if (data->map.Count()) data->map[0].propIndex = data->map[0].propLayer = -1;
    if (count < 2) return true;
    data->propEntries = new PathPropEntry[count - 1]();
    for (unsigned i = 1; i < count; ++i) {
        PathMap& m = data->map[i];
        m.propIndex = Read16(ids + 2 * i);
        // Counts the layers within a run of equal neighbouring ids: 9, 9, 9, 4 for planes 1 to 4
        // gives layers 0, 1, 2, 0. Planes of one prop must be adjacent, because an id that returns
        // after another one restarts at 0 and repeats a key.
        m.propLayer = i > 1 && m.propIndex == data->map[i - 1].propIndex ? data->map[i - 1].propLayer + 1 : 0;
        PathPropEntry& entry = data->propEntries[i - 1];
        // Prop in the upper 16 bits, layer in the lower: prop 9, layer 2 gives 0x00090002.
        entry.key = (uint32_t)m.propIndex << 16 | (uint32_t)m.propLayer;
        entry.mapIndex = i;
        data->props.Add(&entry, HashData(entry.key));
    }
    return true;
}

bool ReadObstacles(Reader& r, PathStaticData* data) {
    uint32_t size = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r.at, r.end, PATH_CHUNK_OBSTACLES, &size))
        return Fail("Path data: obstacles chunk missing or truncated");
    // Returns the number of bytes consumed, with 0 meaning failure.
    const unsigned used = PathObstacleRead(size, r.at, &data->obstacles);
    if (!used) return false;
    r.at += used;
    return true;
}

bool ReadChecksum(Reader& r, PathStaticData* data) {
    const uint8_t* p = r.Chunk(PATH_CHUNK_CHECKSUM, 5, "checksum");
    if (!p) return false;
    // The flag is the fifth byte, after the four bytes of the checksum value.
    data->stale = p[4] != 0;
    return true;
}

bool ReadEnd(Reader& r) {
    uint32_t size = 0;
    if (MsChunkRead(MAP_STAGE_BLOAT, &r.at, r.end, PATH_CHUNK_END, &size)) return true;
    return Fail("Path data: end chunk missing");
}

} // namespace

PathState* PathCreateFromData(const uint32_t* mapId, unsigned bloatDataLength, const void* bloatData,
                              MsProgress* progress) {
    // Null data is allowed with length 0; ReadHeader then finds too few bytes and the result is
    // null.
    ASSERT(bloatData || !bloatDataLength);
    PathState* path = PathStateNew(mapId);
    PathStaticData* data = path->staticData;
    Reader r = {(const uint8_t*)bloatData, (const uint8_t*)bloatData + bloatDataLength};
    // Why: the maps take nearly all of the import's time; the other steps are a few bytes each.
    auto run = [&](float cost, auto&& step) {
        // Push and Pop stay balanced when a step fails, because the result is held until after
        // Pop.
        if (progress) progress->Push(cost);
        const bool ok = step();
        if (progress) progress->Pop();
        return ok;
    };
    const bool ok = run(0, [&] { return ReadHeader(r); }) && run(0, [&] { return SkipSourcePoints(r); }) &&
                    run(0.9f, [&] { return ReadMaps(r, data); }) &&
                    run(0.1f, [&] { return ReadProps(r, data); }) &&
                    run(0, [&] { return ReadObstacles(r, data); }) &&
                    run(0, [&] { return ReadChecksum(r, data); }) && run(0, [&] { return ReadEnd(r); });
    if (!ok) {
        PathDestroy(path);
        return nullptr;
    }
    ASSERT(path->perturbCounter == 0);
    path->mapFlags.SetCount(data->map.Count());
    for (uint32_t& flags : std::span(path->mapFlags.Ptr(), path->mapFlags.Count())) flags = 0;
    // One slot per trapezoid id over the whole map, which is why ids run on between planes.
    path->searchNodes.SetCount(data->trapezoidTotal);
    for (void*& node : std::span(path->searchNodes.Ptr(), path->searchNodes.Count())) node = nullptr;
    path->nodeCache.Reserve(512);
    return path;
}
