// OsInputGamepad.cpp: up to four game controllers: sticks with a round dead zone rescaled to the full
// range, triggers as 0..1 and the program's own button numbering.
#include "Base/Os/Win32/Input/OsInput.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/RtlMath.h"
#include "Platform/Gamepad/PlatGamepad.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// The dead zone's radius and its square, and the range left outside it, as single-precision values.
constexpr double DEAD_ZONE = (double)0.24f;
constexpr double DEAD_ZONE_SQUARED = (double)0.0576f;
constexpr double LIVE_RANGE = (double)0.76f;

std::once_flag s_loadOnce;
std::atomic<bool> s_present{false};

void Unload() {
    if (s_present.exchange(false)) PlatGamepadGet()->Unload();
}

float Clamp(float value) {
    return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

void MapStick(int16_t rawX, int16_t rawY, float* outX, float* outY) {
    const float nx = ((float)rawX + 0.5f) / 32767.5f;
    const float ny = ((float)rawY + 0.5f) / 32767.5f;
    const float m2 = nx * nx + ny * ny;
    if (m2 > -DEAD_ZONE_SQUARED && m2 < DEAD_ZONE_SQUARED) {
        *outX = *outY = 0.0f;
        return;
    }
    float m = m2;
    MathFastSqrt(&m);
    const float magnitude = m < 1.0f ? m : 1.0f;
    const float t = (float)((magnitude - DEAD_ZONE) / LIVE_RANGE);
    const float dirX = nx / m, dirY = ny / m;
    *outX = Clamp(t * dirX);
    *outY = Clamp(t * dirY);
}

} // namespace

void OsInputGamepadMap(const PlatGamepadRaw& raw, OsGamepadState* state) {
    MapStick(raw.thumbLX, raw.thumbLY, &state->leftX, &state->leftY);
    MapStick(raw.thumbRX, raw.thumbRY, &state->rightX, &state->rightY);
    state->leftTrigger = (float)(raw.leftTrigger / 255.0);
    state->rightTrigger = (float)(raw.rightTrigger / 255.0);
    static const struct {
        uint16_t mask;
        unsigned bit;
    } s_buttons[] = {
        {XINPUT_GAMEPAD_A, OS_GAMEPAD_A},
        {XINPUT_GAMEPAD_B, OS_GAMEPAD_B},
        {XINPUT_GAMEPAD_X, OS_GAMEPAD_X},
        {XINPUT_GAMEPAD_Y, OS_GAMEPAD_Y},
        {XINPUT_GAMEPAD_START, OS_GAMEPAD_START},
        {XINPUT_GAMEPAD_BACK, OS_GAMEPAD_BACK},
        {XINPUT_GAMEPAD_LEFT_SHOULDER, OS_GAMEPAD_LEFT_SHOULDER},
        {XINPUT_GAMEPAD_RIGHT_SHOULDER, OS_GAMEPAD_RIGHT_SHOULDER},
        {XINPUT_GAMEPAD_LEFT_THUMB, OS_GAMEPAD_LEFT_THUMB},
        {XINPUT_GAMEPAD_RIGHT_THUMB, OS_GAMEPAD_RIGHT_THUMB},
        {XINPUT_GAMEPAD_DPAD_DOWN, OS_GAMEPAD_DPAD_DOWN},
        {XINPUT_GAMEPAD_DPAD_LEFT, OS_GAMEPAD_DPAD_LEFT},
        {XINPUT_GAMEPAD_DPAD_UP, OS_GAMEPAD_DPAD_UP},
        {XINPUT_GAMEPAD_DPAD_RIGHT, OS_GAMEPAD_DPAD_RIGHT},
    };
    uint32_t buttons = 0;
    for (const auto& row : s_buttons)
        if (raw.buttons & row.mask) buttons |= 1u << row.bit;
    if (raw.leftTrigger) buttons |= 1u << OS_GAMEPAD_LEFT_TRIGGER;
    if (raw.rightTrigger) buttons |= 1u << OS_GAMEPAD_RIGHT_TRIGGER;
    state->buttons = buttons;
}

void OsInputGamepadLoad() {
    // Why: the game thread and the login connection may both be first; the library opens once.
    std::call_once(s_loadOnce, [] {
        s_present = PlatGamepadGet()->Load();
        atexit(Unload);
    });
}

unsigned OsInputGamepadGetSupport(unsigned index) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    OsInputGamepadLoad();
    return s_present ? OS_GAMEPAD_SUPPORT_PRESENT : OS_GAMEPAD_SUPPORT_NONE;
}

bool OsInputGamepadGetState(unsigned index, OsGamepadState* state) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    OsInputGamepadLoad();
    PlatGamepadRaw raw;
    if (!s_present || PlatGamepadGet()->GetState(index, &raw) != 0) return false;
    OsInputGamepadMap(raw, state);
    return true;
}
