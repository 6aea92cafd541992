// AvMap.h: the agent view's map context: the kind of the current map and its mission's client data, set
// from the mission module when the agent view starts and cleared when it shuts down. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cstdint>

void AvMapStart();    // reads the map kind and the mission's flags and type from the mission module
void AvMapShutdown(); // the kind becomes MISSION_MAP_NONE, flags and type 0

uint32_t AvMapGetKind(); // MISSION_MAP_OUTPOST, MISSION_MAP_GAME or MISSION_MAP_NONE (also before a start)
uint32_t AvMapGetMissionFlags();
uint32_t AvMapGetMissionType();
// x and y of point, z the ground's altitude there on its plane.
void AvMapPointToPosition(MathVec3* position, const MapPoint& point);
