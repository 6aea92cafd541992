// AvMap.h: the agent view's map context: the kind of the current map.
#pragma once

#include <cstdint>

uint32_t AvMapGetKind(); // MISSION_MAP_OUTPOST, MISSION_MAP_GAME or MISSION_MAP_NONE
