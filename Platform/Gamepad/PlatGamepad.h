// PlatGamepad.h: up to four game controllers read in the controller library's raw form; tests swap in a
// fake that returns scripted states and records its calls.
#pragma once

#include <cstdint>

constexpr unsigned PLAT_GAMEPADS = 4;

// Button bits of PlatGamepadRaw::buttons.
constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001, XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004, XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010, XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040, XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100, XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000, XINPUT_GAMEPAD_B = 0x2000, XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

// One controller's state: sticks -32768..32767 with y up, triggers 0..255.
struct PlatGamepadRaw {
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger;
    int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};

class CPlatGamepadBackEnd {
public:
    // Opens the controller library; false when there is none. Called once per process.
    virtual bool Load() = 0;
    // 0 with the state of controller index (0..3) when it is connected; nonzero when it is not.
    virtual unsigned GetState(unsigned index, PlatGamepadRaw* state) = 0;
    // Closes the library.
    virtual void Unload() = 0;

protected:
    ~CPlatGamepadBackEnd() = default;
};

// The back end in use: the system's unless a test set a fake. Any thread.
CPlatGamepadBackEnd* PlatGamepadGet();
// Test seam: use fake from now on (null: the system's again). The fake stays the caller's.
void PlatGamepadSetFake(CPlatGamepadBackEnd* fake);
