// GmPosseRoster.h: the posse roster as the windows that act on the player or one of his heroes use it: a
// strip of agent pictures (the controlled character, then its activated heroes) of which one is chosen.
// This is the stand-in the inventory and build windows use until the party windows bring the full roster
// (empty places, the choice shared between rosters); its messages and notification are the roster's. The
// game thread.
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
// Child codes of the pictures: this plus the agent id.
constexpr uint32_t GM_POSSE_ROSTER_CHILD_AGENT_FIRST = 0x1000000;

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the roster asks of the character module, one table tests replace.
struct GmPosseRosterCalls {
    uint32_t (*controlledAgent)();
    const CharCliHeroActive* (*heroEnum)(unsigned* index); // the activated heroes in order; null at the end
};
GmPosseRosterCalls GmPosseRosterDefaultCalls();
// Replaces the table; null restores the real calls.
void GmPosseRosterSetCallsForTest(const GmPosseRosterCalls* calls);
