// GmPartyContext.cpp: the party confirmation dialog.
#include "Vq/Ui/Game/GmPartyContext.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Asks a yes-or-no question and reports a yes to the parent frame. Creation reads the caller's
// record, keeps the three words that identify the request and makes the question and the two
// buttons as children. Later messages find those children again by their codes, so measuring and
// layout also work on a dialog left empty for want of a question. A click on accept sends the
// three words up, while a click on cancel closes the dialog without notifying.
constexpr uint32_t GM_PC_QUESTION_STYLE = 0x4300, GM_PC_ACCEPT_STYLE = 0xc40000, GM_PC_CANCEL_STYLE = 0x442000;
constexpr uint32_t GM_PC_TEXT_COLOUR = 0xFFF0F0F0;
constexpr float GM_PC_WIDTH = 300, GM_PC_BUTTON_MIN = 100;

// A missing child has frame id 0 and measures as 0 x 0, so callers can add up sizes without
// testing each child.
MathVec2 GmPcSize(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

class GmPartyContext : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const PtConfirmRecord* confirm = record ? *(const PtConfirmRecord* const*)record : nullptr;
        // Why not asserted: the record is the party window's; without a question there is nothing to ask.
        if (!confirm || !confirm->question) {
            LogMsg(LOG_ERROR, "GmPartyContextProc: no question to confirm; the dialog stays empty");
            return;
        }
        // The words are copied because acceptance comes long after creation; the notification then
        // points at this member and not at the caller's record.
        m_result[0] = confirm->action, m_result[1] = confirm->memberType, m_result[2] = confirm->id;
        const uint32_t question = FrameCreate(frameId, GM_PC_QUESTION_STYLE, GM_PARTY_CONTEXT_CHILD_QUESTION, CtlTextMlProc,
                                              (uintptr_t)confirm->question, nullptr);
        if (question) CtlTextMlSetColor(question, GM_PC_TEXT_COLOUR);
        const CtlBtnCreateParam accept = {TextGet(confirm->acceptText)};
        FrameCreate(frameId, GM_PC_ACCEPT_STYLE, GM_PARTY_CONTEXT_CHILD_ACCEPT, UiCtlBtnProc, (uintptr_t)&accept, nullptr);
        const CtlBtnCreateParam cancel = {TextGet(confirm->cancelText)};
        FrameCreate(frameId, GM_PC_CANCEL_STYLE, GM_PARTY_CONTEXT_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)&cancel, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // Accepting only notifies: the dialog does not close itself here, which leaves that to
        // whoever receives the notification.
        if (notify.childCode == GM_PARTY_CONTEXT_CHILD_ACCEPT)
            FrameNotify(frameId, GM_PARTY_CONTEXT_NOTIFY_ACCEPTED, (uintptr_t)m_result, 0);
        else if (notify.childCode == GM_PARTY_CONTEXT_CHILD_CANCEL)
            FrameClose(frameId);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float question = GmPcSize(FrameGetChild(frameId, GM_PARTY_CONTEXT_CHILD_QUESTION), GM_PC_WIDTH).y;
        // One empty text line separates the question from the buttons: a question 40 high, a line
        // of 16 and a button of 24 give 300 x 80.
        const float button = GmPcSize(FrameGetChild(frameId, GM_PARTY_CONTEXT_CHILD_ACCEPT)).y;
        *measure.result = {GM_PC_WIDTH, question + FrameGetTextStyleHeight(0) + button};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float right = layout.width, row = 0;
        // Buttons are packed from the right edge, accept first. In a width of 300, an accept
        // button measuring 80 is widened to 100 and lands at x 200; a cancel button of 120 then
        // lands at x 80.
        for (uint32_t code : {GM_PARTY_CONTEXT_CHILD_ACCEPT, GM_PARTY_CONTEXT_CHILD_CANCEL}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button) continue;
            const MathVec2 size = GmPcSize(button);
            const float width = std::max(size.x, GM_PC_BUTTON_MIN);
            right -= width;
            FrameSetRect(button, {right, 0}, {width, size.y});
            row = std::max(row, size.y);
        }
        if (const uint32_t question = FrameGetChild(frameId, GM_PARTY_CONTEXT_CHILD_QUESTION)) {
            const float bottom = row + FrameGetTextStyleHeight(0);
            FrameSetRect(question, {0, bottom}, {layout.width, std::max(0.0f, layout.height - bottom)});
        }
    }

private:
    uint32_t m_result[3] = {};
};

} // namespace

int32_t GmPartyContextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmPartyContext>::Proc(hdr, msg, result);
}
