// FrameGamepadLocal.h: what the gamepad layer's two halves share: the button side (FrameGamepad.cpp) and the
// cursor with direction navigation (FrameGamepadCursor.cpp). The game thread only.
#pragma once

#include "Engine/Frame/FrameLocal.h"

// ---- The button side (FrameGamepad.cpp) ----

// Whether FrameEnableGamepadSupport ran.
bool FrameGamepadSupported();
// Whether the player's switch (FrameGamepadSetActive) lets gamepad input through.
bool FrameGamepadSwitchedOn();
// The gamepad focus frame, or null; changing it rebuilds the effective bindings from the frame's overrides
// and broadcasts FRAME_MSG_GAMEPAD_BINDINGS when whether overrides apply changed.
CFrame* FrameGamepadGetFocus();
void FrameGamepadSetFocus(CFrame* frame);
// The top of the modal stack (frames of FRAME_STYLE_MODAL), or null.
CFrame* FrameGamepadTopModal();

// ---- The cursor side (FrameGamepadCursor.cpp) ----

// Cursor mode is on.
bool FrameGamepadCursorMode();
// The input device changed (FrameSetInputDevice): cursor mode is evaluated again.
void FrameGamepadCursorInputDevice(bool gamepadInUse);
// The gamepad was used after the mouse rested: cursor mode is asked for and evaluated again.
void FrameGamepadCursorRequest();
// The A button's press and release in cursor mode; a release answers false when A was not held.
void FrameGamepadCursorPressA();
bool FrameGamepadCursorReleaseA();
// The sticks in cursor mode: axis 0 left, 1 right.
void FrameGamepadCursorStick(uint32_t axis, float x, float y);
// Direction navigation (0 left, 1 right, 2 up, 3 down); true when it ran.
bool FrameGamepadNavigate(unsigned direction);
// The cursor's step of a rendered frame.
void FrameGamepadCursorStep(uint32_t ms);
// Number of frames that use the cursor.
unsigned FrameGamepadCursorUsers();
// The part's state hook and its release at the frame's destruction (cursor use, pending snap, the cursor's
// own frames).
void FrameGamepadCursorOnState(CFrame* frame, uint32_t state, uint32_t changed);
void FrameGamepadCursorRelease(CFrame* frame);
// Back to the start after the last frame went: the cursor's material, modes and detectors.
void FrameGamepadCursorShutdown();

// ---- Test seams ----

// Gamepad support off, the switch on, bindings, modifier keys, tuning and options back to their start.
void FrameGamepadTestReset();
void FrameGamepadTestResetCursorTuning(); // the cursor side's part of it
// The cursor's hot spot (root units).
MathVec2 FrameGamepadTestHotSpot();
