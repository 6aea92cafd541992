// MapQuery.cpp: the map's queries that combine its layers (altitude, travel distance, paths, surface,
// rays) and the operations that forward to one layer of the current map.
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/Sight/St.h"
#include "Engine/Map/Terrain/TrnLight.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/ModelApi.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Answers questions about the current map by combining terrain, props, path and sight data, and
// passes other operations on to a single layer. The queries fetch the map through QueriedMap and
// give a neutral answer when there is none. A point's plane is 0 for the ground; other planes can
// belong to a prop layer, which PropOfPlane finds. For altitude, distance and paths a loaded path
// engine takes precedence over map->path. The two function pointers stand between these queries
// and the prop set, so the source of prop heights and file flags can be exchanged.
unsigned (*g_mapPropAltitude)(const Props* props, unsigned propIndex, unsigned layer, const MathVec3& point,
                              float referenceZ, float* altitude) = PrQueryAltitude;
// hasModel separates a prop without a model from a model whose flags are 0. The handle from
// PrGetModel is a duplicate and is closed here.
static uint32_t PropFileFlags(const Props* props, unsigned propIndex, bool* hasModel) {
    HModel model = PrGetModel(props, propIndex);
    *hasModel = model != nullptr;
    if (!model) return 0;
    const uint32_t flags = ModelGetFileFlags(model);
    HandleClose(model);
    return flags;
}
uint32_t (*g_mapPropFileFlags)(const Props* props, unsigned propIndex, bool* hasModel) = PropFileFlags;

