// GmMap.cpp: the revealed-map rule of the map windows.
#include "Vq/Ui/Game/Map/GmMap.h"

#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCli.h"

uint32_t GmMapIsRevealedFor(uint32_t observer, uint32_t mapKind, const ConstMissionClientData* mission) {
    if (observer) return 1;
    if (mapKind != MISSION_MAP_GAME || !mission) return 0;
    return mission->imageFileId && (mission->flags & GM_MAP_MISSION_FLAG_REVEALED) ? 1 : 0;
}

uint32_t GmMapIsRevealed() {
    const uint32_t mission = MissionCliGetMission();
    return GmMapIsRevealedFor(MissionCliIsObserver(), MissionCliGetMap(),
                              mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr);
}
