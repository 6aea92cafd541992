// MapFrame.h: the layer calls of the map's frame update and render, in one table so that tests can record
// the order and arguments of every call and script what the layers answer. g_mapFrame holds the real
// calls; the game thread.
#pragma once

#include "Engine/Map/Map.h"

#include "Engine/Gr/Gr.h"

struct MapFrameCalls {
    // The update.
    void (*soundUpdate)(MapContext* map, const MathVec3& listener);
    void (*envUpdate)(MapContext* map, float elapsed, const MathVec3& target, const MathVec3& direction);
    void (*shoreUpdate)(MapContext* map, float elapsed, float waterHeight, const MathVec3& eye);
    float (*waterLevel)(MapContext* map); // the environment's, the visibility threshold's negative
    void (*visUpdate)(const MathVec3& eye, float thresholdZ, int* changed, int* belowVisible);
    void (*visSetAllVisible)();
    void (*deviceRecreate)();
    void (*light)(MapContext* map); // the environment's light to the terrain and the shore
    void (*terrainUpdate)(MapContext* map, const MathVec3& eye, const MathVec3& target, unsigned flag);
    void (*propsUpdate)(MapContext* map, const MathVec3& eye, const MathVec3& target);
    void (*zonesUpdate)(MapContext* map, const MathVec3& eye, const MathVec3& target);
    void (*listener)(const MathVec3& position, const MathVec3& direction); // placed, then the sounds run
    void (*visDebugUpdate)();
    // The render.
    void (*propsRender)(MapContext* map, unsigned pass, float elapsed, TArray<HGrModel>* models,
                        TArray<HGrModel>* extra);
    void (*zonesRender)(MapContext* map, unsigned pass, float elapsed, TArray<HGrModel>* models);
    void (*overlaysRender)(MapContext* map, float elapsed, TArray<HGrModel>* models);
    void (*terrainRender)(MapContext* map, unsigned pass, TArray<HGrModel>* models);
    void (*shoreModels)(MapContext* map, TArray<HGrModel>* models);
    void (*visDebugImage)(TArray<HGrModel>* models);
    void (*pathDisplay)(MapContext* map, TArray<HGrModel>* models);
    void (*occluders)(MapContext* map, const MathVec3& eye); // those near the eye to the occlusion culling
    void (*setCamera)(unsigned count, const HGrModel* models);
    void (*lookAt)(const MathVec3& eye, const MathVec3& target, const MathVec3& up);
    void (*envRender)(MapContext* map, const MathVec3& position, TArray<HGrModel>* models);
    void (*waterModel)(MapContext* map, TArray<HGrModel>* models);
    void (*lightZone)(MapContext* map, unsigned zone, unsigned count, const HGrModel* models);
    void (*visDebugLines)(TArray<HGrModel>* models);
    uint32_t (*hazeColor)(MapContext* map); // ARGB, alpha 255
    // The reflection.
    unsigned (*reflectionNeeded)(MapContext* map);
    uint32_t (*waterFlags)(MapContext* map);
    float (*waterHeight)(MapContext* map);
    void (*modelView)(const MathVec3& eye, const MathVec3& direction);
    void (*renderReflection)(MapContext* map, unsigned count, const HGrModel* models);
    // The separate view.
    void (*holds)(unsigned on); // impostors suppressed and textures held
    void (*drawView)(HGrTexture target, TArray<HGrModel>* models, unsigned clear, uint32_t clearColor);
};
extern MapFrameCalls g_mapFrame;
extern const MapFrameCalls g_mapFrameDefault;

// The render list's words of the visibility grid's level 4 (one word a row, 25 rows) for visibility type
// visType: the terrain chunks to draw.
void MapFrameTerrainRows(unsigned visType, uint32_t rows[25]);
