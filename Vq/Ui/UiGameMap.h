// UiGameMap.h: the game frame's map: its load with what the sound engine, the agents and the first frame of
// the game view need, and its release. The game thread.
#pragma once

#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// Stops every sound (a 500 ms fade) and loads the map the record names: 1 on success, when the map knows its
// mission, the sound engine the mission and its music (1 in an outpost, map kind 0, else 0), the agents their
// world rectangle, the agent views start over, and the terrain and the map are made ready for the starting
// camera (the default view of the record's start point and facing) with impostors held off meanwhile. 0 when
// the map did not load.
uint32_t UiGameMapLoad(const UiMsgMapLoad* load);
// The agent views go, then the map.
void UiGameMapUnload();
