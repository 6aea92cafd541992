// GmCoreAction.h: what the player can do with another agent: the default world action of an agent (a click
// in the world or in a list), the runner of a world action, and the core-action menu, a drop-down control at
// the left end of an agent status control listing the actions on its agent. Every action ends in a game
// message of the character module, a walk order or a UI message. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

enum : uint32_t {
    CORE_ACTION_CALL_TARGET = 3, // call the target out to the party
    CORE_ACTION_WORLD_FIRST = 24, // core action 24 + w is world action w
    CORE_ACTION_WORLD_TERM = 30,
    CORE_ACTIONS = 31,
    CORE_ACTION_DISABLED = 31, // the disabled entry alone in an empty menu
};
enum : uint32_t {
    WORLD_ACTION_ATTACK = 0, // game message 38 (explorable maps only)
    WORLD_ACTION_INTERACT = 1, // 51 on a living character, else walk there
    WORLD_ACTIONS = 6,
    WORLD_ACTION_NONE = 6, // no default world action
};
// The game view starts or continues a trade with the agent's player: {agent}.
constexpr uint32_t UI_MSG_AGENT_TRADE = UI_MSG_GAME_1A8;

// The agent's default world action 0..5, or WORLD_ACTION_NONE (also for an agent without a valid view).
uint32_t GmCoreActionGetDefault(uint32_t agentId);
// Runs world action worldAction (< WORLD_ACTIONS, asserted) on agentId; the party call goes with it while key
// action 148 is held unless suppressCall. An agent that is no longer valid is logged and nothing is done.
void GmCoreActionRunWorld(uint32_t worldAction, uint32_t agentId, uint32_t suppressCall);
// Runs core action 3 or 24..29 (another id below CORE_ACTIONS asserts) on agentId, the call by key action
// 148; a target that vanished meanwhile does nothing.
void GmCoreActionRunOn(uint32_t action, uint32_t agentId);
// Nonzero when the player holds a weapon: slot 0's item has flag bit 0x2000000 and no bundle is carried.
uint32_t GmCoreActionIsArmed();
// The core actions offered on agentId, in menu order (emptied first; empty for an invalid agent or an
// observer).
void GmCoreActionBuildList(uint32_t agentId, TArray<uint32_t>* list);
// The caption text id of a core action on agentId.
uint32_t GmCoreActionTextId(uint32_t action, uint32_t agentId);

// The menu control's messages (class messages of GmCoreActionProc).
enum : unsigned {
    GM_CORE_ACTION_MSG_SET_AGENT = 85, // msg: agent id (0 clears every target)
    GM_CORE_ACTION_MSG_SET_NAME = 86,  // msg: const wchar* player name (null or empty clears)
    GM_CORE_ACTION_MSG_SET_ID_A = 87,  // msg: 32-bit id
    GM_CORE_ACTION_MSG_SET_ID_B = 88,  // msg: 32-bit id
    GM_CORE_ACTION_MSG_GET_TARGET = 95, // result: GmCoreActionTargetQuery*, filled
};
// The menu's target: the agent and the player name (the control's, valid while its target stays).
struct GmCoreActionTargetQuery {
    uint32_t agentId;
    const wchar* name;
};
constexpr unsigned GM_CORE_ACTION_NAME_CHARS = 20; // with the terminator
// Its child 0 is the drop menu (UiCtlDropMenu.h).
int32_t GmCoreActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
