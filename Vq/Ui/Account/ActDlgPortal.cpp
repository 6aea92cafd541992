// ActDlgPortal.cpp: the portal login's two small dialogs: the choice among the portal account's game
// accounts, and the one-time password the portal asks for.
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Account/ActLoginSteps.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPortal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Runs two modal-style dialogs of the portal login and reports their outcome to the parent frame
// through FrameNotify. The account chooser fills a scrolling list with one item frame per alias;
// items hold their own names, so sorting, login-button updates and the final choice ask the item
// frame for its name by message. The password dialog checks what was typed, hands it to
// GcPortalSubmitOtp and then waits for a posted login record before it notifies the parent. Both
// dialogs disable their login button before sending, so one press gives one request.
constexpr unsigned PT_NAME_CHARS = 64, PT_ALIASES_MAX = 64;
constexpr unsigned PT_TEXT_CHOOSE = 88097, PT_TEXT_LOGIN = 173;
constexpr unsigned PT_URL_ACCOUNT = 10;
constexpr uint32_t PT_STYLE_TEXT = 0x100, PT_STYLE_BUTTON = 0x40100, PT_STYLE_ITEM_TEXT = 0x20300;
constexpr uint32_t PT_STYLE_LIST = 0x18000, PT_STYLE_VIEW = 0x20000;
constexpr uint32_t PT_COLOUR_SELECTED = 0xFFF0F0F0, PT_COLOUR_UNSELECTED = 0xFFFFEAB8;
constexpr uint32_t PT_FLAG_TRANSACTION_ISSUED = 0x4, PT_FLAGS_CHOICE_SENT = 0x3;
constexpr float PT_ITEM_HEIGHT = 32.0f, PT_BUTTON_MIN_WIDTH = 100.0f;

// ---- Account item ----

class PtItem : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const wchar* name = record ? *(const wchar* const*)record : nullptr;
        // The item keeps its own copy because the pointer leads into a local array of
        // PtChooseDialog::OnCreate, which is gone once that call returns. A null record or null
        // name becomes an empty name.
        StrCopy(m_name, name ? name : u"", PT_NAME_CHARS);
        const uint32_t text = FrameCreate(frameId, PT_STYLE_ITEM_TEXT, 1, CtlTextProc, 0, nullptr);
        // Why a literal: the name comes from the portal and is shown as it stands, never as markup.
        CtlTextSetText(text, TextFormat(ACT_TEXT_LITERAL, ACT_TEXT_PARAM_LITERAL, (const wchar*)m_name));
        CtlTextSetColor(text, PT_COLOUR_UNSELECTED);
    }
    // Answers the selection colour change and the name request, setting *answer to 1 for both.
    // Returning false leaves the message unanswered, and *answer must then stay untouched.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
            CtlTextSetColor(FrameGetChild(frameId, 1), hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED
                                                           ? PT_COLOUR_SELECTED
                                                           : PT_COLOUR_UNSELECTED);
            break;
        case ACT_CHOOSE_ITEM_MSG_GET_NAME:
            if (!msg) ASSERT_TEXT("name");
            // The message parameter is the address of the caller's buffer, which must have room
            // for PT_NAME_CHARS characters; PtItemName is the sender and its callers size their
            // arrays to match.
            StrCopy((wchar*)msg, m_name, PT_NAME_CHARS);
            break;
        default:
            return false;
        }
        *answer = 1;
        return true;
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // Only button 0 selects or chooses; presses of the others are dropped here.
        if (mouse.button != 0) return;
        // The item does not change its own colour on a press. It only notifies, and the colour
        // follows when the SELECTED or DESELECTED message comes back to AnswerMsg.
        FrameNotify(frameId, (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK) ? ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK
                                                   : (unsigned)CTL_FRAMELIST_ITEM_NOTIFY_SELECT,
                    0, 0);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Takes whatever width is offered and a fixed height, so an item offered 280 answers 280
        // by 32.
        if (measure.result) *measure.result = {measure.width, PT_ITEM_HEIGHT};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, 1), {0, 0}, {layout.width, layout.height});
    }

    wchar m_name[PT_NAME_CHARS] = {};
};

