// GmMap.cpp: the revealed-map rule of the map windows.
#include "Vq/Ui/Game/Map/GmMap.h"

#include "Vq/Ui/Game/Map/GmMapLocal.h"

// Observer mode answers before the mission pointer is looked at, so imageFileId and flags are read
// only when data exists; the no-argument form supplies the live values and turns an id outside the
// mission table into null.
uint32_t GmMapIsFullyRevealedFor(uint32_t observer, uint32_t mapKind, const ConstMissionClientData* mission) {
    if (observer) return 1;
    if (mapKind == CONST_MAP_KIND_OUTPOST || !mission) return 0;
    return mission->imageFileId && (mission->flags & GM_MAP_MISSION_FLAG_REVEALED) ? 1 : 0;
}

uint32_t GmMapIsFullyRevealed() {
    const GmMapCalls& calls = GmMapCallsGet();
    const uint32_t mission = calls.mission();
    return GmMapIsFullyRevealedFor(calls.isObserver(), calls.mapKind(),
                                   mission < MISSIONS ? calls.missionData(mission) : nullptr);
}
