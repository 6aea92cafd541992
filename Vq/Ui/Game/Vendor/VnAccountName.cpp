// VnAccountName.cpp: the account display-name page, its entries and its confirmation dialog.
#include "Vq/Ui/Game/Vendor/VnAccountName.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t VN_ACCT_TEXT_INFO = 58767, VN_ACCT_TEXT_CLOSE = 967, VN_ACCT_TEXT_SET = 58766, VN_ACCT_TEXT_CURRENT = 63278,
                   VN_ACCT_TEXT_CONFIRM = 58768, VN_ACCT_TEXT_DONE = 58769, VN_ACCT_TEXT_LITERAL = 8;
constexpr uint32_t VN_ACCT_STYLE_TEXT = 0x100, VN_ACCT_STYLE_LIST = 0x20000, VN_ACCT_PAGE_STYLE = 0x18000,
                   VN_ACCT_STYLE_BTN = 0x40100, VN_ACCT_STYLE_DIALOG = 48, VN_ACCT_STYLE_ENTRY_TEXT = 0x20300,
                   VN_ACCT_STYLE_CONFIRM_TEXT = 768, VN_ACCT_STYLE_EDIT = 0x92E300, VN_ACCT_STYLE_OK = 0x44300,
                   VN_ACCT_STYLE_CANCEL = 0x42300;
constexpr uint32_t VN_ACCT_ENTRY_TEXT_FLAGS = 64, VN_ACCT_COLOR_SELECTED = 0xFFFFEAB8, VN_ACCT_COLOR_NORMAL = 0xFFF0F0F0;
constexpr int32_t VN_ACCT_CURRENT_TEXT_STYLE = 2;
constexpr uint32_t VN_ACCT_FLAG_CONFIRMING = 1, VN_ACCT_FLAG_ISSUED = 2;
constexpr uint32_t VN_ACCT_CONFIRM_NOTIFY_OK = 7, VN_ACCT_CONFIRM_NOTIFY_CANCEL = 8;
constexpr float VN_ACCT_ENTRY_HEIGHT = 32, VN_ACCT_BUTTON_WIDTH = 100, VN_ACCT_CONFIRM_WIDTH = 300, VN_ACCT_CONFIRM_BUTTON = 120;

struct VnAcctEntryCreate {
    uint32_t isCurrent;
    const wchar* name;
};

// The name quoted for a markup text: none of its characters is read as markup.
void VnAcctQuoted(const wchar* name, wchar (&out)[VN_ACCT_NAME_CHARS + 16]) {
    wchar literal[VN_ACCT_NAME_CHARS + 1];
    const unsigned chars = TextCopyLiteral(literal, name, VN_ACCT_NAME_CHARS + 1);
    const int prefix = StrPrintf(out, VN_ACCT_NAME_CHARS + 16, u"<quote=%u>", chars);
    std::memcpy(out + prefix, literal, (chars + 1) * sizeof(wchar));
}

// Names compared over at most 20 characters, as the list and the button compare them.
int VnAcctCompare(const wchar* a, const wchar* b, unsigned chars) {
    for (unsigned i = 0; i < chars; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

uint32_t VnAcctButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, nullptr);
}

// ---- Entry

class VnAcctNameEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const VnAcctEntryCreate* create = record ? (const VnAcctEntryCreate*)*(const uintptr_t*)record : nullptr;
        FrameSetDepthLayer(FrameCreate(frameId, 0, 0, GmCtlSelectionProc, 0, nullptr), -1);
        const uint32_t name = FrameCreate(frameId, VN_ACCT_STYLE_ENTRY_TEXT, VN_ACCT_NAME_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetLiteral(name, create && create->name ? create->name : u"");
        CtlTextSetTextFlags(name, VN_ACCT_ENTRY_TEXT_FLAGS);
        CtlTextSetColor(name, VN_ACCT_COLOR_NORMAL);
        if (create && create->isCurrent) {
            const uint32_t current = FrameCreate(frameId, VN_ACCT_STYLE_ENTRY_TEXT, VN_ACCT_NAME_ENTRY_CHILD_CURRENT, CtlTextProc, 0, nullptr);
            CtlTextSetText(current, TextGet(VN_ACCT_TEXT_CURRENT));
            CtlTextSetTextFlags(current, VN_ACCT_ENTRY_TEXT_FLAGS);
            FrameSetTextStyle(current, VN_ACCT_CURRENT_TEXT_STYLE);
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (msg.result) *msg.result = {msg.width, VN_ACCT_ENTRY_HEIGHT};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect all = {0, 0, layout.width, layout.height};
        MathRect margins = all;
        FrameMarginsPlace(FrameGetChild(frameId, 0), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &all, nullptr);
        FrameMarginsShrink(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
        if (const uint32_t current = FrameGetChild(frameId, VN_ACCT_NAME_ENTRY_CHILD_CURRENT))
            FrameMarginsPlace(current, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, VN_ACCT_NAME_ENTRY_CHILD_NAME), FRAME_MARGINS_FILL_X | FRAME_MARGINS_CENTER, &margins, nullptr);
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button == 0) FrameNotify(frameId, mouse.flags & FRAME_MOUSE_DOUBLE_CLICK ? 9 : 8, 0, 0);
    }
    void OnMouseHover(uintptr_t record) override {
        FrameSendMsg(FrameGetChild(frameId, 0), GM_CTL_SELECTION_MSG_HIGHLIGHT, record ? 1 : 0, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            const bool selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            CtlTextSetColor(FrameGetChild(frameId, VN_ACCT_NAME_ENTRY_CHILD_NAME), selected ? VN_ACCT_COLOR_SELECTED : VN_ACCT_COLOR_NORMAL);
            FrameSendMsg(FrameGetChild(frameId, 0), GM_CTL_SELECTION_MSG_SELECT, selected, nullptr);
            return true;
        }
        case VN_ACCT_NAME_ENTRY_MSG_GET_NAME:
            if (result) CtlTextGetDecodedText(FrameGetChild(frameId, VN_ACCT_NAME_ENTRY_CHILD_NAME), (TArray<wchar>*)result);
            return true;
        default:
            return false;
        }
    }
};

// ---- Confirmation

class VnAcctNameConfirm : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const wchar* name = record ? (const wchar*)*(const uintptr_t*)record : nullptr;
        TextCopyLiteral(m_name, name, VN_ACCT_NAME_CHARS);
        // Why: the name is a player's; quoted, none of its characters is read as markup.
        wchar quoted[VN_ACCT_NAME_CHARS + 16];
        VnAcctQuoted(m_name, quoted);
        const uint32_t text = FrameCreate(frameId, VN_ACCT_STYLE_CONFIRM_TEXT, 0, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextFormat(VN_ACCT_TEXT_CONFIRM, TEXT_PARAM_STR1, (const wchar*)quoted));
        const uint32_t edit = FrameCreate(frameId, VN_ACCT_STYLE_EDIT, VN_ACCT_CONFIRM_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, VN_ACCT_NAME_CHARS);
        FrameSetKeyFocus(edit);
        FrameEnable(VnAcctButton(frameId, VN_ACCT_STYLE_OK, VN_ACCT_CONFIRM_CHILD_OK, VN_ACCT_TEXT_SET), 0);
        VnAcctButton(frameId, VN_ACCT_STYLE_CANCEL, VN_ACCT_CONFIRM_CHILD_CANCEL, TEXT_ID_CANCEL);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (!msg.result) return;
        float height = 0;
        for (uint32_t code : {0u, (uint32_t)VN_ACCT_CONFIRM_CHILD_EDIT, (uint32_t)VN_ACCT_CONFIRM_CHILD_OK}) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, FrameGetChild(frameId, code), {VN_ACCT_CONFIRM_WIDTH, 0});
            height += size.y;
        }
        *msg.result = {VN_ACCT_CONFIRM_WIDTH, height};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        constexpr uint32_t stack = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        FrameMarginsPlace(FrameGetChild(frameId, 0), stack, &margins, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, VN_ACCT_CONFIRM_CHILD_EDIT), stack, &margins, nullptr);
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_WIDTH, VN_ACCT_CONFIRM_BUTTON, 0, {}, {}};
        FrameMarginsPlace(FrameGetChild(frameId, VN_ACCT_CONFIRM_CHILD_CANCEL), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &margins, &button);
        FrameMarginsPlace(FrameGetChild(frameId, VN_ACCT_CONFIRM_CHILD_OK), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &margins, &button);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_ACCT_CONFIRM_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar typed[VN_ACCT_NAME_CHARS] = {};
            CtlEditGetText(n.childId, VN_ACCT_NAME_CHARS, typed);
            FrameEnable(FrameGetChild(frameId, VN_ACCT_CONFIRM_CHILD_OK), VnAcctCompare(typed, m_name, VN_ACCT_NAME_CHARS) == 0);
        } else if (n.childCode == VN_ACCT_CONFIRM_CHILD_OK && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, VN_ACCT_CONFIRM_NOTIFY_OK, 0, 0);
        } else if (n.childCode == VN_ACCT_CONFIRM_CHILD_CANCEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, VN_ACCT_CONFIRM_NOTIFY_CANCEL, 0, 0);
        }
    }

