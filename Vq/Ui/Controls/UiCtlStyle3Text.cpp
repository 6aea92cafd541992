// UiCtlStyle3Text.cpp: a label in text style 3.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Engine/Controls/CtlText.h"

namespace {
// Derives a label class from the engine's text class, which handles everything except class
// creation.
constexpr int32_t UI_CTL_STYLE3_TEXT_STYLE = 3;
} // namespace

int32_t UiCtlStyle3TextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        // Set before the base procedure sees the creation message, which still reaches it.
        FrameSetTextStyle(hdr->frameId, UI_CTL_STYLE3_TEXT_STYLE);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
