// MissionCliMatch.cpp: the match state's life inside the mission context, the helpers its parts share, and
// the receive rows of the match messages.
#include "Vq/Mission/Cli/MissionCliMatchLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

// ---- Life

MissionCliMatchState* MissionCliMatchCreate() {
    // The braces value-initialize the state first; the progress bars get no init call here and
    // start from that, though they do have a reset below.
    MissionCliMatchState* state = new MissionCliMatchState{};
    MissionTeamsInit(state);
    MissionObserveInit(state);
    MissionFeatsInit(state);
    return state;
}

// Works on the state it is given, not through MissionMatchGet, so it does not depend on the
// context pointing at that state.
void MissionCliMatchReset(MissionCliMatchState* state) {
    ASSERT(state);
    MissionTeamsReset(state);
    MissionObserveReset(state);
    MissionFeatsReset(state);
    MissionBarsReset(state);
}

void MissionCliMatchDestroy(MissionCliMatchState* state) {
    if (!state) return;
    // Must come before the delete: the parts' resets need the state's memory still there to
    // release what it holds.
    MissionCliMatchReset(state);
    delete state;
}

// Asserts until the context holds a match state, so code run inside MissionCliMatchCreate must use
// the pointer it is passed.
MissionCliMatchState* MissionMatchGet() {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context && context->match);
    return context->match;
}

// ---- Shared helpers

wchar* MissionMatchDupText(const wchar* text, bool keepEmpty) {
    // text must not be null, as its first character is read. "" gives null, or an allocated empty
    // copy with keepEmpty; the caller owns the copy.
    return *text || keepEmpty ? StrDup(text) : nullptr;
}

void MissionMatchBroadcast(unsigned uiMsg, const void* record) {
    FrameBroadcastMsg(uiMsg, (uintptr_t)record, nullptr);
}

// ---- Rows

const MissionRecvRow MISSION_RECV_MATCH[] = {
    {MISSION_SRV_FEAT_LIST, MissionRecvFeatEntry},        {MISSION_SRV_FEAT_LIST_END, MissionRecvFeatDone},
    {MISSION_SRV_OBSERVE_ENTRY, MissionRecvObserveEntry}, {MISSION_SRV_OBSERVE_END, MissionRecvObserveDone},
    {MISSION_SRV_BAR_CREATE, MissionRecvBarCreate},       {MISSION_SRV_BAR_REMOVE, MissionRecvBarRemove},
    {MISSION_SRV_BAR_UPDATE, MissionRecvBarSet},          {MISSION_SRV_BAR_TEXTS, MissionRecvBarTexts},
    {MISSION_SRV_SCORE_SET, MissionRecvScoreSet},         {MISSION_SRV_SCORE_REMOVE, MissionRecvScoreRemove},
    {MISSION_SRV_SCORE_RESUME, MissionRecvScoreResume},   {MISSION_SRV_SCORE_STOP, MissionRecvScoreStop},
    {MISSION_SRV_TEAM_ACCOUNT, MissionRecvTeamAccount},   {MISSION_SRV_TEAM_PARTY, MissionRecvTeamParty},
    {MISSION_SRV_TEAM_GUILD, MissionRecvTeamGuild},
};
// Taken here because the header's extern array has no bound for sizeof; 15 rows give 15.
const unsigned MISSION_RECV_MATCH_COUNT = sizeof(MISSION_RECV_MATCH) / sizeof(*MISSION_RECV_MATCH);
