// GmMapWorld.cpp: the world map's frame procedure: its camera and the zoom transitions, the location tags,
// the player's marker, the inset local map, the information panel and the travel requests (GmMapWorld.h).
#include "Vq/Ui/Game/Map/GmMapWorld.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"
#include "Vq/Ui/Game/Map/GmMapInfo.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/GmMapView.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiTravel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Or-ed into the class's style by GmMapWorldProc on FRAME_MSG_CLASS_CREATE, before a window of the
// class has any state.
constexpr uint32_t MWD_STYLE_CLASS = 0x40;
// Switched on and off as a pair by MAP_WORLD_MSG_SHOWN, so a hidden map leaves mouse and gamepad
// input alone.
constexpr uint32_t MWD_MOUSE_MASK = 117, MWD_GAMEPAD_FLAGS = 8;
constexpr uint32_t MWD_TYPE_GUILD_HALL = 4;
constexpr uint32_t MWD_FLAG_NO_TRAVEL = 0x10000, MWD_FLAG_SUCCESSOR = 0x8000000;
constexpr uint32_t MWD_TEXT_CLOSE = 40, MWD_TEXT_GUILD_HALL = 512, MWD_TEXT_LOCAL_MAP = 699;
constexpr uint32_t MWD_TEXT_TITLE = 688, MWD_TEXT_TITLE_OBSERVER = 689, MWD_TEXT_BREAK = 2,
                   MWD_TEXT_HINT = 698;
constexpr uint32_t MWD_MARKER_ART = 23867;
// MWD_BESIDE is the gap between a mission's point and the panel or inset opened next to it. The
// information panel applies it in screen units, the local map in map units.
constexpr float MWD_MARKER_SIZE = 32, MWD_BESIDE = 28, MWD_POINT_EPSILON = 0.0001f;
// Half the side of the square around the player that is reported to the view as newly explored, in
// map units: about 104 units across.
constexpr float MWD_EXPLORED_REACH = 52.083332f;
constexpr float MWD_BUTTON_MARGIN = 4, MWD_BUTTON_WIDTH = 120;
constexpr float MWD_TAG_FADE_SLOW = 0.16f, MWD_TAG_FADE_FAST = 0.08f;
constexpr uint32_t MWD_NOTIFY_TRAVEL_DIALOG = 12, MWD_MSG_TRAVEL_DIALOG = 95, MWD_NOTIFY_INSET_CLOSED = 1;
constexpr uint32_t MWD_UI_EXPLORED = 0x10000090, MWD_UI_FRONTIERS = 0x100000cd;
constexpr uint32_t MWD_UI_GUILD[] = {0x100000cb, 0x100000cc, 0x100000db};
// These messages share one payload, a CharUiQuest, which MwdUiMessage casts to. An id with another
// payload must not be added here.
constexpr uint32_t MWD_UI_QUEST[] = {CHAR_UI_QUEST_ADD, CHAR_UI_QUEST_MARKER, CHAR_UI_QUEST_ACTIVE};
constexpr uint32_t MWD_MOUSE_PRIMARY = 0x1, MWD_MOUSE_HELD_OTHER = 0x4, MWD_WHEEL_PAN = 0x2;
constexpr uint32_t MWD_KEY_TELEPORT_FLAGS = 41, MWD_KEY_LOCAL_MAP_FLAGS = 4;

// The travel record of UI_MSG_DISTRICT_TRAVEL.
struct MwdTravelRecord {
    // Sent by address with the broadcast, so the field order is part of the message. The travel
    // dialog also fills the same record in MwdOnNotify.
    uint32_t mission, territory, language, district;
};

// Null selects the default table. The pointer is borrowed, so a table set here must outlive its
// use.
const MapWorldCalls* s_mapWorldCalls;
// The player's last point on the world map, kept across openings for a moment without a valid agent.
MathVec2 s_lastPlayerPoint = {0, 0};

// Finds a map's state from its frame id. MwdCreate adds an entry and MwdDestroy removes it before
// deleting the state, so the list holds no dangling pointer.
struct MwdLive {
    uint32_t frame;
    MapWorldState* state;
};
std::vector<MwdLive> s_worldMaps;

// The default table is built once, on first use, while the override is looked up on every call. A
// table set or cleared later therefore takes effect at once; do not keep the returned reference
// across such a change.
const MapWorldCalls& MwdCalls() {
    static const MapWorldCalls real = MapWorldDefaultCalls();
    return s_mapWorldCalls ? *s_mapWorldCalls : real;
}

// The default calls that reach into the character client test this first, so the map can be open
// while there is no character context.
bool MwdCharRuns() {
    return CharCliGetContext() != nullptr;
}

void MwdShowChild(const MapWorldState* s, uint32_t code, bool show) {
    if (const uint32_t child = FrameGetChild(s->frame, code)) FrameShow(child, show ? 1 : 0);
}

// Both coordinates must be away from zero, so {0, 500} is refused just as {0, 0} is. The zero
// point is what MwdPlayerPoint returns for an observer, or before an agent was ever placed.
bool MwdUsable(MathVec2 p) {
    return std::fabs(p.x) >= MWD_POINT_EPSILON && std::fabs(p.y) >= MWD_POINT_EPSILON;
}

// Null when the current mission index is out of range; MwdInit then treats the map like an
// observer's.
const ConstMissionClientData* MwdCurrentMission() {
    const uint32_t mission = GmMapCallsGet().mission();
    return mission < MISSIONS ? GmMapCallsGet().missionData(mission) : nullptr;
}

// Where the world map marks a mission: its world-map position, else the centre of its map rectangle.
MathVec2 MwdMissionPoint(uint32_t mission) {
    // The record is dereferenced without a test, so the index must be below MISSIONS.
    const ConstMissionClientData& data = *GmMapCallsGet().missionData(mission);
    if (data.mapX || data.mapY) return {(float)data.mapX, (float)data.mapY};
    ConstMissionRect r;
    MissionGetMapRect(&r, mission);
    return {((float)r.left + (float)r.right) / 2, ((float)r.top + (float)r.bottom) / 2};
}

// Map y grows downward and screen y upward, hence the 1 minus. With 0..500 visible on a frame 500
// high, map y 100 lands at screen y (1 - 0.2) * 500 = 400. The negated comparisons also catch a
// NaN rectangle, which a camera without a size can produce.
MathVec2 MwdToScreen(const MapWorldState* s, MathVec2 p) {
    const MathRect& r = s->camera.visible;
    const float rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    if (!(rw > 0) || !(rh > 0)) return {0, 0};
    return {(p.x - r.x0) / rw * s->camera.width, (1 - (p.y - r.y0) / rh) * s->camera.height};
}

// The inverse of MwdToScreen, flipping y back. It divides by the camera's size, so a layout with a
// positive size must have come first.
MathVec2 MwdToMap(const MapWorldState* s, MathVec2 p) {
    const MathRect& r = s->camera.visible;
    return {r.x0 + p.x / s->camera.width * (r.x1 - r.x0),
            r.y0 + (1 - p.y / s->camera.height) * (r.y1 - r.y0)};
}

// Keeps the full-detail view inside the extents. The frame's size can be compared with map units
// because at blend 1 one screen unit shows one map unit. With extents 0..4000 and a view of 1000,
// a target of 200 becomes 500. With jump the spring is put on the target at rest, otherwise it
// glides there. Either way the visible rectangle is marked stale for MapWorldStep.
void MwdCameraClamp(MapWorldCamera* c, bool jump) {
    MathSpring2& sp = c->spring;
    auto axis = [](float target, float view, float lo, float hi) {
        // The strict test keeps the clamp's lower bound below its upper one, which std::clamp
        // requires. A view as wide as the extents or wider is centred instead.
        if (view < hi - lo) return std::clamp(target, lo + view / 2, hi - view / 2);
        return (lo + hi) / 2;
    };
    sp.targetX = axis(sp.targetX, c->width, c->extents.x0, c->extents.x1);
    sp.targetY = axis(sp.targetY, c->height, c->extents.y0, c->extents.y1);
    if (jump) {
        sp.valueX = sp.targetX;
        sp.valueY = sp.targetY;
        sp.velocityX = sp.velocityY = 0;
    }
    c->valid = false;
}

