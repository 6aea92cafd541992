// UiCtlGroupHeader.cpp: the group header: an expand button and a name that opens and closes a group.
#include "Vq/Ui/Controls/UiCtlLink.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Builds a header frame from two children, an expand button and a text button, and keeps no state
// of its own: whether the group is open is the button's checked state. A mouse press on the name
// becomes a click on the button. The button's checked and unchecked notifications go on to the
// parent as one code with 1 or 0, and messages sent to the header are answered through the child
// concerned.
constexpr uint32_t UI_GROUP_HEADER_NAME_STYLE = 0xa0000;
constexpr uint32_t UI_GROUP_HEADER_GAMEPAD_FLAGS = 48;
constexpr uint32_t UI_GROUP_HEADER_COLOUR = 0xffffeab8, UI_GROUP_HEADER_HOVER_COLOUR = 0xfffff5df;
constexpr int32_t UI_GROUP_HEADER_TEXT_STYLE = 8;
constexpr unsigned UI_GROUP_HEADER_NOTIFY_TOGGLED = 7, UI_GROUP_HEADER_NOTIFY_NAMED = 8;

class UiCtlGroupHeader : public UiCtlHandler {
public:
    // The expand button.
    uint32_t GetExpandButton() const { return FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHILD_OPEN); }
    uint32_t GetName() const { return FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHILD_NAME); }

    void OnCreate(uintptr_t record) override {
        // record points at a word holding the create parameter, so the word is read first and then
        // taken as the pointer to the coded name.
        const wchar* codedName = (const wchar*)*(const uintptr_t*)record;
        // Asking with every bit set fetches the styles in one call for both tests below.
        const uint32_t styles = FrameTestStyles(frameId, ~0u);
        FrameCreate(frameId, 0, UI_CTL_GROUP_HEADER_CHILD_OPEN, UiCtlBtnExpandProc, 0, u"CheckOpen");
        const uint32_t name = FrameCreate(frameId, UI_GROUP_HEADER_NAME_STYLE, UI_CTL_GROUP_HEADER_CHILD_NAME,
                                          CtlTextBtnProc, (uintptr_t)codedName, u"TxtName");
        FrameApplyForm(frameId, u"UiCtlGroupHeader");
        // A fixed header hides its button instead of leaving it out, so GetExpandButton still
        // finds a frame for the open messages.
        if (styles & UI_CTL_GROUP_HEADER_STYLE_FIXED) {
            FrameShow(GetExpandButton(), 0);
            FrameEnable(name, 0);
        } else {
            FrameSetGamepadFlags(frameId, UI_GROUP_HEADER_GAMEPAD_FLAGS, 0);
        }
        if (styles & UI_CTL_GROUP_HEADER_STYLE_NO_MOUSE) FrameSetMouseMask(name, 0, ~0u);
        // The colours go by address; the constants have static storage, so the pointers stay valid
        // after OnCreate returns.
        FrameSendMsg(name, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&UI_GROUP_HEADER_COLOUR, nullptr);
        FrameSendMsg(name, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&UI_GROUP_HEADER_HOVER_COLOUR, nullptr);
        CtlTextBtnSetTextFlags(name, FRAME_TEXT_SINGLE_LINE);
        FrameSetTextStyle(name, UI_GROUP_HEADER_TEXT_STYLE);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The early return keeps the button's other notifications from being tested against the
        // codes of the name.
        if (notify.childCode == UI_CTL_GROUP_HEADER_CHILD_OPEN) {
            if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED || notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotify(frameId, UI_GROUP_HEADER_NOTIFY_TOGGLED,
                            notify.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
            return;
        }
        if (notify.childCode != UI_CTL_GROUP_HEADER_CHILD_NAME) return;
        if (notify.notifyId == CTLTEXTBTN_NOTIFY_DECODED) {
            FrameNotify(frameId, UI_GROUP_HEADER_NOTIFY_NAMED, 0, 0);
        } else if (notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN && notify.lparam &&
                   *(const uint32_t*)notify.lparam == 0) {
            // Clicks the button rather than notifying the parent here, so the toggled notification
            // comes from the button's own change of state.
            if (const uint32_t button = GetExpandButton()) CtlBtnClick(button);
        }
    }

    // Returns true for the four messages handled and false for others; *answer is 0 either way.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_CTL_GROUP_HEADER_MSG_IS_OPEN:
            if (!msg) ASSERT_TEXT("isOpen");
            *(uint32_t*)msg = CtlBtnIsChecked(GetExpandButton());
            return true;
        case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
            TArray<wchar>* decodedName = (TArray<wchar>*)msg;
            if (!decodedName) ASSERT_TEXT("decodedName");
            uint32_t chars = 0;
            FrameSendMsg(GetName(), CTLTEXTBTN_MSG_GET_TEXT_LENGTH, (uintptr_t)&chars, nullptr);
            // One element more than the reported length, for the terminator: a length of 5 gives a
            // count of 6, an empty name 1.
            decodedName->SetCount(chars + 1);
            CtlTextBtnGetText(GetName(), decodedName->Ptr(), decodedName->Count());
            return true;
        }
        case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
            CtlBtnSetChecked(GetExpandButton(), msg ? 1 : 0);
            return true;
        case UI_CTL_GROUP_HEADER_MSG_SET_NAME:
            if (!msg) ASSERT_TEXT("codedName");
            CtlTextBtnSetText(GetName(), (const wchar*)msg);
            return true;
        default:
            return false;
        }
    }
};

} // namespace

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiCtlGroupHeader>::Proc(hdr, msg, result);
}

// The class is local to this source, so outside callers get the same lookup as GetExpandButton
// from the frame id alone.
uint32_t UiCtlGroupHeaderGetExpandButton(uint32_t frameId) {
    return FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHILD_OPEN);
}
