// GmSplit.cpp: the gold split prompt (a gold edit bounded by the gold the prompt's style names) and the item
// split prompt (a part of one stack, following the stack while open), both over the default dialog class.
#include "Vq/Ui/Game/GmSplit.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Two prompts share one shape: a handler builds its child controls in OnCreate, answers them by
// child code in OnNotify, and on OK notifies the chosen amount before destroying its own frame.
// The gold prompt keeps no amount and asks its edit child for the value and the maximum. The item
// prompt holds the amount itself and passes changes through SetValue, so the edit text and the OK
// button follow; item messages reach it through AnswerMsg, which rereads the stack or closes the
// prompt. A prompt that finds nothing to split is still created and closes on a timer.
constexpr uint32_t SPLIT_DIALOG_STYLES = 0x30;
constexpr unsigned SPLIT_TEXT_MAX_GOLD = 963, SPLIT_TEXT_MAX_ITEMS = 962;
constexpr uint32_t GOLD_SPLIT_BTN_MAX = 0x40000, GOLD_SPLIT_BTN_OK = 0x44000 | FRAME_STYLE_DISABLED,
                   GOLD_SPLIT_BTN_CANCEL = 0x42000;
constexpr uint32_t ITEM_SPLIT_BTN_OK = 0x444000, ITEM_SPLIT_BTN_MAX = 0x440000, ITEM_SPLIT_BTN_CANCEL = 0x442000;
constexpr uint32_t ITEM_SPLIT_EDIT_STYLE = CTL_EDIT_STYLE_NUMERIC, ITEM_SPLIT_SPIN_STYLE = 0x8000;
constexpr unsigned ITEM_SPLIT_EDIT_CHARS = 7;
constexpr uint32_t ITEM_SPLIT_BTN_CLASS_FLAGS = UI_CTL_BTN_SECOND_LOOK;
constexpr uint32_t SPLIT_TIMER_CLOSE = 0;

// Adds the shared style bits to those the creator passed instead of replacing them. The style
// pointer may be null, and then only the base procedure is set.
void SplitClassCreate(FrameClassCreate* record) {
    record->baseProc = CtlDefDlgProc;
    if (record->style) *record->style |= SPLIT_DIALOG_STYLES;
}

// A null caption leaves the button without text. The Max buttons are made this way because their
// caption contains the maximum, which is read later in OnCreate.
uint32_t SplitButton(uint32_t parent, uint32_t style, uint32_t code, const wchar* name, const wchar* caption) {
    const uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, name);
    if (caption) CtlBtnSetText(button, caption);
    return button;
}

// ---- Gold split ----

