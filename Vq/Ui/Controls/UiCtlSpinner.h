// UiCtlSpinner.h: the spinner, a pair of small step buttons (down below, up above) beside an amount field;
// a press notifies the spinner's parent of one step down or up. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    UI_CTL_SPINNER_MSG_SET_RANGE = 94, // msg: const UiCtlSpinnerRange* (null asserts "range")
};
enum : unsigned {
    UI_CTL_SPINNER_NOTIFY_DOWN = 7,
    UI_CTL_SPINNER_NOTIFY_UP = 8,
};
enum : uint32_t {
    UI_CTL_SPINNER_CHILD_DOWN = 0,
    UI_CTL_SPINNER_CHILD_UP = 1,
};
// The range the owner gives: the spinner keeps it for its owner and steps by one either way.
struct UiCtlSpinnerRange {
    uint32_t low, high;
};

int32_t UiCtlSpinnerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
