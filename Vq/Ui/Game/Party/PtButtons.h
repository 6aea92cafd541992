// PtButtons.h: the controls with which the player acts on his party in an outpost: the party buttons
// (remove, leave and the two that open other windows), the invite panel (a name edit and an invite button),
// the join panel (the received invitations with join and decline buttons), the mode panel (two toggles of the
// party's mode flag with a label) and the ready button of the player's own entry. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Party buttons: create parameter the type (below PARTY_BUTTON_TYPES).
enum : uint32_t {
    PARTY_BUTTON_REMOVE = 0,
    PARTY_BUTTON_LEAVE = 1,
    PARTY_BUTTON_OPEN_1A7 = 2,
    PARTY_BUTTON_SEARCH = 3,
    PARTY_BUTTON_TYPES = 4,
};
constexpr uint32_t PT_BUTTONS_STYLE_COMPACT = 0x1000000; // no tooltips; the host measures 22 high
enum : unsigned {
    PT_BUTTONS_MSG_SET_SELECTION = 96, // msg: const PartySelection*
    PT_BUTTONS_MSG_CLICK = 97,
};
enum : unsigned {
    PT_BUTTONS_NOTIFY_CLICKED = 10, // before the button acts
    PT_BUTTONS_NOTIFY_UPDATED = 11, // shown or enabled state redone
};
constexpr unsigned PT_UI_OPEN_1A7 = 0x100001a7, PT_UI_OPEN_PARTY_SEARCH = 0x100001b0;
constexpr float PT_BUTTONS_COMPACT_HEIGHT = 22;
int32_t PtButtonsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtButtonsHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
float PtButtonsGetHeight();
// The tooltip text id a party button set last (100298 before any).
uint32_t PtButtonsGetTooltip(uint32_t frameId);

// ---- Invite panel: children 0 the invite button, 1 the name edit.
enum : uint32_t {
    PT_INVITE_CHILD_BUTTON = 0,
    PT_INVITE_CHILD_EDIT = 1,
};
enum : unsigned {
    PT_INVITE_MSG_GET_ENABLED = 85, // result: uint32_t*
    PT_INVITE_MSG_SET_ENABLED = 86, // msg: const uint32_t[2] {enabled, clear}
    PT_INVITE_MSG_SET_TARGET = 87,  // msg: const uint32_t[2] {kind 0 none / 1 a non-player / 2 a player, id}
    PT_INVITE_MSG_REFRESH = 88,
};
constexpr uint32_t PT_INVITE_NAME_CHARS = 20;   // the edit's text read, with the terminator
constexpr uint32_t PT_INVITE_INTERVAL_MS = 1000; // at most one request in this time
int32_t PtInviteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtInviteButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
void PtInviteSetEnabled(uint32_t frameId, bool enabled, bool clear);
void PtInviteSetTarget(uint32_t frameId, uint32_t kind, uint32_t id);
// Message 85 with an out value; its answer (the invite panel's enabled state, and the same for other
// controls of the UI shell that answer 85 so).
uint32_t CtlSendMsg85Get(uint32_t frameId);
// The hint text the panel shows for its target (the coded name; empty for none).
const wchar* PtInviteGetHint(uint32_t frameId);

// ---- Join panel: children 0 the view of the received invitations, 1 join, 2 decline. Notifies 7 {shown}.
enum : uint32_t {
    PT_JOIN_CHILD_VIEW = 0,
    PT_JOIN_CHILD_JOIN = 1,
    PT_JOIN_CHILD_DECLINE = 2,
};
int32_t PtJoinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Mode panel: children 0 (value 1), 1 (value 0), 2 the label (not compact). 85 refreshes.
constexpr uint32_t PT_MODE_STYLE_COMPACT = 0x1000;
enum : uint32_t {
    PT_MODE_CHILD_ON = 0,
    PT_MODE_CHILD_OFF = 1,
    PT_MODE_CHILD_LABEL = 2,
};
int32_t PtModePanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The draw state of a mode button: 1 its value is the party's mode, else 2 when the player cannot change it,
// else 0; and the image index (the state, plus 3 for the value-1 button).
uint32_t PtModeButtonState(uint32_t frameId);
unsigned PtModeButtonImage(uint32_t frameId);

// ---- Ready button (the player entry's menu button): its face follows the local player's ready mark.
int32_t PtReadyButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