class GoldSplit : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { SplitClassCreate(record); }

    void OnCreate(uintptr_t record) override {
        // The record holds the create parameter as its first pointer-sized word, hence the double
        // step: read the word, then treat it as the address of the create struct.
        const GmGoldSplitCreate* create = (const GmGoldSplitCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        const uint32_t prompt = FrameCreate(frameId, 0, GM_GOLD_SPLIT_CHILD_PROMPT, CtlTextProc, 0, u"TxtPrompt");
        if (create->prompt) CtlTextSetText(prompt, create->prompt);
        // The storable style is tested first, so it wins if both bits are set; with neither, the
        // edit is bounded by carried gold.
        const uint32_t editStyle = FrameTestStyles(frameId, GM_GOLD_SPLIT_STYLE_STORABLE)      ? GM_GOLD_EDIT_STYLE_STORABLE
                                   : FrameTestStyles(frameId, GM_GOLD_SPLIT_STYLE_WITHDRAWABLE) ? GM_GOLD_EDIT_STYLE_WITHDRAWABLE
                                                                                                : GM_GOLD_EDIT_STYLE_CARRIED;
        const uint32_t edit = FrameCreate(frameId, editStyle, GM_GOLD_SPLIT_CHILD_GOLD_EDIT, GmGoldEditProc, 0, u"GoldEdit");
        SplitButton(frameId, GOLD_SPLIT_BTN_MAX, GM_GOLD_SPLIT_CHILD_MAX, u"BtnMax", nullptr);
        // OK starts disabled through its style and is enabled once the edit reports a nonzero
        // value or Max is clicked.
        SplitButton(frameId, GOLD_SPLIT_BTN_OK, GM_GOLD_SPLIT_CHILD_OK, u"BtnOk", create->okCaption);
        SplitButton(frameId, GOLD_SPLIT_BTN_CANCEL, GM_GOLD_SPLIT_CHILD_CANCEL, u"BtnCancel", TextGet(TEXT_ID_CANCEL));
        FrameSetKeyFocus(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD));
        FrameApplyForm(frameId, u"GmGoldSplit");
        // Why: moving nothing is no amount: with a minimum of 1, a maximum of 0 is "nothing to move".
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 1, nullptr);
        const uint32_t maximum = (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, 0, nullptr);
        // Sets the first caption directly; later changes arrive as GM_GOLD_EDIT_NOTIFY_MAXIMUM and
        // go through the same method.
        SetMaxCaption(maximum);
        // The frame is being made: it closes on its first timer instead of under its creator's feet.
        if (maximum < 1) FrameSetTimer(frameId, SPLIT_TIMER_CLOSE, 0);
    }
    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code == SPLIT_TIMER_CLOSE) FrameDestroy(frameId);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const uint32_t edit = FrameGetChild(frameId, GM_GOLD_SPLIT_CHILD_GOLD_EDIT);
        switch (notify.childCode) {
        case GM_GOLD_SPLIT_CHILD_GOLD_EDIT:
            // The edit drives the prompt: a value of 0 disables OK, a new maximum rewrites the Max
            // caption, and the below-minimum notice closes the prompt.
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
                FrameEnable(Ok(), notify.wparam != 0);
            else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                SetMaxCaption((uint32_t)notify.wparam);
            else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_BELOW_MIN)
                FrameDestroy(frameId);
            return;
        case GM_GOLD_SPLIT_CHILD_MAX:
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_TO_MAX, 0, nullptr);
            FrameEnable(Ok(), 1);
            return;
        case GM_GOLD_SPLIT_CHILD_OK: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // The amount is fetched at the moment of the click, since this class stores no copy
            // that could lag behind the edit.
            const uint32_t value = (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, 0, nullptr);
            // The receiver may destroy the prompt while handling the notification. The id is
            // therefore kept in a local, no member is read afterwards, and FrameIsValid prevents a
            // second destroy.
            const uint32_t self = frameId;
            FrameNotify(self, GM_GOLD_SPLIT_NOTIFY_AMOUNT, value, 0);
            if (FrameIsValid(self)) FrameDestroy(self);
            return;
        }
        case GM_GOLD_SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        default:
            return;
        }
    }

private:
    uint32_t Ok() const { return FrameGetChild(frameId, GM_GOLD_SPLIT_CHILD_OK); }
    // Formats in two steps: the amount becomes gold text first, and that text is then inserted as
    // a segment of the caption.
    void SetMaxCaption(uint32_t maximum) {
        CtlBtnSetText(FrameGetChild(frameId, GM_GOLD_SPLIT_CHILD_MAX),
                      TextFormat(SPLIT_TEXT_MAX_GOLD, TEXT_PARAM_SEGMENT1, GmGoldCallsGet().formatGold(maximum, 1)));
    }
};

// ---- Item split ----

