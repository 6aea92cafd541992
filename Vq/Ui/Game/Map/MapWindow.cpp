// MapWindow.cpp: the map window's frame procedure: its camera and layers, panning, zooming, following the
// player and the position arrow (MapWindow.h).
#include "Vq/Ui/Game/Map/MapWindow.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Map/GmMap.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/GmMapView.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/Game/Map/MapLayer.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs a map window from its frame messages: MapWindowProc creates a MapWindowState, keeps the
// pointer in the frame's parameter slot and hands it to one handler per message. Mouse, wheel and
// keys act on the camera or go to the layers. The prepare message then steps the camera, updates
// the layers and places the arrow, and the render message draws the layers with the arrow on top.
// Game facts come through two call tables, GmMapCallsGet and MwCalls. The camera must exist before
// the layers and outlive them, because each layer is built on it.
constexpr uint32_t MW_STYLE_CLASS = 0x40;
constexpr uint32_t MW_MOUSE_MASK_CREATE = 100, MW_MOUSE_MASK_INIT = 8, MW_GAMEPAD_FLAGS = 8;
// Both ends are inclusive; MapWindowProc forwards ids in this range to the layers when no case of
// its own takes them.
constexpr uint32_t MW_UI_FIRST = 0x10000000, MW_UI_LAST = 0x1000016b;
constexpr uint32_t MW_WHEEL_JUMP = 0x2;
// A wheel amount of 120 gives 120 / 240 = 0.5, the same zoom step as one key press.
constexpr float MW_WHEEL_PER_ZOOM = 240, MW_KEY_ZOOM = 0.5f, MW_DRAG_ZOOM = 0.25f;
constexpr float MW_FOLLOW_MOVED = 0.0004f, MW_OWN_MAP_ZOOM = 2.5f;
// Apart from FRAME_MSG_PREPARE, these ids lie within MW_UI_FIRST..MW_UI_LAST and so reach the
// layers through the default case of MapWindowProc.
constexpr uint32_t MW_SUBSCRIPTIONS[] = {FRAME_MSG_PREPARE, 0x10000090, 0x100000a0, 0x100000a1, 0x100000cd,
                                         0x1000014e, 0x10000151, 0x10000153, 0x10000154, 0x10000152,
                                         0x10000150};

const MapWindowCalls* s_mapWindowCalls;

struct MwLive {
    uint32_t frame;
    MapWindowState* state;
};
// Lets MapWindowGetState find a state by its frame. The list does not own the states: MwCreate
// adds an entry and MwDestroy removes it before freeing the state.
std::vector<MwLive> s_mapWindows;

const MapWindowCalls& MwCalls() {
    static const MapWindowCalls real = MapWindowDefaultCalls();
    return s_mapWindowCalls ? *s_mapWindowCalls : real;
}

bool CharRuns() {
    return CharCliGetContext() != nullptr;
}

