// PathData.h: the path maps of one loaded map in memory: one trapezoid map per pathing plane (map index 0
// the ground, every further index one walkable plane of a pathable prop), their point-location graphs, the
// portals that join planes, the props table and the obstacle circles. The import fills them; the queries
// only read them. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Pool.h"
#include "Base/Services/IdCache.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

constexpr uint16_t PATH_PORTAL_NONE = 0xFFFF;

enum EPathNodeType : uint32_t {
    X_NODE = 0,
    Y_NODE = 1,
    SINK_NODE = 2,
};

struct PathTrapezoid {
    uint32_t id;             // unique over all planes, in import order from 0
    PathTrapezoid* above[2]; // across the top edge; with two, [0] has the smaller x
    PathTrapezoid* below[2]; // across the bottom edge
    uint16_t portalLeft;     // index into the plane's portals, PATH_PORTAL_NONE for a wall
    uint16_t portalRight;
    float xTopLeft, xTopRight, yTop, xBottomLeft, xBottomRight, yBottom;
};

struct PathPortal {
    uint16_t map;       // the plane that owns it
    uint16_t targetMap; // the plane it leads into
    uint8_t flags;      // 4: searches never cross it
    PathPortal* pair;   // the matching portal of the target plane, null until that plane is read
    uint32_t trapezoidCount;
    PathTrapezoid** trapezoids; // the owning plane's trapezoids whose side lies on the portal
};

// Every node starts with its type and an id unique over all planes (from 1, so 0 is never an id).
struct PathQueryNode {
    uint32_t type;
    uint32_t id;
};
struct PathXNode : PathQueryNode {
    MathVec2 origin;    // the wall segment's upper end
    MathVec2 direction; // to its lower end
    PathQueryNode* leftChild;
    PathQueryNode* rightChild;
};
struct PathYNode : PathQueryNode {
    MathVec2 point;
    PathQueryNode* aboveChild;
    PathQueryNode* belowChild;
};
struct PathSinkNode : PathQueryNode {
    PathTrapezoid* trapezoid;
};

struct PathMap {
    int32_t propIndex; // -1 for the ground
    int32_t propLayer;
    void* block; // every array below lives in this one allocation
    uint32_t pointCount;
    MathVec2* points; // the seed points the builder started from
    uint32_t trapezoidCount;
    PathTrapezoid* trapezoids;
    uint32_t sinkNodeCount;
    PathSinkNode* sinkNodes;
    uint32_t xNodeCount;
    PathXNode* xNodes;
    uint32_t yNodeCount;
    PathYNode* yNodes;
    uint32_t portalTrapezoidCount;
    PathTrapezoid** portalTrapezoids;
    uint32_t portalCount;
    PathPortal* portals;
    PathQueryNode* root;
};

struct PathObstacleCircle {
    float x, y, radius;
};
struct PathObstacleCell {
    uint32_t count;
    uint32_t first; // index of the cell's first circle
};
// The circles touching each 1,024-unit cell of the map rectangle; row 0 at its greatest y.
struct PathObstacleGrid {
    uint32_t cellsX = 0, cellsY = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacleCircle> circles;
};

struct PathPropEntry {
    uint32_t key; // (propIndex << 16) | layer
    CHashLink link;
    uint32_t mapIndex;
};

struct PathStaticData {
    uint32_t mapId[4];
    TArray<PathMap> map;
    PathObstacleGrid obstacles;
    PathPropEntry* propEntries = nullptr; // one per prop plane; the table links into them
    THashTable<PathPropEntry> props;
    uint32_t trapezoidTotal = 0;
    uint32_t stale = 0; // 1 when the path build's checksum differed from the map's
};

namespace IPath {
struct PathNode;
}

// Where a smoothed path crossed a portal: the crossing segment, the plane entered and its trapezoid.
struct PathPlaneCrossing {
    MathVec2 origin, direction;
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

struct PathState {
    PathStaticData* staticData;
    TArray<uint32_t> mapFlags; // bit 0: the plane is blocked
    mutable TArray<void*> searchNodes; // one slot per trapezoid id, for the searches (scratch)
    uint32_t perturbCounter;
    HGrModel debugModel;
    // The queries' scratch, empty between calls. Mutable: the queries leave the maps as they are and only
    // reuse this memory. Two queries on one state never overlap.
    mutable CIdCache nodeCache;                  // query-node ids the tolerant descent has visited
    mutable TArray<PathQueryNode*> nodeStack;    // the descents' stack
    mutable TArray<IPath::PathNode*> openList;   // the search's heap, smallest estimate first
    mutable TPool<IPath::PathNode> nodePool;     // search nodes
    mutable TArray<IPath::PathNode*> usedNodes;  // every node the current search handed out
    mutable TArray<PathPlaneCrossing> planeCrossings; // the smoothing's portal crossings
};
