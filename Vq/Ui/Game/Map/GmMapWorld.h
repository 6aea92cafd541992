// GmMapWorld.h: the world map, the game view's full-screen child 146 over the continent of the player's own
// mission: the world picture, a location tag for every place the player may see or travel to, the player's
// marker, the active quest's markers and, for a map outside the world picture, an inset local map. A large
// world switches between a detailed view and a whole-world view with a 0.4 s blend; a tag's click opens the
// information panel, and a travel is broadcast for the interface's travel handler, the map closing half a
// second later. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstMission.h"

#include <cmath>
#include <cstdint>

struct GmMapView;

enum : uint32_t {
    MAP_WORLD_CHILD_CLOSE = 0,
    MAP_WORLD_CHILD_GUILD_HALL = 1,
    MAP_WORLD_CHILD_LOCAL_BUTTON = 2,
    MAP_WORLD_CHILD_TRAVEL_DIALOG = 3,
    MAP_WORLD_CHILD_PLAYER = 4,
    MAP_WORLD_CHILD_INFO = 5,
    MAP_WORLD_CHILD_GUIDE = 6,
    MAP_WORLD_CHILD_LOCAL_MAP = 7,
    MAP_WORLD_CHILD_TITLE = 8,
    MAP_WORLD_CHILD_TAG_FIRST = 9, // + mission
};

enum : uint32_t {
    MAP_WORLD_MODE_DRAGGING = 0,
    MAP_WORLD_MODE_DRAGGING_ALT = 1, // accepted like 0, never set
    MAP_WORLD_MODE_ZOOMED_IN = 2,
    MAP_WORLD_MODE_ZOOMED_OUT = 3,
    MAP_WORLD_MODE_ZOOMING_IN = 4,
    MAP_WORLD_MODE_ZOOMING_OUT = 5,
    MAP_WORLD_MODE_NEW = 6,
};

constexpr uint32_t MAP_WORLD_MSG_SHOWN = 85; // {uint32_t shown}
constexpr uint32_t MAP_WORLD_NOTIFY_CLOSE = 7;
constexpr uint32_t MAP_WORLD_TIMER_CLOSE = 0, MAP_WORLD_TIMER_HOLD = 1;
constexpr float MAP_WORLD_CLOSE_DELAY = 0.5f, MAP_WORLD_HOLD_DELAY = 0.2f, MAP_WORLD_TRANSITION = 0.4f;
constexpr float MAP_WORLD_LARGE = 2048; // world-map units a side beyond which a world zooms out
constexpr uint32_t MAP_WORLD_PREF_LOCAL_MAP = 70;
constexpr uint32_t MAP_WORLD_KEY_TELEPORT = 84, MAP_WORLD_KEY_LOCAL_MAP = 182, MAP_WORLD_KEY_ZOOM = 314;
constexpr uint32_t MAP_WORLD_CURSOR_ZOOM_OUT = 52795, MAP_WORLD_CURSOR_ZOOM_IN = 52793;
constexpr uint32_t MAP_WORLD_CURSOR_DRAG = 89821;

struct MapWorldCamera {
    MathSpring2 spring = {0.25f, 0, 0, 0, 0, 0, 0};
    float width = 1, height = 1; // the view in frame units
    float blend = 0;             // 0 the whole world, 1 one map unit per frame unit
    MathRect visible = {};
    bool valid = false;
    MathVec2 worldSize = {0, 0}; // chunk counts x 512
    MathRect extents = {};       // the world's content, map units
};

struct MapWorldState {
    uint32_t frame = 0;
    uint32_t world = 0;
    bool large = false;
    MathVec2 mouseDown = {0, 0};
    MathVec2 lastMouse = {INFINITY, INFINITY}; // frame units, y up
    MapWorldCamera camera;
    GmMapView* view = nullptr;
    bool offWorld = false;
    bool hasLocalButton = false;
    uint32_t mode = MAP_WORLD_MODE_NEW;
    float progress = 0;
    uint32_t stage = 3;
    ConstMissionRect mapRect = {};
    MathVec2 player = {0, 0}; // map units
};

// The frame procedure; the create parameter is the world (< WORLDS).
int32_t GmMapWorldProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The state of a live world map's frame; null for any other frame.
MapWorldState* MapWorldGetState(uint32_t frame);
// One time step of dt seconds: the camera, the transitions and the map view.
void MapWorldStep(MapWorldState* state, float dt);

// The transition's ease: 3p^2 - 2p^3.
float MapWorldEase(float p);
// The visible rectangle (map units) of a camera at its blend.
MathRect MapWorldCameraGetRect(const MapWorldCamera& camera);
// The inset local map's rectangle (map units) beside the mission point: the map's size in map units, 28
// units off the point toward the middle of the extents.
MathRect MapWorldGetLocalMapRect(const MathRect& extents, const MathRect& worldMap, MathVec2 point);
// The player's marker art (pointing up) turned about its centre to the camera's heading over the ground, eye
// toward target (a camera looking straight down, or without a finite heading, keeps it pointing up): the
// texture transform of the marker's image.
CtlImgTexTransform MapWorldMarkerTurn(const MathVec3& eye, const MathVec3& target);

// What the world map asks of the modules around it beyond the map routines' table; tests script it.
struct MapWorldCalls {
    uint32_t (*isGameMaster)();
    // The own guild's hall (MISSIONS none) and its 16-byte id (null without a guild).
    uint32_t (*guildHallMission)();
    const uint8_t* (*ownGuildId)();
    void (*sendMapClick)(MathVec2 world);
    // The game camera's eye and target (world units).
    void (*cameraView)(MathVec3* eye, MathVec3* target);
    // The district the player last used for a mission.
    void (*preferredDistrict)(uint32_t mission, int32_t* territory, int32_t* language);
    // The active quest, its marker (world units) and map; false without one.
    bool (*activeQuest)(uint32_t* quest, MathVec2* point, uint32_t* map);
};
MapWorldCalls MapWorldDefaultCalls();
void MapWorldSetCallsForTest(const MapWorldCalls* calls); // null restores the real calls
