// PathWalk.h: walks in a fixed direction through the trapezoids of a plane and across portals, stopping at
// the first wall or sliding along walls. The game thread.
#pragma once

#include "Engine/Map/Path/PathLocate.h"

// Walks from along the unit direction for distance; with stopAtBarrier the walk ends on the first wall,
// otherwise it slides along walls until the distance is used up or it is wedged. Writes at most maxCount
// points (plane crossings, points where it leaves a wall, the end; not the start). 1 on success (an
// unlocatable start is one, with no points); 0 with count 0 when a limit was hit or no way out of a
// trapezoid was found.
unsigned PathWalkDirection(const PathState* path, const MapPoint& from, MathVec2 direction, float distance,
                           unsigned stopAtBarrier, unsigned maxCount, unsigned* count, MapPoint* points);

// Forgets that the once-per-process limit line was written (tests).
void PathWalkResetLimitLog();
