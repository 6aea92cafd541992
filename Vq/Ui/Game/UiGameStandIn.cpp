// UiGameStandIn.cpp: the least bodies of UiGameStandIn.h: each keeps its value and logs it at Debug.
#include "Vq/Ui/Game/UiGameStandIn.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

UiGameStandInState s_uiGameStandIn;

} // namespace

void GmCamSetFov(float fov) {
    s_uiGameStandIn.fov = fov;
    LogMsg(LOG_DEBUG, "GmCamSetFov(%g): no game camera yet", (double)fov);
}

void GmCamSetRotationSpeed(float factor) {
    s_uiGameStandIn.rotationSpeed = factor;
    LogMsg(LOG_DEBUG, "GmCamSetRotationSpeed(%g): no game camera yet", (double)factor);
}

void AvSetPref(unsigned pref, uint32_t value) {
    if (pref == 0) s_uiGameStandIn.shadowQuality = value;
    LogMsg(LOG_DEBUG, "AvSetPref(%u, %u): no agent-view shadows yet", pref, value);
}

void FrameSetHandheldLayout(uint32_t handheld) {
    s_uiGameStandIn.handheld = handheld != 0;
    LogMsg(LOG_DEBUG, "FrameSetHandheldLayout(%u): no handheld layout yet", handheld);
}

void FrameGamepadSetActive(uint32_t active) {
    s_uiGameStandIn.gamepadActive = active != 0;
    LogMsg(LOG_DEBUG, "FrameGamepadSetActive(%u): no gamepad switch yet", active);
}

void CtlTextMlSetImageTexture(const wchar* path, unsigned cellWidth, unsigned cellHeight) {
    StrCopy(s_uiGameStandIn.imageTexture, path ? path : u"", arrsize(s_uiGameStandIn.imageTexture));
    s_uiGameStandIn.imageCellWidth = path ? cellWidth : 0;
    s_uiGameStandIn.imageCellHeight = path ? cellHeight : 0;
    LogMsg(LOG_DEBUG, "CtlTextMlSetImageTexture(%s, %u, %u): no inline images yet", path ? "file" : "null",
           cellWidth, cellHeight);
}

const UiGameStandInState& UiGameStandInGet() {
    return s_uiGameStandIn;
}

void UiGameStandInResetForTest() {
    MemZero(&s_uiGameStandIn, sizeof(s_uiGameStandIn));
}
