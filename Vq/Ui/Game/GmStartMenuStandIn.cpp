// GmStartMenuStandIn.cpp: the least form of the menu divider, which the start menu needs before its own
// control is built: a row 8 units high that draws nothing.
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include "Engine/Gr/Gr.h"

namespace {
constexpr float SM_STAND_IN_DIVIDER_HEIGHT = 8;
} // namespace

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameMsgMeasure* measure = (FrameMsgMeasure*)msg;
        measure->result->y = SM_STAND_IN_DIVIDER_HEIGHT;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