void MwdCameraJump(MapWorldCamera* c, MathVec2 p) {
    c->spring.targetX = p.x;
    c->spring.targetY = p.y;
    MwdCameraClamp(c, true);
}

void MwdSetCursor(MapWorldState* s, uint32_t art) {
    FrameSetCursorArt(s->frame, UiArtPath(art).text, GrPixel{11, 11});
}

// The cursor of the settled state: zoom out on a large world, none on a small one.
void MwdSettledCursor(MapWorldState* s) {
    if (s->large)
        MwdSetCursor(s, MAP_WORLD_CURSOR_ZOOM_OUT);
    else
        FrameClearCursor(s->frame);
}

// Goes through the world's mission list and looks up each tag by child code, the tag base plus the
// mission index. Missions without a tag are skipped, so this can run before or after
// MwdRefreshTags.
template <class F> void MwdForEachTag(const MapWorldState* s, F f) {
    unsigned count = 0;
    const uint32_t* missions = GmMapCallsGet().worldMissions(s->world, &count);
    for (unsigned i = 0; i < count; ++i)
        if (missions[i] < MISSIONS)
            if (const uint32_t tag = FrameGetChild(s->frame, MAP_WORLD_CHILD_TAG_FIRST + missions[i])) f(tag);
}

bool MwdZoomedOut(const MapWorldState* s) {
    switch (s->mode) {
    case MAP_WORLD_MODE_ZOOMED_OUT:
        return true;
    case MAP_WORLD_MODE_ZOOMING_IN:
        return s->stage != 2;
    case MAP_WORLD_MODE_ZOOMING_OUT:
        return s->stage == 1 || s->stage == 2;
    default:
        return false;
    }
}

// Tags take input in the settled modes and not during a drag or a zoom, where they move or fade
// under the cursor.
bool MwdTagsEnabled(const MapWorldState* s) {
    return s->mode == MAP_WORLD_MODE_ZOOMED_IN || s->mode == MAP_WORLD_MODE_ZOOMED_OUT ||
           s->mode == MAP_WORLD_MODE_NEW;
}

void MwdTagState(const MapWorldState* s, uint32_t tag) {
    const uint32_t out = MwdZoomedOut(s) ? 1 : 0;
    FrameSendMsg(tag, LOCATION_MSG_STATE, (uintptr_t)&out, nullptr);
    FrameEnable(tag, MwdTagsEnabled(s) ? 1 : 0);
}

void MwdUpdateTagStates(const MapWorldState* s) {
    MwdForEachTag(s, [&](uint32_t tag) { MwdTagState(s, tag); });
}

void MwdFadeTags(const MapWorldState* s, float from, float to, float seconds) {
    MwdForEachTag(s, [&](uint32_t tag) { FrameFadeOpacity(tag, from, to, seconds, FRAME_FADE_FROM_SOURCE); });
}

void MwdPlaceAt(uint32_t child, MathVec2 centre, MathVec2 size) {
    FrameSetRect(child, {centre.x - size.x / 2, centre.y - size.y / 2}, size);
}

// The tag is centred on its mission's point at its preferred size, so it keeps its size on screen
// whatever the zoom.
void MwdPlaceTag(const MapWorldState* s, uint32_t tag, uint32_t mission) {
    MathVec2 size;
    FrameGetPreferredSize(&size, tag);
    MwdPlaceAt(tag, MwdToScreen(s, MwdMissionPoint(mission)), size);
}

void MwdPlaceTags(const MapWorldState* s) {
    unsigned count = 0;
    const uint32_t* missions = GmMapCallsGet().worldMissions(s->world, &count);
    for (unsigned i = 0; i < count; ++i)
        if (missions[i] < MISSIONS)
            if (const uint32_t tag = FrameGetChild(s->frame, MAP_WORLD_CHILD_TAG_FIRST + missions[i]))
                MwdPlaceTag(s, tag, missions[i]);
}

// Brings the set of tag frames in line with the rules below: missing ones are created, unwanted
// ones destroyed, and the others left untouched. Existing tags are not moved here, so a caller
// that changed the camera must follow with MwdPlaceTags. With limit, tags far outside the view are
// dropped too.
void MwdRefreshTags(const MapWorldState* s, bool limit) {
    const GmMapCalls& calls = GmMapCallsGet();
    const MathRect& v = s->camera.visible;
    // A margin of 200 by 100 screen units turned into map units, because a tag whose centre is
    // just outside the frame can still reach into it. On a frame 1000 wide showing 2000 map units,
    // gx is 400.
    const float gx = 200 / s->camera.width * (v.x1 - v.x0), gy = 100 / s->camera.height * (v.y1 - v.y0);
    const MathRect bound = {v.x0 - gx, v.y0 - gy, v.x1 + gx, v.y1 + gy};
    const uint32_t hall = MwdCalls().guildHallMission();
    GmMapPortList ports = {};
    GmMapGetPortList(s->world, &ports);
    // In this case the guild hall is the one mission that keeps a tag; a single port in the list
    // lifts the restriction.
    const bool hallOnly = s->world == 3 && !calls.playerFlag11() && ports.count == 0;
    unsigned count = 0;
    const uint32_t* missions = calls.worldMissions(s->world, &count);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t m = missions[i];
        if (m >= MISSIONS) continue;
        const ConstMissionClientData& d = *calls.missionData(m);
        // A mission needs some place on the world map: its own position, or one of its two
        // rectangles.
        bool shown = d.mapX || d.mapY || !MapRectIsZero(d.rect1) || !MapRectIsZero(d.rect2);
        // Missions closed to travel appear while the port list has entries. MwdTravel still
        // refuses them by the same flag.
        shown = shown && (!(d.flags & MWD_FLAG_NO_TRAVEL) || ports.count);
        // Outside the restricted case, every guild hall but the one guildHallMission names is
        // hidden.
        shown = shown && (hallOnly ? m == hall : !(d.type == MWD_TYPE_GUILD_HALL && m != hall));
        shown = shown && (GmMapGetTravelFlags(m) & (GM_MAP_TRAVEL_NAMED | GM_MAP_TRAVEL_SHOWN));
        if (shown && limit) {
            const MathVec2 p = MwdMissionPoint(m);
            shown = p.x >= bound.x0 && p.x < bound.x1 && p.y >= bound.y0 && p.y < bound.y1;
        }
        const uint32_t code = MAP_WORLD_CHILD_TAG_FIRST + m;
        uint32_t tag = FrameGetChild(s->frame, code);
        if (!shown) {
            if (tag) FrameDestroy(tag);
            continue;
        }
        // A tag that already exists keeps its frame, and with it a fade in progress.
        if (tag) continue;
        tag = FrameCreate(s->frame, 0x100, code, GmMapCtlLocationTagProc, m, nullptr);
        if (!tag) continue;
        FrameSetDepthLayer(tag, 0);
        MwdTagState(s, tag);
        MwdPlaceTag(s, tag, m);
    }
}

// While no map is loaded the size stays zero, and the result collapses to a point beside the
// mission.
MathRect MwdLocalMapRect(const MapWorldState* s) {
    const MathVec2 point = MwdMissionPoint(GmMapCallsGet().mission());
    MathRect map = {0, 0, 0, 0};
    if (GmMapCallsGet().mapLoaded()) GmMapCallsGet().mapRect(&map);
    return MapWorldGetLocalMapRect(s->camera.extents, map, point);
}

void MwdPlaceLocalMap(MapWorldState* s) {
    const uint32_t inset = FrameGetChild(s->frame, MAP_WORLD_CHILD_LOCAL_MAP);
    if (!inset || GmMapCallsGet().mission() >= MISSIONS) return;
    const MathRect r = MwdLocalMapRect(s);
    // The y edges are swapped because the screen's y points up: the map's bottom edge y1 gives the
    // lower screen corner. Taking y0 for the first corner would make the height negative.
    const MathVec2 a = MwdToScreen(s, {r.x0, r.y1}), b = MwdToScreen(s, {r.x1, r.y0});
    FrameSetRect(inset, a, {b.x - a.x, b.y - a.y});
    const MathVec2 anchor = MwdToScreen(s, MwdMissionPoint(GmMapCallsGet().mission()));
    const float record[2] = {anchor.x, anchor.y};
    FrameSendMsg(inset, MAP_WINDOW_MSG_ANCHOR, (uintptr_t)record, nullptr);
    FrameContentInvalidate(inset);
}

