// UiCtlSpinner.cpp: the spinner: two step buttons that notify the spinner's parent, laid out one above the
// other over the spinner's rectangle.
#include "Vq/Ui/Controls/UiCtlSpinner.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Turns clicks on two child buttons into step notifications: OnCreate makes the children under
// fixed codes, OnLayout finds them again by those codes to size them, and OnNotify reads the code
// of the notifying child to pick the direction. No amount is held here, so counting the steps is
// left to whoever receives them.
class UiSpinner : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0, UI_CTL_SPINNER_CHILD_DOWN, UiCtlBtnProc, 0, nullptr);
        FrameCreate(frameId, 0, UI_CTL_SPINNER_CHILD_UP, UiCtlBtnProc, 0, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Other button notifications end here, and a click from an unknown child code sends
        // nothing.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify.childCode == UI_CTL_SPINNER_CHILD_DOWN)
            FrameNotify(frameId, UI_CTL_SPINNER_NOTIFY_DOWN, 0, 0);
        else if (notify.childCode == UI_CTL_SPINNER_CHILD_UP)
            FrameNotify(frameId, UI_CTL_SPINNER_NOTIFY_UP, 0, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // A height of 30 gives two buttons of 15, the second starting at 15.
        const float half = layout.height / 2;
        FrameSetRect(FrameGetChild(frameId, UI_CTL_SPINNER_CHILD_DOWN), {0, 0}, {layout.width, half});
        FrameSetRect(FrameGetChild(frameId, UI_CTL_SPINNER_CHILD_UP), {0, half}, {layout.width, half});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_CTL_SPINNER_MSG_SET_RANGE) return false;
        if (!msg) ASSERT_TEXT("range");
        // Copied whole, so the sender's record need not outlive the message.
        m_range = *(const UiCtlSpinnerRange*)msg;
        return true;
    }

private:
    UiCtlSpinnerRange m_range = {0, 1};
};

} // namespace

int32_t UiCtlSpinnerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiSpinner>::Proc(hdr, msg, result);
}