class ItemSplit : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { SplitClassCreate(record); }

    void OnCreate(uintptr_t record) override {
        const GmItemSplitCreate* create = (const GmItemSplitCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        if (!create->itemId) ASSERT_TEXT("param->itemId");
        // The id is the one thing kept from the create struct, which GmItemSplitOpen holds on its
        // stack; the struct must not be used after creation.
        m_itemId = create->itemId;
        const uint32_t prompt = FrameCreate(frameId, 0, GM_ITEM_SPLIT_CHILD_PROMPT, CtlTextProc, 0, u"TxtPrompt");
        if (create->prompt) CtlTextSetText(prompt, create->prompt);
        const uint32_t edit = FrameCreate(frameId, ITEM_SPLIT_EDIT_STYLE, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlGameEditProc,
                                          0, u"EditValue");
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, ITEM_SPLIT_EDIT_CHARS + 1, nullptr);
        const uint32_t spinner =
            FrameCreate(frameId, ITEM_SPLIT_SPIN_STYLE, GM_ITEM_SPLIT_CHILD_SPINNER, UiCtlSpinnerProc, 0, u"Spinner");
        // The amount does not live in the spinner. OnNotify takes its up and down notices as
        // single steps from m_value.
        const UiCtlSpinnerRange range = {0, 1};
        FrameSendMsg(spinner, UI_CTL_SPINNER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        // The three buttons are created in list order before the loop body runs. They must exist
        // before ReadMaximum and SetValue, which look up Max and OK by child code.
        for (uint32_t button : {SplitButton(frameId, ITEM_SPLIT_BTN_OK, GM_ITEM_SPLIT_CHILD_OK, u"BtnOk", create->okCaption),
                                SplitButton(frameId, ITEM_SPLIT_BTN_MAX, GM_ITEM_SPLIT_CHILD_MAX, u"BtnMax", nullptr),
                                SplitButton(frameId, ITEM_SPLIT_BTN_CANCEL, GM_ITEM_SPLIT_CHILD_CANCEL, u"BtnCancel",
                                            TextGet(TEXT_ID_CANCEL))})
            FrameSetClassFlags(button, UiCtlBtnProc, ITEM_SPLIT_BTN_CLASS_FLAGS, 0);
        FrameApplyForm(frameId, u"GmItemSplit");
        // Both messages are handled in AnswerMsg: the first rereads the stack size, the second
        // closes the prompt.
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_106);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0F1);
        ReadMaximum();
        if (m_maximum < 2) {
            // Why: the stack is the server's; one that shrank to one before the prompt opened is no error of the
            // caller. The prompt closes instead of splitting.
            LogMsg(LOG_ERROR, "GmItemSplitProc: item %u holds %u; nothing to split, the prompt closes", m_itemId,
                   m_maximum);
            // Closing waits for the timer because creation is still under way: GmItemSplitOpen
            // goes on to use the new frame's id after FrameCreate returns.
            FrameSetTimer(frameId, SPLIT_TIMER_CLOSE, 0);
            SetValue(0); // nothing offered while it closes
            return;
        }
        // m_value is already 1 here, but the call is still needed to fill the edit and enable OK.
        SetValue(1);
        FrameSetKeyFocus(edit);
    }
    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code == SPLIT_TIMER_CLOSE) FrameDestroy(frameId);
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Rereads the stack and lowers the amount if it no longer fits, but never raises it. With 8
    // chosen, a stack falling from 10 to 5 gives 5, and the amount stays 5 if the stack grows back
    // to 10. A stack of 0 gives amount 0, which disables OK.
    void ReadMaximum() {
        const uint32_t maximum = GmGoldCallsGet().quantity(m_itemId);
        if (maximum == m_maximum) return;
        m_maximum = maximum;
        CtlBtnSetText(Child(GM_ITEM_SPLIT_CHILD_MAX), TextFormat(SPLIT_TEXT_MAX_ITEMS, TEXT_PARAM_NUM1, maximum));
        if (m_value > m_maximum) SetValue(m_maximum);
    }
    // Stores the amount and brings the edit and OK into line with it. It does not check the range,
    // so callers must pass at most m_maximum. Zero means no amount: the edit is emptied and OK
    // disabled.
    void SetValue(uint32_t v) {
        m_value = v;
        wchar text[16] = {};
        if (v) StrPrintf(text, 16, u"%u", v);
        CtlEditSetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), text);
        FrameEnable(Child(GM_ITEM_SPLIT_CHILD_OK), v != 0);
    }

    uint32_t m_itemId = 0;
    uint32_t m_value = 1;
    // Starts at a value no ordinary stack has, so the first ReadMaximum sees a change and sets the
    // Max caption.
    uint32_t m_maximum = 0xFFFFFFFF;
    // Kept for whoever opened the prompt: set and returned by messages, and not used in the split
    // itself.
    GmItemSplitTarget m_target = {};
};

