// GmAgentStatus.h: the agent status control (one agent's or player's health and energy bars with its name,
// following the agent every time step, clicked to target it) and the HUD's target frame, which shows the
// selected agent in one. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Style bits of GmAgentStatusProc (the bits without a name pass through to the bars and the name plate).
enum : uint32_t {
    AGENT_STATUS_STYLE_NO_DOT = 0x1000,          // no status dot
    AGENT_STATUS_STYLE_SLIM = 0x2000,            // bars measured by proportion
    AGENT_STATUS_STYLE_CORE_ACTIONS = 0x4000,    // the core-action menu at the left
    AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000,       // bars show hover and selection; selected name colour
    AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000,    // energy bar
    AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000,    // health bar
    AGENT_STATUS_STYLE_TRACK_PRESENCE = 0x40000, // the name greys while the agent has no view
    AGENT_STATUS_STYLE_OWN_BARS = 0x80000,       // bars only, numbers and pips, click call-outs
    AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000,    // health bar by the agent's colour index
};
// State bits (GmAgentStatusGetState).
enum : uint32_t {
    AGENT_STATUS_STATE_DEAD = 0x1,
    AGENT_STATUS_STATE_HIDDEN = 0x2,
    AGENT_STATUS_STATE_HOVER = 0x4,
    AGENT_STATUS_STATE_GONE = 0x8,
    AGENT_STATUS_STATE_SELECTED = 0x10,
};
// Messages of GmAgentStatusProc; the argument is the message word.
enum : unsigned {
    AGENT_STATUS_MSG_SET_AGENT = 85,    // agent id (0: none)
    AGENT_STATUS_MSG_SHOW_STATS = 86,   // nonzero shows, zero hides the stats
    AGENT_STATUS_MSG_SET_PLAYER = 87,   // player id
    AGENT_STATUS_MSG_SET_SELECTED = 88, // flag
    AGENT_STATUS_MSG_NAME_TEXT = 89,    // passed to the name plate as AGENT_NAME_MSG_SET_NAME (GmAgentDoll.h)
    AGENT_STATUS_MSG_NAME_SUBTEXT = 90, // passed to the name plate as AGENT_NAME_MSG_SET_PROFESSIONS
};
// Child codes of the control.
enum : uint32_t {
    AGENT_STATUS_CHILD_CORE_ACTIONS = 0,
    AGENT_STATUS_CHILD_READY = 1,
    AGENT_STATUS_CHILD_NAME = 2,
    AGENT_STATUS_CHILD_HEALTH = 3,
    AGENT_STATUS_CHILD_ENERGY = 4,
    AGENT_STATUS_CHILD_DOT = 5,
};
// The notification to the parent after a click or a selection in an outpost (value 1).
constexpr unsigned AGENT_STATUS_NOTIFY_ACTIVATED = 7;
// Bars run on this scale.
constexpr uint32_t AGENT_STATUS_BAR_SCALE = 2048;

// The control (a handler object bound per frame). Its create parameter is the initial agent id.
int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The party-ready icon (child 1): image 1 of art 301080, 24 x 24.
int32_t GmAgentStatusReadyIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The state word of a status control (frameId must be one: the query is a class message of the control).
uint32_t GmAgentStatusGetState(uint32_t frameId);

// The target frame (HUD child 123): children 0 status control, 1 backdrop, 2 close button.
enum : uint32_t {
    AGENT_SELECTION_CHILD_STATUS = 0,
    AGENT_SELECTION_CHILD_BACKDROP = 1,
    AGENT_SELECTION_CHILD_CLOSE = 2,
};
int32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Its close button (over CtlBtnProc; images 0 normal, 1 hover, 2 pushed of art 293019).
int32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Follows the selection: the target into child 0; hidden without a manual selection; the backdrop's tint.
void GmAgentSelectionUpdate(uint32_t frameId);
