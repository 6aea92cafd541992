// GmMap.h: what the map windows tell the other game windows: whether the current map shows whole, without
// the player exploring it. The game thread.
#pragma once

#include "Vq/Const/ConstMission.h"

#include <cstdint>

// Mission flag of a map whose own overview picture stands for the explored area.
constexpr uint32_t GM_MAP_MISSION_FLAG_REVEALED = 0x40000;

// 1 in observer mode, or on a map that is not an outpost (kind 0) whose mission has its own map image and
// the revealed flag; mission may be null (no mission).
uint32_t GmMapIsFullyRevealedFor(uint32_t observer, uint32_t mapKind, const ConstMissionClientData* mission);
// The same for the current map, read from the mission module (0 while none runs). The compass's markers and
// the map windows' markers both show by it.
uint32_t GmMapIsFullyRevealed();