namespace {

// Reach of MapIntersectRay, in multiples of the direction's length.
constexpr float RAY_RANGE = 25000.0f;

// The current map; null with an Error line between maps.
// Why: game modules ask from server messages, which may arrive while no map is loaded.
MapContext* QueriedMap(const char* caller) {
    MapContext* map = MapGetContext();
    if (!map) LogMsg(LOG_ERROR, "%s: no map is loaded; answered as for no map", caller);
    return map;
}

bool PathEngineLoaded(const MapContext* map) {
    // An engine that exists but has nothing loaded counts as absent, so the callers fall back to
    // map->path.
    return map->pathEngine && PeIsLoaded(map->pathEngine);
}

float FastSqrt(float value) {
    // The root is taken in place and only above 0; for points that coincide the 0 is returned as
    // it is.
    if (value > 0) MathFastSqrt(&value);
    return value;
}

float Distance2d(const MapPoint& a, const MapPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The prop and its 0-based layer whose walkable surface plane is; false for the ground or without path data.
bool PropOfPlane(const MapContext* map, uint32_t plane, unsigned* propIndex, unsigned* propLayer) {
    if (!plane || !map->path || !map->props) return false;
    // Preset to -1, so values PathGetProp leaves unset count as no prop.
    int prop = -1, layer = -1;
    PathGetProp(map->path, plane, &prop, &layer);
    if (prop < 0 || layer < 0) return false;
    *propIndex = (unsigned)prop;
    *propLayer = (unsigned)layer;
    return true;
}

// Key order of MapGetTravelDistance: plane, then y, then x.
bool KeyGreater(const MapPoint& a, const MapPoint& b) {
    // The comparison is strict, so points with equal keys keep the order they were passed in.
    if (a.plane != b.plane) return a.plane > b.plane;
    if (a.y != b.y) return a.y > b.y;
    return a.x > b.x;
}

} // namespace

// Tries the path engine, then the terrain, then the prop layer of the point's plane. altitude and
// normal may both be null. Because z points down, the upward normal is (0, 0, -1) and the higher
// of two surfaces has the smaller z: terrain at -100 and a prop at -250 give -250.
unsigned MapQueryAltitude(const MapPoint& point, float referenceZ, float* altitude, MathVec3* normal) {
    MapContext* map = QueriedMap(__func__);
    if (!map) {
        if (altitude) *altitude = 0;
        if (normal) *normal = {0, 0, -1};
        return 0;
    }
    // The engine's answer is final: neither terrain nor props are asked, and the normal is
    // reported as straight up.
    if (PathEngineLoaded(map)) {
        if (normal) *normal = {0, 0, -1};
        float found = 0;
        const unsigned ok = PeQueryAltitude(map->pathEngine, point, &found);
        if (altitude) *altitude = ok ? found : 0;
        return ok;
    }
    const MathRect& r = map->params.rect;
    float x = point.x, y = point.y;
    // The test is negated so that NaN coordinates also end up here. The query goes on with a
    // corrected point after the log line.
    if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) {
        LogMsg(LOG_ERROR, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", x, y,
               point.plane, r.x0, r.y0, r.x1, r.y1);
        // The point is put one unit inside the edge: on a map from 0 to 9600, x = 10000 becomes
        // 9599. On a map narrower than one unit the margin shrinks to its width.
        const float mx = std::min(r.x1 - r.x0, 1.0f), my = std::min(r.y1 - r.y0, 1.0f);
        // Why: a NaN coordinate fails every comparison; it is taken as the map's low edge.
        x = std::min(std::max(std::isnan(x) ? r.x0 : x, r.x0 + mx), r.x1 - mx);
        y = std::min(std::max(std::isnan(y) ? r.y0 : y, r.y0 + my), r.y1 - my);
    }
    float terrainZ = 0;
    unsigned found = map->terrain ? TrnQueryAltitude(map->terrain, {x, y, referenceZ}, &terrainZ, normal) : 0;
    if (!found) terrainZ = 0;
    // For the ground the terrain's answer is complete, including the normal it wrote.
    if (!point.plane) {
        if (altitude) *altitude = terrainZ;
        return found;
    }
    // Replaces the normal the terrain query may have written, since the point is not on the
    // ground.
    if (normal) *normal = {0, 0, -1};
    if (!altitude) return found;
    *altitude = terrainZ;
    // From here altitude already holds the terrain height, so it is set even when the prop lookup
    // fails and 0 is returned.
    unsigned prop = 0, layer = 0;
    if (!PropOfPlane(map, point.plane, &prop, &layer)) return 0;
    float propZ = 0;
    if (!g_mapPropAltitude(map->props, prop, layer, {x, y, terrainZ}, referenceZ, &propZ)) return 0;
    // z points down: the higher surface is the smaller value.
    *altitude = std::min(terrainZ, propZ);
    return 1;
}

// A failed query also gives 0, so a caller that must tell failure from height 0 needs
// MapQueryAltitude.
float MapGetAltitude(const MapPoint& point, float referenceZ) {
    float altitude = 0;
    return MapQueryAltitude(point, referenceZ, &altitude, nullptr) ? altitude : 0.0f;
}

// Unlike MapQueryAltitude, this neither moves the point into the map rectangle nor accepts a miss:
// the point must lie on the terrain, or the assertion below fires.
float MapGetTerrainAltitude(MathVec2 point, float referenceZ) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    float altitude = 0;
    const unsigned found =
        map->terrain && TrnQueryAltitude(map->terrain, {point.x, point.y, referenceZ}, &altitude, nullptr);
    if (!found) ASSERT_TEXT("found");
    return altitude;
}