// The view gets the position even when there is no marker frame, so this call has to stay ahead of
// the early return.
void MwdPlacePlayerMarker(MapWorldState* s) {
    GmMapViewSetPlayerPos(s->view, s->player);
    const uint32_t marker = FrameGetChild(s->frame, MAP_WORLD_CHILD_PLAYER);
    if (!marker) return;
    const MathVec2 p = MwdToScreen(s, s->player);
    FrameSetRect(marker, {p.x - MWD_MARKER_SIZE / 2, p.y - MWD_MARKER_SIZE / 2},
                 {MWD_MARKER_SIZE, MWD_MARKER_SIZE});
    // The starting values describe a camera looking along +y, for which MapWorldMarkerTurn leaves
    // the art unturned.
    MathVec3 eye = {0, 0, 0}, target = {0, 1, 0};
    MwdCalls().cameraView(&eye, &target);
    const CtlImgTexTransform turn = MapWorldMarkerTurn(eye, target);
    const CtlImgTexTransforms record = {1, &turn};
    FrameSendMsg(marker, CTL_IMG_MSG_SET_TEX_TRANSFORMS, (uintptr_t)&record, nullptr);
}

// Blend 0 shows the whole world and 1 the full-detail view. Everything placed through the visible
// rectangle is moved here in the same call, so tags, marker and inset stay attached to the picture
// on each frame of a zoom.
void MwdSetBlend(MapWorldState* s, float blend) {
    // Why the rectangle is kept valid: a blend moves no centre, and the chunk window stays the one the
    // transition set for its final view.
    s->camera.blend = blend;
    s->camera.visible = MapWorldCameraGetRect(s->camera);
    GmMapViewSetVisibleRect(s->view, s->camera.visible);
    GmMapViewSetDetail(s->view, blend);
    const float rw = s->camera.visible.x1 - s->camera.visible.x0;
    // Below 1 when the frame shows fewer map units than it is wide: 600 units on a frame 1200 wide
    // give 0.5. A wider view does not enlarge the markers.
    GmMapViewSetMarkerScale(s->view, std::min(1.0f, rw / s->camera.width));
    MwdPlaceTags(s);
    MwdPlacePlayerMarker(s);
    MwdPlaceLocalMap(s);
}

void MwdToggleLocalMap(MapWorldState* s);

// The player's marker on the world map gives way to the inset. The preference is stored so that
// MwdInit opens the inset again the next time.
void MwdOpenLocalMap(MapWorldState* s) {
    MwdShowChild(s, MAP_WORLD_CHILD_PLAYER, 0);
    const uint32_t inset =
        FrameCreate(s->frame, 0x1300, MAP_WORLD_CHILD_LOCAL_MAP, MapWindowProc, 0, nullptr);
    if (!inset) return;
    FrameSetDepthLayer(inset, 1);
    MwdPlaceLocalMap(s);
    PrSetFlag(MAP_WORLD_PREF_LOCAL_MAP, 1);
    const MathRect r = MwdLocalMapRect(s), v = s->camera.visible;
    // An inset that is wholly in view leaves the camera where it is. Otherwise the spring is aimed
    // at its centre and the map glides there, within the limits of MwdCameraClamp.
    if (r.x0 >= v.x0 && r.x1 <= v.x1 && r.y0 >= v.y0 && r.y1 <= v.y1) return;
    s->camera.spring.targetX = (r.x0 + r.x1) / 2;
    s->camera.spring.targetY = (r.y0 + r.y1) / 2;
    MwdCameraClamp(&s->camera, false);
}

void MwdLocalMapClosed(MapWorldState* s) {
    // The same condition as in MwdInit: with an empty map rectangle there is no place to mark, so
    // the marker stays hidden.
    MwdShowChild(s, MAP_WORLD_CHILD_PLAYER, !MapRectIsEmpty(s->mapRect));
    PrSetFlag(MAP_WORLD_PREF_LOCAL_MAP, 0);
}

void MwdToggleLocalMap(MapWorldState* s) {
    if (const uint32_t inset = FrameGetChild(s->frame, MAP_WORLD_CHILD_LOCAL_MAP)) {
        // The bookkeeping of a closed inset is done directly after the destroy, not left to the
        // inset's own notification.
        FrameDestroy(inset);
        MwdLocalMapClosed(s);
    } else {
        MwdOpenLocalMap(s);
    }
}

// Starts the zoom towards a screen point. The point is converted first, while the visible
// rectangle still describes the zoomed-out view the player clicked in.
void MwdStartZoomIn(MapWorldState* s, MathVec2 screen) {
    const MathVec2 point = MwdToMap(s, screen);
    s->mode = MAP_WORLD_MODE_ZOOMING_IN;
    s->progress = 0;
    s->stage = 2;
    MwdCameraJump(&s->camera, point);
    // Read back after the jump because the clamp may have moved the centre: a click near the
    // world's edge zooms to the nearest full view, not to the click itself.
    const MathVec2 c = {s->camera.spring.valueX, s->camera.spring.valueY};
    const float hw = s->camera.width / 2, hh = s->camera.height / 2;
    GmMapViewSetChunkWindow(s->view, {c.x - hw, c.y - hh, c.x + hw, c.y + hh});
    MwdFadeTags(s, 1, 0, MWD_TAG_FADE_SLOW);
    MwdUpdateTagStates(s);
}

void MwdStartZoomOut(MapWorldState* s) {
    MwdShowChild(s, MAP_WORLD_CHILD_LOCAL_MAP, 0);
    MwdShowChild(s, MAP_WORLD_CHILD_LOCAL_BUTTON, 0);
    s->mode = MAP_WORLD_MODE_ZOOMING_OUT;
    s->progress = 0;
    s->stage = 0;
    // Without the limit, since tags dropped as out of view at full detail are needed once the
    // whole world shows. It comes before the fade so that the new tags fade with the rest.
    MwdRefreshTags(s, false);
    MwdFadeTags(s, 1, 0, MWD_TAG_FADE_FAST);
    if (const uint32_t marker = FrameGetChild(s->frame, MAP_WORLD_CHILD_PLAYER))
        FrameFadeOpacity(marker, 1, 0, MWD_TAG_FADE_FAST, FRAME_FADE_FROM_SOURCE);
    if (const uint32_t info = FrameGetChild(s->frame, MAP_WORLD_CHILD_INFO)) {
        FrameFadeOpacity(info, 1, 0, MWD_TAG_FADE_FAST, 0);
        // Disabled at once, so the panel takes no click while it fades out.
        FrameEnable(info, 0);
    }
    MwdUpdateTagStates(s);
}

// Progress is the fraction of the transition done. The stage counts down from 2 at 0.4 and from 1
// at 0.8, where the tags and the marker fade back in. The tests follow one another without else,
// so a long frame from 0.3 to 0.9 passes through both and skips no fade.
void MwdZoomIn(MapWorldState* s, float dt) {
    s->progress += dt / MAP_WORLD_TRANSITION;
    if (s->stage == 2 && s->progress >= 0.4f) {
        s->stage = 1;
        MwdUpdateTagStates(s);
    }
    if (s->stage == 1 && s->progress >= 0.8f) {
        MwdFadeTags(s, 0, 1, MWD_TAG_FADE_FAST);
        if (const uint32_t marker = FrameGetChild(s->frame, MAP_WORLD_CHILD_PLAYER))
            FrameFadeOpacity(marker, 0, 1, MWD_TAG_FADE_FAST, FRAME_FADE_FROM_SOURCE);
        s->stage = 0;
        MwdUpdateTagStates(s);
    }
    if (s->progress >= 1) {
        s->mode = MAP_WORLD_MODE_ZOOMED_IN;
        // Set to exactly 1, because progress can overshoot and the easing curve does not hold its
        // end value beyond 1.
        MwdSetBlend(s, 1);
        MwdShowChild(s, MAP_WORLD_CHILD_LOCAL_MAP, 1);
        MwdShowChild(s, MAP_WORLD_CHILD_LOCAL_BUTTON, 1);
        // Tags out of view are removed at the end, when the visible rectangle is the final one.
        MwdRefreshTags(s, true);
        MwdUpdateTagStates(s);
        // No test for a large world is needed: the zoomed-out mode, from which this transition
        // starts, is entered on large worlds only.
        MwdSetCursor(s, MAP_WORLD_CURSOR_ZOOM_OUT);
        return;
    }
    MwdSetBlend(s, MapWorldEase(s->progress));
}

