// VnQuantity.cpp: the quantity picker: its clamping rule, the edit's parsing and the frame class.
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t VN_QUANTITY_EDIT_STYLE = 0x800000, VN_QUANTITY_SPINNER_STYLE = 0x8000,
                   VN_QUANTITY_LABEL_STYLE = 0x28000;
// Ten digits are enough for the largest 32-bit number, 4294967295.
constexpr unsigned VN_QUANTITY_EDIT_CHARS = 10;
constexpr uint32_t VN_QUANTITY_LABEL_TEXT = 1044;
// Room for any text the edit holds (its capacity) and a terminator.
constexpr unsigned VN_QUANTITY_TEXT_ROOM = VN_QUANTITY_EDIT_CHARS + 1;

// Holds the value as a number; the edit only displays it. Spinner and typing go through
// UserChange, which notifies the parent, while messages from code go through Store, which does
// not. Both receive values already clamped, so the two paths keep the same rule.
class VnQuantity : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a word that holds the create parameter's address; either may be
        // null.
        const VnQuantityCreate* create = record ? (const VnQuantityCreate*)*(const uintptr_t*)record : nullptr;
        const uint32_t edit =
            FrameCreate(frameId, VN_QUANTITY_EDIT_STYLE, VN_QUANTITY_CHILD_EDIT, UiCtlGameEditProc, 0, u"Edit");
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, VN_QUANTITY_EDIT_CHARS, nullptr);
        const uint32_t spinner = FrameCreate(frameId, VN_QUANTITY_SPINNER_STYLE, VN_QUANTITY_CHILD_SPINNER,
                                             UiCtlSpinnerProc, 0, u"Spinner");
        // The spinner serves only as a pair of buttons: OnNotify uses its up and down
        // notifications and computes the number itself, so this range does not limit the quantity.
        const UiCtlSpinnerRange range = {0, 1};
        FrameSendMsg(spinner, UI_CTL_SPINNER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        const uint32_t label =
            FrameCreate(frameId, VN_QUANTITY_LABEL_STYLE, VN_QUANTITY_CHILD_LABEL, CtlTextProc, 0, u"TxtLabel");
        CtlTextSetText(label, TextGet(VN_QUANTITY_LABEL_TEXT));
        FrameApplyForm(frameId, u"VnQuantity");
        if (!create) {
            // The defaults (step, maximum and value all 1) stay in force and only have to be
            // shown.
            WriteEdit();
            return;
        }
        m_step = create->step ? create->step : 1;
        m_maximum = create->maximum;
        // With step 10 and maximum 250, a requested 37 starts as 30.
        const uint32_t value = VnQuantityClamp(create->value, m_step, m_maximum);
        if (value != m_value) {
            m_value = value;
            WriteEdit();
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == VN_QUANTITY_CHILD_SPINNER) {
            // The spinner's result is written to the edit at once, unlike typing, since the user
            // is not in the middle of entering text.
            if (notify.notifyId == UI_CTL_SPINNER_NOTIFY_DOWN) UserChange(VnQuantityStepDown(m_value, m_step, m_maximum), true);
            else if (notify.notifyId == UI_CTL_SPINNER_NOTIFY_UP) UserChange(VnQuantityStepUp(m_value, m_step, m_maximum), true);
            return;
        }
        if (notify.childCode != VN_QUANTITY_CHILD_EDIT) return;
        switch (notify.notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED: {
            // Typing 37 with step 10 and maximum 250 stores and announces 30 while the edit still
            // reads 37. An emptied edit parses as 0 and so counts as one step.
            wchar text[VN_QUANTITY_TEXT_ROOM] = {};
            CtlEditGetText(notify.childId, VN_QUANTITY_TEXT_ROOM, text);
            // The text stays as typed until editing ends.
            UserChange(VnQuantityClamp(VnQuantityParse(text), m_step, m_maximum), false);
            return;
        }
        case CTL_EDIT_NOTIFY_FOCUS_LOST:
            // Replaces what was typed with the stored value, so 37 becomes the 30 that is really
            // in use.
            WriteEdit();
            return;
        case CTL_EDIT_NOTIFY_ENTER:
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB:
            // Gives up the key focus to end editing; writing the value back is left to the
            // focus-lost case.
            FrameSetKeyFocus(0);
            return;
        default:
            return;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case VN_QUANTITY_MSG_GET_VALUE:
            if (!result) ASSERT_TEXT("result");
            *(uint32_t*)result = m_value;
            return true;
        case VN_QUANTITY_MSG_SET_STEP:
            // Because the value is left alone here, a caller changing both should send the step
            // before the maximum or value, so that their clamping uses the new step.
            m_step = msg ? (uint32_t)msg : 1;
            return true;
        case VN_QUANTITY_MSG_SET_MAXIMUM: {
            m_maximum = (uint32_t)msg;
            // A value of 30 with a new maximum of 12 and step 10 becomes 12; raising the maximum
            // leaves 30 as it is.
            Store(VnQuantityClamp(m_value, m_step, m_maximum));
            return true;
        }
        case VN_QUANTITY_MSG_SET_VALUE:
            Store(VnQuantityClamp((uint32_t)msg, m_step, m_maximum));
            return true;
        default:
            return false;
        }
    }

