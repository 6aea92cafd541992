// GmStartMenuStandIn.cpp: least forms of the start-menu icon control and the menu divider, which the start
// menu needs before their own windows are built.
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include "Engine/Gr/Gr.h"

namespace {
constexpr float SM_STAND_IN_ICON_SIZE = 24;
constexpr float SM_STAND_IN_DIVIDER_HEIGHT = 8;
constexpr unsigned SM_STAND_IN_MSG_DRAG_MODEL = 96;
// Until the effect icons land: their usual size.
constexpr float SM_STAND_IN_EFFECT_ICON = 32;
} // namespace

int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {SM_STAND_IN_ICON_SIZE, SM_STAND_IN_ICON_SIZE};
        return 0;
    case SM_STAND_IN_MSG_DRAG_MODEL:
        // No icon art yet: no model to drag.
        if (result) *(HGrModel*)result = {};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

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