// Counts the stage up, with the tags changing state at 0.2 and fading back in at 0.6. The same
// curve is run backwards: at progress 0.25 the blend is the ease of 0.75, about 0.84. The inset
// and its button stay hidden until MwdZoomIn finishes.
void MwdZoomOut(MapWorldState* s, float dt) {
    s->progress += dt / MAP_WORLD_TRANSITION;
    if (s->stage == 0 && s->progress >= 0.2f) {
        s->stage = 1;
        MwdUpdateTagStates(s);
    }
    if (s->stage == 1 && s->progress >= 0.6f) {
        MwdFadeTags(s, 0, 1, MWD_TAG_FADE_SLOW);
        s->stage = 2;
        MwdUpdateTagStates(s);
    }
    if (s->progress >= 1) {
        s->mode = MAP_WORLD_MODE_ZOOMED_OUT;
        MwdSetBlend(s, 0);
        MwdUpdateTagStates(s);
        MwdSetCursor(s, MAP_WORLD_CURSOR_ZOOM_IN);
        return;
    }
    MwdSetBlend(s, MapWorldEase(1 - s->progress));
}

// Off the world map the mission's own point stands for the player. Otherwise the focus agent's
// position is converted through the map rectangle. If there is no valid agent, or the conversion
// fails, the last good point is returned, so the marker does not jump to the corner.
MathVec2 MwdPlayerPoint(const MapWorldState* s) {
    const GmMapCalls& calls = GmMapCallsGet();
    if (calls.isObserver()) return {0, 0};
    if (s->offWorld) return MwdMissionPoint(calls.mission());
    const uint32_t agent = calls.focusAgent();
    MathVec2 p;
    if (agent && calls.agentValid(agent) && MapWorldToMapPoint(&p, s->mapRect, calls.agentPosition(agent)))
        s_lastPlayerPoint = p;
    return s_lastPlayerPoint;
}

// The common end of every travel request. Missions out of range or closed to travel are ignored
// without a message, and callers rely on that: they pass MISSIONS to mean no destination.
void MwdTravel(MapWorldState* s, uint32_t mission, uint32_t territory, uint32_t language, uint32_t district) {
    if (mission >= MISSIONS) return;
    const ConstMissionClientData& d = *GmMapCallsGet().missionData(mission);
    if (d.flags & MWD_FLAG_NO_TRAVEL) return;
    if (d.type == MWD_TYPE_GUILD_HALL) {
        // A guild hall is requested by the guild's id instead of the mission, so territory,
        // language and district go unused here.
        const uint8_t* guild = MwdCalls().ownGuildId();
        if (!guild) {
            LogMsg(LOG_ERROR, "GmMapWorldProc: travel to guild hall %u without an own guild; no travel",
                   mission);
            return;
        }
        FrameBroadcastMsg(UI_MSG_TRAVEL_PLACE, (uintptr_t)guild, nullptr);
    } else {
        const MwdTravelRecord record = {mission, territory, language, district};
        FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, (uintptr_t)&record, nullptr);
    }
    // Why killed first: a second travel within the half second restarts the one close, not a second one.
    FrameKillTimer(s->frame, MAP_WORLD_TIMER_CLOSE);
    FrameSetTimer(s->frame, MAP_WORLD_TIMER_CLOSE, MAP_WORLD_CLOSE_DELAY);
}

// Follows one successor link, not a chain. A successor out of range is logged and still returned;
// MwdTravel then refuses it.
uint32_t MwdDestination(uint32_t mission) {
    const ConstMissionClientData& d = *GmMapCallsGet().missionData(mission);
    if (!(d.flags & MWD_FLAG_SUCCESSOR)) return mission;
    if (d.successor >= MISSIONS)
        LogMsg(LOG_ERROR, "GmMapWorldProc: mission %u travels to a successor it lacks; no travel", mission);
    return d.successor;
}

// There is one panel at a time, so an older one is destroyed first because both use the same child
// code.
void MwdOpenInfo(MapWorldState* s, uint32_t mission) {
    if (const uint32_t old = FrameGetChild(s->frame, MAP_WORLD_CHILD_INFO)) FrameDestroy(old);
    const MathVec2 p = MwdToScreen(s, MwdMissionPoint(mission));
    const GmMapInfoCreate create = {mission, p.x, p.y};
    const uint32_t info =
        FrameCreate(s->frame, 0, MAP_WORLD_CHILD_INFO, GmMapInfoProc, (uintptr_t)&create, nullptr);
    if (!info) return;
    FrameSetDepthLayer(info, 3);
    MathVec2 size;
    FrameGetPreferredSize(&size, info);
    // The panel opens towards the middle of the frame. On a frame 1000 wide, a point at 800 with a
    // panel 200 wide puts its left edge at 800 - 28 - 200 = 572. Placing waits until after
    // creation because the size comes from the finished panel.
    const float x = p.x < s->camera.width / 2 ? p.x + MWD_BESIDE : p.x - MWD_BESIDE - size.x;
    const float y = p.y < s->camera.height / 2 ? p.y + MWD_BESIDE : p.y - MWD_BESIDE - size.y;
    FrameSetRect(info, {x, y}, size);
}

void MwdOnNotify(MapWorldState* s, const FrameNotifyRecord& n) {
    const uint32_t code = n.childCode;
    switch (code) {
    case MAP_WORLD_CHILD_CLOSE:
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(s->frame, MAP_WORLD_NOTIFY_CLOSE, 0, 0);
        return;
    case MAP_WORLD_CHILD_GUILD_HALL:
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameBroadcastMsg(UI_MSG_TRAVEL_TARGET, 0, nullptr);
        return;
    case MAP_WORLD_CHILD_LOCAL_BUTTON:
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) MwdToggleLocalMap(s);
        return;
    case MAP_WORLD_CHILD_TRAVEL_DIALOG:
        if (n.notifyId == MWD_NOTIFY_TRAVEL_DIALOG) {
            // Starts out as no mission, so a dialog that leaves the record alone causes no travel.
            MwdTravelRecord t = {MISSIONS, 0, 0, 0};
            FrameSendMsg(n.childId, MWD_MSG_TRAVEL_DIALOG, 0, &t);
            MwdTravel(s, t.mission, t.territory, t.language, t.district);
        }
        return;
    case MAP_WORLD_CHILD_INFO:
        if (n.notifyId == GM_MAP_INFO_NOTIFY_TRAVEL) {
            GmMapInfoDestination d = {0, 0, MISSIONS, 0};
            // The destination is asked for before the panel is destroyed, since the panel is what
            // holds it.
            FrameSendMsg(n.childId, GM_MAP_INFO_MSG_DESTINATION, 0, &d);
            if (d.mission < MISSIONS)
                MwdTravel(s, MwdDestination(d.mission), d.territory, d.language, d.instance);
            // Travelling sends a broadcast, whose receivers may already have removed the panel;
            // hence the test before the destroy.
            if (FrameIsValid(n.childId)) FrameDestroy(n.childId);
        }
        return;
    case MAP_WORLD_CHILD_LOCAL_MAP:
        if (n.notifyId == MWD_NOTIFY_INSET_CLOSED) MwdLocalMapClosed(s);
        return;
    default:
        break;
    }
    // The lower bound is tested first, because the unsigned subtraction would wrap for smaller
    // codes.
    if (code < MAP_WORLD_CHILD_TAG_FIRST || code - MAP_WORLD_CHILD_TAG_FIRST >= MISSIONS) return;
    const uint32_t m = code - MAP_WORLD_CHILD_TAG_FIRST;
    // Tested again at the click, as the travel flags may have changed since the tag was made.
    if (!(GmMapGetTravelFlags(m) & GM_MAP_TRAVEL_CLICKABLE)) return;
    if (n.notifyId == LOCATION_NOTIFY_CLICK) {
        MwdOpenInfo(s, m);
    } else if (n.notifyId == LOCATION_NOTIFY_CLICK_MODIFIED) {
        int32_t territory = 0, language = 0;
        MwdCalls().preferredDistrict(m, &territory, &language);
        // A modified click skips the panel and goes straight to the preferred district, with
        // district number 0.
        MwdTravel(s, MwdDestination(m), (uint32_t)territory, (uint32_t)language, 0);
    }
}

