// UiCtlPanelTight.cpp: the panel with a top inset 2 units smaller, for one-line values.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Ui/Controls/UiCtlFamily.h"

namespace {
constexpr float UI_CTL_PANEL_TIGHT_TOP = 2;
} // namespace

// Why the panel's procedure is called in place: the panel is a class without a base of its own, added on
// top; this class is the panel with one answer changed, so it shares the panel's instance word and flags.
int32_t UiCtlPanelTightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = UiCtlPanelProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_GET_INSETS && result) ((MathRect*)result)->y1 -= UI_CTL_PANEL_TIGHT_TOP;
    return answer;
}
