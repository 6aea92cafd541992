// InvVisibilityStatus.h: the equipment pane's visibility toggles: a small drop menu per pair of display-flag
// bits of the controlled character (cape, helm, the two costume slots) whose entries are the states those
// bits can take; choosing one asks the server to change the bits. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned INV_VISIBILITY_TOGGLES = 4; // 0 cape, 1 helm, 2 costume 1, 3 costume 2
constexpr uint32_t INV_VISIBILITY_STATES = 7;  // states 0..6; 7 none
// Messages.
enum : unsigned {
    INV_VISIBILITY_MSG_GET_STATE = 85, // result uint32_t*: the state shown
};
// The art.
enum : uint32_t {
    INV_VISIBILITY_ART_ICONS = 157730,
    INV_VISIBILITY_ART_BACKGROUND = 157732,
    INV_VISIBILITY_ART_HIGHLIGHT = 152636,
};

// The toggle; its create parameter is the toggle index (below INV_VISIBILITY_TOGGLES, asserted).
int32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The menu's button and entry icons: the toggle icon button over the drawing of the state pictures; its
// create parameter is the state.
int32_t InvVisibilityIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The state of toggle (below INV_VISIBILITY_TOGGLES) under the display flags: the first of its states whose
// bits equal the flags within the toggle's bits; INV_VISIBILITY_STATES when none does.
uint32_t InvVisibilityState(unsigned toggle, uint32_t displayFlags);
// The display-flag bits of toggle's state; false when the toggle has no such state.
bool InvVisibilityStateBits(unsigned toggle, uint32_t state, uint32_t* bits);
uint32_t InvVisibilityToggleBits(unsigned toggle);
uint32_t InvVisibilityStateText(uint32_t state); // the state's name text; state below INV_VISIBILITY_STATES
// The picture of a state in the icon art for draw kind 4 (pressed or on) or 5; -1 for a state above 6.
int32_t InvVisibilityIconImage(uint32_t state, uint32_t kind);
