// UiTuning.cpp: the UI tuning profile: the gamepad cursor, flick, dead-zone and touch parameters, kept for
// the game view and the options and handed to the frame toolkit and the controls.
#include "Vq/Ui/UiInput.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Engine/Controls/CtlDef.h"
#include "Vq/Pref/Pref.h"

#include <cmath>

namespace {

constexpr float UI_TUNING_PI = 3.14159265358979f;
constexpr unsigned UI_TUNING_SWIPE_VALUES = 5;
constexpr float UI_TUNING_SWIPE_DEFAULTS[UI_TUNING_SWIPE_VALUES] = {3.0f, 0.75f, 6.0f, 1.25f, 1.0f};
constexpr const wchar* UI_TUNING_SECTION = u""; // the keys before any section header

UiTuning s_uiTuning;

// Why: a value the file spells as infinite or not a number would spread through every speed and distance
// computed from it; the key's default is used instead.
float UiTuningReadFloat(HProfile profile, const wchar* key, float defaultValue, unsigned index = 0) {
    const float value = ProfileGetFloat(profile, UI_TUNING_SECTION, key, defaultValue, index);
    return std::isfinite(value) ? value : defaultValue;
}

// The five values of a swipe key in out, when the key holds exactly five; false (out unchanged) otherwise.
bool UiTuningReadSwipe(HProfile profile, const wchar* key, float* out) {
    if (ProfileGetValueCount(profile, UI_TUNING_SECTION, key) != UI_TUNING_SWIPE_VALUES) return false;
    for (unsigned i = 0; i < UI_TUNING_SWIPE_VALUES; ++i) out[i] = UiTuningReadFloat(profile, key, out[i], i);
    return true;
}

// The file keeps the threshold last; the swipe record wants it first.
void UiTuningRotateSwipe(const float* values, float* out) {
    out[0] = values[UI_TUNING_SWIPE_VALUES - 1];
    for (unsigned i = 1; i < UI_TUNING_SWIPE_VALUES; ++i) out[i] = values[i - 1];
}

void UiTuningRead(HProfile profile, UiTuning* tuning) {
    *tuning = {};
    const float angle = UiTuningReadFloat(profile, u"GamepadAutorunCancelAngle", 45.0f);
    tuning->autorunCancelCos = std::cos(angle * UI_TUNING_PI / 180.0f);
    tuning->cursorAccelerationTime = UiTuningReadFloat(profile, u"GamepadCursorAccelerationTime", 0.5f);
    tuning->cursorMaxSnapArea = UiTuningReadFloat(profile, u"GamepadCursorMaxSnapArea", 10000.0f);
    tuning->cursorDiameter = ProfileGetUnsigned(profile, UI_TUNING_SECTION, u"GamepadCursorDiameter", 40, 0);
    tuning->cursorOverlaySize =
        ProfileGetUnsigned(profile, UI_TUNING_SECTION, u"GamepadCursorOverlaySize", 14, 0);
    for (unsigned i = 0; i < 3; ++i)
        tuning->cursorSpeeds[i] = UiTuningReadFloat(profile, u"GamepadCursorSpeeds", 1.0f, i);
    tuning->deadZone[0] = UiTuningReadFloat(profile, u"GamepadCursorXDeadzone", 0.05f);
    tuning->deadZone[1] = UiTuningReadFloat(profile, u"GamepadCursorYDeadzone", 0.05f);
    tuning->flickThreshold = UiTuningReadFloat(profile, u"GamepadFlickThreshold", 0.8f);
    tuning->flickTimeout = UiTuningReadFloat(profile, u"GamepadFlickTimeout", 0.3f);
    tuning->touchMouseDeltaScale = UiTuningReadFloat(profile, u"TouchSynthMouseDeltaScale", 1.0f);
    tuning->tapHoldTime = UiTuningReadFloat(profile, u"GameViewTapHoldTime", 0.2f);
    tuning->tapDragDistance = UiTuningReadFloat(profile, u"GameViewTapDragDistance", 3.0f);
    for (unsigned i = 0; i < UI_TUNING_SWIPE_VALUES; ++i) tuning->swipeZone[i] = UI_TUNING_SWIPE_DEFAULTS[i];
    UiTuningReadSwipe(profile, u"GameViewSwipeZoneUnitConfig", tuning->swipeZone);
}

void UiTuningApplyCursor(const UiTuning& tuning) {
    FrameSetGamepadPoint({tuning.deadZone[0], tuning.deadZone[1]});
    const uint32_t slider = PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED);
    const float speed = slider ? UiGamepadSliderToSpeed(slider) : tuning.cursorSpeeds[1];
    const float time = tuning.cursorAccelerationTime;
    FrameSetGamepadTuning2(speed, time > 0.0f ? speed / time : 0.0f);
    FrameSetGamepadTuning(tuning.flickThreshold, tuning.flickTimeout, tuning.cursorMaxSnapArea);
    FrameSetTouchDragScale(tuning.touchMouseDeltaScale);
}

void UiTuningApplyControls(const UiTuning& tuning, HProfile profile) {
    // Why: the controls take no negative hold time or distance; a file that gives one means "at once".
    CtlSetTapThresholds(std::fmax(tuning.tapHoldTime, 0.0f), std::fmax(tuning.tapDragDistance, 0.0f));
    float view[UI_TUNING_SWIPE_VALUES] = {};
    if (!UiTuningReadSwipe(profile, u"CtlViewSwipeUnitConfig", view)) return;
    float rotated[UI_TUNING_SWIPE_VALUES];
    UiTuningRotateSwipe(view, rotated);
    CtlViewSetSwipeConfig({rotated[0], rotated[1], rotated[2], rotated[3], rotated[4], 1});
}

} // namespace

void UiLoadTuning(const wchar* path) {
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        FileNameRec name;
        FileNameRecInit(&name, path);
        LogMsg(LOG_ERROR, u"Frame: Failed to load form file %s", name.name);
        HandleClose(profile);
        return;
    }
    UiTuningRead(profile, &s_uiTuning);
    UiTuningApplyCursor(s_uiTuning);
    UiTuningApplyControls(s_uiTuning, profile);
    HandleClose(profile);
}

const UiTuning& UiGetTuning() {
    return s_uiTuning;
}

float UiTuningGetDefaultSpeed() {
    return s_uiTuning.cursorSpeeds[1];
}

float UiGamepadSliderToSpeed(uint32_t slider) {
    return ((float)slider - 1.0f) / 100.0f;
}

uint32_t UiGamepadSpeedToSlider(float speed) {
    const float steps = std::round(speed * 100.0f);
    // Why: a float outside uint32's range has no defined conversion; such speeds take the nearest end.
    if (!(steps >= 0.0f)) return 1;
    if (steps >= 4294967040.0f) return UINT32_MAX;
    return (uint32_t)steps + 1;
}

void UiTuningGetSwipeZone(UiSwipeConfig* config) {
    UiTuningRotateSwipe(s_uiTuning.swipeZone, config->values);
    config->enabled = 1;
}