float MapGetTravelDistance(const MapPoint& from, const MapPoint& to, float maxDistance, unsigned straight) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return maxDistance + 1;
    // The search runs from the point with the greater key, whichever way the caller asks, so a
    // search that depends on its direction still gives one distance for both.
    const MapPoint& a = KeyGreater(to, from) ? to : from;
    const MapPoint& b = &a == &to ? from : to;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d2 = dx * dx + dy * dy;
    // One unit over the maximum is the answer for too far or unreachable, and the ceiling for all
    // results: with a maximum of 1000, a path of 1200 returns 1001.
    const float limit = maxDistance + 1;
    float result;
    // Points on one plane at most one unit apart, or a caller that asks for it, get the direct
    // line without a path search.
    if ((a.plane == b.plane && d2 <= 1.0f) || straight) {
        result = FastSqrt(d2);
    } else {
        MapPoint points[20];
        unsigned count = 0;
        // The search may go 500 units beyond the maximum and return up to 20 points; the ceiling
        // at the end still applies to the sum.
        if (PathEngineLoaded(map))
            PeFindPath(map->pathEngine, a, b, maxDistance + 500, 20, &count, points);
        else if (map->path)
            PathFind(map->path, a, b, maxDistance + 500, 20, &count, points);
        if (!count) {
            result = limit;
        } else {
            // Adds up the legs from a through all points to b. If the path already contains an end
            // point, that leg adds 0.
            result = Distance2d(a, points[0]);
            for (unsigned i = 1; i < count; ++i) result += Distance2d(points[i - 1], points[i]);
            result += Distance2d(points[count - 1], b);
        }
    }
    return result < limit ? result : limit;
}

// Walks from a point along delta instead of searching for a target. count is 0 without a map, and
// also without path data unless delta is zero.
void MapFindPath(const MapPoint& from, MathVec2 delta, uint32_t flags, unsigned maxCount, unsigned* count,
                 MapPoint* points) {
    MapContext* map = QueriedMap(__func__);
    if (!maxCount) ASSERT_TEXT("maxCount");
    if (!count) ASSERT_TEXT("pathCount");
    if (!points) ASSERT_TEXT("pathArray");
    *count = 0;
    if (!map) return;
    // The engine takes delta as it is; PathWalk below needs a direction and a length.
    if (PathEngineLoaded(map)) {
        PeWalk(map->pathEngine, from, delta, flags, maxCount, count, points);
    } else {
        const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        // A zero delta has no direction and would divide by 0, so the path is just the starting
        // point.
        if (length == 0) {
            *count = 1;
            points[0] = from;
        } else if (map->path) {
            // The half unit added to the length gives the walk some slack to reach its end despite
            // rounding.
            PathWalk(map->path, from, {delta.x / length, delta.y / length}, length + 0.5f, flags, maxCount,
                     count, points);
        }
    }
    if (!(*count <= maxCount)) ASSERT_TEXT("*pathCount <= maxCount");
}

// Tries the cheap straight walk first and starts a full search only when the walk does not arrive.
// A loaded path engine does the search itself.
void MapFindPathTo(const MapPoint& from, const MapPoint& to, float maxDistance, unsigned maxCount,
                   unsigned* count, MapPoint* points) {
    MapContext* map = QueriedMap(__func__);
    if (!maxCount) ASSERT_TEXT("maxCount");
    if (!count) ASSERT_TEXT("pathCount");
    if (!points) ASSERT_TEXT("pathArray");
    *count = 0;
    if (!map) return;
    const float dx = to.x - from.x, dy = to.y - from.y;
    // Only x and y are compared. Points this close give a path of one point, and the division by
    // length further down cannot meet 0.
    if (dx * dx + dy * dy <= FLT_EPSILON) {
        *count = 1;
        points[0] = to;
        return;
    }
    if (PathEngineLoaded(map)) {
        PeFindPath(map->pathEngine, from, to, maxDistance, maxCount, count, points);
        return;
    }
    if (!map->path) return;
    const float length = std::sqrt(dx * dx + dy * dy);
    PathWalk(map->path, from, {dx / length, dy / length}, length + 0.5f, 1, maxCount, count, points);
    // The walk counts as arrived only if it got at least as far as the target, ended on its plane,
    // and the target itself is walkable. Otherwise its points are dropped.
    if (*count && Distance2d(from, points[*count - 1]) >= length && points[*count - 1].plane == to.plane &&
        MapIsPointWalkable(to)) {
        // The walk reached the target: it ends exactly there, without points repeating its position.
        points[*count - 1] = to;
        // Earlier points at the target's x and y are folded into the last one: if points 1 and 2
        // of three both lie there, two remain and the second is the target.
        while (*count > 1 && points[*count - 2].x == to.x && points[*count - 2].y == to.y) {
            --*count;
            points[*count - 1] = to;
        }
        return;
    }
    *count = 0;
    // count was set back to 0 just before, so nothing of the failed walk is left if the search
    // finds no path.
    PathFind(map->path, from, to, maxDistance, maxCount, count, points);
}

