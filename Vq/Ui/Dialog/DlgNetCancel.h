// DlgNetCancel.h: the network wait dialog: a game message box with a waiting text and a cancel button,
// created hidden, shown 3 seconds later unless its creator destroyed it first.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure; no create parameter. The creator destroys the frame when the wait is over. A press of
// the cancel button notifies the parent with 8 (DLG_MSG_RESULT_CANCEL) and leaves the dialog to its creator.
// Once shown, the dialog takes the key focus. Game thread only.
int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