// An open information panel is destroyed because it was placed beside a point that is about to
// move.
void MwdBeginDrag(MapWorldState* s) {
    s->mode = MAP_WORLD_MODE_DRAGGING;
    FrameSetCursorArt(s->frame, UiArtPath(MAP_WORLD_CURSOR_DRAG).text, GrPixel{6, 6});
    if (const uint32_t info = FrameGetChild(s->frame, MAP_WORLD_CHILD_INFO)) FrameDestroy(info);
    MwdUpdateTagStates(s);
}

// Mouse coordinates run from -1 to 1 across the frame: x 0 on a frame 1000 wide gives 500.
MathVec2 MwdMousePoint(const MapWorldState* s, const FrameMsgMouse& m) {
    return {(m.x + 1) * 0.5f * s->camera.width, (m.y + 1) * 0.5f * s->camera.height};
}

// A press zooms in from the world view. At full detail button 2 drags at once, while button 0 on a
// large world starts the hold timer that zooms out. Presses during a zoom or a drag are ignored.
void MwdMouseDown(MapWorldState* s, const FrameMsgMouse& m) {
    if (!std::isfinite(m.x) || !std::isfinite(m.y)) return;
    const MathVec2 p = MwdMousePoint(s, m);
    if (s->mode == MAP_WORLD_MODE_ZOOMED_OUT) {
        if (m.button == 0) MwdStartZoomIn(s, p);
        return;
    }
    if (s->mode != MAP_WORLD_MODE_ZOOMED_IN) return;
    if (m.button == 2) {
        s->lastMouse = p;
        MwdBeginDrag(s);
    } else if (m.button == 0 && s->large && !(m.flags & FRAME_MOUSE_FROM_GAMEPAD)) {
        // Killed before it is set, so a second press counts the full delay anew.
        FrameKillTimer(s->frame, MAP_WORLD_TIMER_HOLD);
        FrameSetTimer(s->frame, MAP_WORLD_TIMER_HOLD, MAP_WORLD_HOLD_DELAY);
        s->mouseDown = p;
    }
}

void MwdMouseMove(MapWorldState* s, const FrameMsgMouse& m) {
    if (!std::isfinite(m.x) || !std::isfinite(m.y)) return;
    const MathVec2 p = MwdMousePoint(s, m);
    // The first move seen has no earlier point to compare with. Taking the current one makes its
    // shift zero, where an infinite one would throw the camera off the map.
    if (std::isinf(s->lastMouse.x)) s->lastMouse = s->mouseDown = p;
    if (s->mode == MAP_WORLD_MODE_ZOOMED_IN && (m.buttonState & MWD_MOUSE_PRIMARY)) {
        const float dx = p.x - s->mouseDown.x, dy = p.y - s->mouseDown.y;
        // The threshold is 3 screen units, squared: a shift of (2, 2) gives 8 and is still a
        // press, (3, 1) gives 10 and is a drag. A started drag must stop the hold timer, or the
        // map would zoom out under the player's hand.
        if (dx * dx + dy * dy > 9) {
            FrameKillTimer(s->frame, MAP_WORLD_TIMER_HOLD);
            MwdBeginDrag(s);
        }
    }
    if (s->mode == MAP_WORLD_MODE_DRAGGING || s->mode == MAP_WORLD_MODE_DRAGGING_ALT) {
        // Only the difference of the two points is used, so the rectangle's position cancels out
        // and several moves between two steps add up correctly.
        const MathVec2 from = MwdToMap(s, s->lastMouse), to = MwdToMap(s, p);
        MathSpring2& sp = s->camera.spring;
        // Value and target shift by the same amount, so the spring gains no pull of its own and
        // the map follows the cursor without lag.
        sp.valueX += from.x - to.x;
        sp.valueY += from.y - to.y;
        sp.targetX += from.x - to.x;
        sp.targetY += from.y - to.y;
        s->camera.valid = false;
    }
    s->lastMouse = p;
}

void MwdMouseUp(MapWorldState* s, const FrameMsgMouse& m) {
    FrameKillTimer(s->frame, MAP_WORLD_TIMER_HOLD);
    if (s->mode != MAP_WORLD_MODE_DRAGGING && s->mode != MAP_WORLD_MODE_DRAGGING_ALT) return;
    // The drag lasts until both dragging buttons are up; releasing one while the other is held
    // does not end it.
    if (m.buttonState & (MWD_MOUSE_PRIMARY | MWD_MOUSE_HELD_OTHER)) return;
    s->mode = MAP_WORLD_MODE_ZOOMED_IN;
    MwdUpdateTagStates(s);
    MwdSettledCursor(s);
}

void MwdWheel(MapWorldState* s, const FrameMsgMouse& m, bool horizontal) {
    if (!(m.flags & MWD_WHEEL_PAN) || s->mode != MAP_WORLD_MODE_ZOOMED_IN || !std::isfinite(m.amount)) return;
    MathSpring2& sp = s->camera.spring;
    // The step is taken from the current value, not the old target, so a glide in progress along
    // that axis is dropped. The vertical sign is reversed because map y grows downward.
    if (horizontal)
        sp.targetX = sp.valueX + m.amount;
    else
        sp.targetY = sp.valueY - m.amount;
    MwdCameraClamp(&s->camera, true);
}

void MwdKeyDown(MapWorldState* s, uint32_t key, uint32_t modifiers) {
    const GmMapCalls& calls = GmMapCallsGet();
    if (key == MAP_WORLD_KEY_TELEPORT) {
        // Both modifier bits are required. The game master test is repeated here although MwdInit
        // tested it before registering the key.
        if (!(modifiers & 0x2) || !(modifiers & 0x4) || !MwdCalls().isGameMaster() || calls.isObserver())
            return;
        if (!calls.mapLoaded() || std::isinf(s->lastMouse.x) || MapRectIsEmpty(s->mapRect)) return;
        MathRect map;
        calls.mapRect(&map);
        const MathVec2 p = MwdToMap(s, s->lastMouse);
        // From map units to world units: the offset from the map rectangle's corner is scaled and
        // added to the loaded map's corner. World y points up, so it is counted down from the
        // map's top edge y1.
        MwdCalls().sendMapClick({(p.x - (float)s->mapRect.left) * MAP_WORLD_UNITS_PER_MAP_UNIT + map.x0,
                                 map.y1 - (p.y - (float)s->mapRect.top) * MAP_WORLD_UNITS_PER_MAP_UNIT});
    } else if (key == MAP_WORLD_KEY_LOCAL_MAP) {
        // The key has no effect where MwdInit decided against a local map button.
        if (s->mode == MAP_WORLD_MODE_ZOOMED_IN && s->hasLocalButton) MwdToggleLocalMap(s);
    } else if (key == MAP_WORLD_KEY_ZOOM) {
        if (s->mode == MAP_WORLD_MODE_ZOOMED_IN && s->large)
            MwdStartZoomOut(s);
        else if (s->mode == MAP_WORLD_MODE_ZOOMED_OUT && !std::isinf(s->lastMouse.x))
            MwdStartZoomIn(s, s->lastMouse);
    }
}