// For a point on a prop the type comes from the model file's flags, on the ground from the terrain
// tile. 0 means there is no answer.
uint32_t MapGetSurfaceType(const MapPoint& point) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    if (point.plane) {
        unsigned prop = 0, layer = 0;
        if (!PropOfPlane(map, point.plane, &prop, &layer)) return 0;
        bool hasModel = false;
        const uint32_t flags = g_mapPropFileFlags(map->props, prop, &hasModel);
        if (!hasModel) return 0;
        // The order decides when several flags are set: 0x90 contains 0x10 and 0x80 and gives 40,
        // because 0x10 is tested first.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    unsigned tile = 0;
    if (!map->terrain || !TrnGetTileAt(map->terrain, {point.x, point.y}, &tile)) return 0;
    // Only bits 2 to 5 count: tile flags 0x4d give 0x0c, which is 12. A tile with none of them set
    // is reported as 4, so it stays distinct from no answer.
    const uint32_t kind = TrnGetTileFlags(map->terrain, tile) & 0x3c;
    return kind ? kind : 4;
}

void MapGetSurfaceNormal(const MapPoint& point, float radius, MathVec3* normal) {
    MapContext* map = QueriedMap(__func__);
    if (!map) {
        *normal = {0, 0, -1};
        return;
    }
    // Prop surfaces, and maps without terrain, are treated as level.
    if (point.plane || !map->terrain) {
        *normal = {0, 0, -1};
        return;
    }
    // The third component carries the radius for the averaging, not a height.
    TrnQueryNormalAverage(map->terrain, {point.x, point.y, radius}, normal);
}

unsigned MapIntersectRay(const MathVec3& start, const MathVec3& direction, MathVec3* hit, uint32_t* plane) {
    MapContext* map = QueriedMap(__func__);
    if (!map) {
        *hit = {0, 0, 0};
        *plane = 0;
        return 0;
    }
    // Props and terrain share this value. The props shorten it first, and the terrain is then
    // asked with what is left.
    float distance = RAY_RANGE;
    unsigned found = 0;
    *plane = 0;
    if (map->props) {
        // The prop test takes a segment, so the ray is cut off at its range. PrIntersectCollision
        // looks only at props in the first view list.
        const MathVec3 end = {start.x + direction.x * RAY_RANGE, start.y + direction.y * RAY_RANGE,
                              start.z + direction.z * RAY_RANGE};
        unsigned prop = 0, layer = 0;
        // Collision layers count from 1 and PathGetMapIndex from 0, hence layer - 1 below. Layer 0
        // is no walkable layer and leaves the plane at 0.
        if (PrIntersectCollision(map->props, start, end, &distance, &prop, &layer)) {
            found = 1;
            *plane = map->path && layer ? PathGetMapIndex(map->path, prop, layer - 1) : 0;
        }
    }
    // Tested last, so a terrain hit replaces the prop's plane with 0, the ground.
    if (map->terrain && TrnQueryIntersect(map->terrain, start, direction, &distance)) {
        found = 1;
        *plane = 0;
    }
    if (!found) {
        *hit = {0, 0, 0};
        return 0;
    }
    *hit = {start.x + direction.x * distance, start.y + direction.y * distance,
            start.z + direction.z * distance};
    return 1;
}