void PtItemName(uint32_t item, wchar* name) {
    // Terminated before the message is sent, so item 0 yields an empty string and callers may pass
    // an unchecked item. The buffer must hold PT_NAME_CHARS characters.
    name[0] = 0;
    if (item) FrameSendMsg(item, ACT_CHOOSE_ITEM_MSG_GET_NAME, (uintptr_t)name, nullptr);
}

// Case-sensitive over the shorter name; a positive difference sorts itemA after itemB.
uint32_t PtSortByName(uint32_t itemA, uint32_t itemB) {
    wchar a[PT_NAME_CHARS], b[PT_NAME_CHARS];
    PtItemName(itemA, a);
    PtItemName(itemB, b);
    return ActAccountNameCompare(a, b) > 0 ? 1 : 0;
}

// ---- Choose account ----

class PtChooseDialog : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t) override {
        const uint32_t text = FrameCreate(frameId, PT_STYLE_TEXT, ACT_CHOOSE_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextGet(PT_TEXT_CHOOSE));
        CtlBtnSetText(FrameCreate(frameId, PT_STYLE_BUTTON, ACT_CHOOSE_CHILD_LOGIN, UiCtlBtnProc, 0, nullptr),
                      TextGet(PT_TEXT_LOGIN));
        CtlBtnSetText(FrameCreate(frameId, PT_STYLE_BUTTON, ACT_CHOOSE_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr),
                      TextGet(TEXT_ID_CANCEL));
        // The list scrolls in a bordered view; the view passes the list's notifications on as its own.
        const CtlViewPageDesc page = {PT_STYLE_LIST, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(frameId, PT_STYLE_VIEW, ACT_CHOOSE_CHILD_LIST, CtlViewProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlPanelProc, UI_CTL_PANEL_LOOK_16);
        const uint32_t list = CtlViewGetPage(view);
        FrameAddClass(list, CtlFrameListSelProc, 0);
        // The row width of 64 has to stay equal to PT_NAME_CHARS, since each item copies its name
        // with that limit. Aliases beyond PT_ALIASES_MAX have no room here.
        wchar names[PT_ALIASES_MAX][64];
        const unsigned count = GcGetAccountAliases(names, PT_ALIASES_MAX);
        // The index i becomes the item's code in the list, the value by which the selection is
        // later set and read back; it is not a frame id.
        for (unsigned i = 0; i < count; ++i)
            CtlFrameListAddItem(list, 0, i, UiCtlInstance<PtItem>::Proc, (uintptr_t)names[i]);
        CtlFrameListSetSortHandler(list, PtSortByName);
        // Both stay 0 when the account has no aliases. Then nothing is selected, and the
        // UpdateLogin call below leaves the login button disabled.
        uint32_t first = 0, code = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
        if (first) CtlFrameListSelectItem(list, code);
        UpdateLogin();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        switch (note.childCode) {
        case ACT_CHOOSE_CHILD_LOGIN:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) Choose();
            return;
        case ACT_CHOOSE_CHILD_CANCEL:
            // Cancel is reported as notification 8, while a choice is reported as 7 with the name,
            // so the parent can tell them apart by the id alone.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, 8, 0, 0);
            return;
        case ACT_CHOOSE_CHILD_LIST:
            // The view's notification wraps the item's: wparam points to the item's own record, so
            // it is tested for null before the inner id is read.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note.wparam &&
                ((const FrameNotifyRecord*)note.wparam)->notifyId == ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK) {
                // Why through the button: a disabled login button (a choice already sent) refuses it too.
                CtlBtnClick(Child(ACT_CHOOSE_CHILD_LOGIN));
            } else if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                UpdateLogin();
            }
            return;
        case ACT_CHOOSE_CHILD_TEXT:
            if (note.notifyId == CTLTEXTML_NOTIFY_ANCHOR && note.wparam == 1) UiOpenUrl(PT_URL_ACCOUNT);
            return;
        default:
            return;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // An empty area would give the margin arithmetic below nothing to divide, so the children
        // keep their previous places.
        if (layout.width <= 0 || layout.height <= 0) return;
        const float h = FrameGetTextHeight(frameId);
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(Child(ACT_CHOOSE_CHILD_TEXT), 304, &margins, nullptr);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        // Collects the height of the taller button, because the row is taken off the bottom margin
        // once for both: with heights of 24 and 28, the list gives up 28.
        float used = 0;
        for (uint32_t code : {ACT_CHOOSE_CHILD_CANCEL, ACT_CHOOSE_CHILD_LOGIN}) {
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, PT_BUTTON_MIN_WIDTH, 0, {}, {}};
            FrameMarginsPlace(Child(code), 137, &margins, &params);
            used = std::max(used, params.placedSize.y);
        }
        FrameMarginsShrink(used, FRAME_MARGINS_BOTTOM, &margins);
        // FrameSetRect takes a position and a size, not two corners. The height is held at 0 for a
        // dialog so low that the text and buttons leave less than nothing.
        FrameSetRect(Child(ACT_CHOOSE_CHILD_LIST), {margins.x0, margins.y0},
                     {margins.x1 - margins.x0, std::max(0.0f, margins.y1 - margins.y0)});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Goes from the list's selection to an item code and from there to the item's frame id, which
    // is what PtItemName needs. Returns 0 when nothing is selected.
    uint32_t SelectedItem() const {
        uint32_t code = 0;
        const uint32_t list = ActChooseAcctGetList(frameId);
        return CtlFrameListGetSelection(list, &code) ? CtlFrameListGetItemFrameId(list, code) : 0;
    }
    // Works out the button state afresh from the flags and the selection, so it must be called
    // after either changes: at creation, on a selection notice and once a choice is made.
    void UpdateLogin() {
        bool enable = !(m_flags & PT_FLAGS_CHOICE_SENT) && !(m_flags & PT_FLAG_TRANSACTION_ISSUED);
        wchar selected[PT_NAME_CHARS];
        const uint32_t item = SelectedItem();
        PtItemName(item, selected);
        if (!item) enable = false;
        const wchar* own = CharCliAgentGetName(CharCliAgentGetControlled());
        if (enable && own && own[0] && !StrCmp(selected, own, StrLen(selected))) enable = false;
        FrameEnable(Child(ACT_CHOOSE_CHILD_LOGIN), enable ? 1 : 0);
    }
    // Expects a selected item and no earlier choice, which UpdateLogin ensures by keeping the
    // login button disabled otherwise.
    void Choose() {
        if (m_flags & PT_FLAG_TRANSACTION_ISSUED) ASSERT_TEXT("!(m_flags & FLAG_TRANSACTION_ISSUED)");
        const uint32_t item = SelectedItem();
        if (!item) ASSERT_TEXT("selected");
        wchar name[PT_NAME_CHARS];
        PtItemName(item, name);
        // Set before the parent is told, so the button is already disabled if handling the
        // notification leads back into this dialog.
        m_flags |= PT_FLAG_TRANSACTION_ISSUED;
        UpdateLogin();
        // The name lives in this call's local array, so the receiver has to copy it before
        // returning from the notification.
        FrameNotify(frameId, 7, (uintptr_t)name, 0);
    }

    // Nothing in the class clears PT_FLAG_TRANSACTION_ISSUED, so after one choice the login button
    // stays disabled for the life of the dialog.
    uint32_t m_flags = 0;
};