private:
    wchar m_name[VN_ACCT_NAME_CHARS] = {};
};

// ---- Page

uint32_t VnAcctSortNames(uint32_t a, uint32_t b) {
    TArray<wchar> na, nb;
    FrameSendMsg(a, VN_ACCT_NAME_ENTRY_MSG_GET_NAME, 0, &na);
    FrameSendMsg(b, VN_ACCT_NAME_ENTRY_MSG_GET_NAME, 0, &nb);
    const wchar* sa = na.Count() ? na.Ptr() : u"";
    const wchar* sb = nb.Count() ? nb.Ptr() : u"";
    return VnAcctCompare(sa, sb, std::min(StrLen(sa), StrLen(sb))) > 0 ? 1 : 0;
}

class VnAcctNameSet : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t text = FrameCreate(frameId, VN_ACCT_STYLE_TEXT, VN_ACCT_NAME_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, TextGet(VN_ACCT_TEXT_INFO));
        const CtlViewPageDesc page = {VN_ACCT_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view = FrameCreate(frameId, VN_ACCT_STYLE_LIST, VN_ACCT_NAME_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlBackdropProc, 0);
        VnAcctButton(frameId, VN_ACCT_STYLE_BTN, VN_ACCT_NAME_CHILD_CLOSE, VN_ACCT_TEXT_CLOSE);
        VnAcctButton(frameId, VN_ACCT_STYLE_BTN, VN_ACCT_NAME_CHILD_SET, VN_ACCT_TEXT_SET);
        Fill();
        UpdateButton();
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_FAILED);
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_DONE);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(VN_ACCT_NAME_CHILD_TEXT), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins, nullptr);
        FrameMarginsShrink(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        MathRect row = margins;
        FrameMarginsParams button = {FRAME_MARGINS_INPUT_WIDTH, VN_ACCT_BUTTON_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(VN_ACCT_NAME_CHILD_CLOSE), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row, &button);
        FrameMarginsPlace(Child(VN_ACCT_NAME_CHILD_SET), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row, &button);
        FrameMarginsShrink(button.placedSize.y, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(VN_ACCT_NAME_CHILD_LIST), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
        if (const uint32_t confirm = Child(VN_ACCT_NAME_CHILD_CONFIRM)) {
            MathVec2 size = {0, 0};
            FrameGetPreferredSize(&size, confirm);
            MathRect all = {0, 0, layout.width, layout.height};
            FrameMarginsParams place = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, size.x, size.y, {}, {}};
            FrameMarginsPlace(confirm, FRAME_MARGINS_CENTER, &all, &place);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_ACCT_NAME_CHILD_LIST:
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                UpdateButton();
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
                const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)n.wparam;
                if (entry.notifyId == 8) CtlFrameListSelectItem(List(), entry.childCode);
                else if (entry.notifyId == 9) CtlBtnClick(Child(VN_ACCT_NAME_CHILD_SET));
            }
            return;
        case VN_ACCT_NAME_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_ACCT_NAME_CHILD_SET:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Confirm();
            return;
        case VN_ACCT_NAME_CHILD_CONFIRM:
            if (n.notifyId == VN_ACCT_CONFIRM_NOTIFY_CANCEL || n.notifyId == VN_ACCT_CONFIRM_NOTIFY_OK) {
                FrameDestroy(n.childId);
                m_flags &= ~VN_ACCT_FLAG_CONFIRMING;
                if (n.notifyId == VN_ACCT_CONFIRM_NOTIFY_OK) Send();
                UpdateButton();
            }
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        if (hdr->msgId == VN_UI_TRANSACTION_FAILED) {
            if (words && words[0] == VN_SERVICE_ACCOUNT_NAME && (m_flags & VN_ACCT_FLAG_ISSUED)) {
                m_flags &= ~VN_ACCT_FLAG_ISSUED;
                m_pending[0] = 0;
                UpdateButton();
                ShowFailure(words[1]);
            }
            return true;
        }
        if (hdr->msgId == VN_UI_TRANSACTION_DONE) {
            if (words && words[0] == VN_SERVICE_ACCOUNT_NAME && (m_flags & VN_ACCT_FLAG_ISSUED)) {
                m_flags &= ~VN_ACCT_FLAG_ISSUED;
                VnUnlockCallsGet().chatLine(TextFormat(VN_ACCT_TEXT_DONE, TEXT_PARAM_STR1, (const wchar*)m_pending));
                FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            }
            return true;
        }
        return false;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(VN_ACCT_NAME_CHILD_LIST)); }
    void Fill() {
        const VnUnlockCalls& calls = VnUnlockCallsGet();
        const wchar* current = calls.displayName();
        if (current && !*current) current = nullptr;
        wchar playing[VN_ACCT_NAME_CHARS] = {};
        ChatCopyBaseName(playing, calls.playingName() ? calls.playingName() : u"", VN_ACCT_NAME_CHARS);
        const uint32_t list = List();
        CtlFrameListSetSortHandler(list, VnAcctSortNames);
        bool playingListed = false;
        unsigned index = 0;
        uint32_t status = 0;
        wchar name[VN_ACCT_NAME_CHARS] = {};
        for (; calls.character(index, &status, name); ++index) {
            if (status != 0) continue; // a deleted character
            const VnAcctEntryCreate create = {current && VnAcctCompare(current, name, VN_ACCT_NAME_CHARS) == 0, name};
            CtlFrameListAddItem(list, 0, index, VnAcctNameEntryProc, (uintptr_t)&create);
            if (VnAcctCompare(name, playing, VN_ACCT_NAME_CHARS) == 0) playingListed = true;
        }
        if (!playingListed && playing[0]) {
            const VnAcctEntryCreate create = {current && VnAcctCompare(current, playing, VN_ACCT_NAME_CHARS) == 0, playing};
            CtlFrameListAddItem(list, 0, index, VnAcctNameEntryProc, (uintptr_t)&create);
        }
        uint32_t first = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &first);
        if (CtlFrameListGetItemFrameId(list, first)) CtlFrameListSelectItem(list, first);
    }
    bool SelectedName(TArray<wchar>* name) const {
        uint32_t code = 0;
        if (!CtlFrameListGetSelection(List(), &code)) return false;
        FrameSendMsg(CtlFrameListGetItemFrameId(List(), code), VN_ACCT_NAME_ENTRY_MSG_GET_NAME, 0, name);
        return name->Count() != 0;
    }
    void UpdateButton() {
        TArray<wchar> selected;
        bool enable = !(m_flags & (VN_ACCT_FLAG_CONFIRMING | VN_ACCT_FLAG_ISSUED)) && SelectedName(&selected);
        const wchar* current = VnUnlockCallsGet().displayName();
        if (enable && current && *current && VnAcctCompare(selected.Ptr(), current, StrLen(selected.Ptr())) == 0)
            enable = false;
        FrameEnable(Child(VN_ACCT_NAME_CHILD_SET), enable);
    }
    void Confirm() {
        TArray<wchar> selected;
        if (m_flags || !SelectedName(&selected)) return;
        m_flags |= VN_ACCT_FLAG_CONFIRMING;
        FrameCreate(frameId, VN_ACCT_STYLE_DIALOG, VN_ACCT_NAME_CHILD_CONFIRM, VnAcctNameConfirmProc, (uintptr_t)selected.Ptr(), nullptr);
        FrameAddClass(Child(VN_ACCT_NAME_CHILD_CONFIRM), UiCtlDlgProc, 0);
        UpdateButton();
    }
    void Send() {
        TArray<wchar> selected;
        if (!SelectedName(&selected)) return;
        TextCopyLiteral(m_pending, selected.Ptr(), VN_ACCT_NAME_CHARS);
        // Why: the character module sends nothing without a controlled character; the page shows that failure
        // instead of waiting for an answer that never comes.
        if (!VnUnlockCallsGet().setAccountName(m_pending)) {
            m_pending[0] = 0;
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        m_flags |= VN_ACCT_FLAG_ISSUED;
    }
    void ShowFailure(uint32_t reason) {
        if (const uint32_t old = Child(VN_ACCT_NAME_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_ACCT_NAME_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(VN_SERVICE_ACCOUNT_NAME, reason)), nullptr);
    }

    uint32_t m_flags = 0;
    wchar m_pending[VN_ACCT_NAME_CHARS] = {};
};

} // namespace

int32_t VnAcctNameSetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnAcctNameSet>::Proc(hdr, msg, result);
}

int32_t VnAcctNameEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnAcctNameEntry>::Proc(hdr, msg, result);
}

int32_t VnAcctNameConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnAcctNameConfirm>::Proc(hdr, msg, result);
}
