// GmStartMenuStandIn.cpp: least forms of the menu divider and the effect icon size, which the start menu needs
// before their own windows are built.
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include "Engine/Gr/Gr.h"

namespace {
constexpr float SM_STAND_IN_DIVIDER_HEIGHT = 8;
// Until the effect icons land: their usual size.
constexpr float SM_STAND_IN_EFFECT_ICON = 32;
} // namespace

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameMsgMeasure* measure = (FrameMsgMeasure*)msg;
        measure->result->y = SM_STAND_IN_DIVIDER_HEIGHT;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

float GmEffectIconSize() {
    return SM_STAND_IN_EFFECT_ICON;
}

