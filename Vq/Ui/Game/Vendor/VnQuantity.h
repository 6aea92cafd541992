// VnQuantity.h: the quantity picker of the vendor pages (`VnQuantityFrameProc`): a label, a numeric edit
// and a spinner whose value stays between one step and a maximum and, where it can, a multiple of the step.
// The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    VN_QUANTITY_MSG_GET_VALUE = 85,   // result: uint32_t* value
    VN_QUANTITY_MSG_SET_STEP = 86,    // msg: the step (0 counts as 1); the value is not re-clamped
    VN_QUANTITY_MSG_SET_MAXIMUM = 87, // msg: the maximum; the value is re-clamped
    VN_QUANTITY_MSG_SET_VALUE = 88,   // msg: the requested value, clamped
};
enum : unsigned {
    VN_QUANTITY_NOTIFY_CHANGED = 7, // wparam: the new value; only for the user's changes
};
enum : uint32_t {
    VN_QUANTITY_CHILD_EDIT = 0,
    VN_QUANTITY_CHILD_SPINNER = 1,
    VN_QUANTITY_CHILD_LABEL = 2,
};

// Optional create parameter.
struct VnQuantityCreate {
    uint32_t step;
    uint32_t maximum;
    uint32_t value;
};

int32_t VnQuantityFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
uint32_t VnQuantityGetValue(uint32_t frameId);
void VnQuantitySetValue(uint32_t frameId, uint32_t value);

// The rule every change goes through: above the maximum gives the maximum, else below the step the step,
// else rounded down to a multiple of the step. A step of 0 counts as 1.
uint32_t VnQuantityClamp(uint32_t candidate, uint32_t step, uint32_t maximum);
// The spinner's steps from a value (each already clamped).
uint32_t VnQuantityStepDown(uint32_t value, uint32_t step, uint32_t maximum);
uint32_t VnQuantityStepUp(uint32_t value, uint32_t step, uint32_t maximum);
// Typed text as an unsigned decimal number: leading blanks skipped, digits up to the first other character;
// no digits gives 0, more than 32 bits gives 0xFFFFFFFF. A null text gives 0.
uint32_t VnQuantityParse(const wchar* text);