// Goes through all props of the set, not only those in view, but PrIntersectModels accepts only
// props drawn in the latest frame. distance is the ray's length on entry; propIndex is written
// only on a hit.
unsigned MapIntersectProps(const MathVec3& origin, const MathVec3& direction, float* distance,
                           unsigned* propIndex) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    if (!map->props) return 0;
    unsigned hit = 0;
    for (unsigned i = 0; i < PrGetCount(map->props); ++i) {
        // The cylinder test overwrites its distance with a horizontal one, so it works on a copy.
        // Only the exact test on the models may change the caller's value.
        float d = *distance;
        if (!PrIntersectCylinder(map->props, i, origin, direction, &d)) continue;
        if (!PrIntersectModels(map->props, i, origin, direction, distance)) continue;
        *propIndex = i;
        hit = 1;
    }
    return hit;
}

// ---- Forwarders ----

HGrTextureCube MapGetGlobalCubeMap(unsigned kind) {
    // Asks for the context directly, so a call between maps gives null without an error line.
    MapContext* map = MapGetContext();
    return map ? CubeMapGetGlobal(map->cubeMaps, kind) : nullptr;
}

void MapEnvFade(uint32_t fromTag, uint32_t toTag, float durationSeconds) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return;
    // A map without an environment ignores the fade.
    if (map->environment) EnvFade(map->environment, fromTag, toTag, durationSeconds);
}

void MapGetLight(unsigned which, EnvLight* light) {
    MapContext* map = QueriedMap(__func__);
    if (!map) {
        *light = {};
        return;
    }
    // Unlike the neighbouring forwarders, this one requires that a loaded map has an environment.
    ASSERT(map->environment);
    switch (which) {
    case 0:
        EnvGetLight(map->environment, light);
        break;
    case 1:
        EnvGetDefaultLight(map->environment, light);
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'type'");
    }
}

void MapSelectLightZone(unsigned zone) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return;
    if (map->environment) EnvSelectLightZone(map->environment, zone);
}

float MapGetWaterHeight() {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0.0f;
    // No map and no water both give 0, which cannot be told from water at height 0.
    return map->water ? MapWaterGetHeight(map->water) : 0.0f;
}

uint32_t MapGetWaterKind() {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    return map->environment ? EnvGetWaterKind(map->environment) : 0;
}

HGrTexture MapGetTerrainLightMap(unsigned vertexX, unsigned vertexY) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return nullptr;
    return map->terrain ? TrnGetChunkLightMap(map->terrain, {vertexX, vertexY}, nullptr) : nullptr;
}

unsigned MapIsPathDataValid() {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 1; // as for a map without path data
    // A map without path data counts as valid: there is nothing that could be wrong.
    return map->path ? PathIsValid(map->path) : 1;
}

void MapTogglePathDisplay(uint32_t value) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return;
    if (map->path) PathToggleDebugModel(map->path, value);
}

// The prop of key, or -1 (then the forwarders do nothing).
static int PropOfKey(const MapContext* map, uint32_t key) {
    return map->props ? PrFindIndex(map->props, key) : -1;
}

void MapPropPlaySequence(uint32_t propKey, uint32_t animId, uint32_t flags) {
    MapContext* map = QueriedMap(__func__);
    // The forwarders below share this pattern: -1 stands for no map, no props or an unknown key,
    // and the call then has no effect.
    const int index = map ? PropOfKey(map, propKey) : -1;
    if (index >= 0) PrPlaySequence(map->props, (unsigned)index, animId, flags);
}

void MapPropSetColorAdjust(uint32_t propKey, const float values[5]) {
    MapContext* map = QueriedMap(__func__);
    const int index = map ? PropOfKey(map, propKey) : -1;
    if (index >= 0) PrSetColorAdjust(map->props, (unsigned)index, values);
}

