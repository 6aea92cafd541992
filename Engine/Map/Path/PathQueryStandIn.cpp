// PathQueryStandIn.cpp: the path data's point location, walks and searches until they are built: nothing is
// located or found. Linked into programs through the map's stand-in objects.
#include "Engine/Map/Path/Path.h"

unsigned PathLocatePoint(const PathState*, const MapPoint&, MapPoint*) {
    return 0;
}
void PathWalk(const PathState*, const MapPoint&, MathVec2, float, uint32_t, unsigned, unsigned* count,
              MapPoint*) {
    *count = 0;
}
void PathFind(const PathState*, const MapPoint&, const MapPoint&, float, unsigned, unsigned* count,
              MapPoint*) {
    *count = 0;
}
unsigned PathIsObstructed(const PathState*, const MathRect&, MathVec2) {
    return 0;
}
