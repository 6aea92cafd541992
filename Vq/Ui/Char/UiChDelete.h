// UiChDelete.h: the character delete dialog: the player types the selected character's name to confirm its
// deletion; the select screen deletes it on the dialog's answer. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure (base CtlDefDlgProc). Create parameter: const wchar* the character's name (required;
// the dialog keeps its own copy). Notifies its parent 7 with the name (const wchar*) when the player confirms
// and 8 when the player cancels, then destroys itself.
int32_t UiChDeleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Children by child code.
enum : uint32_t {
    UI_CH_DELETE_CHILD_TEXT = 0,   // text 469 with the name
    UI_CH_DELETE_CHILD_EDIT = 1,   // the typed name
    UI_CH_DELETE_CHILD_DELETE = 2, // text 448; enabled only while the typed name is the character's
    UI_CH_DELETE_CHILD_CANCEL = 3, // text 24
};
