// UiCtlTextShy.cpp: the shy label: a text label that fades while the mouse is over a watched sibling.
#include "Vq/Ui/Controls/UiCtlLink.h"

#include "Engine/Controls/CtlText.h"

namespace {

// Holds a text label at 0.2 opacity while the mouse focus is on a watched sibling frame or inside
// it, and brings it back to 1 when the focus leaves. The frame's one word of state, *hdr->param,
// keeps the sibling's child code rather than its frame id, so the sibling is looked up afresh for
// each message that needs it. Focus moves and changes of the watched code both come down to a
// pair, inside before and inside after, and a fade starts only where the two differ.
constexpr uint32_t UI_TEXT_SHY_NONE = 0xFFFFFFFF;
constexpr float UI_TEXT_SHY_FADED = 0.2f;
constexpr float UI_TEXT_SHY_IN_SECONDS = 0.2f, UI_TEXT_SHY_OUT_SECONDS = 0.6f;

// The watched sibling: the parent's child with the code; 0 for none.
uint32_t UiTextShySibling(uint32_t frameId, uint32_t childCode) {
    if (childCode == UI_TEXT_SHY_NONE) return 0;
    const uint32_t parent = FrameGetParent(frameId);
    return parent ? FrameGetChild(parent, childCode) : 0;
}

// 1 when frame is the sibling or lies inside it.
bool UiTextShyInside(uint32_t sibling, uint32_t frame) {
    return sibling && frame && FrameIsValid(frame) && FrameIsAncestor(sibling, frame);
}

void UiTextShyFade(uint32_t frameId, bool wasInside, bool isInside) {
    if (wasInside == isInside) return;
    if (isInside)
        FrameFadeOpacity(frameId, 1.0f, UI_TEXT_SHY_FADED, UI_TEXT_SHY_IN_SECONDS, 0);
    else
        FrameFadeOpacity(frameId, UI_TEXT_SHY_FADED, 1.0f, UI_TEXT_SHY_OUT_SECONDS, 0);
}

} // namespace

int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = UI_TEXT_SHY_NONE;
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        return 0;
    case FRAME_MSG_MOUSE_FOCUS: {
        const FrameMsgMouseFocus& focus = *(const FrameMsgMouseFocus*)msg;
        const uint32_t sibling = UiTextShySibling(hdr->frameId, (uint32_t)*hdr->param);
        UiTextShyFade(hdr->frameId, UiTextShyInside(sibling, focus.previous),
                      UiTextShyInside(sibling, focus.focus));
        break;
    }
    case UI_CTL_TEXT_SHY_MSG_WATCH: {
        // The mouse stays put when the watch changes, so one focused frame is tested against the
        // old and the new sibling: if it lies in the new one only, the label fades at once.
        const uint32_t under = FrameGetMouseFocus();
        const uint32_t before = UiTextShySibling(hdr->frameId, (uint32_t)*hdr->param);
        *hdr->param = (uint32_t)msg;
        const uint32_t after = UiTextShySibling(hdr->frameId, (uint32_t)msg);
        UiTextShyFade(hdr->frameId, UiTextShyInside(before, under), UiTextShyInside(after, under));
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
