// MapQuery.h: the map's own queries, which combine its layers (altitude, travel distance, paths, surface
// type and normal, rays), and the operations that only forward to one layer of the current map. Every call:
// the game thread. Asked between maps (a server message may be), each logs an Error and answers as for no
// map: 0, false, null or an empty rectangle; a travel distance of maxDistance + 1; a flat normal; no path
// points; a clear line of sight; an action is dropped.
#pragma once

#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Terrain/Trn.h"

// ---- Queries
// -----------------------------------------------------------------------------------------------

// The altitude (z, pointing down) under point, reading the terrain at referenceZ; normal may be null. A
// point off the map is logged and clamped into it. 1 when an altitude was found.
unsigned MapQueryAltitude(const MapPoint& point, float referenceZ, float* altitude, MathVec3* normal);
float MapGetAltitude(const MapPoint& point, float referenceZ); // 0 when none is found
float MapGetTerrainAltitude(MathVec2 point, float referenceZ); // the terrain must answer (asserted)
// The walking distance from one point to another, at most maxDistance + 1 (which also means "no path");
// straight: the 2D distance.
float MapGetTravelDistance(const MapPoint& from, const MapPoint& to, float maxDistance, unsigned straight);
// The points of a walk from along delta; maxCount, count and points are required.
void MapFindPath(const MapPoint& from, MathVec2 delta, uint32_t flags, unsigned maxCount, unsigned* count,
                 MapPoint* points);
// The points of a path from one point to another within maxDistance.
void MapFindPathTo(const MapPoint& from, const MapPoint& to, float maxDistance, unsigned maxCount,
                   unsigned* count, MapPoint* points);
// The surface under point: from a prop's model file flags (28, 40, 12 or 0) or the terrain tile's flags
// & 0x3c (4 when those are 0; 0 without a tile).
uint32_t MapGetSurfaceType(const MapPoint& point);
void MapGetSurfaceNormal(const MapPoint& point, float radius, MathVec3* normal);
// 1 when a prop's collision layer or the terrain is hit within 25,000 units of start along the unit
// direction: the hit point and its plane; else plane 0, point 0 and 0.
unsigned MapIntersectRay(const MathVec3& start, const MathVec3& direction, MathVec3* hit, uint32_t* plane);
// 1 when a prop is hit within *distance (shortened), its index in *propIndex.
unsigned MapIntersectProps(const MathVec3& origin, const MathVec3& direction, float* distance,
                           unsigned* propIndex);

// Forwarders to one layer of the current map.
HGrTextureCube MapGetGlobalCubeMap(unsigned kind); // null without a map
void MapEnvFade(uint32_t fromTag, uint32_t toTag, float durationSeconds);
void MapGetLight(unsigned which, EnvLight* light); // 0 current, 1 default; another value asserts
void MapSelectLightZone(unsigned zone);
float MapGetWaterHeight();
uint32_t MapGetWaterKind();
HGrTexture MapGetTerrainLightMap(unsigned vertexX, unsigned vertexY); // a duplicate, or null
unsigned MapIsPathDataValid();
void MapTogglePathDisplay(uint32_t value);
void MapPropPlaySequence(uint32_t propKey, uint32_t animId, uint32_t flags); // an unknown key is ignored
void MapPropSetColorAdjust(uint32_t propKey, const float values[5]);
// Takes the prop's colour adjustment off and restores its texture of blit slot (1 or 2; another asserts).
void MapPropResetColor(uint32_t propKey, unsigned slot);
void MapPropSetTextureCallback(uint32_t propKey, uint32_t key, FPropTextureCallback callback);
const wchar* MapGetPropFileName(unsigned propIndex);
unsigned MapIntersectTerrain(const MathVec3& start, const MathVec3& direction, float* distance);
unsigned MapQueryTerrainLine(MathVec2 start, MathVec2 end, TArray<MathVec3>* lineVertices);
const uint32_t* MapGetTerrainTiles(unsigned* count);
void MapSetPropPlaneEnabled(uint32_t propKey, unsigned layer, unsigned enable);
float MapFindObstacle(MathVec2 point, MathVec2 vector, float radius, const MathRect& limit, MathVec2* center,
                      float* obstacleRadius);
unsigned MapIsPointOnPath(const MapPoint& point);
unsigned MapIsPointWalkable(const MapPoint& point);
void MapGetElementSize(MathVec2* size, unsigned element); // 0 a terrain chunk, 1 a tile; another asserts
void MapGetVertexRect(TrnRect* rect);                     // (0, 0, terrain width + 1, terrain height + 1)
void MapGetMissionView(MathVec3* point, MathVec3* direction);
const MapStartPoint* MapGetStartPoint(unsigned type, unsigned index);
unsigned MapGetStartCount(unsigned type);
void MapPropBlitTexture(uint32_t propKey, unsigned slot); // an unknown key is ignored
// The terrain's vertex rectangle of worldRect (TrnQueryRect): vertexRect is required, centre and dims may be
// null; 1 when the rectangle is not empty, 0 without a terrain.
unsigned MapQueryTerrainVertices(const MathRect& worldRect, unsigned alignment, TrnRect* vertexRect,
                                 TrnDims* centre, TrnDims* dims);

// The map's debug displays (MapDebug.cpp), keys of the game view.
// The path data's ground tile map over the terrain: on (the terrain's overlay display) or off again.
void MapToggleTileMap();
void MapToggleTerrainDisplay(); // the terrain chunks' outlines
void MapCyclePropVisMode();     // the props' next diagnostic view
void MapShowOcclusionPlanes();  // only logs: this build draws no occlusion planes

// 1 when the segment from -> to is blocked: by the sight solids of flags' classes (0x04, 0x08; none set
// means 0x08) with radius, and, when flags has MAP_SIGHT_TERRAIN, by the terrain where it is hit nearer.
// *fraction (always written) is the blocking fraction, 1 without a hit; 0 when from equals to.
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;
unsigned MapTestLineOfSight(const MathVec3& from, const MathVec3& to, uint32_t flags, float* fraction,
                            float radius);
void MapSetSightState(uint32_t key, uint32_t state); // the sight placement with key; unknown keys ignored

// What the queries ask of the props, replaced by tests: the altitude of a prop's 0-based collision layer
// (PrQueryAltitude) and its model file's flags (hasModel false without a model).
extern unsigned (*g_mapPropAltitude)(const Props* props, unsigned propIndex, unsigned layer,
                                     const MathVec3& point, float referenceZ, float* altitude);
extern uint32_t (*g_mapPropFileFlags)(const Props* props, unsigned propIndex, bool* hasModel);
