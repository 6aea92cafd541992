// DlgTimeout.h: the confirmation countdown: a game message box that shows the seconds left in its text and,
// when they run out, tells its parent exactly as its "No" button (child 4) does, then closes.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Notifications to the parent: the time ran out or button child 4 was pressed / button child 6 was pressed.
enum : unsigned {
    DLG_TIMEOUT_NOTIFY_EXPIRED = 10,
    DLG_TIMEOUT_NOTIFY_KEEP = 12,
};
// The texts: the countdown's line {base text (embedded), seconds left (number)}.
constexpr unsigned DLG_TIMEOUT_TEXT_COUNTDOWN = 1416;

// All calls: the game thread.
// The frame procedure over the game message box (UiCtlMsgBoxProc; the creator adds UiCtlDlgProc on top);
// the create parameter is the base text, a coded string, copied. Message 91 captions button child 4 and
// message 93 button child 6.
int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Starts the countdown from seconds: the text shows seconds at once, then one less each second of frame
// time (a longer step takes off as many seconds, never below 0); at 0 the parent is told 10 and the dialog
// destroys itself unless the parent already did.
void DlgTimeoutStart(uint32_t frameId, uint32_t seconds);
