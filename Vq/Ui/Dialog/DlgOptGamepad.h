// DlgOptGamepad.h: the gamepad page of the options dialog (its page 5, present while client feature Gamepad
// is on): gamepad support on or off, the speed of the gamepad-driven cursor (three presets of the UI tuning
// or a free value on a slider, shown with two decimals) and the dynamic mode of advanced gamepad targeting.
// Every change writes its preference at once. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes of the page.
enum : uint32_t {
    DLG_OPT_GAMEPAD_CHILD_HEADER = 0,
    DLG_OPT_GAMEPAD_CHILD_ENABLE_LABEL = 1,
    DLG_OPT_GAMEPAD_CHILD_ENABLE = 2, // drop list: item 0 off, 1 on
    DLG_OPT_GAMEPAD_CHILD_SPEED_LABEL = 3,
    DLG_OPT_GAMEPAD_CHILD_PRESETS = 4, // drop list: the tuning's three speeds, then "custom"
    DLG_OPT_GAMEPAD_CHILD_SLIDER = 5,  // slider values: speed x 100 + 1
    DLG_OPT_GAMEPAD_CHILD_VALUE = 6,   // the speed with two decimals
    DLG_OPT_GAMEPAD_CHILD_DYNAMIC = 7, // check box: advanced targeting's dynamic mode
};
constexpr uint32_t DLG_OPT_GAMEPAD_ITEM_CUSTOM = 3;
constexpr uint32_t DLG_OPT_GAMEPAD_LABEL_COLOUR = 0xFFFFEAB8;

// The page's procedure (base CtlDefProc), the options dialog's page 5.
int32_t DlgOptGamepadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
