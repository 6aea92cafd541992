// PathLocate.h: what the path queries share: a position with its plane and trapezoid, the trapezoid tests,
// the two descents of a plane's point-location graph and the locate-and-snap step every query starts with,
// and what the queries ask of the map. The game thread.
#pragma once

#include "Engine/Map/Path/PathData.h"

struct MapPoint;

// A position on a plane with the trapezoid that holds it (null while not located).
struct PathPos {
    float x, y;
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

// Points handed to the map name their trapezoid by id + 1 (0: not located), as MapPoint carries 32 bits.
MapPoint PathToMapPoint(const PathPos& pos);

// 1 when yBottom < y < yTop and the point is not outside either slanted side (on a side counts as inside).
unsigned PathTrapezoidContains(MathVec2 p, const PathTrapezoid& t);
// The squared distance from p to the outline of t; 0 when t contains p.
float PathTrapezoidDistance(MathVec2 p, const PathTrapezoid& t);

// The exact descent of plane's graph: the trapezoid holding p, or null.
PathTrapezoid* PathFindTrapezoid(const PathState* path, unsigned plane, MathVec2 p);
// The tolerant descent: a trapezoid holding p, else the nearest one within 50 units, or null.
PathTrapezoid* PathFindBufferTrapezoid(const PathState* path, unsigned plane, MathVec2 p);
// Locates point on its plane; when only the tolerant descent finds it, the point is moved onto the found
// trapezoid's outline. located gets the result (the point unchanged, trapezoid null, when none).
PathTrapezoid* PathLocate(const PathState* path, const PathPos& point, PathPos* located);

// The plane's portal of a trapezoid side, null for a wall: no portal, an index beyond the plane's portals, a
// portal without a pair (a well-formed build leaves one when the other plane registered no partner) or one
// paired with a portal of another plane than it leads to.
const PathPortal* PathSidePortal(const PathState* path, unsigned plane, uint16_t index);
unsigned PathIsBlocked(const PathState* path, unsigned plane);
