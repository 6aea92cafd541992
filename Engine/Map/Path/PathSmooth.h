// PathSmooth.h: turns the chain of trapezoids a search found into the shortest polyline through the gates
// between them (a funnel), with the points where it crosses portals onto other planes. The game thread.
#pragma once

#include "Engine/Map/Path/PathLocate.h"

// Follows the search nodes from the node of start's trapezoid (their parent fields reversed to lead towards
// the target) to the node of target's trapezoid and writes the corners and the target into points, at most
// maxCount (further points are dropped); count gets the number written. The start is not written.
void PathSmooth(const PathState* path, const PathPos& start, const PathPos& target, unsigned maxCount,
                unsigned* count, MapPoint* points);
