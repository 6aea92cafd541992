// DlgKey.h: the key bindings page of the options dialog (its page 3, in the game only): a sorted list of the
// bindable actions, the keys bound to the chosen one, a box that captures the next key pressed, and buttons
// that assign it, remove a bound key, restore the built-in bindings or the bindings the page opened with.
// Every change is written to the key-binding preference at once. One page at a time; the game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes of the page.
enum : uint32_t {
    DLG_KEY_CHILD_HEADER = 0,
    DLG_KEY_CHILD_ACTIONS_LABEL = 1,
    DLG_KEY_CHILD_ACTIONS = 2,     // scrolling view; its page is a frame list of one item per action
    DLG_KEY_CHILD_DESCRIPTION = 3, // the selected action's description
    DLG_KEY_CHILD_BOUND_LABEL = 4,
    DLG_KEY_CHILD_BOUND = 5, // list of the keys bound to the action, each row's param its key code
    DLG_KEY_CHILD_CAPTURE_LABEL = 6,
    DLG_KEY_CHILD_STATUS = 7, // what the captured key is bound to
    DLG_KEY_CHILD_CAPTURE = 8,
    DLG_KEY_CHILD_ASSIGN = 9,
    DLG_KEY_CHILD_REMOVE = 10,
    DLG_KEY_CHILD_DEFAULTS = 11,
    DLG_KEY_CHILD_REVERT = 12,
};

// The capture box tells its parent this with the captured key code as wparam, or -1 when it was cleared.
constexpr unsigned DLG_KEY_NOTIFY_CAPTURED = 13;
// Keys the capture box treats apart (the frame toolkit's key codes): 9 closes game windows; 20 and 22 go on
// to the dialog while a key is shown; 18 clears a shown key; from 116 on nothing is captured.
constexpr uint32_t DLG_KEY_KEY_CLOSE = 9;
constexpr uint32_t DLG_KEY_KEY_CLEAR = 18;
constexpr uint32_t DLG_KEY_KEY_PASS_A = 20;
constexpr uint32_t DLG_KEY_KEY_PASS_B = 22;
constexpr uint32_t DLG_KEY_KEY_UNKNOWN = 116;
// The status text: 164 with what the key is bound to, 165 when nothing, 1 (empty) with no key captured.
constexpr unsigned DLG_KEY_TEXT_STATUS = 164;
constexpr unsigned DLG_KEY_TEXT_UNBOUND = 165;
constexpr unsigned DLG_KEY_TEXT_EMPTY = 1;

// The page's procedure (base CtlDefProc), the options dialog's page 3. A second live page is a fatal
// assertion ("!s_instance++").
int32_t DlgKeyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The key capture box (over the game edit box): typing never edits it; a pressed key shows its name and is
// reported to the parent with DLG_KEY_NOTIFY_CAPTURED.
int32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Empties the capture box (no notification).
void DlgKeyCaptureClear(uint32_t frameId);

// The key a stored map entry shows as bound to: the entry when it names a keyboard key or an action and is
// not the key's own code, else -1 (the key is free, or the stored entry names nothing the client knows).
int32_t DlgKeyBoundTo(uint32_t key, uint32_t entry);
