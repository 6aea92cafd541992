// UiInput.h: the art that shows which key or gamepad button performs an action, and the UI tuning of the
// gamepad cursor, flicks, dead zones and touch input.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned GAMEPAD_FAMILY_NONE = 0;
constexpr unsigned GAMEPAD_FAMILY_COUNT = 3;
constexpr unsigned GAMEPAD_BUTTON_NONE = 0;

// What UiInputGetBindingArt found.
enum : uint8_t {
    UI_BINDING_ART_NONE = 0,
    UI_BINDING_ART_KEYBOARD = 1,
    UI_BINDING_ART_GAMEPAD = 2,
};

// 0 when no gamepad is active, else the active gamepad's controller family.
unsigned UiGetGamepadFamily();

// The image of the current binding of an action: a key cap, or the button glyph of the active controller
// family. Every output but the first two may be null. True when an image was found.
bool UiInputGetBindingArt(uint32_t action, HFrameImageList* imageList, unsigned* imageIndex, uint32_t* osKey,
                          FrameGamepadBindingDesc* binding, uint8_t* kind);
// The gamepad art of one button for the active family (family 1 when none is active).
void UiInputGetButtonArt(unsigned buttonId, HFrameImageList* imageList, unsigned* imageIndex);
// Closes the key-cap list and every family's button list.
void UiInputReleaseArt();

struct UiTuning {
    float autorunCancelCos;
    float cursorAccelerationTime;
    float cursorMaxSnapArea;
    uint32_t cursorDiameter;
    uint32_t cursorOverlaySize;
    float cursorSpeeds[3];
    float deadZone[2]; // x, y
    float flickThreshold;
    float flickTimeout;
    float touchMouseDeltaScale;
    float tapHoldTime;
    float tapDragDistance;
    float swipeZone[5];
};

// The swipe configuration handed to the controls and the game view.
struct UiSwipeConfig {
    float values[5];
    uint32_t enabled;
};

// Reads the tuning profile at path (an archive path or a disk path) into the tuning record and hands its
// values to the frame toolkit and the controls. A file that cannot be loaded is logged at Error and leaves
// the record and the hand-offs as they were. Values that are not finite take their key's default. Reads the
// preferences, so runs after they are initialised. Game thread.
void UiLoadTuning(const wchar* path);
// The tuning record: all zero until a tuning file was loaded.
const UiTuning& UiGetTuning();
float UiTuningGetDefaultSpeed(); // the second cursor speed
// The gamepad options' slider value (1..) as a cursor speed, and back (rounded to the nearest step).
float UiGamepadSliderToSpeed(uint32_t slider);
uint32_t UiGamepadSpeedToSlider(float speed);
// The swipe zone with its fifth value first, then the first four, and the flag set.
void UiTuningGetSwipeZone(UiSwipeConfig* config);
