// GmAgentStatusLocal.h: what the agent status control and the target frame call outside the frame toolkit:
// the agent view, the selection, the mission, character and party modules; one table that tests replace.
// The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"

#include <cstdint>

struct GmAgentStatusCalls {
    // The agent view.
    bool (*validate)(uint32_t agent);
    bool (*charExists)(uint32_t agent);
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*agentType)(uint32_t agent);
    uint32_t (*allegiance)(uint32_t agent);
    void (*health)(uint32_t agent, AvStatRecord* stat);
    void (*energy)(uint32_t agent, AvStatRecord* stat);
    uint32_t (*colorIndex)(uint32_t agent); // asked of valid agents only
    uint32_t (*nameColor)(uint32_t agent);  // ARGB; asked of characters only
    uint32_t (*teamToken)(uint32_t agent);
    // The selection.
    uint32_t (*selectTarget)();
    uint32_t (*selectManual)();
    void (*selectSetManual)(uint32_t agent);
    // The mission module: map kind (0 outpost), mission flags, observer, the client feature "MobileHUD".
    uint32_t (*mapKind)();
    uint32_t (*missionFlags)();
    bool (*isObserver)();
    bool (*mobileHud)();
    // The character module: the controlled character, a player's agent, the call-out request.
    uint32_t (*controlledAgent)();
    uint32_t (*playerAgent)(uint32_t player);
    void (*sendMsg35)(uint8_t kind, uint32_t agent);
    bool (*keyAction148Held)();
    // The own party: a player in it, and whether that player is ready.
    bool (*partyHasPlayer)(uint32_t player);
    bool (*partyPlayerReady)(uint32_t player);
};
GmAgentStatusCalls GmAgentStatusDefaultCalls();
// Replaces the table; null restores the real calls.
void GmAgentStatusSetCallsForTest(const GmAgentStatusCalls* calls);
const GmAgentStatusCalls& GmAgentStatusCallsGet();

// The status control's private query of its state word (GmAgentStatusGetState).
constexpr unsigned GM_AGENT_STATUS_MSG_GET_STATE = 95;
