// PtFrame.h: the party window (the game view's child 100) and, in an outpost, its formation panel: the own
// party's roster with the invite panel, the remove, leave and party search buttons, the join panel and, for
// the leader, the button that takes the party into the mission. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Party window: its content child by the map the player is in.
enum : uint32_t {
    PT_FRAME_CHILD_ROSTER_VIEW = 0, // game map
    PT_FRAME_CHILD_FORMATION = 1,   // outpost
    PT_FRAME_CHILD_OBSERVE = 2,     // observer
};
constexpr uint32_t PT_FRAME_STYLE_COMPACT = 0x1000;
enum : unsigned {
    PT_FRAME_MSG_TARGET_ACTION = 85,  // invite or remove the current target
    PT_FRAME_MSG_CONFIRMED = 86,      // msg: const uint32_t[3] {action 1 invite / 2 remove, member type, id}
    PT_FRAME_MSG_PLACEMENT = 87,      // result: uint32_t*
    PT_FRAME_MSG_PREFERRED_SIZE = 88, // result: MathVec2*
    PT_FRAME_MSG_SHOW_MINIONS = 89,   // msg: const uint32_t* {show}
    PT_FRAME_MSG_MISSION_CHOSEN = 90, // msg: const uint32_t[2] {mission, value}
    PT_FRAME_MSG_OBSERVE_SELECT = 91, // msg: const PtObserveRecord*; an observer's window shows its party
    PT_FRAME_MSG_DISABLED = 92,       // msg: const uint32_t* {flag}
};
enum : unsigned {
    PT_FRAME_NOTIFY_CLOSE = 7,
    PT_FRAME_NOTIFY_OBSERVE_MENU = 8, // {const PtObserveRecord*, its rectangle}: an observer's menu button
    PT_FRAME_NOTIFY_MISSIONS = 9,  // {mission list}
    PT_FRAME_NOTIFY_CONFIRM = 10,  // {const PtConfirmRecord*}
    PT_FRAME_NOTIFY_RESIZE = 11,   // compact window only
};
// The confirmation the game view's "PartyContextMenu" dialog asks; its answer comes back as message 86 with
// the last three words.
struct PtConfirmRecord {
    const wchar* question;
    uint32_t acceptText, cancelText;
    uint32_t action, memberType, id;
};
enum : uint32_t { PT_ACTION_INVITE = 1, PT_ACTION_REMOVE = 2 };
int32_t PtFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The title text the window set last (coded; empty before any).
const wchar* PtFrameGetTitle(uint32_t frameId);
// The key text the window set last (coded: the name of the key bound to the window's key action in a game
// map; empty when unbound, elsewhere and before any).
const wchar* PtFrameGetHotkey(uint32_t frameId);

// ---- Host variant (the mobile HUD's party window): child 1 a compact party window, child 0 the header
// below it, shown only while it has something to show. Messages 85 to 92 go to the party window; bit 0 of the
// frame's user data is its "expanded" flag (then it takes the whole height it is given).
enum : uint32_t {
    PT_HOST_CHILD_HEADER = 0,
    PT_HOST_CHILD_WINDOW = 1,
};
constexpr unsigned PT_HOST_MSG_EXPANDED = 93; // msg: const uint32_t* {flag}
int32_t PtFrameHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The header: child 0 the mode panel (while the character has the party mode and the join panel is
// hidden), child 1 the join panel; notifies 7 {has content} after every change.
enum : uint32_t {
    PT_HEADER_CHILD_MODE = 0,
    PT_HEADER_CHILD_JOIN = 1,
};
int32_t PtFrameHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Formation panel (the party window's child 1 in an outpost).
enum : uint32_t {
    PT_FORM_CHILD_START = 0,
    PT_FORM_CHILD_REMOVE = 1,
    PT_FORM_CHILD_LEAVE = 2,
    PT_FORM_CHILD_SEARCH = 4,
    PT_FORM_CHILD_DIVIDER = 6, // between the join panel and the buttons, shown with the join panel
    PT_FORM_CHILD_MODE = 7, // the party mode panel, while the character has the party mode (not compact)
    PT_FORM_CHILD_HOLDER = 8,
    PT_FORM_CHILD_JOIN = 9,
};
constexpr uint32_t PT_FORM_STYLE_COMPACT = 0x10000, PT_FORM_STYLE_COMPACT_ENTRIES = 0x8000;
enum : unsigned {
    PT_FORM_MSG_PLACEMENT = 85,      // result: uint32_t*
    PT_FORM_MSG_TO_ROSTER = 86,      // msg: const uintptr_t[2] {message, argument}; result passed on
    PT_FORM_MSG_ROSTER_HEIGHT = 87,  // result: float*
    PT_FORM_MSG_MISSION_CHOSEN = 88, // msg: const uint32_t[2] {mission, value}
    PT_FORM_MSG_DISABLED = 89,       // msg: const uint32_t* {flag}
};
// The roster holder: children 0 the view of the own party's roster, 1 the invite panel.
enum : uint32_t {
    PT_HOLDER_CHILD_VIEW = 0,
    PT_HOLDER_CHILD_INVITE = 1,
};
int32_t PtFormationProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtFormationRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Whether the leader may invite another member now (the party search window asks it too).
bool PtFormationCanInvite();
// The start button's caption text id for the current mission (0 when the outpost's type has none).
uint32_t PtFormationStartCaption();

// ---- Redirect dialog ("DlgRedirect", the game view's child 101): the leader may take the party where the
// server offers; the others are told to wait.
enum : uint32_t {
    PT_REDIRECT_CHILD_BUTTON = 0,
    PT_REDIRECT_CHILD_TEXT = 1,
};
int32_t PtRedirectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
