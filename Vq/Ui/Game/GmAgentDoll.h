// GmAgentDoll.h: an agent shown in a window: the agent doll (the agent's figure with its equipment, cape and
// display flags through the doll control, a drop target for items and gold, two highlight frames) and the
// agent name control (a name line and a description line that follow an agent, player, gadget or item), and
// the profession description text other windows share. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmDoll.h"

#include <cstdint>

// ---- Agent doll ----

// Styles.
enum : uint32_t {
    AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000, // a background behind the figure; message 100 needs it
    AGENT_DOLL_STYLE_BORDER = 0x2000,            // child 0: a frame border over the figure
    AGENT_DOLL_STYLE_NAME_TIP = 0x4000,          // the figure's tooltip is the agent's name
};

// Children.
enum : uint32_t {
    AGENT_DOLL_CHILD_BORDER = 0,
    AGENT_DOLL_CHILD_DOLL = 1,
    AGENT_DOLL_CHILD_OVERLAY = 2,
};

// Messages: the doll control keeps FRAME_MSG_EX to 98 for itself (sending one of those here asserts).
enum : uint32_t {
    DOLL_MSG_EX = 99,
    AGENT_DOLL_MSG_SET_AGENT = 99,   // agent id (0: none)
    AGENT_DOLL_MSG_BACKGROUND = 100, // const uint8_t[4] {r, g, b, a}; only with ..._ENABLE_BACKGROUND
    AGENT_DOLL_MSG_HIGHLIGHT_A = 101, // on (0 or 1)
    AGENT_DOLL_MSG_HIGHLIGHT_B = 102, // on (0 or 1)
    AGENT_DOLL_MSG_MOUSE = 103,      // const GmDollMouse*: passed on to the doll control
    AGENT_DOLL_MSG_CAPE = 104,       // const GmDollDyeRecord* (copied) or null: the cape shown
    AGENT_DOLL_MSG_VIEW = 105,       // const GmAgentDollView*
};
struct GmAgentDollView {
    uint32_t kind, value; // passed on as GmDollView {kind, value}; kind 3 with a value hides basic parts
};

// Notifications to the parent: the doll control's mouse press and hover, value unchanged.
constexpr uint32_t AGENT_DOLL_NOTIFY_MOUSE_DOWN = 9;
constexpr uint32_t AGENT_DOLL_NOTIFY_HOVER = 10;

// Drop kinds the doll takes, and its answers.
constexpr uint32_t AGENT_DOLL_DROP_GOLD = 4, AGENT_DOLL_DROP_ITEM = 5;
constexpr int32_t AGENT_DOLL_ACCEPT_GOLD = 5, AGENT_DOLL_ACCEPT_ITEM = 6;

int32_t GmAgentDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmAgentDollOverlayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Agent name control ----

enum : uint32_t {
    AGENT_NAME_STYLE_NO_NUMBER = 0x1000,   // the description leaves out the number
    AGENT_NAME_STYLE_SINGLE_LINE = 0x2000, // only the description line (no name child)
    AGENT_NAME_STYLE_HALF_OPACITY = 0x4000,
    AGENT_NAME_STYLE_CHARACTER = 0x8000,   // the agent is always treated as a character
    AGENT_NAME_STYLE_NUMBER = 0x10000,     // the description is the number instead of the professions
};
enum : uint32_t {
    AGENT_NAME_CHILD_NAME = 0,
    AGENT_NAME_CHILD_DESCRIPTION = 1,
};
// Messages (the agent status control sends them to its name plate too).
enum : uint32_t {
    AGENT_NAME_MSG_SET_AGENT = 85,  // agent id or 0: resets both lines; with an agent, names it
    AGENT_NAME_MSG_COLOR = 86,      // const uint32_t*: both lines' colour
    AGENT_NAME_MSG_ENABLE = 87,     // bit 0 set: suspended; becoming enabled refreshes both lines
    AGENT_NAME_MSG_TEXT_FLAGS = 88, // both lines' text flags
    AGENT_NAME_MSG_SET_PLAYER = 89, // player id or 0: resets both lines; with a player, names the player's agent
    AGENT_NAME_MSG_SET_NAME = 90,   // const wchar*: a coded text for the name line
    AGENT_NAME_MSG_SET_PROFESSIONS = 91, // const GmAgentNameProfessions*
    AGENT_NAME_MSG_TEXT_STYLE = 92, // both lines' text style
};
struct GmAgentNameProfessions {
    uint32_t primary, secondary;
    int32_t number; // -1: none
};

int32_t GmAgentNameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A coded text (scratch) describing professions (0: none) and a number (-1: none): "primary/secondary
// number", "primary number", "number", or the empty text (id 1). A profession outside the table counts as
// none.
const wchar* GmDescribeProfessions(uint32_t primary, uint32_t secondary, int32_t number);
// The same for an agent's professions and, with withNumber, its number.
const wchar* GmDescribeAgentProfessions(uint32_t agent, bool withNumber);
// A player-written name (raw, as sent) as a coded text (a scratch buffer) that the markup shows literally,
// so that no player can plant markup, links or images in other clients.
const wchar* GmAgentNameQuote(const wchar* raw);
