// GmCtlVirtualJoystick.h: the on-screen stick for touch screens and the mouse. A press inside the area puts a
// 60 x 60 pad under the finger or cursor; dragging reports a two-axis deflection to the area's parent, which
// turns it into walking input. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Messages of the area.
enum : unsigned {
    GM_CTL_VIRTUAL_JOYSTICK_MSG_ENABLE = 85, // msg: 0 or 1; a disabled area takes no mouse input
};
// Messages of the pad.
enum : unsigned {
    GM_CTL_JOYSTICK_PAD_MSG_MOVE = 85,      // msg: const GmCtlJoystickMove* (the pointer's movement since the last)
    GM_CTL_JOYSTICK_PAD_MSG_GET_STATE = 86, // result: GmCtlJoystickDeflection*
};

// Notifications to the area's parent.
enum : unsigned {
    GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_MOVED = 7, // lparam: const GmCtlJoystickDeflection*
    GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_PAD = 8,   // wparam: 1 pad shown, 0 pad gone; lparam 0
};

// The pad, child code 1 of the area.
constexpr uint32_t GM_CTL_VIRTUAL_JOYSTICK_CHILD_PAD = 1;
constexpr float GM_CTL_JOYSTICK_PAD_SIZE = 60;

// The area's optional create record; without one the class defaults apply (mode 1, exponent 3).
// Curve mode 1: response = deflection * length^exponent; any other mode: response = deflection.
struct GmCtlVirtualJoystickCreate {
    uint32_t curveMode;
    float curveExponent;
};
// Notification 7's record: the deflection (length at most 1) and the response after the curve.
struct GmCtlJoystickDeflection {
    float deflectionX, deflectionY;
    float responseX, responseY;
};
struct GmCtlJoystickMove {
    float dx, dy;
};

// The area's frame procedure; create parameter: const GmCtlVirtualJoystickCreate* or 0.
int32_t GmCtlVirtualJoystickProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Sends the area GM_CTL_VIRTUAL_JOYSTICK_MSG_ENABLE.
void GmCtlVirtualJoystickEnable(uint32_t frameId, bool enable);
// The pad's frame procedure (made by the area).
int32_t GmCtlJoystickPadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The pad's current state; false for a frame that is no pad.
bool GmCtlJoystickPadGetState(uint32_t padFrameId, GmCtlJoystickDeflection* out);
