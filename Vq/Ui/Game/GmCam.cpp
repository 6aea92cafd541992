// GmCam.cpp: the game camera's default view.
#include "Vq/Ui/Game/GmCam.h"

#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>

namespace {

constexpr float GM_CAM_DEFAULT_DISTANCE = 400;
constexpr float GM_CAM_DEFAULT_PITCH = 0.224f;
constexpr float GM_CAM_TARGET_HEIGHT = 80; // the target above the ground (z points down)
constexpr float GM_CAM_ALTITUDE_RADIUS = 1; // the smallest circle the terrain answers for

// value within [low, high]; a value that is not a number becomes low.
float Within(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

} // namespace

void GmCamDefaultView(MathVec2 point, float yaw, MathVec3* eye, MathVec3* target) {
    MathRect rect;
    MapGetRect(&rect);
    const MathVec2 onMap = {Within(point.x, rect.x0, rect.x1), Within(point.y, rect.y0, rect.y1)};
    // Why: the start point comes from the game server; off the terrain the altitude query has no answer.
    if (onMap.x != point.x || onMap.y != point.y)
        LogMsg(LOG_ERROR, "GmCamDefaultView: the point is off the map; its nearest point on the map is taken");
    *target = {onMap.x, onMap.y, MapGetTerrainAltitude(onMap, GM_CAM_ALTITUDE_RADIUS) - GM_CAM_TARGET_HEIGHT};
    const float level = std::cos(GM_CAM_DEFAULT_PITCH);
    *eye = {target->x - GM_CAM_DEFAULT_DISTANCE * std::cos(yaw) * level,
            target->y - GM_CAM_DEFAULT_DISTANCE * std::sin(yaw) * level,
            target->z - GM_CAM_DEFAULT_DISTANCE * std::sin(GM_CAM_DEFAULT_PITCH)};
}
