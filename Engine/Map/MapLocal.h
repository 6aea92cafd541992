// MapLocal.h: the chunk kinds' handler table and the handlers' shapes, shared by the chunk system and the
// files that hold the handlers.
#pragma once

#include "Engine/Map/Map.h"

#include "Engine/Gr/GrCull.h"

// 1, or 0 when the layer cannot be made for the map (the load then fails as for a corrupt chunk).
typedef unsigned (*FMapChunkCreate)(MathVec2 dims, unsigned mapType, unsigned stage, MsProgress* progress,
                                    MapContext* map);
typedef void (*FMapChunkDestroy)(unsigned stage, MapContext* map);
typedef unsigned (*FMapChunkLoad)(unsigned stage, const wchar* fileName, unsigned mapType, uint32_t loadValue,
                                  unsigned bytes, const void* data, const TArray<wchar>* filenames,
                                  MsProgress* progress, MapContext* map);
typedef unsigned (*FMapChunkBloat)(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                                   const TArray<wchar>* filenames, MapBloatState* state, MsProgress* progress,
                                   TArray<uint8_t>* out);

struct MapChunkInfo {
    FMapChunkCreate create;
    FMapChunkDestroy destroy;
    FMapChunkLoad load;
    FMapChunkBloat bloat;
    float weight; // carried with the table; the loader shares progress equally instead
    const char* name;
};

// The row of kind (below MAP_CHUNK_KINDS, asserted).
const MapChunkInfo& MapChunkGetInfo(unsigned kind);

// The module's texture mode and visibility height offset, set by the parameters and the "VisData" load.
void MapParamsSetTexMode(unsigned mode);
void MapVisSetHeightOffset(float offset);

// Whether the event context replays a recording: the map's load and write failures are then not logged.
// Tests replace it; by default it asks the active event context, and is 0 without one.
extern unsigned (*g_mapIsPlayback)();

// The view frustum's row spans for the visibility grid: the graphics core's grid rasterizer of the current
// camera; tests replace it.
extern void (*g_mapVisFrustum)(const MathVec2& gridStep, const GrCullRange& rows, GrCullSpan* rowSpans,
                               GrCullBounds* bounds);

// What the visibility grid's debug picture reads of the last MapVisUpdate (valid is false before the first).
constexpr unsigned MAP_VIS_GRID_STRIDE = 416; // height-range entries a window row
struct MapVisDebugSource {
    bool valid;
    int x0, y0, x1, y1;       // the window clipped to the terrain, in terrain cells (x1, y1 exclusive)
    int originX, originY;     // the window's first terrain cell (may be negative)
    float worldX, worldY;     // the window's world corner on the map's x0 and y1 sides
    float thresholdZ;         // of the last ray cast
    int cameraX, cameraY;     // the camera's window cell
    const uint32_t* rays;     // ray bitmap 0: MAP_CX_DWORDS words a row
    const MapVisCell* ranges; // height ranges: MAP_VIS_GRID_STRIDE entries a row
};
void MapVisGetDebugSource(MapVisDebugSource* source);