// The arrow: a 32 x 32 pixel quad whose pivot lies 11.5 pixels above its bottom edge, its art inset by 1/64.
HGrModel MwCreateArrow(bool observer) {
    constexpr float inset = 1.0f / 64;
    // The origin is the pivot, so MwUpdateArrow can rotate and scale the quad about it without a
    // further offset: 20.5 above and 11.5 below make the 32 pixels.
    const MapVertexUv vertices[4] = {{-16, 20.5f, 0, inset, inset},
                                     {16, 20.5f, 0, 1 - inset, inset},
                                     {-16, -11.5f, 0, inset, 1 - inset},
                                     {16, -11.5f, 0, 1 - inset, 1 - inset}};
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrTexture art = GrTextureCreateFromFile(
        UiArtPath(observer ? MAP_WINDOW_ARROW_OBSERVER_ART : MAP_WINDOW_ARROW_ART).text, 0);
    const uint32_t op = 7;
    HGrMaterial material = GrMaterialCreate(1, &art, &op, nullptr, nullptr, nullptr, 0x20003E0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Only the model's handle leaves this function; the handles of its parts are closed here, and
    // MwDestroy closes the model's.
    HandleClose(material);
    HandleClose(art);
    HandleClose(geoset);
    return model;
}

// Places, turns and tints the arrow for the next render. The heading is the game camera's line of
// sight from eye to target, flattened to the ground plane, not the direction the character faces.
// MwInit calls this once and MapWindowPrepare on each step.
void MwUpdateArrow(MapWindowState* s) {
    const GmMapCalls& calls = GmMapCallsGet();
    MathVec3 eye = {0, 0, 0}, target = {0, 1, 0};
    MwCalls().cameraView(&eye, &target);
    MathVec2 point = s->followPoint;
    if (calls.isObserver()) {
        // An observer's arrow marks the spot below the camera's eye. When the eye has no map
        // point, the follow point stays in use.
        MathVec2 p;
        if (MapWorldToMapPoint(&p, s->camera->rect, {eye.x, eye.y})) point = p;
    }
    // Stored ahead of the early return below, so the point is kept up to date even without an
    // arrow model.
    s->arrowPoint = point;
    float dx = target.x - eye.x, dy = target.y - eye.y;
    const float length2 = dx * dx + dy * dy;
    // Why the test: a camera looking straight down has no heading; the arrow then points up.
    if (length2 > 0 && std::isfinite(length2)) {
        const float r = 1 / std::sqrt(length2);
        dx *= r;
        dy *= r;
    } else {
        dx = 0;
        dy = 1;
    }
    if (!s->arrow) return;
    s->camera->Apply();
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Map y grows downwards while the arrow's quad has y up, hence the sign change.
    const MathVec3 at = {point.x, -point.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    const MathVec3 axis = {0, 0, 1};
    // atan2(dx, dy) measures from the +y direction in which the art points. Looking along +x gives
    // dx = 1, dy = 0, an angle of pi/2, and the negated value turns the arrow a quarter to the
    // right.
    GrTransformRotate(GR_TRANSFORM_WORLD, std::atan2(dx, dy) * -1, &axis);
    // Cancels the camera's zoom so that the arrow keeps its pixel size: at zoom 2 the 32-unit quad
    // shrinks to 16 map units.
    const float scale = 1 / s->camera->Zoom();
    const MathVec3 sv = {scale, scale, scale};
    GrTransformScale(GR_TRANSFORM_WORLD, &sv);
    GrModelSetTransform(s->arrow, 0);
    // Frame opacity 0.5 with arrowOpacity 1 gives floor(127.5) = 127, which goes into the top byte
    // over white, leaving the art's own colours alone. The clamp keeps the cast to an unsigned
    // byte value in range.
    const float alpha = std::floor(FrameGetOpacity(s->frame) * s->arrowOpacity * 255);
    const uint32_t colour = (uint32_t)std::clamp(alpha, 0.0f, 255.0f) << 24 | 0xFFFFFF;
    GrModelSetColor(s->arrow, &colour);
}

bool MwOwnMapMode() {
    return GmMapIsFullyRevealed() != 0;
}

// The order of s->layers is the drawing order from back to front, and MwMouseDown asks them in
// reverse. A layer inserted elsewhere changes both what covers it and who gets a click first.
void MwCreateLayers(MapWindowState* s) {
    const GmMapCalls& calls = GmMapCallsGet();
    MapCamera* camera = s->camera;
    const uint32_t mission = calls.mission();
    // The mission id is checked against MISSIONS before the lookup. Without data the code below
    // falls back to image file 0 and flags 0.
    const ConstMissionClientData* data = mission < MISSIONS ? calls.missionData(mission) : nullptr;
    if (MwOwnMapMode()) {
        if (camera->IsZoomable()) MapCameraSetZoom(camera, MW_OWN_MAP_ZOOM);
        s->imageLayer = new MapImageLayer(camera, data ? data->imageFileId : 0);
        s->layers.push_back(s->imageLayer);
    } else {
        GmMapView* view = GmMapViewCreate(camera->world, 0);
        GmMapViewSetMapRect(view, camera->rect);
        const MathRect content = {(float)camera->bounds.left, (float)camera->bounds.top,
                                  (float)camera->bounds.right, (float)camera->bounds.bottom};
        GmMapViewSetContentRect(view, content);
        GmMapViewSetTrailEnabled(view, MapTrailAllowed(calls.mapKind(), data ? data->flags : 0));
        GmMapViewSetDetail(view, 1.0f);
        GmMapViewSetTransparency(view, 1.0f);
        MapViewLayer* layer = new MapViewLayer(camera, view);
        s->viewLayer = layer;
        s->layers.push_back(layer);
        // A quest already active at this point is handed to the view layer as message 0x10000151,
        // because the window subscribes to that id later, in MwInit.
        uint32_t quest = 0;
        MathVec2 point = MapPointUnset();
        if (MwCalls().activeQuestMarker(&quest, &point)) {
            const MapUiQuestMarker marker = {quest, point};
            layer->UiMessage(0x10000151, &marker);
        }
    }
    // Decided once, at creation: a party or hero change while the window is open does not add or
    // remove this layer here.
    if (calls.mapKind() != 0 && (MwCalls().leadsNpcParty() || calls.heroCount())) {
        s->flagLayer = new MapFlagLayer(camera);
        s->layers.push_back(s->flagLayer);
    }
    s->layers.push_back(new MapMarkerLayer(camera));
    if (calls.isObserver()) {
        s->agentLayer = new MapAgentLayer(camera);
        s->layers.push_back(s->agentLayer);
    }
}

void MwInit(MapWindowState* s) {
    const GmMapCalls& calls = GmMapCallsGet();
    const uint32_t mission = calls.mission();
    const ConstMissionClientData* data = mission < MISSIONS ? calls.missionData(mission) : nullptr;
    if (data && data->nameText) {
        TArray<wchar> title, name;
        TextGetInto(&title, MAP_WINDOW_TEXT_TITLE);
        TextGetInto(&name, data->nameText);
        FrameSetTitle(s->frame, TextFormat(MAP_WINDOW_TEXT_TITLE_NAMED, TEXT_PARAM_SEGMENT1, title.Ptr(),
                                           TEXT_PARAM_SEGMENT1 + 1, name.Ptr()));
    } else {
        FrameSetTitle(s->frame, TextGet(MAP_WINDOW_TEXT_TITLE));
    }
    FrameSetMouseMask(s->frame, MW_MOUSE_MASK_INIT, 0);
    for (uint32_t id : MW_SUBSCRIPTIONS) FrameSubscribeMsg(s->frame, id);
    FrameRegisterKey(s->frame, MAP_WINDOW_KEY_ZOOM_IN, 0);
    FrameRegisterKey(s->frame, MAP_WINDOW_KEY_ZOOM_OUT, 0);
    s->arrow = MwCreateArrow(calls.isObserver() != 0);
    // The follow point has to be set before MwUpdateArrow, which uses it as the arrow's position.
    // Passing true places the camera there directly, where MapWindowPrepare passes false to glide.
    s->followPoint = s->camera->GetFollowPoint();
    MwUpdateArrow(s);
    s->camera->SetCentre(s->followPoint, true);
}

MapWindowState* MwCreate(uint32_t frame, uint32_t style) {
    MapWindowState* s = new MapWindowState;
    s->frame = frame;
    s->camera = MapCameraCreate(frame, (style & MAP_WINDOW_STYLE_FIXED) != 0);
    MwCreateLayers(s);
    FrameSetMouseMask(frame, MW_MOUSE_MASK_CREATE, 0);
    FrameSetGamepadFlags(frame, MW_GAMEPAD_FLAGS, 0);
    // Registered before MwInit, so MapWindowGetState already finds the window while its title,
    // keys and arrow are being set up.
    s_mapWindows.push_back({frame, s});
    MwInit(s);
    return s;
}

// The layers hold a pointer to the camera, so they are deleted before it. The caller must clear
// the frame's parameter slot afterwards.
void MwDestroy(MapWindowState* s) {
    std::erase_if(s_mapWindows, [&](const MwLive& w) { return w.state == s; });
    if (s->arrow) HandleClose(s->arrow);
    for (MapLayer* layer : s->layers) delete layer;
    delete s->camera;
    delete s;
}

// Whether a window-normalised point lies on the loaded map; its world point in *world.
bool MwDropPoint(const MapWindowState* s, float x, float y, MathVec2* world) {
    const GmMapCalls& calls = GmMapCallsGet();
    // Why asked first: the map's rectangle exists only while a map is loaded.
    if (!calls.mapLoaded() || !std::isfinite(x) || !std::isfinite(y)) return false;
    MathRect map;
    calls.mapRect(&map);
    *world = s->camera->MapToWorld(s->camera->WindowToMap({x, y}), map);
    // Points exactly on an edge count as on the map. *world is written even when the answer is
    // false, so callers must test the result first.
    return world->x >= map.x0 && world->x <= map.x1 && world->y >= map.y0 && world->y <= map.y1;
}

// A press ends in one of three ways: a developer's click with both modifier bits sends a world
// point, a layer takes the press, or a drag begins.
void MwMouseDown(MapWindowState* s, const FrameMsgMouse& mouse) {
    if (!std::isfinite(mouse.x) || !std::isfinite(mouse.y)) return;
    const GmMapCalls& calls = GmMapCallsGet();
    const MathVec2 n = {mouse.x, mouse.y};
    if (MwCalls().isDeveloper() && (mouse.modifiers & 0x2) && (mouse.modifiers & 0x4)) {
        if (!calls.mapLoaded()) return;
        MathRect map;
        calls.mapRect(&map);
        MwCalls().sendMapClick(s->camera->MapToWorld(s->camera->WindowToMap(n), map));
        return;
    }
    const MapLayerMouse m = {n, mouse.button, mouse.flags};
    // The topmost layer is asked first; the first one that answers true keeps the press, and no
    // drag starts.
    for (auto it = s->layers.rbegin(); it != s->layers.rend(); ++it)
        if ((*it)->MouseDown(m)) return;
    s->dragging = true;
    // The first move of the drag is measured from here; without it the map would jump by the
    // distance from some earlier position.
    s->lastMouse = n;
    FrameSetCursorArt(s->frame, UiArtPath(MAP_WINDOW_CURSOR_ART).text, GrPixel{6, 6});
}

// Layers hear of moves only while no drag is going on. During a drag the move pans or zooms
// instead, and bit 0x1 wins when both button bits are set.
void MwMouseMove(MapWindowState* s, const FrameMsgMouse& mouse) {
    if (!std::isfinite(mouse.x) || !std::isfinite(mouse.y)) return;
    const MathVec2 n = {mouse.x, mouse.y};
    if (!s->dragging) {
        const MapLayerMouse m = {n, mouse.button, mouse.flags};
        for (MapLayer* layer : s->layers) layer->MouseMove(m);
        return;
    }
    if (mouse.buttonState & 0x1) {
        const MathVec2 from = s->camera->WindowToMap(s->lastMouse), to = s->camera->WindowToMap(n);
        // The difference is old minus new, so the map sticks to the pointer: dragging from map x
        // 10 to 14 pans by -4.
        MapWindowPan(s->camera, {from.x - to.x, from.y - to.y});
    } else if (mouse.buttonState & 0x2) {
        MapWindowZoomBy(s, (n.y - s->lastMouse.y) * MW_DRAG_ZOOM);
    }
    s->lastMouse = n;
}

// With the jump flag the amount shifts the centre in map units on either axis; without it a
// vertical wheel zooms and a horizontal one does nothing.
void MwWheel(MapWindowState* s, const FrameMsgMouse& mouse, bool horizontal) {
    if (!std::isfinite(mouse.amount)) return;
    if (mouse.flags & MW_WHEEL_JUMP) {
        // Starts from the spring's current value, not its target, so a jump during a glide is
        // measured from where the camera is now.
        MathVec2 c = {s->camera->spring.valueX, s->camera->spring.valueY};
        if (horizontal)
            c.x += mouse.amount;
        else
            c.y -= mouse.amount;
        s->camera->SetCentre(c, true);
    } else if (!horizontal) {
        MapWindowZoomBy(s, mouse.amount / MW_WHEEL_PER_ZOOM);
    }
}

// Adds the shaded pointer between the content box and the anchor. It applies to the fixed camera
// only, and only to content passes that include layer bit 0.
void MwBuildCallout(MapWindowState* s, const FrameMsgContent& content) {
    if (s->camera->IsZoomable() || !(content.layerMask & 0x1)) return;
    // The anchor is stored in the parent's coordinates and is converted into this frame's when
    // there is a parent.
    MathVec2 anchor = s->anchor;
    if (const uint32_t parent = FrameGetParent(s->frame)) FrameMapPoint(&anchor, parent, s->anchor, s->frame);
    MathVec2 corners[4];
    uint16_t indices[6];
    const unsigned count = MapWindowCallout(content.client, anchor, corners, indices);
    if (!count) return;
    float vertices[4 * 3];
    // The four corners are uploaded even when the callout is a single triangle; count and the
    // indices decide which are drawn.
    for (unsigned i = 0; i < 4; ++i) {
        vertices[i * 3] = corners[i].x;
        vertices[i * 3 + 1] = corners[i].y;
        vertices[i * 3 + 2] = 0;
    }
    HGrGeoset geoset = GrGeosetCreate(4, 1, vertices, count, indices, 0);
    // Black with alpha 0x60, which is 96 of 255.
    const uint32_t colour = 0x60000000;
    HGrTexture texture = GrTextureCreateColor(&colour);
    const uint32_t op = 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0x20003E0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    FrameContentAddModels(s->frame, 1, &model, 0);
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

// Overlays are drawn in a second pass, so the overlay of a lower layer still lies above the plain
// drawing of a higher one.
void MwRender(MapWindowState* s) {
    for (MapLayer* layer : s->layers) layer->Draw(nullptr);
    for (MapLayer* layer : s->layers) layer->DrawOverlay(nullptr);
    const ConstMissionRect& r = s->camera->rect;
    // With an empty camera rectangle there is no map to stand on, so the arrow is left out. Its
    // transform and colour are those of the last MwUpdateArrow.
    if (s->arrow && r.left < r.right && r.top < r.bottom) {
        s->camera->Apply();
        GrModelsSetCamera(1, &s->arrow);
        GrDeviceDrawModels(nullptr, 1, &s->arrow, 0);
    }
}

} // namespace

// Builds up to two triangles from the anchor to the box edges facing it. For a box 0..100 on both
// axes the inner box is x 5..96, y 4..103. An anchor at (150, 50) gives corners (96, 103), (5,
// 103) and (96, 4); its y is within the box and its x is beyond 96, so only triangle 0, 1, 3 on
// the right edge is added.
unsigned MapWindowCallout(const MathRect& c, MathVec2 anchor, MathVec2 vertices[4], uint16_t indices[6]) {
    const float left = c.x0 + 5, right = c.x1 - 4, bottom = c.y0 + 4, top = c.y1 + 3;
    const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
    // Vertex 1 is the corner nearest the anchor; vertex 2 lies across from it in x and vertex 3 in
    // y, so vertices 1-2 and 1-3 are the two edges that can face the anchor.
    const float nearX = anchor.x < cx ? left : right, otherX = anchor.x < cx ? right : left;
    const float nearY = anchor.y < cy ? bottom : top, otherY = anchor.y < cy ? top : bottom;
    vertices[0] = anchor;
    vertices[1] = {nearX, nearY};
    vertices[2] = {otherX, nearY};
    vertices[3] = {nearX, otherY};
    unsigned count = 0;
    auto add = [&](uint16_t a, uint16_t b, uint16_t d) {
        indices[count++] = a;
        indices[count++] = b;
        indices[count++] = d;
    };
    // Off a corner both triangles are added; they share the edge from the anchor to vertex 1 and
    // so join without overlapping.
    if (anchor.y < bottom || anchor.y > top) add(0, 2, 1);
    if (anchor.x < left || anchor.x > right) add(0, 1, 3);
    return count;
}

MapWindowCalls MapWindowDefaultCalls() {
    MapWindowCalls calls = {};
    calls.isDeveloper = MissionCliIsDeveloper;
    calls.sendMapClick = [](MathVec2 world) {
        if (!CharRuns()) return;
        MapPoint point = {};
        point.x = world.x;
        point.y = world.y;
        CharCliSendMapClick(point);
    };
    calls.leadsNpcParty = [] {
        return PartyCliIsLeader() && PartyCliGetNpcMemberCount(PartyCliGetOwnPartyId()) != 0;
    };
    calls.activeQuestMarker = [](uint32_t* quest, MathVec2* point) {
        if (!CharRuns()) return false;
        // Quest id 0 and CHAR_QUEST_CLEARED both count as no active quest. The outputs are written
        // only on success, so the caller's initial values survive a false answer.
        uint32_t id = 0;
        CharQuestMarker marker = {};
        if (!CharCliGetActiveQuest(&id, &marker, nullptr) || !id || id == CHAR_QUEST_CLEARED) return false;
        *quest = id;
        *point = {marker.x, marker.y};
        return true;
    };
    calls.cameraView = [](MathVec3* eye, MathVec3* target) {
        float fov = 0;
        GmCamGetView(eye, target, &fov);
    };
    return calls;
}

void MapWindowSetCallsForTest(const MapWindowCalls* calls) {
    // Keeps the pointer, not a copy: the caller's table must stay alive until another one or null
    // is set.
    s_mapWindowCalls = calls;
}

MapWindowState* MapWindowGetState(uint32_t frame) {
    for (const MwLive& w : s_mapWindows)
        if (w.frame == frame) return w.state;
    return nullptr;
}

// Adds to the stored zoom, so repeated steps accumulate. The layers are notified on each call for
// a zoomable camera, even if the zoom was already at its limit.
void MapWindowZoomBy(MapWindowState* s, float delta) {
    if (!s->camera->IsZoomable()) return;
    MapCameraSetZoom(s->camera, MapCameraGetStoredZoom() + delta);
    for (MapLayer* layer : s->layers) layer->ZoomChanged();
}

// The order matters: movement is measured against the previous step's follow point before that is
// overwritten, and the layers and arrow come last so that they see the stepped camera.
void MapWindowPrepare(MapWindowState* s, float elapsed) {
    const bool observer = GmMapCallsGet().isObserver() != 0;
    const MathVec2 follow = s->camera->GetFollowPoint();
    const float dx = follow.x - s->followPoint.x, dy = follow.y - s->followPoint.y;
    const float d2 = dx * dx + dy * dy;
    s->followPoint = follow;
    // Clamped to exactly 0, because following resumes on a test for equality: 0.01 left minus
    // 0.016 elapsed gives 0, not a negative value.
    if (s->idle != 0) s->idle = std::max(0.0f, s->idle - elapsed);
    s->camera->Step(elapsed);
    // A player's drag starts the pause only if the followed point moves meanwhile, while an
    // observer's drag does so on each step. Being set after the countdown, the pause runs at full
    // length from the last such step.
    if (s->dragging) {
        if (d2 > MW_FOLLOW_MOVED) s->idle = observer ? MAP_WINDOW_FOLLOW_PAUSE_OBSERVER : MAP_WINDOW_FOLLOW_PAUSE;
        if (observer) s->idle = MAP_WINDOW_FOLLOW_PAUSE_OBSERVER;
    } else {
        bool move;
        if (observer) {
            const float zoom = s->camera->Zoom();
            // The view size in map units, with a margin of an eighth of the shorter side. An 800 x
            // 600 window at zoom 2 shows 400 x 300 with margin 37.5, so the camera stays put while
            // the point is within 162.5 of the centre in x and 112.5 in y.
            const float vw = s->width / zoom, vh = s->height / zoom, e = std::min(vw, vh) * 0.125f;
            const float cx = s->camera->spring.valueX, cy = s->camera->spring.valueY;
            const bool inside = follow.x > cx - vw / 2 + e && follow.x < cx + vw / 2 - e &&
                                follow.y > cy - vh / 2 + e && follow.y < cy + vh / 2 - e;
            move = !inside;
        } else {
            // Standing still leaves a panned map where it is. Movement that ends before the pause
            // runs out does not recentre it either.
            move = d2 > MW_FOLLOW_MOVED;
        }
        if (move && s->idle == 0) s->camera->SetCentre(follow, false);
    }
    for (MapLayer* layer : s->layers) layer->Update(elapsed);
    MwUpdateArrow(s);
}

int32_t MapWindowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled before the parameter slot is read, since this message sets up the class style and
    // needs no window state.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        *((FrameClassCreate*)msg)->style |= MW_STYLE_CLASS;
        return FrameCallBaseProc(hdr, msg, result);
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = (uintptr_t)MwCreate(hdr->frameId, hdr->styles);
        return FrameCallBaseProc(hdr, msg, result);
    }
    // Messages that arrive before creation or after destruction find no state here and go straight
    // to the base procedure.
    MapWindowState* s = hdr->param ? (MapWindowState*)*hdr->param : nullptr;
    if (!s) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        // The slot is cleared right after the state is freed, so that a later message cannot use
        // the old pointer.
        MwDestroy(s);
        *hdr->param = 0;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = ((const FrameMsgKey*)msg)->key;
        if (key == MAP_WINDOW_KEY_ZOOM_IN) MapWindowZoomBy(s, MW_KEY_ZOOM);
        if (key == MAP_WINDOW_KEY_ZOOM_OUT) MapWindowZoomBy(s, -MW_KEY_ZOOM);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: MwMouseDown(s, *(const FrameMsgMouse*)msg); break;
    case FRAME_MSG_MOUSE_MOVE: MwMouseMove(s, *(const FrameMsgMouse*)msg); break;
    case FRAME_MSG_MOUSE_UP:
        if (s->dragging) {
            s->dragging = false;
            FrameClearCursor(s->frame);
        }
        break;
    case FRAME_MSG_MOUSE_WHEEL: MwWheel(s, *(const FrameMsgMouse*)msg, false); break;
    case FRAME_MSG_MOUSE_HWHEEL: MwWheel(s, *(const FrameMsgMouse*)msg, true); break;
    case FRAME_MSG_DROP: {
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        MathVec2 world;
        // The notification carries the address of a local variable, so a receiver must copy the
        // point before it returns.
        if (MwDropPoint(s, drag.x, drag.y, &world)) FrameNotify(s->frame, MAP_WINDOW_NOTIFY_DROP, (uintptr_t)&world, 0);
        break;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const FrameMsgDrag& drag = *(const FrameMsgDrag*)msg;
        MathVec2 world;
        // Uses the same test as the drop itself, so a position accepted while hovering is also
        // accepted on release.
        if (drag.value == 0 && drag.acceptWord) *drag.acceptWord = MwDropPoint(s, drag.x, drag.y, &world) ? 1 : 0;
        break;
    }
    case FRAME_MSG_CONTENT: MwBuildCallout(s, *(const FrameMsgContent*)msg); break;
    case FRAME_MSG_RENDER_3D: MwRender(s); break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        // The camera needs the new size before it is centred again. Centring on the spring's
        // target with true ends a running glide at its destination.
        s->width = s->camera->width = layout.width;
        s->height = s->camera->height = layout.height;
        s->camera->SetCentre({s->camera->spring.targetX, s->camera->spring.targetY}, true);
        break;
    }
    // A null record counts as zero elapsed seconds: the layers and the arrow are still refreshed,
    // but the pause does not run down.
    case FRAME_MSG_PREPARE: MapWindowPrepare(s, msg ? *(const float*)msg : 0); break;
    case MAP_WINDOW_MSG_ANCHOR:
        if (msg) s->anchor = {((const float*)msg)[0], ((const float*)msg)[1]};
        break;
    default:
        if (hdr->msgId >= MW_UI_FIRST && hdr->msgId <= MW_UI_LAST)
            for (MapLayer* layer : s->layers) layer->UiMessage(hdr->msgId, (const void*)msg);
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
