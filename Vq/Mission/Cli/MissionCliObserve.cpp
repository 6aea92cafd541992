// MissionCliObserve.cpp: the matches the player can watch: the list the game server sends match by match
// (413) and closes (414), the request for it at most every 15 seconds, and the choice of the match to watch.
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr unsigned OBSERVE_NAME_CHARS = 48;

// A team element of 413 as the layer decodes it.
struct ObserveTeamRecord {
    uint32_t flags;
    uint32_t color;
    uint32_t cape[TEAM_CAPE_VALUES];
    wchar name[OBSERVE_NAME_CHARS];
};
static_assert(sizeof(ObserveTeamRecord) == MissionMatchRepeatBytes(MISSION_SRV_OBSERVE_ENTRY_CMDS),
              "413's team element");
static_assert(MISSION_SRV_OBSERVE_ENTRY_CMDS[MissionMatchRepeatIndex(MISSION_SRV_OBSERVE_ENTRY_CMDS)] ==
                  MissionFieldRepeat(OBSERVE_TEAMS),
              "413's team count");

void ObserveFreeEntries(TArray<MissionObserveEntry*>* entries) {
    for (unsigned i = 0; i < entries->Count(); ++i) delete (*entries)[i];
    entries->Clear();
}

// The entry's teams from the elements present; the names go to its buffer, each with its terminator.
void ObserveTakeTeams(MissionObserveEntry* entry, const ObserveTeamRecord* teams, unsigned count) {
    MissionCliObserveData& data = entry->data;
    data.teamCount = count;
    unsigned nameStart[OBSERVE_TEAMS];
    for (unsigned i = 0; i < count; ++i) {
        MissionCliObserveTeam& team = data.teams[i];
        // Why: the colour table's own fallback for an id past its end, so no window asserts on it.
        team.color = teams[i].color > COLOR_ID_LAST ? COLOR_ID_LAST : teams[i].color;
        team.flag0 = teams[i].flags & 0x1;
        team.capeValid = (teams[i].flags >> 1) & 0x1;
        memcpy(team.cape, teams[i].cape, sizeof(team.cape));
        nameStart[i] = entry->names.Count();
        wchar name[OBSERVE_NAME_CHARS];
        TextCopyLiteral(name, teams[i].name, OBSERVE_NAME_CHARS);
        entry->names.Add(name, StrLen(name) + 1);
    }
    // Why: set once the buffer is complete; it moves while it grows.
    for (unsigned i = 0; i < count; ++i) data.teams[i].name = entry->names.Ptr() + nameStart[i];
}

} // namespace

// ---- Life

void MissionObserveInit(MissionCliMatchState* state) {
    state->observeTable.Initialize(offsetof(MissionObserveEntry, link), MATCH_TABLE_SLOTS);
}

// The entries' links leave the table as the entries go.
void MissionObserveReset(MissionCliMatchState* state) {
    ObserveFreeEntries(&state->observeEntries);
    ObserveFreeEntries(&state->observePending);
    state->observeRequestMs = 0;
    state->observeRequested = false;
}

// ---- Messages

int MissionRecvObserveEntry(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_OBSERVE_ENTRY_CMDS);
    MissionCliObserveData data = {};
    data.gameKey = f.Word();
    data.value2 = f.Word();
    data.minutes = f.Word();
    data.value4 = f.Word();
    data.value5 = f.Word();
    data.value6 = f.Word();
    const unsigned count = f.Repeat();
    MissionCliMatchState* state = MissionMatchGet();
    if (state->observePending.Count() >= OBSERVE_PENDING_MAX) {
        LogMsg(LOG_ERROR,
               "MissionRecvObserveEntry: %u matches wait for the list's end already; match %u dropped",
               OBSERVE_PENDING_MAX, data.gameKey);
        return 1;
    }
    MissionObserveEntry* entry = new MissionObserveEntry{};
    entry->gameKey = data.gameKey;
    entry->data = data;
    const auto* teams =
        (const ObserveTeamRecord*)MissionMatchRepeatElements(msg, MISSION_SRV_OBSERVE_ENTRY_CMDS);
    ObserveTakeTeams(entry, teams, count);
    state->observePending.Add(entry);
    return 1;
}

int MissionRecvObserveDone(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_OBSERVE_END_CMDS);
    MissionCliMatchState* state = MissionMatchGet();
    ObserveFreeEntries(&state->observeEntries);
    for (unsigned i = 0; i < state->observePending.Count(); ++i) {
        MissionObserveEntry* entry = state->observePending[i];
        state->observeTable.Add(entry, HashData(entry->gameKey));
        state->observeEntries.Add(entry);
    }
    state->observePending.Clear();
    MissionMatchBroadcast(UI_MSG_OBSERVE_LIST, nullptr);
    return 1;
}

// ---- Requests and queries

void MissionCliRequestObserveList() {
    MissionCliMatchState* state = MissionMatchGet();
    const uint32_t now = TimeGetMs();
    // Why: ticks wrap at 32 bits; the unsigned difference is the time since across the wrap too.
    if (state->observeRequested && now - state->observeRequestMs < OBSERVE_REQUEST_MS) {
        MissionMatchBroadcast(UI_MSG_OBSERVE_LIST, nullptr);
        return;
    }
    CMissionMsgRecord(MISSION_CLI_OBSERVE_LIST_CMDS).Send("MissionCliRequestObserveList");
    state->observeRequestMs = now;
    state->observeRequested = true;
}

void MissionCliObserveMatch(uint32_t gameKey) {
    ASSERT(MissionCliObserveFind(gameKey));
    CMissionMsgRecord(MISSION_CLI_OBSERVE_MATCH_CMDS).Word(gameKey).Send("MissionCliObserveMatch");
}

uint32_t MissionCliObserveGetCount() {
    return MissionMatchGet()->observeEntries.Count();
}

const MissionCliObserveData* MissionCliObserveGetEntry(unsigned index) {
    const TArray<MissionObserveEntry*>& entries = MissionMatchGet()->observeEntries;
    return index < entries.Count() ? &entries[index]->data : nullptr;
}

const MissionCliObserveData* MissionCliObserveFind(uint32_t gameKey) {
    const MissionObserveEntry* entry = MissionMatchGet()->observeTable.FindKey32(gameKey);
    return entry ? &entry->data : nullptr;
}
