// MapCamera.cpp: the map windows' cameras, their rectangles, clamping and conversions (MapCamera.h).
#include "Vq/Ui/Game/Map/MapCamera.h"

#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/Map/GmMap.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include <algorithm>
#include <cmath>

namespace {

// Why a module value: the zoom outlives every map window, as the player set it last.
float s_mapZoom = MAP_CAMERA_ZOOM_MIN;

// Keeps a view of the given length inside lo to hi by limiting its centre. With lo 0, hi 100 and
// view 40, a wanted 90 becomes 80; a view of 100 or more can't fit with room to move, so the
// centre stays at 50.
float ClampAxis(float wanted, float view, float lo, float hi) {
    if (view < hi - lo) return std::max(std::min(wanted, hi - view / 2), lo + view / 2);
    return (lo + hi) / 2;
}

void FillRects(MapCamera* camera) {
    const GmMapCalls& calls = GmMapCallsGet();
    const uint32_t mission = calls.mission();
    const ConstMissionClientData* data = mission < MISSIONS ? calls.missionData(mission) : nullptr;
    camera->world = data ? data->world : 0;
    if (GmMapIsFullyRevealed()) {
        MathRect map = {0, 0, 0, 0};
        if (calls.mapLoaded()) calls.mapRect(&map);
        // The range test comes before the cast because converting a negative, NaN or too large
        // float to uint32_t is undefined; such a side becomes 0.
        auto side = [](float extent) {
            const float units = std::floor(extent / MAP_WORLD_UNITS_PER_MAP_UNIT);
            return units > 0 && units < 4e9f ? (uint32_t)units : 0u;
        };
        camera->rect = camera->bounds = {0, 0, side(map.x1 - map.x0), side(map.y1 - map.y0)};
    } else if (data) {
        MissionGetMapRect(&camera->rect, mission);
        // A mission without a rectangle shrinks to its map point, which then also becomes home.
        if (MapRectIsZero(camera->rect)) camera->rect = {data->mapX, data->mapY, data->mapX, data->mapY};
        const ConstWorldData& w = *calls.worldData(data->world);
        const ConstMissionRect extents = {w.originX, w.originY, w.pixelWidth, w.pixelHeight};
        const bool overlaps =
            std::min(camera->rect.right, extents.right) >= std::max(camera->rect.left, extents.left) &&
            std::min(camera->rect.bottom, extents.bottom) >= std::max(camera->rect.top, extents.top);
        // A map outside the world's extents is bounded by its own rectangle, as clamping to the
        // extents would keep the camera from ever reaching it.
        camera->bounds = overlaps ? extents : camera->rect;
    }
    camera->home = {((float)camera->rect.left + (float)camera->rect.right) / 2,
                    ((float)camera->rect.top + (float)camera->rect.bottom) / 2};
}

} // namespace

void MapCamera::AdjustView(float*, float*, float*, float*) const {}

// Width over zoom is the view in map units: 300 frame units at zoom 1.5 show 200, so the centre
// stays at least 100 from either side.
MathVec2 MapCamera::ClampCentre(MathVec2 wanted) const {
    const float zoom = Zoom();
    return {ClampAxis(wanted.x, width / zoom, (float)bounds.left, (float)bounds.right),
            ClampAxis(wanted.y, height / zoom, (float)bounds.top, (float)bounds.bottom)};
}

// Takes window coordinates from -1 to 1 with y up, hence the negated y. It reads the spring's
// current value, not its target, so a hit matches the view while it is still moving.
MathVec2 MapCamera::WindowToMap(MathVec2 n) const {
    const float zoom = Zoom();
    return {n.x * (width / zoom) * 0.5f + spring.valueX, -n.y * (height / zoom) * 0.5f + spring.valueY};
}

MathVec2 MapCamera::MapToWorld(MathVec2 p, const MathRect& map) const {
    return {(p.x - (float)rect.left) * MAP_WORLD_UNITS_PER_MAP_UNIT + map.x0,
            map.y1 - (p.y - (float)rect.top) * MAP_WORLD_UNITS_PER_MAP_UNIT};
}

