// PathPlanes.h: the pathing input of every plane (the ground's walls from the terrain, the collision
// polylines, the props' pathing points, the seeds) gathered into lists ordered by plane, and the planes
// built from them one after another into the maps chunk. The calling thread, once per path build.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Path/PathBuilder.h"

class MsProgress;

enum : int32_t {
    PATH_POINT_SEED = 1,     // a seed point of its plane; starts no segment
    PATH_POINT_END = 2,      // ends a polyline: no segment to the next point
    PATH_POINT_PORTAL = 4,   // the segment to the next point is a portal
    PATH_POINT_SIDE_A = 8,   // the portal leads through on one side of the polyline's direction
    PATH_POINT_SIDE_B = 0x10 // and on the other
};

// A pathing point of the collision data or the props (the layout both keep).
struct PathPoint {
    float x, y, height;
    int32_t map;
    int32_t flags;
    uint16_t portal, targetMap;
};
static_assert(sizeof(PathPoint) == 24);

// The ground seed src rounded to the nearest whole number (halves away from zero), then down to a multiple
// of 4 toward zero. 0 with an Error line when a coordinate is not strictly within +-131,071.
unsigned PathRoundSeed(MathVec2 src, PathSeedPoint* seed);

// Appends the segment from a to b (oriented, the end with the larger y first); a portal adds its entry,
// numbered from portalBase. A zero-length segment is dropped with a Debug line.
void PathAddSegment(const PathPoint& a, const PathPoint& b, unsigned portalBase,
                    TArray<PathSegment>* segments, TArray<PathPortalEntry>* portals);
// Turns points into segments, portal entries and seeds; portal numbers start at 0 in every plane. 0 with an
// Error line (the lists then hold what was added before the bad point) for a point that is not finite or
// names a plane outside 0-65,535, or a plane with more portals than a segment can number.
unsigned PathAddPropSegments(unsigned count, const PathPoint* points, TArray<PathSegment>* segments,
                             TArray<PathPortalEntry>* portals, TArray<PathSeedPoint>* seeds);

// Builds plane 0, 1, ... from the runs of the three lists (ordered by plane) and appends the plane count and
// the planes to out. 1 when every plane was built and at least expected planes came out; 0 with an Error
// line otherwise (a failed plane, segments that skip a plane, too few planes). built gets the count
// written. progress may be null.
unsigned PathBuildAllMaps(unsigned stage, unsigned expected, unsigned segmentCount,
                          const PathSegment* segments, unsigned portalCount, const PathPortalEntry* portals,
                          unsigned seedCount, const PathSeedPoint* seeds, MsProgress* progress,
                          TArray<uint8_t>* out, unsigned* built);
