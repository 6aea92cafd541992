// Path.h: the path maps of a loaded map as the map layer sees them: their creation from the map's path data,
// its bloat, and the queries on them. The map layer is the only caller; the game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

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

// The debug model: the ground plane's walls and the obstacle circles in colour (ARGB). Toggling builds it
// when there is none (nothing for path data without planes) and frees it otherwise.
void PathToggleDebugModel(PathState* path, uint32_t colour);
// Appends the debug model to models when it exists.
void PathGetDebugModels(const PathState* path, TArray<HGrModel>* models);
// The altitude (z, pointing down) at a point of a plane that the debug model stands its walls on; the map
// sets it to its altitude query. Null: altitude 0.
typedef float (*FPathAltitude)(MathVec2 point, unsigned plane, float stepHeight);
extern FPathAltitude g_pathAltitude;

// ---- Point location, walks and searches (the map's queries) -------------------------------------------
// Points these give back name their trapezoid by id + 1 in MapPoint::trapezoid (0: not located); points
// passed in are read for x, y and plane only.
struct MapPoint;
// 1 when the point lies on its plane of the path data; located (may be null) gets it with its trapezoid.
unsigned PathLocatePoint(const PathState* path, const MapPoint& point, MapPoint* located);
// The points of a straight walk from along the unit direction for length, at most maxCount into points.
void PathWalk(const PathState* path, const MapPoint& from, MathVec2 direction, float length, uint32_t flags,
              unsigned maxCount, unsigned* count, MapPoint* points);
// The points of a path between two points no longer than maxLength, at most maxCount; count 0 when none.
void PathFind(const PathState* path, const MapPoint& from, const MapPoint& to, float maxLength,
              unsigned maxCount, unsigned* count, MapPoint* points);
// 1 when an obstacle circle covers the point.
unsigned PathIsObstructed(const PathState* path, const MathRect& mapRect, MathVec2 point);

// What the walks and searches ask of the map: its rectangle (a walk writes no end point 1,024 units or more
// beyond it), its mission id (log lines) and whether recorded events are played back (then the walks and
// the smoothing log nothing). The map sets them while it holds path data; a null entry means no bound,
// mission 0 and no playback.
struct PathMapHooks {
    void (*rect)(MathRect* rect);
    uint32_t (*missionId)();
    unsigned (*isPlayback)();
};
extern PathMapHooks g_pathMapHooks;
