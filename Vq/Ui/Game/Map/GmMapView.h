// GmMapView.h: the picture of one world map as the map windows draw it: a parchment layer, a satellite layer
// and, streamed in as the player looks at them, detailed 512 x 512 chunk pictures, all masked by what the
// character explored; over them optional scrolling overlays, a grain layer, the footprint trail, the
// frontier lines, an edge mask outside the world's content and two position markers. Map units: x right,
// y down; models carry y negated. The owning window feeds it and calls update and draw each frame. The game
// thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Map/GmMapFrontier.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

constexpr uint32_t GM_MAP_VIEW_OVERLAYS = 0x1;           // creation flag: the scrolling overlay layers
constexpr float GM_MAP_VIEW_CHUNK_FADE = 0.25f;          // seconds a new chunk picture fades in
constexpr float GM_MAP_VIEW_CHUNK_KEEP = 10;             // seconds a chunk out of the window is kept
constexpr unsigned GM_MAP_VIEW_TRAIL_POINTS_MAX = 16383; // quads of 4 vertices under 16-bit indices

struct GmMapChunk {
    uint32_t x, y;
    float fade;     // seconds of fade-in left
    void* file;     // the chunk picture's file, open while the chunk lives; null without one
    float lastSeen; // the view's running time when last inside the window
    HGrModel model; // null until built
    bool pending, fading;
};

struct GmMapViewMarker {
    MathVec2 position; // unset: +infinity
    float heading;     // radians
    HGrModel model;
};

struct GmMapView {
    uint32_t world = 0, flags = 0;
    uint32_t parchmentCX = 0, parchmentCY = 0, satelliteCX = 0, satelliteCY = 0, satelliteTile = 0;
    uint32_t chunkCX = 0, chunkCY = 0;
    HGrTexture ramp = nullptr;
    std::unordered_map<uint64_t, GmMapChunk*> chunks;
    std::vector<GmMapChunk*> pending, fading; // in order
    uint32_t materialFlags = 1;               // 1 untested, 2 the chunk material runs, 0 it does not
    HGrModel overlayA = nullptr, overlayB = nullptr, grain = nullptr;
    HGrModel edgeMask = nullptr;
    MathRect edgeOuter = {};
    GmMapFrontierSet* frontier = nullptr;
    std::vector<HGrModel> frontierModels;
    unsigned windowColumns = 0, windowRows = 0;
    int64_t firstChunkX = 0, firstChunkY = 0;
    float windowWidth = 0, windowHeight = 0;
    HGrDynaset trailDynaset = nullptr;
    HGrModel trailModel = nullptr;
    int64_t trailCellX = -1, trailCellY = -1;
    bool trailEnabled = false;
    std::vector<float> trailPoints; // x, y in map units of each trail point of the last rebuild
    MathVec2 player = {0, 0};
    int32_t markerMode = -1;
    GmMapViewMarker markers[2] = {};
    unsigned currentMarker = 1; // 0 marker A, 1 marker B
    unsigned markerAlpha = 0;
    std::vector<HGrModel> drawList;
    std::vector<unsigned> boundaries;
    float time = 0;
    float transparency = 0;
    MathRect visible = {};
    std::vector<HGrTexture> satelliteTextures;
    HGrModel satellite = nullptr, parchment = nullptr;
    ConstMissionRect mapRect = {};
    MathRect content = {};      // model space
    MathRect worldContent = {}; // map units, from the world's data
    float detail = 1, markerScale = 1;
    bool gridMismatchLogged = false;
};

GmMapView* GmMapViewCreate(uint32_t world, uint32_t flags);
void GmMapViewDestroy(GmMapView* view); // null ignored
// Per-frame upkeep, dt seconds.
void GmMapViewUpdate(GmMapView* view, float dt);
// The draw list of everything but the marker (models with their colours set, batch boundaries), as
// GmMapViewDraw hands it to the device.
void GmMapViewCollect(GmMapView* view);
// Draws everything but the marker on device (null: the current one); then the current marker.
void GmMapViewDraw(GmMapView* view, HGrDevice device);
void GmMapViewDrawMarker(GmMapView* view, HGrDevice device);
// The marker's alpha as GmMapViewDrawMarker draws it (it fades within 36 units of the player at full detail).
unsigned GmMapViewMarkerDrawAlpha(const GmMapView* view);

// Rectangles in map units {x0, y0, x1, y1}, y down.
void GmMapViewSetChunkWindow(GmMapView* view, const MathRect& rect);
void GmMapViewSetVisibleRect(GmMapView* view, const MathRect& rect);
void GmMapViewSetContentRect(GmMapView* view, const MathRect& rect);
void GmMapViewSetMapRect(GmMapView* view, const ConstMissionRect& rect);
void GmMapViewSetPlayerPos(GmMapView* view, MathVec2 point);
void GmMapViewSetMarkers(GmMapView* view, int32_t mode, MathVec2 markerA, MathVec2 markerB);
void GmMapViewClearMarkers(GmMapView* view);
void GmMapViewSetTransparency(GmMapView* view, float t);
void GmMapViewSetDetail(GmMapView* view, float amount); // outside 0..1 not stored
void GmMapViewSetMarkerScale(GmMapView* view, float s);
void GmMapViewSetTrailEnabled(GmMapView* view, uint32_t enabled);
void GmMapViewRebuildFrontiers(GmMapView* view);
// The character explored more around rect (map units): the chunks within 128 units and the satellite
// blocks within 16 pixels take the new coverage.
void GmMapViewExploredRectChanged(GmMapView* view, const MathRect& rect);
// Rewrites the satellite alpha of the pixel rectangle (x1, y1 exclusive).
void GmMapViewUpdateSatelliteAlpha(GmMapView* view, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// The chunk record of (x, y), or null.
GmMapChunk* GmMapViewFindChunk(const GmMapView* view, uint32_t x, uint32_t y);
