// PathBuilder.h: the trapezoid map builder of path building. It decomposes one pathing plane's segments into
// trapezoids bounded above and below by horizontal lines and on the sides by segments, with a query graph
// of X, Y and sink nodes that finds the trapezoid holding a point, and keeps only what the plane's seed
// points reach. Segments are inserted incrementally in the order given. One builder per plane, run once on
// the calling thread; it keeps nothing after it is destroyed.
#pragma once

#include "Engine/Map/Path/PathBsp.h"

#include <cstdint>
#include <unordered_map>

class MsProgress;

// A point known to lie in the walkable area of its plane.
struct PathSeedPoint {
    double x, y;
    uint16_t map;
};

// One portal segment of a plane, in the order the planes' portal indexes refer to.
struct PathPortalEntry {
    uint16_t map, targetMap, id;
    uint8_t sides; // bits 1 and 2: the sides of the oriented segment that lead through it
    float unused[2];
};

// Where a plane finished a portal that leads to another plane, for the planes built after it; keyed by
// id | (registering plane << 16). Lives for the planes of one map.
struct PathPortalPair {
    PathDPoint top, bottom;
};
using PathPortalPairTable = std::unordered_map<uint32_t, PathPortalPair>;

namespace IPath::IBuild {

struct QueryNodeContainer;

// A piece of an input segment between two consecutive cut points.
struct Subsegment {
    PathDPoint start, end, vector;
    int16_t portal;
};

struct Trapezoid {
    PathDPoint top, bottom; // the corners on the upper and lower line that made them
    const Subsegment* leftSegment;
    const Subsegment* rightSegment; // null for an unbounded side
    Trapezoid* above[2];            // with two, [0] the left one
    Trapezoid* below[2];
    double xTopLeft, xTopRight, xBottomLeft, xBottomRight;
    QueryNodeContainer* sink;
    Trapezoid* prev;
    Trapezoid* next;                  // the live list, in creation order
    uint16_t portalLeft, portalRight; // the portal definition on each side, PATH_PORTAL_NONE for a wall
    uint32_t index; // place in the live list when written
    uint32_t mark;  // scratch of the walks
    bool freed;
};

enum : uint8_t {
    NODE_REACHED = 1,
    NODE_DEAD = 2,
    NODE_FREED = 4,
    NODE_VISIT_WRITER = 8,
};

// Why a union: a maze of a million walls makes millions of nodes, and a node only ever needs the field of its
// type; the walk that locates a point reads fewer cache lines when nodes are small.
struct QueryNodeContainer {
    uint8_t type;   // X_NODE, Y_NODE, SINK_NODE
    uint8_t flags;  // NODE_*
    uint32_t visit; // the clean-up pass that last reached it
    union {
        const Subsegment* segment; // X node
        PathDPoint point;          // Y node
        Trapezoid* trapezoid;      // sink node
    };
    // X node: [0] left, [1] right; Y node: [0] above, [1] below. Null after pruning.
    QueryNodeContainer* child[2];
};

} // namespace IPath::IBuild

struct CPathBuilder;

CPathBuilder* PathBuilderCreate();
void PathBuilderDestroy(CPathBuilder* builder);

// Builds plane mapIndex from its segments and attaches its portals (the entries and seeds of other planes
// are ignored); pairs is the map's portal-pair table. progress may be null. 1 when the plane was built
// without failure; a plane whose seeds reach no trapezoid fails (Error line).
int PathBuilderBuild(CPathBuilder* builder, uint16_t mapIndex, uint32_t segmentCount,
                     const PathSegment* segments, uint32_t portalEntryCount,
                     const PathPortalEntry* portalEntries, uint32_t seedCount, const PathSeedPoint* seeds,
                     MsProgress* progress, PathPortalPairTable* pairs);
// Creates the root and inserts the segments in the order given.
void PathBuilderInsertAll(CPathBuilder* builder, uint32_t segmentCount, const PathSegment* segments,
                          MsProgress* progress);
// The trapezoid holding point, null where the walk meets a pruned branch.
IPath::IBuild::Trapezoid* PathBuilderLocate(const CPathBuilder* builder, const PathDPoint& point);

// The result, for the writer and for tests.
IPath::IBuild::Trapezoid* PathBuilderFirstTrapezoid(const CPathBuilder* builder);
IPath::IBuild::QueryNodeContainer* PathBuilderRoot(const CPathBuilder* builder);
uint32_t PathBuilderVertexCount(const CPathBuilder* builder);
const PathDPoint* PathBuilderVertices(const CPathBuilder* builder);
// -1 when the point's snapped form is not in the vertex table.
int32_t PathBuilderFindVertex(const CPathBuilder* builder, const PathDPoint& point);
