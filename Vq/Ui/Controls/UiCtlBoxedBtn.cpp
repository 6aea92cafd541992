// UiCtlBoxedBtn.cpp: the boxed button: a game button that fills a panel, its click told to the panel's parent.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"

namespace {

// A panel with one game button as its child that behaves like the button itself. Its size is the
// button's, click and set-text messages are handed down to the button, and the button's click goes
// up as the panel's own notification, so the owner needn't know about the child.
constexpr uint32_t UI_CTL_BOXED_BTN_CHILD = 0;
// The box's style bits that belong to its button: the button's body.
constexpr uint32_t UI_CTL_BOXED_BTN_PASSED_STYLES = CTL_BTN_STYLE_NO_BOX;

uint32_t UiCtlBoxedBtnButton(uint32_t frameId) {
    return FrameGetChild(frameId, UI_CTL_BOXED_BTN_CHILD);
}

} // namespace

int32_t UiCtlBoxedBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlPanelProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const CtlBtnCreateParam* caption = *(const CtlBtnCreateParam* const*)msg;
        // Just the body bit is handed on; the panel's remaining style bits aren't meant for the
        // button.
        const uint32_t style = FRAME_STYLE_FILL_PARENT | (hdr->styles & UI_CTL_BOXED_BTN_PASSED_STYLES);
        FrameCreate(frameId, style, UI_CTL_BOXED_BTN_CHILD, UiCtlBtnProc, (uintptr_t)caption, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        // Without the button the result stays as the caller left it.
        if (const uint32_t button = UiCtlBoxedBtnButton(frameId))
            FrameMeasure(measure.result, button, {measure.width, measure.height});
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        // The parent hears the click from this frame, under this frame's child code, and not from
        // the inner button.
        if (record.childCode == UI_CTL_BOXED_BTN_CHILD && record.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        break;
    }
    case CTL_BTN_MSG_CLICK:
    case CTL_BTN_MSG_SET_TEXT:
        // The message goes down unchanged with its result pointer, so the button's answer reaches
        // the sender directly.
        if (const uint32_t button = UiCtlBoxedBtnButton(frameId)) FrameSendMsg(button, hdr->msgId, msg, result);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