// The marker is consulted only without a valid focus agent. When neither gives a point that
// converts to this map, home keeps the last good one.
MathVec2 MapCamera::GetFollowPoint() {
    const GmMapCalls& calls = GmMapCallsGet();
    MathVec2 world = MapPointUnset();
    const uint32_t agent = calls.focusAgent();
    if (agent && calls.agentValid(agent)) {
        world = calls.agentPosition(agent);
    } else if (const uint32_t marker = calls.activeMarker()) {
        MathVec2 position;
        if (calls.markerPosition(marker, &position)) world = position;
    }
    MathVec2 point;
    if (!MapPointIsUnset(world) && MapWorldToMapPoint(&point, rect, world)) home = point;
    return home;
}

MathRect MapCamera::VisibleRect() const {
    const float zoom = Zoom();
    float vw = width / zoom, vh = height / zoom, cx = spring.valueX, cy = spring.valueY;
    AdjustView(&vw, &vh, &cx, &cy);
    return {cx - vw / 2, cy - vh / 2, cx + vw / 2, cy + vh / 2};
}

void MapCamera::Apply() const {
    const MathRect v = VisibleRect();
    const float vw = v.x1 - v.x0, vh = v.y1 - v.y0;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 offset = {-v.x0, v.y1, 0};
    // Moves the view's left edge to 0 and, for map y entering negated, its bottom edge to 0,
    // matching the projection's 0 to vw and 0 to vh.
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    const MathRect ortho = {0, 0, vw, vh};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &ortho, 1.0f);
}

float MapCameraZoom::Zoom() const {
    return s_mapZoom;
}

// Without jump only the target moves and the spring has to bring the value there; with it the view
// is there at once.
void MapCameraZoom::SetCentre(MathVec2 point, bool jump) {
    const MathVec2 c = ClampCentre(point);
    spring.targetX = c.x;
    spring.targetY = c.y;
    if (jump) {
        spring.valueX = c.x;
        spring.valueY = c.y;
    }
}

// Ignores the requested point, so panning and following leave this camera on its map's middle.
void MapCameraFixed::SetCentre(MathVec2, bool) {
    const MathVec2 c =
        ClampCentre({((float)rect.left + (float)rect.right) / 2, ((float)rect.top + (float)rect.bottom) / 2});
    spring.targetX = spring.valueX = c.x;
    spring.targetY = spring.valueY = c.y;
}

void MapCameraFixed::AdjustView(float* vw, float* vh, float* cx, float* cy) const {
    MathRect screen = {0, 0, 0, 0}; // left, top, right, bottom with y down
    if (!GmMapCallsGet().screenRect(frame, &screen)) return;
    const float sw = screen.x1 - screen.x0, sh = screen.y1 - screen.y0;
    const float firstX = *cx;
    if (screen.x0 < 1) *cx += *vw - sw;
    if (screen.y0 < 1) *cy -= *vh - sh;
    float dx = 0, dy = 0;
    // For a view 200 wide with 150 on screen, cut at the left, the centre first gains 50 and then
    // loses 25, so the right edge stays put.
    if (*vw > sw) dx = *cx < firstX ? (*vw - sw) * 1.5f : (sw - *vw) * 0.5f;
    if (*vh > sh) dy = (*vh - sh) * 0.5f;
    *vw = sw;
    *vh = sh;
    *cx += dx;
    *cy += dy;
}

// The caller owns the result. The centre is not placed here, because clamping it depends on width
// and height, which this function leaves alone.
MapCamera* MapCameraCreate(uint32_t frame, bool fixed) {
    MapCamera* camera = fixed ? (MapCamera*)new MapCameraFixed : (MapCamera*)new MapCameraZoom;
    camera->frame = frame;
    FillRects(camera);
    return camera;
}

void MapCameraSetZoom(MapCamera* camera, float zoom) {
    // Why the NaN test: a NaN would pass both limits and reach every later division.
    s_mapZoom = std::isnan(zoom) ? MAP_CAMERA_ZOOM_MIN
                                 : std::min(std::max(zoom, MAP_CAMERA_ZOOM_MIN), MAP_CAMERA_ZOOM_MAX);
    // The limits depend on the zoom, so the centre is clamped again: in bounds 0 to 1000, a width
    // of 400 allows 900 at zoom 2 but only 800 at zoom 1. A null camera just stores the zoom.
    if (camera) camera->SetCentre({camera->spring.targetX, camera->spring.targetY}, true);
}

float MapCameraGetStoredZoom() {
    return s_mapZoom;
}

// Starts from the shown value and jumps, so a drag tracks directly and drops any movement still
// pending.
void MapWindowPan(MapCamera* camera, MathVec2 offset) {
    camera->SetCentre({camera->spring.valueX + offset.x, camera->spring.valueY + offset.y}, true);
}