// A quest on the current map, or without a valid map, uses the second marker alone. One on another
// map uses both: the first for the point given, converted through the current map's rectangle, the
// second for the target mission. An infinite x means no point and leaves the converted marker
// unset.
void MwdSetQuestMarker(MapWorldState* s, uint32_t quest, uint32_t map, MathVec2 point) {
    const uint32_t current = GmMapCallsGet().mission();
    MathVec2 converted = MapPointUnset();
    if (!std::isinf(point.x)) MapWorldToMapPoint(&converted, s->mapRect, point);
    if (map >= MISSIONS || map == current) {
        GmMapViewSetMarkers(s->view, (int32_t)quest, MapPointUnset(), converted);
    } else {
        ConstMissionRect r;
        MissionGetMapRect(&r, map);
        GmMapViewSetMarkers(s->view, (int32_t)quest, converted, MissionGetMapMarkerPos(r, map));
    }
    MwdRefreshTags(s, false);
}

// The branches are ordered by payload: the first ones never read msg, and the quest branches read
// it only when it is not null.
void MwdUiMessage(MapWorldState* s, uint32_t id, uintptr_t msg) {
    if (id == MWD_UI_EXPLORED) {
        const float r = MWD_EXPLORED_REACH;
        GmMapViewExploredRectChanged(s->view,
                                     {s->player.x - r, s->player.y - r, s->player.x + r, s->player.y + r});
    } else if (std::find(std::begin(MWD_UI_GUILD), std::end(MWD_UI_GUILD), id) != std::end(MWD_UI_GUILD)) {
        MwdRefreshTags(s, false);
    } else if (id == MWD_UI_FRONTIERS) {
        GmMapViewRebuildFrontiers(s->view);
    } else if (id == CHAR_UI_QUEST_ACTIVE_CLEAR) {
        GmMapViewClearMarkers(s->view);
    } else if (id == CHAR_UI_QUEST_REMOVE && msg) {
        // The markers stay if they belong to another quest than the removed one; the view's
        // markerMode holds the quest they were set for.
        if (s->view->markerMode == (int32_t) * (const uint32_t*)msg) GmMapViewClearMarkers(s->view);
    } else if (msg &&
               std::find(std::begin(MWD_UI_QUEST), std::end(MWD_UI_QUEST), id) != std::end(MWD_UI_QUEST)) {
        const CharUiQuest& q = *(const CharUiQuest*)msg;
        uint32_t active = 0, map = MISSIONS;
        MathVec2 point;
        // While some quest is active, news about the others must not take over the markers. With
        // none active, the quest in the message is shown.
        if (MwdCalls().activeQuest(&active, &point, &map) && active != q.id) return;
        MwdSetQuestMarker(s, q.id, q.map, {q.marker.x, q.marker.y});
    }
}

// Fixes the camera for the new size before anything is placed, since MwdToScreen depends on both
// the size and the visible rectangle. A frame without a positive size is ignored and keeps the
// previous layout.
void MwdLayout(MapWorldState* s, float width, float height) {
    if (!(width > 0) || !(height > 0)) return;
    s->camera.width = width;
    s->camera.height = height;
    MwdCameraClamp(&s->camera, true);
    s->camera.visible = MapWorldCameraGetRect(s->camera);
    s->camera.valid = true;
    const MathRect& v = s->camera.visible;
    GmMapViewSetVisibleRect(s->view, v);
    GmMapViewSetMarkerScale(s->view, std::min(1.0f, (v.x1 - v.x0) / width));
    // Relies on the order of the mode values: those up to the zoomed-in one count as the close
    // view. A mode added below it would be laid out that way too.
    const bool near = s->mode <= MAP_WORLD_MODE_ZOOMED_IN;
    if (near) GmMapViewSetChunkWindow(s->view, v);
    MwdRefreshTags(s, near);
    MwdPlaceTags(s);
    MwdPlacePlayerMarker(s);
    MwdPlaceLocalMap(s);
    float right = width - MWD_BUTTON_MARGIN, buttonsBottom = height;
    // Placed from the right edge inward, in list order. On a frame 1000 wide, two buttons of 120
    // start at 876 and 752. A missing button takes no space.
    for (uint32_t code : {MAP_WORLD_CHILD_CLOSE, MAP_WORLD_CHILD_GUILD_HALL}) {
        const uint32_t button = FrameGetChild(s->frame, code);
        if (!button) continue;
        MathVec2 size;
        FrameGetPreferredSize(&size, button);
        size.x = std::max(size.x, MWD_BUTTON_WIDTH);
        FrameSetRect(button, {right - size.x, height - MWD_BUTTON_MARGIN - size.y}, size);
        right -= size.x + MWD_BUTTON_MARGIN;
        buttonsBottom = std::min(buttonsBottom, height - MWD_BUTTON_MARGIN - size.y);
    }
    if (const uint32_t title = FrameGetChild(s->frame, MAP_WORLD_CHILD_TITLE)) {
        MathVec2 size;
        FrameGetPreferredSize(&size, title);
        float x = (width - size.x) / 2, y = height - MWD_BUTTON_MARGIN - size.y;
        // right plus the margin is the left edge of the last button placed. With two buttons of
        // 120 on a width of 1000 that is 752, so a centred title 600 wide, ending at 800, moves
        // below the buttons. One 400 wide ends at 700 and stays level with them.
        if (x + size.x > right + MWD_BUTTON_MARGIN) y = buttonsBottom - MWD_BUTTON_MARGIN - size.y;
        FrameSetRect(title, {x, y}, size);
    }
    if (const uint32_t button = FrameGetChild(s->frame, MAP_WORLD_CHILD_LOCAL_BUTTON)) {
        MathVec2 size;
        FrameGetPreferredSize(&size, button);
        size.x = std::max(size.x, MWD_BUTTON_WIDTH);
        FrameSetRect(button, {MWD_BUTTON_MARGIN, height - MWD_BUTTON_MARGIN - size.y}, size);
    }
    if (const uint32_t guide = FrameGetChild(s->frame, MAP_WORLD_CHILD_GUIDE))
        FrameSetRect(guide, {10, (height - 300) / 2}, {250, 300});
}

void MwdButton(MapWorldState* s, uint32_t code, uint32_t style, uint32_t text) {
    if (const uint32_t button = FrameCreate(s->frame, style, code, UiCtlBtnProc, 0, nullptr))
        CtlBtnSetText(button, TextGet(text));
}

