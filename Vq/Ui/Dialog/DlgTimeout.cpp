// DlgTimeout.cpp: the confirmation countdown over the game message box: its copied base text and the timer
// whose code carries the seconds left.
#include "Vq/Ui/Dialog/DlgTimeout.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t DLG_TIMEOUT_STYLE = DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_YES; // 0x14000
constexpr float DLG_TIMEOUT_TICK = 1.0f;                                             // seconds

void DlgTimeoutClassCreate(uintptr_t msg) {
    FrameClassCreate* record = (FrameClassCreate*)msg;
    *record->style |= DLG_TIMEOUT_STYLE;
    record->baseProc = UiCtlMsgBoxProc;
}

void DlgTimeoutCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    const wchar* baseText = (const wchar*)*(const uintptr_t*)msg;
    ASSERT(baseText);
    wchar* prop = StrDup(baseText);
    ASSERT(prop);
    *hdr->param = (uintptr_t)prop;
}

void DlgTimeoutTick(const FrameMsgHdr* hdr, const FrameMsgTimer* timer) {
    const uint32_t frameId = hdr->frameId;
    const wchar* baseText = (const wchar*)*hdr->param;
    ASSERT(baseText);
    const uint32_t left = timer->code;
    // Why: compared before rounding, so that a huge frame step cannot overflow the conversion.
    uint32_t passed = left;
    if (timer->elapsed < (float)left) {
        const uint32_t rounded = (uint32_t)(timer->elapsed + 0.5f);
        if (rounded < left) passed = rounded;
    }
    DlgMsgSetText(frameId, TextFormat(DLG_TIMEOUT_TEXT_COUNTDOWN, TEXT_PARAM_SEGMENT1, baseText,
                                      TEXT_PARAM_NUM1, left - passed));
    if (passed < left) {
        FrameSetTimer(frameId, left - passed, DLG_TIMEOUT_TICK);
        return;
    }
    FrameNotify(frameId, DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
    // Why: the parent may have destroyed the dialog on the notification; destroying it again would not do.
    if (FrameIsValid(frameId) && !FrameIsDestroying(frameId)) FrameDestroy(frameId);
}

} // namespace

int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        DlgTimeoutClassCreate(msg);
        break;
    case FRAME_MSG_CREATE:
        DlgTimeoutCreate(hdr, msg);
        break;
    case FRAME_MSG_TIMER:
        DlgTimeoutTick(hdr, (const FrameMsgTimer*)msg);
        return 0;
    case FRAME_MSG_DESTROY:
        // The toolkit has the base class destroy itself too; this class only frees its copy.
        MemFree((void*)*hdr->param);
        *hdr->param = 0;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void DlgTimeoutStart(uint32_t frameId, uint32_t seconds) {
    FrameSetTimer(frameId, seconds, 0);
}
