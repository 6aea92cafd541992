// GmPosseRoster.h: the posse roster the windows that act on the player or one of his heroes hold: a strip
// of agent pictures (the player's character, then his heroes in the party) filled with empty places up to
// eight, of which one is chosen; the choice is shared by every roster alive. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/ChCliHero.h"

#include <cstdint>

enum : unsigned {
    GM_POSSE_ROSTER_MSG_GET_AGENT = 85, // result uint32_t* (required): the chosen agent, 0 none
    GM_POSSE_ROSTER_MSG_SET_AGENT = 86, // msg: choose that agent (one of the roster's; others are refused)
};
// To the owner when the choice moves from one agent to another: wparam the new agent.
constexpr unsigned GM_POSSE_ROSTER_NOTIFY_CHOSEN = 7;
// Child codes of the pictures: this plus the agent id; the empty places are 0 to 7.
constexpr uint32_t GM_POSSE_ROSTER_CHILD_AGENT_FIRST = 0x1000000;
constexpr unsigned GM_POSSE_ROSTER_PLACES = 8;
// The agent-id bound of the agent engine: a picture only for agents 1 to this less one.
constexpr uint32_t GM_POSSE_ROSTER_AGENT_BOUND = 8192;

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the roster asks of the character module, one table tests replace.
struct GmPosseRosterCalls {
    uint32_t (*controlledAgent)();
    // The local player's heroes in the own party, in the party's order; null at the end (only the agent
    // field is read).
    const CharCliHeroActive* (*heroEnum)(unsigned* index);
    uint32_t (*playerAgent)(); // the local player's agent; a table without it takes the controlled agent
    uint32_t (*playerId)();    // the local player; a table without it takes 0
    bool (*mobileHud)();       // a table without it: the normal HUD
};
GmPosseRosterCalls GmPosseRosterDefaultCalls();
// Replaces the table; null restores the real calls.
void GmPosseRosterSetCallsForTest(const GmPosseRosterCalls* calls);