// ---- One-time password ----

constexpr unsigned OTP_TEXT_LINK = 100278, OTP_TEXT_PROMPT = 100276, OTP_TEXT_REMEMBER = 100277;
// Why the letters (0x2000): the portal's passwords hold letters and digits; the numeric filter alone refused them.
constexpr uint32_t OTP_STYLE_EDIT = 0xC02100, OTP_STYLE_CHECK = 0x10000, OTP_STYLE_SUBMIT = 0x44100;
constexpr uint32_t OTP_STYLE_CANCEL = 0x42100;
constexpr unsigned OTP_EDIT_CHARS = 8, OTP_READ_CHARS = 16, OTP_URL_CHARS = 256;
constexpr float OTP_WIDTH = 400.0f, OTP_HEIGHT = 200.0f, OTP_EDIT_MIN_WIDTH = 100.0f;


class PtOtpDialog : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override {
        // The first word of the creation record picks the message: 4 gives ACT_OTP_TEXT_KIND_4,
        // and every other value, or no record, gives ACT_OTP_TEXT_OTHER.
        const uintptr_t kind = record ? *(const uintptr_t*)record : 0;
        // The login result arrives as a posted record, and OnFrameNet depends on this subscription
        // to see it.
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
        const uint32_t text = FrameCreate(frameId, 0, ACT_OTP_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextGet(kind == 4 ? ACT_OTP_TEXT_KIND_4 : ACT_OTP_TEXT_OTHER));
        // Zeroed so that the conversion below reads an empty string should UrlGet write nothing.
        char url[OTP_URL_CHARS] = {};
        UrlGet(PT_URL_ACCOUNT, OTP_URL_CHARS, url);
        wchar wide[OTP_URL_CHARS];
        StrFromUtf8(wide, url, OTP_URL_CHARS);
        const uint32_t link = FrameCreate(frameId, 0, ACT_OTP_CHILD_LINK, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(link, TextFormat(OTP_TEXT_LINK, ACT_TEXT_PARAM_LITERAL, (const wchar*)wide));
        FrameCreate(frameId, 0, 2, CtlTextProc, (uintptr_t)TextGet(OTP_TEXT_PROMPT), nullptr);
        const uint32_t edit = FrameCreate(frameId, OTP_STYLE_EDIT, ACT_OTP_CHILD_EDIT, UiCtlGameEditProc, 0, nullptr);
        // The limit passed is 9, well within the 16 characters that Submit reads, so a full entry
        // is not cut short there.
        CtlEditSetMaxChars(edit, OTP_EDIT_CHARS + 1);
        const uint32_t remember = FrameCreate(frameId, OTP_STYLE_CHECK, ACT_OTP_CHILD_REMEMBER, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(remember, TextGet(OTP_TEXT_REMEMBER));
        CtlBtnSetChecked(remember, 1);
        CtlBtnSetText(FrameCreate(frameId, OTP_STYLE_SUBMIT, ACT_OTP_CHILD_SUBMIT, UiCtlBtnProc, 0, nullptr),
                      TextGet(PT_TEXT_LOGIN));
        CtlBtnSetText(FrameCreate(frameId, OTP_STYLE_CANCEL, ACT_OTP_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr),
                      TextGet(TEXT_ID_CANCEL));
        FrameSetKeyFocus(edit);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {OTP_WIDTH, OTP_HEIGHT};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width <= 0 || layout.height <= 0) return;
        const float h = FrameGetTextHeight(frameId);
        // Centres a 400 by 200 block and clips it to the frame. A width of 1000 gives x from 300
        // to 700; a width of 300 gives x from 0 to 300, since the negative offset is raised to 0.
        const float x0 = std::max(0.0f, (layout.width - OTP_WIDTH) * 0.5f);
        const float y0 = std::max(0.0f, (layout.height - OTP_HEIGHT) * 0.5f);
        MathRect margins = {x0, y0, std::min(layout.width, x0 + OTP_WIDTH), std::min(layout.height, y0 + OTP_HEIGHT)};
        const uint32_t top = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
        for (uint32_t code : {(uint32_t)ACT_OTP_CHILD_TEXT, 2u}) {
            FrameMarginsPlace(Child(code), top, &margins, nullptr);
            FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        }
        FrameMarginsParams edit = {FRAME_MARGINS_INPUT_MIN_WIDTH, OTP_EDIT_MIN_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(ACT_OTP_CHILD_EDIT), FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y, &margins, &edit);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Child(ACT_OTP_CHILD_REMEMBER), FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y, &margins, nullptr);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        // Submit is placed without FRAME_MARGINS_CONSUME_Y so that Cancel can share its row;
        // Cancel, placed second, then takes the row's height off the bottom.
        FrameMarginsPlace(Child(ACT_OTP_CHILD_SUBMIT), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &margins, nullptr);
        FrameMarginsPlace(Child(ACT_OTP_CHILD_CANCEL), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_Y,
                          &margins, nullptr);
        FrameMarginsShrink(h, FRAME_MARGINS_BOTTOM, &margins);
        // Placed last because it fills both directions: it gets whatever the other children have
        // left between the check box and the button row.
        FrameMarginsPlace(Child(ACT_OTP_CHILD_LINK), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y,
                          &margins, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        switch (note.childCode) {
        case ACT_OTP_CHILD_SUBMIT:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) Submit();
            return;
        case ACT_OTP_CHILD_CANCEL:
            if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // Disabled before notifying, so a second click cannot report the cancel twice.
            FrameEnable(Child(ACT_OTP_CHILD_CANCEL), 0);
            FrameNotify(frameId, 7, 0, 0);
            return;
        case ACT_OTP_CHILD_LINK:
            if (note.notifyId == CTLTEXTML_NOTIFY_ANCHOR && note.wparam == 1) UiOpenUrl(PT_URL_ACCOUNT);
            return;
        default:
            return;
        }
    }
    void OnFrameNet(uintptr_t record) override {
        const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
        // Other kinds of posted records can reach this frame too, and they must not end the
        // dialog.
        if (posted->type != ACT_REC_LOGIN) return;
        int32_t error = 0;
        if (!ActPostedWord(posted, &error)) {
            LogMsg(LOG_ERROR, "PtOtpDialog::OnFrameNet: a login result of %u bytes; the dialog closes", posted->bytes);
            // A record without a readable result counts as an error outside the list below, so it
            // also disables Cancel and notifies the parent.
            error = -1;
        }
        // These four codes leave Cancel usable; any other result, 0 included, disables it. The
        // parent gets notification 7 in every case and is not passed the code.
        if (error != 42 && error != 49 && error != 241 && error != 244) FrameEnable(Child(ACT_OTP_CHILD_CANCEL), 0);
        FrameNotify(frameId, 7, 0, 0);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Reads the password, refuses it or sends it, and wipes the local copy on both paths. A
    // refusal leaves the submit button enabled so the user can correct the entry, and the log line
    // leaves the password out.
    void Submit() {
        wchar code[OTP_READ_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_OTP_CHILD_EDIT), OTP_READ_CHARS + 1, code);
        if (!ActOtpCodeIsPlain(code)) {
            // Why: only letters and digits go into the portal's request document.
            LogMsg(LOG_ERROR, "PtOtpDialog::Submit: the password holds other characters than letters and digits; "
                              "not sent");
            MemZeroSecure(code, sizeof(code));
            return;
        }
        // Disabled only after the check has passed and before the request goes out, so a second
        // click cannot send the same password again. Nothing in this class enables it again.
        FrameEnable(Child(ACT_OTP_CHILD_SUBMIT), 0);
        GcPortalSubmitOtp(code, CtlBtnIsChecked(Child(ACT_OTP_CHILD_REMEMBER)) != 0);
        MemZeroSecure(code, sizeof(code));
    }
};

} // namespace

