// GmCamFree.h: the free camera (controller kind 3, camera mode GM_CAM_MODE_FREE) that lets a game master fly
// the view away from the character with the keyboard, and its keys. The key bits and the speed scale are
// module values: they outlive controllers and camera resets, so a key held when the mode goes off stays set
// until its key-up arrives. Game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

class GmCamController;
struct GmCamState;

// The key bits GmCamKeyDown sets.
enum : uint32_t {
    GM_CAM_FREE_FORWARD = 0x1,
    GM_CAM_FREE_BACK = 0x2,
    GM_CAM_FREE_LEFT = 0x4,
    GM_CAM_FREE_RIGHT = 0x8,
    GM_CAM_FREE_UP = 0x10,
    GM_CAM_FREE_DOWN = 0x20,
    GM_CAM_FREE_PRINT = 0x40,
    GM_CAM_FREE_TURN_LEFT = 0x80,
    GM_CAM_FREE_TURN_RIGHT = 0x100,
    GM_CAM_FREE_PITCH_UP = 0x200,
    GM_CAM_FREE_PITCH_DOWN = 0x400,
};

// Registers the free camera's thirteen key codes on frame (flags FRAME_KEY_ANY_MODIFIERS).
void GmCamRegisterKeys(uint32_t frame);
// A key press while the free camera is on: a movement key sets its bit and clears the opposite one, keys 7 and
// 8 scale the speeds by 0.75 or 1 / 0.75. *handled: the key was the camera's (key 0, the view print, sets its
// bit but leaves the key to others). Other codes change nothing.
void GmCamKeyDown(uint32_t key, bool* handled);
// A key release: clears the key's bit; *handled as GmCamKeyDown (keys 7, 8 and others: not handled).
void GmCamKeyUp(uint32_t key, bool* handled);

// Made by GmCamControllerCreate only: starts at the state's smoothed eye.
GmCamController* GmCamFreeControllerCreate(GmCamState* state);

// Tests: the module values, their reset, and the current free controller's position and speeds (false when
// controller is not a free camera).
uint32_t GmCamFreeKeyBits();
float GmCamFreeSpeedScale();
void GmCamFreeTestReset();
bool GmCamFreeTestRead(const GmCamController* controller, MathVec3* position, float* moveSpeed, float* turnSpeed);
