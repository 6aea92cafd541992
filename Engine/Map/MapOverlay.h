// MapOverlay.h: textured marks laid on the ground of the map (selection rings, areas): a circle or a
// rotated rectangle whose geometry is cut from the terrain under it (or, on a prop's walkable plane, from the
// prop's model), with texture layers that can pulse their opacity and scale and spin. Overlays live in the
// current map's list and are drawn by MapRender. The game thread.
#pragma once

#include "Engine/Map/Map.h"

#include "Base/Rtl/Handle.h"

HANDLE_DECLARE(HMapOverlay);

constexpr unsigned MAP_OVERLAY_PARAMS = 7;
// Layer flags.
constexpr uint32_t MAP_OVERLAY_PULSE_OPACITY = 0x1; // params 0-2: amount, phase (s), frequency (Hz)
constexpr uint32_t MAP_OVERLAY_BLEND_ALT = 0x2;     // the alternative texture operation
constexpr uint32_t MAP_OVERLAY_PULSE_SCALE = 0x4;   // params 3-5: amount, phase, frequency
constexpr uint32_t MAP_OVERLAY_LAYER_FLAG = 0x8;    // passed to the material layer
constexpr uint32_t MAP_OVERLAY_SPIN = 0x10;         // param 6: radians per second

struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param; // below MAP_OVERLAY_PARAMS
    float value;
};

// A rectangle overlay (rect not empty, asserted; x1 and y1 raised to at least x0 + 1 and y0 + 1) or a
// circle (radius raised to at least 1) with layerCount layers of textures (duplicated) and flags (null: 0),
// in the current map's list (asserted). Close the handle to destroy it.
HMapOverlay MapOverlayCreate(const MathRect& rect, unsigned layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
HMapOverlay MapOverlayCreateRadius(float radius, unsigned layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags);

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, unsigned index); // a duplicate
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
void MapOverlaySetColor(HMapOverlay overlay, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha); // 0: neither rebuilt nor drawn
// Sets count parameters; the layers must then be valid (asserted): opacity pulses 0 < A <= 1, f >= 0, all
// with the same amount, phase and frequency; scale pulses 0 < A' <= 1, f' >= 0.
void MapOverlaySetParams(HMapOverlay overlay, unsigned count, const MapOverlayParam* params);
// orientation (a, b): a unit vector; the rectangle's x axis maps to (b, a), its y axis to (-a, b).
void MapOverlaySetPosition(HMapOverlay overlay, const MapPoint& point, MathVec2 orientation);
void MapOverlaySetScale(HMapOverlay overlay, float scale); // 0 < scale <= 1 (asserted): texture 1 / scale
void MapOverlaySetRect(HMapOverlay overlay, const MathRect& rect);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlaySetLayerTexture(HMapOverlay overlay, unsigned layerIndex, HGrTexture texture);

// What an overlay holds, for tests and debug displays.
struct MapOverlayInfo {
    bool circle, rebuild, hidden, attached;
    float radius;
    MathRect rect;
    float sx, sy, scale;
    uint8_t alpha;
    HGrModel model;
};
void MapOverlayGetInfo(HMapOverlay overlay, MapOverlayInfo* info);

// ---- The map's side ----
struct MapOverlayList;
// Marks every overlay of the list (may be null) for re-projection at the next render.
void MapOverlaysCameraMoved(MapOverlayList* list);
// Advances the list's time, rebuilds what must be and appends the shown overlays' models to models.
void MapOverlaysRender(MapContext* map, float elapsedSeconds, TArray<HGrModel>* models);
// The map's destruction: every overlay still open is detached with a log line; its handle stays valid,
// draws nothing and closes cleanly. list may be null.
void MapOverlayListDestroy(MapOverlayList* list);