// Builds the window in dependent steps. The map rectangle and offWorld come first because the
// player's point needs them; that point selects the starting mode and camera; the view and the
// quest markers then use the camera. Child frames are created here and get their places in
// MwdLayout.
void MwdInit(MapWorldState* s) {
    const GmMapCalls& calls = GmMapCallsGet();
    FrameSetCacheExclude(s->frame, 0);
    const uint32_t mission = calls.mission();
    const ConstMissionClientData* data = MwdCurrentMission();
    TArray<wchar> title;
    if (calls.isObserver() || !data) {
        s->mapRect = {};
        TextFormatInto(&title, MWD_TEXT_TITLE_OBSERVER);
    } else {
        MissionGetMapRect(&s->mapRect, mission);
        // A mission without a rectangle becomes an empty one at its world map position. It still
        // gives a location, while the empty test hides the player's marker.
        if (MapRectIsZero(s->mapRect)) s->mapRect = {data->mapX, data->mapY, data->mapX, data->mapY};
        TArray<wchar> name;
        if (data->nameText) TextGetInto(&name, data->nameText);
        TextFormatInto(&title, MWD_TEXT_TITLE, TEXT_PARAM_SEGMENT1, name.Ptr() ? name.Ptr() : u"");
        // The mission's rectangle lies below the world map's bottom edge, so positions inside it
        // cannot be shown on the world map and the mission's own point is used instead.
        s->offWorld = (float)s->mapRect.top > s->camera.extents.y1;
        // The inset is for missions drawn off the world map, and needs a point on it to be
        // attached to.
        s->hasLocalButton = s->offWorld && (data->mapX || data->mapY);
    }
    s->player = MwdPlayerPoint(s);
    const bool usable = MwdUsable(s->player);
    // A small world has no zoomed-out mode and opens at its centre if the player's point is
    // unusable. A large one opens zoomed out in that case, as there is nothing to centre on.
    if (!s->large || usable) {
        s->mode = MAP_WORLD_MODE_ZOOMED_IN;
        s->camera.blend = 1;
        const MathRect& e = s->camera.extents;
        MwdCameraJump(&s->camera, usable ? s->player : MathVec2{(e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2});
        if (s->large) MwdSetCursor(s, MAP_WORLD_CURSOR_ZOOM_OUT);
    } else {
        s->mode = MAP_WORLD_MODE_ZOOMED_OUT;
        s->camera.blend = 0;
        MwdSetCursor(s, MAP_WORLD_CURSOR_ZOOM_IN);
    }
    s->camera.visible = MapWorldCameraGetRect(s->camera);
    GmMapViewSetMapRect(s->view, s->mapRect);
    GmMapViewSetTrailEnabled(s->view, MapTrailAllowed(calls.mapKind(), data ? data->flags : 0));
    GmMapViewSetDetail(s->view, s->camera.blend);
    GmMapViewSetMarkerScale(s->view, 1);
    uint32_t quest = 0, questMap = MISSIONS;
    MathVec2 point;
    if (MwdCalls().activeQuest(&quest, &point, &questMap)) MwdSetQuestMarker(s, quest, questMap, point);

    const uint32_t marker = FrameCreate(s->frame, 0, MAP_WORLD_CHILD_PLAYER, CtlImgProc, 0, nullptr);
    if (marker) {
        HGrTexture art = GrTextureCreateFromFile(UiArtPath(MWD_MARKER_ART).text, 0);
        CtlImgSetImage(marker, art, {0, 0}, {1, 1}, {MWD_MARKER_SIZE, MWD_MARKER_SIZE});
        if (art) HandleClose(art);
        FrameSetDepthLayer(marker, 1);
        FrameShow(marker, !MapRectIsEmpty(s->mapRect));
    }
    TextAppendFormat(&title, MWD_TEXT_BREAK);
    TextAppendFormat(&title, MWD_TEXT_HINT);
    const uint32_t text = FrameCreate(s->frame, 0x4100, MAP_WORLD_CHILD_TITLE, CtlTextProc, 0, nullptr);
    if (text) {
        FrameAddClass(text, UiCtlTipProc, 0);
        FrameSetTextStyle(text, 8);
        FrameSetDepthLayer(text, 2);
        CtlTextSetText(text, title.Ptr());
    }
    MwdButton(s, MAP_WORLD_CHILD_CLOSE, 0x42100, MWD_TEXT_CLOSE);
    if (data && data->type == MWD_TYPE_GUILD_HALL)
        MwdButton(s, MAP_WORLD_CHILD_GUILD_HALL, 0x40100, MWD_TEXT_GUILD_HALL);
    if (s->large) {
        const uint32_t guide = FrameCreate(s->frame, 0, MAP_WORLD_CHILD_GUIDE, GmInputGuideProc, 2, nullptr);
        if (guide) FrameSetDepthLayer(guide, 3);
    }
    if (MwdCalls().isGameMaster()) FrameRegisterKey(s->frame, MAP_WORLD_KEY_TELEPORT, MWD_KEY_TELEPORT_FLAGS);
    if (s->large) FrameRegisterKey(s->frame, MAP_WORLD_KEY_ZOOM, 0);
    if (s->hasLocalButton) FrameRegisterKey(s->frame, MAP_WORLD_KEY_LOCAL_MAP, MWD_KEY_LOCAL_MAP_FLAGS);
    FrameSubscribeMsg(s->frame, FRAME_MSG_TIME_STEP);
    // Must cover the ids MwdUiMessage handles; an id added there has to be added here as well.
    for (uint32_t id :
         {MWD_UI_EXPLORED, MWD_UI_FRONTIERS, MWD_UI_GUILD[0], MWD_UI_GUILD[1], MWD_UI_GUILD[2],
          (uint32_t)CHAR_UI_QUEST_ADD, (uint32_t)CHAR_UI_QUEST_MARKER, (uint32_t)CHAR_UI_QUEST_ACTIVE,
          (uint32_t)CHAR_UI_QUEST_ACTIVE_CLEAR, (uint32_t)CHAR_UI_QUEST_REMOVE})
        FrameSubscribeMsg(s->frame, id);
    if (s->hasLocalButton) {
        MwdButton(s, MAP_WORLD_CHILD_LOCAL_BUTTON, 0x40100, MWD_TEXT_LOCAL_MAP);
        if (PrGetFlag(MAP_WORLD_PREF_LOCAL_MAP)) MwdOpenLocalMap(s);
    }
    FrameSetGamepadFlags(s->frame, MWD_GAMEPAD_FLAGS, 0);
}

// A world out of range yields null. The window then lives without a state, and GmMapWorldProc
// passes its messages to the base procedure.
MapWorldState* MwdCreate(uint32_t frame, uintptr_t world) {
    if (world >= WORLDS) {
        LogMsg(LOG_ERROR, "GmMapWorldProc: world %u out of range; the world map stays empty",
               (unsigned)world);
        return nullptr;
    }
    MapWorldState* s = new MapWorldState;
    s->frame = frame;
    s->world = (uint32_t)world;
    const ConstWorldData& w = *GmMapCallsGet().worldData(s->world);
    s->camera.extents = {(float)w.originX, (float)w.originY, (float)w.pixelWidth, (float)w.pixelHeight};
    // World chunks are 512 map units wide, so 10 chunks make 5120. MapWorldCameraGetRect uses this
    // size for the zoomed-out view, and the extents for its centre.
    s->camera.worldSize = {(float)w.chunkCX * 512, (float)w.chunkCY * 512};
    const MathRect& e = s->camera.extents;
    s->large = e.x1 - e.x0 > MAP_WORLD_LARGE || e.y1 - e.y0 > MAP_WORLD_LARGE;
    s->view = GmMapViewCreate(s->world, 1);
    // Listed before MwdInit runs, so MapWorldGetState can already find the state while the
    // children are created. The frame's own parameter is written after this function returns.
    s_worldMaps.push_back({frame, s});
    MwdInit(s);
    return s;
}

void MwdDestroy(MapWorldState* s) {
    std::erase_if(s_worldMaps, [&](const MwdLive& w) { return w.state == s; });
    GmMapViewDestroy(s->view);
    delete s;
}

} // namespace

// The smoothstep curve: 0, 0.5 and 1 map to themselves, 0.25 gives about 0.16, and the slope is
// zero at both ends. It is meant for 0..1, and callers finish the transition before passing more.
float MapWorldEase(float p) {
    return 3 * p * p - 2 * p * p * p;
}

// Blends centre and size between the whole world at 0 and the spring's position at 1. For a world
// of 4096 x 2048 on a frame of 1000 x 500, f is 2048 / 500 = 4.096, so the visible width is 4096
// at blend 0, 2548 at 0.5 and 1000 at 1. The rectangle keeps the frame's proportions throughout.
MathRect MapWorldCameraGetRect(const MapWorldCamera& c) {
    const float t = c.blend, w = c.width, h = c.height;
    const MathRect& e = c.extents;
    const float cx = (e.x0 + e.x1) / 2 * (1 - t) + c.spring.valueX * t;
    const float cy = (e.y0 + e.y1) / 2 * (1 - t) + c.spring.valueY * t;
    const float f = w < h ? c.worldSize.x / w : c.worldSize.y / h;
    const float hw = (w * t + w * f * (1 - t)) / 2, hh = (h * t + h * f * (1 - t)) / 2;
    return {cx - hw, cy - hh, cx + hw, cy + hh};
}

