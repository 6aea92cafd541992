// Path.h: the path maps of a loaded map as the map layer sees them: their creation from the map's path data,
// its bloat, and the queries on them. The map layer is the only caller; the game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

class MsProgress;
struct PathState;
struct MapBloatState;

struct PathPlaneEntry {
    uint32_t prop, layer;
};

// Path data without planes for the map id (four words); the start points are not used by the path code.
PathState* PathCreate(const uint32_t* mapId, unsigned startCount, const PathPlaneEntry* startPoints);
// Path data imported from the bloated path payload, or null with an Error line when it is malformed.
// progress may be null.
PathState* PathCreateFromData(const uint32_t* mapId, unsigned bloatDataLength, const void* bloatData,
                              MsProgress* progress);
// 1 after appending the bloated payload made from a stripped one, the map's version byte and flags and the
// layers built so far (state) to out; 0 when refused.
unsigned PathBloat(uint8_t version, MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress* progress, TArray<uint8_t>* out);
// Frees the debug model, the planes and every work area.
void PathDestroy(PathState* path);

// 1 unless the path build of this client differed from the map's (the stored checksum did not match).
unsigned PathIsValid(const PathState* path);
// The plane of the prop's walkable layer; 0 (the ground) when there is none.
unsigned PathGetMapIndex(const PathState* path, unsigned propIndex, unsigned layer);
// The prop and layer of a plane (-1, -1 for the ground). An index beyond the planes is an assertion.
void PathGetProp(const PathState* path, unsigned mapIndex, int* propIndex, int* propLayer);
// A blocked plane is never entered through a portal by searches and walks.
void PathBlockMap(PathState* path, unsigned mapIndex);
void PathUnblockMap(PathState* path, unsigned mapIndex);

// The first obstacle circle that a circle of radius moving from start along direction would touch, looking
// only within limit: the distance in units of |direction| (0 when they overlap already), with the obstacle
// in obstacleCenter and obstacleRadius; +infinity when it meets none. mapRect is the map's rectangle.
float PathFindObstacle(const PathState* path, const MathRect& mapRect, MathVec2 start, MathVec2 direction,
                       float radius, const MathRect& limit, MathVec2* obstacleCenter, float* obstacleRadius);
