// GmAgentStatusCalls.cpp: the real calls behind the agent status control's and the target frame's table.
#include "Vq/Ui/Game/GmAgentStatusLocal.h"

#include "Engine/Agent/Agent.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmLocal.h"

namespace {

// Fills a table of function pointers through which the status control and the target frame reach
// the agent view, the selection, and the mission, character and party modules. An entry is a
// module function taken directly, a small adapter, or a lambda that asks GmCallsGet() anew at each
// call and so sees later changes of that table. Callers get a reference to one stored table, and
// an override is written over it in place.
constexpr uint32_t GM_STATUS_PARTY_PLAYER_READY = 0x2; // the player option (459, 465)

uint32_t GmStatusCallNameColor(uint32_t agent) {
    return AvGetMarkerColor(agent, false);
}

// The flags are read by party and position, so the player's position is looked up first. No own
// party (id 0), a player outside it and a null entry all answer false.
bool GmStatusCallPartyPlayerReady(uint32_t player) {
    const uint32_t party = PartyCliGetOwnPartyId();
    unsigned position = 0;
    if (!party || !PartyCliFindPlayer(party, player, &position)) return false;
    const PartyPlayer* entry = PartyCliGetPlayer(party, position);
    return entry && (entry->flags & GM_STATUS_PARTY_PLAYER_READY);
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
GmAgentStatusCalls& GmAgentStatusCallsStore() {
    static GmAgentStatusCalls calls = GmAgentStatusDefaultCalls();
    return calls;
}

} // namespace

GmAgentStatusCalls GmAgentStatusDefaultCalls() {
    // Zeroed first, so a field added to the struct but not set below is a null pointer, and
    // calling it would crash.
    GmAgentStatusCalls calls = {};
    // What the game view's table already reaches goes through it, so that its scripted worlds hold here too.
    calls.validate = [](uint32_t agent) { return GmCallsGet().avValidate(agent); };
    calls.charExists = AvCharExists;
    calls.charFlags = [](uint32_t agent) { return GmCallsGet().avGetCharFlags(agent); };
    calls.agentType = [](uint32_t agent) { return GmCallsGet().avGetType(agent); };
    calls.allegiance = [](uint32_t agent) { return GmCallsGet().avGetAllegiance(agent); };
    // Health, energy and colour index are taken directly: replacing the game view's table does not
    // change them, only replacing this one does.
    calls.health = AvGetHealth;
    calls.energy = AvGetEnergy;
    calls.colorIndex = AvGetTeamColor;
    calls.nameColor = GmStatusCallNameColor;
    calls.teamToken = AgentGetTeamToken;
    calls.selectTarget = AvSelectGetTarget;
    calls.selectManual = AvSelectGetManual;
    calls.selectSetManual = [](uint32_t agent) { GmCallsGet().avSelectSetManual(agent); };
    calls.mapKind = [] { return GmCallsGet().mapKind(); };
    calls.missionFlags = [] { return GmCallsGet().missionFlags(); };
    calls.isObserver = [] { return GmCallsGet().isObserver() != 0; };
    calls.mobileHud = [] { return GmCallsGet().clientFeature(CLIENT_FEATURE_MOBILE_HUD) != 0; };
    calls.controlledAgent = [] { return GmCallsGet().controlledAgent(); };
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.sendMsg35 = [](uint8_t kind, uint32_t agent) { GmCallsGet().sendMsg35(kind, agent); };
    calls.keyAction148Held = [] { return GmCallsGet().keyAction148Held(); };
    calls.partyHasPlayer = [](uint32_t player) { return GmCallsGet().ownPartyHasPlayer(player); };
    calls.partyPlayerReady = GmStatusCallPartyPlayerReady;
    return calls;
}

void GmAgentStatusSetCallsForTest(const GmAgentStatusCalls* calls) {
    // The table is copied, so the caller's may go away afterwards, and references already handed
    // out by GmAgentStatusCallsGet see the new entries.
    GmAgentStatusCallsStore() = calls ? *calls : GmAgentStatusDefaultCalls();
}

const GmAgentStatusCalls& GmAgentStatusCallsGet() {
    return GmAgentStatusCallsStore();
}
