// UiGameStandIn.h: least bodies of the calls the interface's start-up makes into parts not built yet: the
// game camera's field of view and rotation speed, the agent views' shadow quality, the toolkit's handheld
// layout and gamepad switch, and the marked-up text's inline-image texture. Each keeps what it was given
// (read by the tests) and logs one Debug line. They go when their modules land. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

void GmCamSetFov(float fov);
void GmCamSetRotationSpeed(float factor);
// pref 0: the shadow quality 0..4.
void AvSetPref(unsigned pref, uint32_t value);
void FrameSetHandheldLayout(uint32_t handheld);
void FrameGamepadSetActive(uint32_t active);
// The inline-image texture of marked-up texts: a content file's path cut into cells of cellWidth x
// cellHeight pixels; a null path releases it.
void CtlTextMlSetImageTexture(const wchar* path, unsigned cellWidth, unsigned cellHeight);

struct UiGameStandInState {
    float fov;
    float rotationSpeed;
    uint32_t shadowQuality;
    uint32_t handheld;
    uint32_t gamepadActive;
    wchar imageTexture[16]; // empty when released
    unsigned imageCellWidth, imageCellHeight;
};
const UiGameStandInState& UiGameStandInGet();
void UiGameStandInResetForTest();
