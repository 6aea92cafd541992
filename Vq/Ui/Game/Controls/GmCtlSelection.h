// GmCtlSelection.h: the standard highlight and selection border any frame can carry around itself (skill
// list entries, the start menu, party, quest, mission and observer lists, vendor windows). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    GM_CTL_SELECTION_MSG_HIGHLIGHT = 85, // msg: 0 or 1
    GM_CTL_SELECTION_MSG_SELECT = 86,    // msg: 0 or 1
    GM_CTL_SELECTION_MSG_GET_STATE = 87, // result: uint32_t* state bits (1 highlighted, 2 selected)
};
constexpr uint32_t GM_CTL_SELECTION_HIGHLIGHTED = 0x1;
constexpr uint32_t GM_CTL_SELECTION_SELECTED = 0x2;

// Added on top of a frame's own procedure (or created as a child filling its parent); a second one on the
// same frame is a fatal assertion. Draws the nine-slice border in content layer 0 when a bit is set.
int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
