// GmCharAction.h: the character action control: a button that opens a menu of actions towards a named
// character below itself, lets the player pick one by clicking it or by dragging onto it with the button held,
// and tells its parent the action chosen. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CHAR_ACTIONS = 6;          // actions 0 to 5; CHAR_ACTIONS also means "none"
constexpr unsigned CHAR_ACTION_NAME_CHARS = 20; // the name kept, terminator included
constexpr uint32_t CHAR_ACTION_CHILD_MENU = 0;
constexpr uint32_t CHAR_ACTION_NOTIFY_CHOSEN = 10; // to the parent: wparam the action
constexpr uint32_t CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 85; // an item's highlight on (1) or off (0)

// The button's create parameter.
struct GmCharActionCreate {
    uint32_t actionMask; // bits 0 to 5: the actions offered
    const wchar* name;   // the character's name (plain text; copied, cut to 19 characters)
};

int32_t GmCharActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A menu item; its create parameter is a const GmCharActionItemCreate*.
struct GmCharActionItemCreate {
    uint32_t action; // below CHAR_ACTIONS (asserted)
    const wchar* name;
};
int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The text a menu item shows for action (below CHAR_ACTIONS) towards name (scratch coded string).
const wchar* GmCharActionText(uint32_t action, const wchar* name);
