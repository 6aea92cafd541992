// MapFrameStubs.cpp: weak stand-ins for the calls of MapFrameStubs.h and for the terrain's and path data's
// queries, doing nothing (no models, no textures, nothing found) until the layers' own definitions are
// linked.
#include "Engine/Map/MapFrameStubs.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Terrain/Trn.h"

#define MAP_WEAK __attribute__((weak))

MAP_WEAK void MapSoundUpdate(MapSounds*, const MathVec3&) {}
MAP_WEAK void ShrUpdate(Shore*, float, float, const MathVec3&) {}
MAP_WEAK void ShrSetLight(Shore*, const MathVec3&, const uint32_t*, float, const uint32_t*, float) {}
MAP_WEAK unsigned ShrGetModels(Shore*, TArray<HGrModel>*) {
    return 0;
}
MAP_WEAK HGrTextureCube CubeMapGetGlobal(CubeMaps*, unsigned) {
    return nullptr;
}
MAP_WEAK void EnvRender(CEnvironment*, const MathVec3&, TArray<HGrModel>*) {}
MAP_WEAK void MapWaterAddModel(MapWater*, TArray<HGrModel>*) {}
MAP_WEAK void MapWaterRenderReflection(MapWater*, unsigned, const HGrModel*) {}

// The terrain's queries, until the terrain's own are linked: nothing is found.
MAP_WEAK unsigned TrnQueryAltitude(TrnTerrain*, const MathCircle&, float* altitude, MathVec3* normal) {
    if (altitude) *altitude = 0;
    if (normal) *normal = {0, 0, 0};
    return 0;
}
MAP_WEAK void TrnQueryNormalAverage(TrnTerrain*, const MathCircle&, MathVec3* normal) {
    *normal = {0, 0, -1};
}
MAP_WEAK unsigned TrnQueryIntersect(TrnTerrain*, const MathVec3&, const MathVec3&, float*) {
    return 0;
}
MAP_WEAK unsigned TrnQueryLine(TrnTerrain*, MathVec2, MathVec2, TArray<MathVec3>*) {
    return 0;
}
MAP_WEAK unsigned TrnGetTileAt(TrnTerrain*, MathVec2, unsigned*) {
    return 0;
}
MAP_WEAK uint32_t TrnGetTileFlags(TrnTerrain*, unsigned) {
    return 0;
}
MAP_WEAK const uint32_t* TrnGetTextureFlags(TrnTerrain*, unsigned* count) {
    *count = 0;
    return nullptr;
}
MAP_WEAK void TrnQueryGeoCircle(TrnTerrain*, const MathCircle&, HGrGeoset*, uint32_t*, unsigned* changed) {
    *changed = 0;
}
MAP_WEAK void TrnQueryGeoQuad(TrnTerrain*, const MathVec2*, HGrGeoset*, uint32_t*, unsigned* changed) {
    *changed = 0;
}

// The path data's point location, walks and searches, until they are built: nothing is located or found.
MAP_WEAK unsigned PathLocatePoint(const PathState*, const MapPoint&, MapPoint*) {
    return 0;
}
MAP_WEAK void PathWalk(const PathState*, const MapPoint&, MathVec2, float, uint32_t, unsigned,
                       unsigned* count, MapPoint*) {
    *count = 0;
}
MAP_WEAK void PathFind(const PathState*, const MapPoint&, const MapPoint&, float, unsigned, unsigned* count,
                       MapPoint*) {
    *count = 0;
}
MAP_WEAK unsigned PathIsObstructed(const PathState*, const MathRect&, MathVec2) {
    return 0;
}
