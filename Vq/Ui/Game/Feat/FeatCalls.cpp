// FeatCalls.cpp: the feat board's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Feat/FeatLocal.h"

#include "Engine/Agent/Agent.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Mission/Cli/MissionCli.h"

namespace {

// Gathers the real mission, agent, character and text calls into one table of function pointers
// and hands it out through FeatCallsGet, unless a replacement table has been set. The small
// adapters turn a board or mission outside its range into text id 0 before any data table is
// indexed.
bool FeatAgentExists(uint32_t agent) {
    return AgentExists(agent) != 0;
}

uint32_t FeatBoardText(uint32_t board) {
    return board < CONST_FEATS ? ConstFeatGetData(board)->nameText : 0;
}

uint32_t FeatMissionNameText() {
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : 0;
}

const FeatCalls* s_featTest;

} // namespace

FeatCalls FeatDefaultCalls() {
    FeatCalls calls = {};
    calls.request = MissionCliFeatRequest;
    calls.entry = MissionCliFeatGet;
    calls.agentExists = FeatAgentExists;
    calls.agentName = CharCliAgentGetName;
    calls.boardText = FeatBoardText;
    calls.missionNameText = FeatMissionNameText;
    return calls;
}

void FeatSetCallsForTest(const FeatCalls* calls) {
    // Keeps the pointer, not a copy, so the table must stay alive until it is replaced.
    s_featTest = calls;
}

const FeatCalls& FeatCallsGet() {
    // Built once, on the first call.
    static const FeatCalls s_real = FeatDefaultCalls();
    return s_featTest ? *s_featTest : s_real;
}