// The dialog's child is the scrolling view, and the list is that view's page, so reaching it takes
// two steps. Returns 0 when the dialog has no such child.
uint32_t ActChooseAcctGetList(uint32_t dialog) {
    const uint32_t view = FrameGetChild(dialog, ACT_CHOOSE_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

// Compares raw character values over the shorter length. "Bob" and "Bobby" compare as 0 because
// their first three characters match, and "Zed" comes before "adam" because Z (0x5A) is below a
// (0x61). An empty name equals every other, so 0 does not mean the names are the same.
int ActAccountNameCompare(const wchar* a, const wchar* b) {
    const unsigned length = std::min(StrLen(a), StrLen(b));
    for (unsigned i = 0; i < length; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

// The portal inserts the password into its request document; letters and digits only keep it a value.
bool ActOtpCodeIsPlain(const wchar* code) {
    // An empty entry is refused along with a null pointer, so Submit never sends a blank password.
    if (!code || !code[0]) return false;
    // Tests explicit ASCII ranges, so accented letters and full-width digits are refused, as are
    // spaces: "12 34" fails at its third character.
    for (const wchar* c = code; *c; ++c)
        if (!((*c >= u'0' && *c <= u'9') || (*c >= u'a' && *c <= u'z') || (*c >= u'A' && *c <= u'Z'))) return false;
    return true;
}

// The dialog class is in the unnamed namespace, so other sources can reach it only through this
// frame procedure.
int32_t ActDlgChooseAcctProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtChooseDialog>::Proc(hdr, msg, result);
}

int32_t ActDlgPortalOtpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtOtpDialog>::Proc(hdr, msg, result);
}