void MapPropResetColor(uint32_t propKey, unsigned slot) {
    // These are the two slots whose textures ApplyTexture adjusts.
    ASSERT(slot == 1 || slot == 2);
    MapContext* map = QueriedMap(__func__);
    const int index = map ? PropOfKey(map, propKey) : -1;
    if (index >= 0) PrResetColor(map->props, (unsigned)index, slot);
}

// propKey finds the prop, key the entry in the callback table. A key of 0 takes the callback off
// the prop.
void MapPropSetTextureCallback(uint32_t propKey, uint32_t key, FPropTextureCallback callback) {
    MapContext* map = QueriedMap(__func__);
    const int index = map ? PropOfKey(map, propKey) : -1;
    if (index >= 0) PrSetTextureCallback(map->props, (unsigned)index, key, callback);
}

// Takes an index, not a key, and it must be below PrGetCount. The name is null until the prop's
// model exists.
const wchar* MapGetPropFileName(unsigned propIndex) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return nullptr;
    return map->props ? PrGetFileName(map->props, propIndex) : nullptr;
}

unsigned MapIntersectTerrain(const MathVec3& start, const MathVec3& direction, float* distance) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    // Without terrain the result is 0 and distance keeps the caller's value.
    return map->terrain ? TrnQueryIntersect(map->terrain, start, direction, distance) : 0;
}

unsigned MapQueryTerrainLine(MathVec2 start, MathVec2 end, TArray<MathVec3>* lineVertices) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    return map->terrain ? TrnQueryLine(map->terrain, start, end, lineVertices) : 0;
}

const uint32_t* MapGetTerrainTiles(unsigned* count) {
    MapContext* map = QueriedMap(__func__);
    if (!map) {
        *count = 0;
        return nullptr;
    }
    *count = 0;
    return map->terrain ? TrnGetTextureFlags(map->terrain, count) : nullptr;
}

void MapSetPropPlaneEnabled(uint32_t propKey, unsigned layer, unsigned enable) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return;
    const int index = PropOfKey(map, propKey);
    if (index < 0 || !map->path) return;
    // layer counts from 0 here, as in PropOfPlane.
    const unsigned plane = PathGetMapIndex(map->path, (unsigned)index, layer);
    // Plane 0 is the ground, so a layer that has no plane of its own ends here instead of blocking
    // it.
    if (!plane) return;
    if (enable)
        PathUnblockMap(map->path, plane);
    else
        PathBlockMap(map->path, plane);
}

float MapFindObstacle(MathVec2 point, MathVec2 vector, float radius, const MathRect& limit, MathVec2* center,
                      float* obstacleRadius) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return INFINITY; // as for a map without path data
    // Infinity means no obstacle; center and obstacleRadius are then left unset.
    if (!map->path) return INFINITY;
    return PathFindObstacle(map->path, map->params.rect, point, vector, radius, limit, center,
                            obstacleRadius);
}

unsigned MapIsPointOnPath(const MapPoint& point) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    // Accepts any point PathLocatePoint can place, without looking at where it was placed.
    // MapIsPointWalkable is stricter.
    return map->path ? PathLocatePoint(map->path, point, nullptr) : 0;
}

unsigned MapIsPointWalkable(const MapPoint& point) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return 0;
    if (!map->path) return 0;
    MapPoint located;
    if (!PathLocatePoint(map->path, point, &located)) return 0;
    // The located point must have exactly the x and y asked for; a point that had to be moved to
    // reach walkable ground does not count as walkable.
    if (located.x != point.x || located.y != point.y) return 0;
    // Even a point on the path data is refused while something obstructs it.
    return !PathIsObstructed(map->path, map->params.rect, {point.x, point.y});
}

void MapGetElementSize(MathVec2* size, unsigned element) {
    switch (element) {
    case 0:
        *size = {CHUNK_DIMS, CHUNK_DIMS};
        break;
    // The same cell size MapGetVertexRect divides by, so the two must change together.
    case 1:
        *size = {96.0f, 96.0f};
        break;
    default:
        ASSERT_TEXT("element < MAP_ELEMENTS");
    }
}

