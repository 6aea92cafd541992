// AvMap.cpp: the agent view's map context.
#include "Vq/AgentView/AvMap.h"

#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvModules.h"

namespace {

// Keeps a copy of the mission module's map kind, flags and type, taken once in AvMapStart, so
// later changes there do not show here until the next start.
struct AvMapContext {
    uint32_t kind = MISSION_MAP_NONE;
    uint32_t missionFlags = 0;
    uint32_t missionType = 0;
};
AvMapContext s_avMap;

} // namespace

void AvMapStart() {
    s_avMap.kind = AvModMissionGetMap();
    s_avMap.missionFlags = AvModMissionGetFlags();
    s_avMap.missionType = AvModMissionGetType();
}

void AvMapShutdown() {
    // Assigning the defaults matters for the kind: plain 0 would mean MISSION_MAP_OUTPOST.
    s_avMap = {};
}

uint32_t AvMapGetKind() {
    return s_avMap.kind;
}

uint32_t AvMapGetMissionFlags() {
    return s_avMap.missionFlags;
}

uint32_t AvMapGetMissionType() {
    return s_avMap.missionType;
}

void AvMapPointToPosition(MathVec3* position, const MapPoint& point) {
    *position = {point.x, point.y, MapGetAltitude(point, 0)};
}
