// DlgNetCancel.cpp: the network wait dialog over the game message box: its texts, and the timer that shows
// it and gives it the key focus.
#include "Vq/Ui/Dialog/DlgNetCancel.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"

namespace {

// Why: created hidden so that a short wait never shows it; kept open after the cancel click, because its
// creator decides when the wait ends.
constexpr uint32_t DLG_NET_CANCEL_STYLE =
    (uint32_t)FRAME_STYLE_HIDDEN | (uint32_t)DLG_MSG_STYLE_BTN_CANCEL | (uint32_t)DLG_MSG_STYLE_KEEP_OPEN;
constexpr unsigned DLG_NET_CANCEL_TEXT_WAITING = 342;
constexpr uint32_t DLG_NET_CANCEL_TIMER_SHOW = 0;
constexpr float DLG_NET_CANCEL_SHOW_DELAY = 3.0f; // seconds

void DlgNetCancelClassCreate(uintptr_t msg) {
    FrameClassCreate* record = (FrameClassCreate*)msg;
    *record->style |= DLG_NET_CANCEL_STYLE;
    record->baseProc = UiCtlMsgBoxProc;
}

void DlgNetCancelCreate(uint32_t frameId) {
    FrameSendMsg(frameId, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_CANCEL), nullptr);
    FrameSendMsg(frameId, DLG_MSG_MSG_SET_TEXT, (uintptr_t)TextGet(DLG_NET_CANCEL_TEXT_WAITING), nullptr);
    FrameSetTimer(frameId, DLG_NET_CANCEL_TIMER_SHOW, DLG_NET_CANCEL_SHOW_DELAY);
    // Last: adding a class moves the class chain, and with it this class's instance word.
    FrameAddClass(frameId, UiCtlDlgProc, 0);
}

void DlgNetCancelTimer(uint32_t frameId, const FrameMsgTimer* timer) {
    if (timer->code != DLG_NET_CANCEL_TIMER_SHOW) ASSERT_TEXT("((FrameMsgTimer const *)msg)->code == 0");
    FrameShow(frameId, 1);
    FrameSetKeyFocus(frameId);
}

} // namespace

int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        DlgNetCancelClassCreate(msg);
        break;
    case FRAME_MSG_CREATE:
        DlgNetCancelCreate(hdr->frameId);
        break;
    case FRAME_MSG_TIMER:
        DlgNetCancelTimer(hdr->frameId, (const FrameMsgTimer*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