void ItemSplit::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    switch (notify.childCode) {
    case GM_ITEM_SPLIT_CHILD_EDIT: {
        if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED) return;
        wchar text[16];
        CtlEditGetText(notify.childId, 16, text);
        const uint32_t n = GmItemSplitParse(text);
        // An amount above the maximum is refused by writing the old one back: with a maximum of
        // 20, typing 25 after 2 restores 2. Text that does not parse counts as 0 and clears the
        // edit. Setting the value also normalizes the text, so "010" becomes "10".
        SetValue(n > m_maximum ? m_value : n);
        return;
    }
    case GM_ITEM_SPLIT_CHILD_SPINNER: {
        if (notify.notifyId != UI_CTL_SPINNER_NOTIFY_DOWN && notify.notifyId != UI_CTL_SPINNER_NOTIFY_UP) return;
        const uint32_t next = notify.notifyId == UI_CTL_SPINNER_NOTIFY_UP ? m_value + 1 : m_value - 1;
        // Unsigned wrap is covered by this test: stepping down from 0 gives 0xFFFFFFFF, which
        // exceeds the maximum and is ignored. Stepping down from 1 or up from the maximum is
        // ignored too.
        if (next != 0 && next <= m_maximum) SetValue(next);
        return;
    }
    case GM_ITEM_SPLIT_CHILD_OK: {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        const uint32_t self = frameId;
        // The item id goes first and the amount second, unlike the gold prompt, which sends its
        // amount first. As there, the local id covers a receiver that destroys the prompt.
        FrameNotify(self, GM_ITEM_SPLIT_NOTIFY_AMOUNT, m_itemId, m_value);
        if (FrameIsValid(self)) FrameDestroy(self);
        return;
    }
    case GM_ITEM_SPLIT_CHILD_MAX:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // The whole stack is a valid amount, so the maximum is not reduced by one.
        SetValue(m_maximum);
        FrameSetKeyFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT));
        return;
    case GM_ITEM_SPLIT_CHILD_CANCEL:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
        return;
    default:
        return;
    }
}

// Returns true for the messages it handles and false for the rest; the answer is set to 0 in
// either case. The target is copied in and out by value, so the sender's struct is not held.
bool ItemSplit::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    const uint32_t* words = (const uint32_t*)msg;
    switch (hdr->msgId) {
    case GM_ITEM_SPLIT_MSG_GET_TARGET:
        if (!result) ASSERT_TEXT("inventorySlot");
        *(GmItemSplitTarget*)result = m_target;
        return true;
    case GM_ITEM_SPLIT_MSG_SET_TARGET:
        if (!msg) ASSERT_TEXT("inventorySlot");
        m_target = *(const GmItemSplitTarget*)msg;
        return true;
    case UI_MSG_ITEM_106:
        // The item id is the first word in this message but the second in UI_MSG_ITEM_0F1.
        // Messages about other items are ignored.
        if (words && words[0] == m_itemId) ReadMaximum();
        return true;
    case UI_MSG_ITEM_0F1:
        if (words && words[1] == m_itemId) FrameDestroy(frameId);
        return true;
    default:
        return false;
    }
}

} // namespace

// Accepts digits only: a sign, a space or a letter anywhere makes the result 0, so "12a" gives 0
// and not 12. Null also gives 0.
uint32_t GmItemSplitParse(const wchar* text) {
    if (!text) return 0;
    for (const wchar* c = text; *c; ++c)
        if (*c < u'0' || *c > u'9') return 0;
    // Why: decimal whatever the leading digits: a player typing "010" means ten, not eight.
    return StrToUnsigned(text, nullptr, 10);
}

int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GoldSplit>::Proc(hdr, msg, result);
}

int32_t GmItemSplitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ItemSplit>::Proc(hdr, msg, result);
}

// Replaces any child already using this code, so a parent has at most one such prompt per code.
// The returned id may belong to a prompt that is about to close on its timer because the stack
// holds fewer than two.
uint32_t GmItemSplitOpen(uint32_t parent, uint32_t style, uint32_t code, uint32_t itemId, uint32_t okText,
                         uint32_t promptText) {
    if (const uint32_t old = FrameGetChild(parent, code)) FrameDestroy(old);
    // These buffers back the caption pointers in the create struct, so they must outlive the
    // FrameCreate call.
    TArray<wchar> ok, prompt;
    const GmItemSplitCreate create = {itemId, TextGetInto(&ok, okText), TextGetInto(&prompt, promptText)};
    const uint32_t frame = FrameCreate(parent, style, code, GmItemSplitProc, (uintptr_t)&create, nullptr);
    if (frame) FrameAddClass(frame, UiCtlDlgProc, 0);
    return frame;
}
