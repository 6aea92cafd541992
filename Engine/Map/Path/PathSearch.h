// PathSearch.h: the search over trapezoids between two points (A* from trapezoid to trapezoid, entering each
// at one point of its outline, across shared horizontal edges and portals) and its nodes, which the
// smoothing follows. The game thread.
#pragma once

#include "Engine/Map/Path/PathLocate.h"

namespace IPath {

// One trapezoid reached by the current search.
struct PathNode {
    uint32_t closed;    // taken from the open list
    uint32_t expanded;  // taken at least once: it may lead other nodes, so it is only taken again when
                        // reached on a strictly shorter way
    float g;            // length of the path from the start to entry
    float priority;     // -(g + estimate): the greatest is taken first
    unsigned heapIndex; // place in the open list, NOT_QUEUED when not queued
    PathPos entry;      // where the path enters the trapezoid; its plane and trapezoid are the node's
    PathNode* parent;   // the node it was reached from; after the search, reversed to lead to the goal
};

constexpr unsigned NOT_QUEUED = ~0u;

} // namespace IPath

// The points of a way from from to to (not the start; the last is the goal or where the way ends), at most
// maxCount; count 0 when the start lies on no trapezoid. Partial paths longer than maxDistance are not
// extended; when the goal is not reached the result leads to the goal's x and y on another plane, or is a
// straight walk stopping at the first wall. The scratch of the state is empty again afterwards.
void PathFindPath(const PathState* path, const MapPoint& from, const MapPoint& to, float maxDistance,
                  unsigned maxCount, unsigned* count, MapPoint* points);
