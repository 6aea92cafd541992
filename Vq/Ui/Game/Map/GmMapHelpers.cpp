// GmMapHelpers.cpp: ports, mission factions and travel flags of the map windows (GmMapHelpers.h).
#include "Vq/Ui/Game/Map/GmMapHelpers.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"

namespace {

constexpr uint32_t GM_MAP_FACTION_WORLD = 2;
constexpr uint32_t GM_MAP_FLAG_HIDDEN = 0x20;
// The same bit marks port places for the information panel (MI_FLAG_PORTS), so a port place never
// counts as locked in GmMapGetTravelFlags.
constexpr uint32_t GM_MAP_FLAG_OPEN = 0x10000;

// The list has a fixed size and room is only asserted. The most GmMapGetPortList adds is one port
// for each chapter above 0, then home, then the extra port.
void GmMapPortAppend(GmMapPortList* list, uint32_t mission) {
    ASSERT(list->count < GM_MAP_PORTS_MAX);
    list->missions[list->count++] = mission;
}

uint32_t GmMapChapterPort(uint32_t chapter) {
    return GmMapCallsGet().chapterData(chapter)->firstMission;
}

} // namespace

// With playerFlag11 clear, unlocked chapter ports go in from the last chapter down to 1, and home
// follows only if one of them did; home's own unlock bit is not asked. With the flag set, home is
// the only candidate, and not from world 3.
void GmMapGetPortList(uint32_t sourceWorld, GmMapPortList* out) {
    ASSERT(sourceWorld < WORLDS);
    out->count = 0;
    const GmMapCalls& calls = GmMapCallsGet();
    if (calls.isObserver()) return;
    const TArray<uint32_t>* unlocked = calls.unlockedMissions();
    const uint32_t home = GmMapChapterPort(0);
    if (!calls.playerFlag11()) {
        for (uint32_t chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            const uint32_t port = GmMapChapterPort(chapter);
            if (port < MISSIONS && GmMapTestBit(unlocked, port)) GmMapPortAppend(out, port);
        }
        if (out->count && home < MISSIONS) GmMapPortAppend(out, home);
    } else if (sourceWorld != 3 && home < MISSIONS) {
        GmMapPortAppend(out, home);
    }
    // The extra port needs its own unlock and a listed port of its world, so it can't stand alone
    // in the list.
    if (!GmMapTestBit(unlocked, GM_MAP_PORT_EXTRA)) return;
    const uint32_t extraWorld = calls.missionData(GM_MAP_PORT_EXTRA)->world;
    for (unsigned i = 0; i < out->count; ++i)
        if (calls.missionData(out->missions[i])->world == extraWorld) {
            GmMapPortAppend(out, GM_MAP_PORT_EXTRA);
            return;
        }
}

// A fixed value44 wins over the balance. Otherwise guildMap is the threshold: with guildMap 3, a
// balance of 2 gives faction 1 and a balance of 3 gives 0.
uint32_t GmMapGetMissionFaction(uint32_t mission) {
    if (mission >= MISSIONS) return GM_MAP_FACTION_NONE;
    const GmMapCalls& calls = GmMapCallsGet();
    const ConstMissionClientData& data = *calls.missionData(mission);
    if (data.world != GM_MAP_FACTION_WORLD) return GM_MAP_FACTION_NONE;
    if (data.value44 != GM_MAP_FACTION_NONE) return data.value44;
    if (!data.guildMap) return GM_MAP_FACTION_NONE;
    return calls.factionBalance() < data.guildMap ? 1 : 0;
}

uint32_t GmMapFactionToTint(uint32_t faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

uint64_t GmMapGetTravelFlags(uint32_t mission) {
    ASSERT(mission < MISSIONS);
    const GmMapCalls& calls = GmMapCallsGet();
    uint32_t tested = mission;
    const ConstMissionClientData* data = calls.missionData(mission);
    if (data->flags & CONST_MISSION_FLAG_SUCCESSOR) {
        tested = data->successor;
        // Why not an assertion: the tables come with the content; a missing successor hides the tag.
        if (tested >= MISSIONS) {
            LogMsg(LOG_ERROR, "GmMapGetTravelFlags: mission %u stands for a missing successor; no tag",
                   mission);
            return 0;
        }
        // One step only: a successor's own successor flag is not followed. From here type, flags,
        // position and quest are all the successor's.
        data = calls.missionData(tested);
    }
    const uint32_t t = data->type;
    // The type caps the flags: 14 gets none, 2 at most SHOWN, 17 and 18 at most NAMED, and other
    // types can get all three.
    const bool q1 = t != 2 && t != 14 && t != 17 && t != 18;
    const bool q2 = t != 2 && t != 14;
    const bool q3 = t != 14 && t != 17 && t != 18;
    const bool locked = !(data->flags & GM_MAP_FLAG_OPEN) && !GmMapTestBit(calls.unlockedMissions(), tested);
    const bool unplaced = q2 && !data->mapX && !data->mapY;
    const bool hidden = (data->flags & GM_MAP_FLAG_HIDDEN) || locked || unplaced;
    // The active quest's map keeps SHOWN though hidden, but not CLICKABLE or NAMED. A locked quest
    // map of an ordinary type gives 0x100000004.
    const bool quest = tested == calls.activeQuestMap();
    uint32_t flags = 0;
    if (q1 && !hidden) flags |= GM_MAP_TRAVEL_CLICKABLE;
    if (q2 && !hidden) flags |= GM_MAP_TRAVEL_NAMED;
    if (q3 && (quest || !hidden)) flags |= GM_MAP_TRAVEL_SHOWN;
    return (uint64_t)(locked ? 1 : 0) << 32 | flags;
}
