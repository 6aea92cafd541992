// MapWindow.h: the map window, one frame procedure used as the floating dialog "MapWindow" (pans and zooms)
// and embedded in the world map with the fixed camera (frame style 0x1000). It owns its camera and its layers
// (own image or world-map picture, flags, markers, observer's agent dots) and draws the player's arrow over
// them. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>
#include <vector>

class MapCamera;
class MapLayer;

constexpr uint32_t MAP_WINDOW_STYLE_FIXED = 0x1000;
constexpr uint32_t MAP_WINDOW_MSG_ANCHOR = 85;  // record: two floats, the callout's anchor in the parent
constexpr uint32_t MAP_WINDOW_NOTIFY_DROP = 7;  // wparam: MathVec2* world point of the drop
constexpr uint32_t MAP_WINDOW_KEY_ZOOM_IN = 313, MAP_WINDOW_KEY_ZOOM_OUT = 314;
constexpr uint32_t MAP_WINDOW_TEXT_TITLE = 699, MAP_WINDOW_TEXT_TITLE_NAMED = 55784;
constexpr uint32_t MAP_WINDOW_CURSOR_ART = 89821;
constexpr uint32_t MAP_WINDOW_ARROW_ART = 23867, MAP_WINDOW_ARROW_OBSERVER_ART = 158487;
constexpr float MAP_WINDOW_FOLLOW_PAUSE = 1, MAP_WINDOW_FOLLOW_PAUSE_OBSERVER = 6;

struct MapWindowState {
    float width = 0, height = 0;
    bool dragging = false;
    MathVec2 lastMouse = {0, 0};
    uint32_t frame = 0;
    float arrowOpacity = 1;
    HGrModel arrow = nullptr;
    MathVec2 anchor = {0, 0};
    MathVec2 followPoint = {0, 0};
    float idle = 0; // seconds before following resumes
    std::vector<MapLayer*> layers;
    // The layers by kind among those above; null where not created.
    MapLayer* imageLayer = nullptr;
    MapLayer* viewLayer = nullptr;
    MapLayer* flagLayer = nullptr;
    MapLayer* agentLayer = nullptr;
    MapCamera* camera = nullptr;
    MathVec2 arrowPoint = {0, 0}; // map units, of the last arrow update
};

// The frame procedure of both uses.
int32_t MapWindowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The state of a live map window's frame; null for any other frame.
MapWindowState* MapWindowGetState(uint32_t frame);
// Zooms a zoomable window by delta (kept within 1..3.5) and tells every layer; a fixed one keeps zoom 1.
void MapWindowZoomBy(MapWindowState* state, float delta);
// One prepare step of elapsed seconds: the follow pause, the glide, the layers and the arrow.
void MapWindowPrepare(MapWindowState* state, float elapsed);

// The embedded window's callout toward anchor (client units, y up) from the content rectangle: the anchor
// and three corners of the inner box in vertices, the triangles' indices in indices; answers the index count
// (0 with the anchor inside the box, 3 beside one edge, 6 off a corner).
unsigned MapWindowCallout(const MathRect& content, MathVec2 anchor, MathVec2 vertices[4], uint16_t indices[6]);

// What the window asks of the modules around it beyond the map routines' table; tests script it.
struct MapWindowCalls {
    uint32_t (*isDeveloper)();
    void (*sendMapClick)(MathVec2 world);
    // The player leads his party and it has NPC members.
    bool (*leadsNpcParty)();
    // The active quest and its marker (world units; x infinite: none); false without one.
    bool (*activeQuestMarker)(uint32_t* quest, MathVec2* point);
    // The game camera's eye and target (world units).
    void (*cameraView)(MathVec3* eye, MathVec3* target);
};
MapWindowCalls MapWindowDefaultCalls();
void MapWindowSetCallsForTest(const MapWindowCalls* calls); // null restores the real calls
