// UiLoadTuningFuzz.cpp: the UI tuning loader over made-up profile text (missing keys, wrong value counts,
// huge or non-numeric values): it never crashes, and every value of the tuning record and of the swipe
// record it hands out stays finite.
//
// Input: byte 0 is the gamepad cursor speed preference (the slider value); the rest is the tuning file.
#include "Fuzz/FuzzFolder.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/UiInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void UiTuningFuzzPrefs() {
    PrefSetSeams(FuzzPrefSeams("UiLoadTuningFuzz"));
    ParamResetForTest();
    PrInitialize();
}

void UiTuningFuzzCheck(const float* values, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) abort();
}

} // namespace

int UiLoadTuningFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = (UiTuningFuzzPrefs(), true);
    (void)s_ready;
    if (!size) return 0;
    PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, data[0]);
    // Why a new name each time: the file layer shares an object per path while a read may still finish.
    static unsigned s_run = 0;
    const std::string path = FuzzFolder("UiLoadTuningFuzz") + std::to_string(++s_run) + ".ini";
    std::ofstream(path, std::ios::binary).write((const char*)data + 1, (std::streamsize)size - 1);
    UiLoadTuning(std::u16string(path.begin(), path.end()).c_str());
    remove(path.c_str());

    const UiTuning& t = UiGetTuning();
    const float values[] = {t.autorunCancelCos, t.cursorAccelerationTime, t.cursorMaxSnapArea,
                            t.flickThreshold,   t.flickTimeout,           t.touchMouseDeltaScale,
                            t.tapHoldTime,      t.tapDragDistance,        UiTuningGetDefaultSpeed()};
    UiTuningFuzzCheck(values, sizeof(values) / sizeof(values[0]));
    UiTuningFuzzCheck(t.cursorSpeeds, 3);
    UiTuningFuzzCheck(t.deadZone, 2);
    UiTuningFuzzCheck(t.swipeZone, 5);
    UiSwipeConfig swipe = {};
    UiTuningGetSwipeZone(&swipe);
    UiTuningFuzzCheck(swipe.values, 5);
    UiGamepadSpeedToSlider(UiTuningGetDefaultSpeed());
    return 0;
}