// The map's world size is divided down to map units and the result set beside p. With extents {0,
// 0, 4000, 3000}, p.x = 1000 lies in the left half and the rectangle starts at 1028; p.x = 3000
// with a width of 200 starts it at 2772.
MathRect MapWorldGetLocalMapRect(const MathRect& extents, const MathRect& map, MathVec2 p) {
    const float w = (map.x1 - map.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT;
    const float h = (map.y1 - map.y0) / MAP_WORLD_UNITS_PER_MAP_UNIT;
    const float x0 = p.x < (extents.x1 - extents.x0) / 2 ? p.x + MWD_BESIDE : p.x - MWD_BESIDE - w;
    const float y0 = p.y < (extents.y1 - extents.y0) / 2 ? p.y + MWD_BESIDE : p.y - MWD_BESIDE - h;
    return {x0, y0, x0 + w, y0 + h};
}

MapWorldState* MapWorldGetState(uint32_t frame) {
    for (const MwdLive& w : s_worldMaps)
        if (w.frame == frame) return w.state;
    return nullptr;
}

// One frame of the map: the spring moves, a stale rectangle is recomputed and handed to the view,
// the mode's own work follows, and the view is updated last, so it sees this frame's camera.
void MapWorldStep(MapWorldState* s, float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    MathSpring2& sp = s->camera.spring;
    // Compared before Update, because the step that brings the spring onto its target would
    // otherwise leave both equal and the last movement undrawn.
    if (sp.valueX != sp.targetX || sp.valueY != sp.targetY) s->camera.valid = false;
    sp.Update(dt);
    if (!s->camera.valid) {
        s->camera.visible = MapWorldCameraGetRect(s->camera);
        s->camera.valid = true;
        GmMapViewSetChunkWindow(s->view, s->camera.visible);
        GmMapViewSetVisibleRect(s->view, s->camera.visible);
        // Tags are created and dropped first and placed afterwards, since the tags that were kept
        // still stand where the old view had them.
        MwdRefreshTags(s, true);
        MwdPlaceTags(s);
    }
    if (s->mode == MAP_WORLD_MODE_ZOOMED_IN) {
        s->player = MwdPlayerPoint(s);
        MwdPlacePlayerMarker(s);
        MwdPlaceLocalMap(s);
    } else if (s->mode == MAP_WORLD_MODE_ZOOMING_IN) {
        MwdZoomIn(s, dt);
    } else if (s->mode == MAP_WORLD_MODE_ZOOMING_OUT) {
        MwdZoomOut(s, dt);
    }
    GmMapViewUpdate(s->view, dt);
    GmMapViewSetTransparency(s->view, FrameGetOpacity(s->frame));
}

MapWorldCalls MapWorldDefaultCalls() {
    MapWorldCalls calls = {};
    calls.isGameMaster = MissionCliIsGameMaster;
    calls.guildHallMission = GuildCliGetHallMission;
    calls.ownGuildId = GuildCliGetOwnGuildGuid;
    // Without a character context the click is dropped.
    calls.sendMapClick = [](MathVec2 world) {
        if (!MwdCharRuns()) return;
        MapPoint point = {};
        point.x = world.x;
        point.y = world.y;
        CharCliSendMapClick(point);
    };
    calls.cameraView = [](MathVec3* eye, MathVec3* target) {
        float fov = 0;
        GmCamGetView(eye, target, &fov);
    };
    calls.preferredDistrict = UiGetPreferredDistrict;
    // The outputs count only when this returns true. An id of zero or CHAR_QUEST_CLEARED is
    // reported as no active quest.
    calls.activeQuest = [](uint32_t* quest, MathVec2* point, uint32_t* map) {
        if (!MwdCharRuns()) return false;
        uint32_t id = 0;
        CharQuestMarker marker = {};
        if (!CharCliGetActiveQuest(&id, &marker, map) || !id || id == CHAR_QUEST_CLEARED) return false;
        *quest = id;
        *point = {marker.x, marker.y};
        return true;
    };
    return calls;
}

// The table is not copied: it must stay alive until another one or null is set. Null brings the
// default calls back.
void MapWorldSetCallsForTest(const MapWorldCalls* calls) {
    s_mapWorldCalls = calls;
}

// The state pointer lives in the frame's parameter slot from FRAME_MSG_CREATE to
// FRAME_MSG_DESTROY. Messages handled here still go on to the base procedure, except the measure
// request.
int32_t GmMapWorldProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        *((FrameClassCreate*)msg)->style |= MWD_STYLE_CLASS;
        return FrameCallBaseProc(hdr, msg, result);
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = (uintptr_t)MwdCreate(hdr->frameId, msg ? *(const uintptr_t*)msg : 0);
        return FrameCallBaseProc(hdr, msg, result);
    }
    MapWorldState* s = hdr->param ? (MapWorldState*)*hdr->param : nullptr;
    // Covers a refused world as well as messages that arrive before creation has finished.
    if (!s) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        MwdDestroy(s);
        *hdr->param = 0;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey& key = *(const FrameMsgKey*)msg;
        MwdKeyDown(s, key.key, key.modifiers);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        MwdMouseDown(s, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        MwdMouseMove(s, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_UP:
        MwdMouseUp(s, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        MwdWheel(s, *(const FrameMsgMouse*)msg, false);
        break;
    case FRAME_MSG_MOUSE_HWHEEL:
        MwdWheel(s, *(const FrameMsgMouse*)msg, true);
        break;
    case FRAME_MSG_NOTIFY:
        MwdOnNotify(s, *(const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_RENDER_3D:
        GmMapViewDraw(s->view, nullptr);
        GmMapViewDrawMarker(s->view, nullptr);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        MwdLayout(s, layout.width, layout.height);
        break;
    }
    // Takes whatever size is offered, so the map fills its parent. It returns without the base
    // procedure, which could replace the result.
    case FRAME_MSG_MEASURE:
        if (const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg)
            *measure->result = {measure->width, measure->height};
        return 0;
    case FRAME_MSG_TIMER:
        // Closing goes through the close button, so it takes the same path as a player's click and
        // the owner gets the usual notification.
        if (((const FrameMsgTimer*)msg)->code == MAP_WORLD_TIMER_CLOSE) {
            if (const uint32_t close = FrameGetChild(s->frame, MAP_WORLD_CHILD_CLOSE))
                FrameSendMsg(close, CTL_BTN_MSG_CLICK, 0, nullptr);
        } else if (((const FrameMsgTimer*)msg)->code == MAP_WORLD_TIMER_HOLD) {
            FrameKillTimer(s->frame, MAP_WORLD_TIMER_HOLD);
            if (s->mode == MAP_WORLD_MODE_ZOOMED_IN && s->large) MwdStartZoomOut(s);
        }
        break;
    case FRAME_MSG_TIME_STEP:
        // A message without a record counts as a step of zero seconds: the camera and placements
        // are still brought up to date.
        MapWorldStep(s, msg ? ((const FrameMsgTimeStep*)msg)->raw : 0);
        break;
    case MAP_WORLD_MSG_SHOWN:
        if (msg && *(const uint32_t*)msg) {
            FrameSetMouseMask(s->frame, MWD_MOUSE_MASK, 0);
            FrameSetGamepadFlags(s->frame, MWD_GAMEPAD_FLAGS, 0);
        } else {
            FrameSetMouseMask(s->frame, 0, MWD_MOUSE_MASK);
            FrameSetGamepadFlags(s->frame, 0, MWD_GAMEPAD_FLAGS);
        }
        break;
    default:
        // Ids from here up are the game's interface messages; lower ones not handled above are
        // left to the base procedure.
        if (hdr->msgId >= 0x10000000) MwdUiMessage(s, hdr->msgId, msg);
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Builds the texture transform from the camera's horizontal direction. Looking along +y gives the
// identity. Looking along +x gives the rows {0, -1} and {1, 0} with the offset {0, 1}, which still
// maps the centre (0.5, 0.5) to itself, so the arrow turns in place.
CtlImgTexTransform MapWorldMarkerTurn(const MathVec3& eye, const MathVec3& target) {
    float dx = target.x - eye.x, dy = target.y - eye.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Why the test: a camera looking straight down has no heading; the marker then points up.
    if (length > 0 && std::isfinite(length)) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0;
        dy = 1;
    }
    // The art turned about its centre: texture coordinates rotated by the heading.
    return {0,
            {dy, -dx, 0, 0},
            {dx, dy, 0, 0},
            {0.5f - 0.5f * dy - 0.5f * dx, 0.5f + 0.5f * dx - 0.5f * dy, 1, 0}};
}
