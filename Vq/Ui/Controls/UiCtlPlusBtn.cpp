// UiCtlPlusBtn.cpp: the "+" button: a game button without a box, labelled "+", a little wider than its
// caption asks.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"

namespace {
constexpr uint32_t UI_CTL_PLUS_BTN_STYLE = CTL_BTN_STYLE_NO_BOX; // 0x40000
constexpr uint32_t UI_CTL_PLUS_BTN_CLASS_FLAGS = 1;
constexpr unsigned UI_CTL_PLUS_BTN_TEXT = 8; // a literal parameter shown as it stands
constexpr float UI_CTL_PLUS_BTN_EXTRA_WIDTH = 16;
} // namespace

int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= UI_CTL_PLUS_BTN_STYLE;
        create->baseProc = UiCtlBtnProc;
        create->baseFlags |= UI_CTL_PLUS_BTN_CLASS_FLAGS;
        return 0;
    }
    case FRAME_MSG_CREATE:
        CtlBtnSetText(hdr->frameId, TextFormat(UI_CTL_PLUS_BTN_TEXT, TEXT_PARAM_STR1, u"+"));
        return 0;
    case FRAME_MSG_MEASURE: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        ((const FrameMsgMeasure*)msg)->result->x += UI_CTL_PLUS_BTN_EXTRA_WIDTH;
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