private:
    void WriteEdit() {
        wchar text[16];
        StrPrintf(text, 16, u"%u", m_value);
        CtlEditSetText(FrameGetChild(frameId, VN_QUANTITY_CHILD_EDIT), text);
    }
    // For changes made by code: the parent is not notified, so whoever sends the message must
    // refresh what depends on the value.
    void Store(uint32_t value) {
        if (value == m_value) return;
        m_value = value;
        WriteEdit();
    }
    // The value is stored before the notification, so a parent that asks for it while handling the
    // notification gets the new one. Repeats of the same value are not announced.
    void UserChange(uint32_t value, bool writeEdit) {
        if (value == m_value) return;
        m_value = value;
        if (writeEdit) WriteEdit();
        FrameNotify(frameId, VN_QUANTITY_NOTIFY_CHANGED, value, 0);
    }

    uint32_t m_step = 1;
    uint32_t m_maximum = 1;
    uint32_t m_value = 1;
};

} // namespace

uint32_t VnQuantityClamp(uint32_t candidate, uint32_t step, uint32_t maximum) {
    if (!step) step = 1;
    // Tested before rounding so that a whole stack can be chosen: with step 10 and maximum 33, a
    // candidate of 40 gives 33, while 32 gives 30 and 4 gives 10.
    if (candidate > maximum) return maximum;
    if (candidate < step) return step;
    return candidate - candidate % step;
}

uint32_t VnQuantityStepDown(uint32_t value, uint32_t step, uint32_t maximum) {
    if (!step) step = 1;
    // Testing value < step first keeps the subtraction from wrapping below 0. From a maximum of 33
    // with step 10, one step down computes 23 and lands on 20.
    return VnQuantityClamp(value < step ? step : value - step, step, maximum);
}

uint32_t VnQuantityStepUp(uint32_t value, uint32_t step, uint32_t maximum) {
    if (!step) step = 1;
    uint32_t sum;
    // For example 4294967290 plus a step of 10 would wrap to 4, which the clamp would turn into
    // 10.
    if (__builtin_add_overflow(value, step, &sum)) {
        // Why: past 32 bits the sum wraps to a small number; the furthest the spinner can go is the largest
        // multiple of the step within the maximum.
        return maximum < step ? step : maximum - maximum % step;
    }
    return VnQuantityClamp(sum, step, maximum);
}

uint32_t VnQuantityParse(const wchar* text) {
    if (!text) return 0;
    while (*text == u' ' || *text == u'\t') ++text;
    // The 32-bit limit is checked after each digit, so the next multiplication by ten always fits
    // in 64 bits. The text "12a3" gives 12, and "-5" gives 0 because it has no leading digit.
    uint64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (uint64_t)(*text - u'0');
        // Why: more digits than 32 bits hold give the largest number instead of wrapping to a small one.
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return (uint32_t)value;
}

int32_t VnQuantityFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnQuantity>::Proc(hdr, msg, result);
}

uint32_t VnQuantityGetValue(uint32_t frameId) {
    // Reads as 0 when the frame does not answer.
    uint32_t value = 0;
    FrameSendMsg(frameId, VN_QUANTITY_MSG_GET_VALUE, 0, &value);
    return value;
}

void VnQuantitySetValue(uint32_t frameId, uint32_t value) {
    FrameSendMsg(frameId, VN_QUANTITY_MSG_SET_VALUE, value, nullptr);
}