void MapGetVertexRect(TrnRect* rect) {
    const MapContext* map = QueriedMap(__func__);
    if (!map) {
        *rect = {};
        return;
    }
    // A map 9600 units wide has 100 cells and therefore 101 vertices. Rounding absorbs small float
    // errors that cutting off would turn into a missing cell.
    const MathRect& r = map->params.rect;
    // One vertex more than the 96-unit cells across and down.
    *rect = {0, 0, (unsigned)std::lround((r.x1 - r.x0) / 96.0f) + 1,
             (unsigned)std::lround((r.y1 - r.y0) / 96.0f) + 1};
}

void MapGetMissionView(MathVec3* point, MathVec3* direction) {
    const MapContext* map = QueriedMap(__func__);
    // Without a map both vectors are zero, so the direction must not be normalised unchecked.
    if (!map) {
        *point = {0, 0, 0};
        *direction = {0, 0, 0};
        return;
    }
    MapMissionGetView(map, point, direction);
}

const MapStartPoint* MapGetStartPoint(unsigned type, unsigned index) {
    const MapContext* map = QueriedMap(__func__);
    // Null without a map, in step with MapGetStartCount, which then reports 0 start points.
    return map ? MapMissionGetStartPoint(map, type, index) : nullptr;
}

unsigned MapGetStartCount(unsigned type) {
    const MapContext* map = QueriedMap(__func__);
    return map ? MapMissionGetStartCount(map, type) : 0;
}

void MapPropBlitTexture(uint32_t propKey, unsigned slot) {
    MapContext* map = QueriedMap(__func__);
    const int index = map ? PropOfKey(map, propKey) : -1;
    if (index >= 0) PrBlitTexture(map->props, (unsigned)index, slot);
}

unsigned MapQueryTerrainVertices(const MathRect& worldRect, unsigned alignment, TrnRect* vertexRect,
                                 TrnDims* centre, TrnDims* dims) {
    MapContext* map = QueriedMap(__func__);
    if (!vertexRect) ASSERT_TEXT("vertexRect");
    if (!map) {
        *vertexRect = {};
        return 0;
    }
    return map->terrain ? TrnQueryRect(map->terrain, worldRect, alignment, vertexRect, centre, dims) : 0;
}

// Returns whether something blocks the line, and in fraction how far along it the nearest obstacle
// lies, from 0 at from to 1 at to. A clear line gives 1.
unsigned MapTestLineOfSight(const MathVec3& from, const MathVec3& to, uint32_t flags, float* fraction,
                            float radius) {
    MapContext* map = QueriedMap(__func__);
    *fraction = 1;
    if (!map) return 0;
    // A line without length cannot be blocked and is not passed to the segment tests.
    if (from.x == to.x && from.y == to.y && from.z == to.z) return 0;
    float found = 1;
    unsigned blocked = map->sight ? StTestSegment(map->sight, from, to, flags, &found, radius) : 0;
    // The terrain is tested only when the caller's flags ask for it.
    if ((flags & MAP_SIGHT_TERRAIN) && map->terrain) {
        float terrain = 1;
        // The nearer obstacle wins: sight at 0.6 and terrain at 0.4 give 0.4, while sight at 0.3
        // stays. If sight found nothing, found is still 1, so a terrain hit at the very end of the
        // line does not block.
        if (TrnQuerySegment(map->terrain, from, to, &terrain) && terrain < found) {
            found = terrain;
            blocked = 1;
        }
    }
    *fraction = found;
    return blocked;
}

void MapSetSightState(uint32_t key, uint32_t state) {
    MapContext* map = QueriedMap(__func__);
    if (!map) return;
    // Maps without sight data ignore the change, and MapTestLineOfSight then has only the terrain
    // to test.
    if (map->sight) StSetState(map->sight, key, state);
}
