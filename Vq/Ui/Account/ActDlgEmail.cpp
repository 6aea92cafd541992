// ActDlgEmail.cpp: the e-mail validation dialog (change, resend with its wait and errors, go on, log out, its
// top-down layout) and the change of e-mail (the three edits, the address checks before anything is sent,
// the request with its wait, the masked address edits following "HideAccountName").
#include "Vq/Ui/Account/ActDlgEmail.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Account/ActLoginLocal.h"

#include "Net/Msg/MsgRules.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Runs two dialogs that send an account request and wait for its answer: one offers links to
// change, resend or go on, the other edits and checks a new address. Each follows the same cycle:
// disable the dialog, show the wait, subscribe, raise its own m_pending, send; OnFrameNet then
// ends the wait, reports success on 0, just re-enables on 1 and opens an error box otherwise. From
// that box notification 8 sends again and 7 gives the dialog back. The first dialog places its
// children by its own arithmetic, the second through a form.
constexpr int32_t EMAIL_KIND_REJECTED = 2, EMAIL_KIND_RETURNED = 3;
constexpr unsigned EMAIL_CHARS = 64, EMAIL_READ_CHARS = 101, EMAIL_PASSWORD_CHARS = 101;
// Eight stars whatever the address, so the mask doesn't give its length away.
constexpr const wchar* EMAIL_HIDDEN = u"********";

// ---- Validation ----

constexpr uint32_t VAL_ADDRESS_STYLE = 0x20300, VAL_TEXT_STYLE = 0x300, VAL_CANCEL_STYLE = 0x442300;
constexpr unsigned VAL_TEXT_ADDRESS = 334, VAL_TEXT_CHANGE = 335, VAL_TEXT_RESEND = 336, VAL_TEXT_GO_ON = 337;
constexpr uint32_t VAL_COLOUR = 0xFFF0F0F0, VAL_ANCHOR_COLOUR = 0xFFFFEAB8, VAL_ANCHOR_HOVER = 0xFFFFF5DF;

// OnMeasure and OnLayout both walk the child codes from the address towards the cancel button, so
// those codes must stay consecutive and in top-down order.
class ActValidationDlg : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnFrameNet(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Resend();
    MathVec2 Size(uint32_t code, float width) const {
        MathVec2 size = {0, 0};
        if (const uint32_t child = Child(code)) FrameMeasure(&size, child, {width, 0});
        return size;
    }

    bool m_pending = false;
};

void ActValidationDlg::OnCreate(uintptr_t record) {
    // The record points to the creation parameter, itself a pointer, hence the double step. The
    // parameter must carry a result, read below as a GcLoginRecord for its login name, and a kind
    // of 2 or 3.
    const ActDlgLoginDone* done = *(const ActDlgLoginDone* const*)record;
    if (!done || !done->result) ASSERT_TEXT("createParam");
    if (done->kind != EMAIL_KIND_REJECTED && done->kind != EMAIL_KIND_RETURNED)
        ASSERT_TEXT("kind == NET_MAIL_VALIDATION_REJECTED || kind == NET_MAIL_VALIDATION_RETURNED");
    const GcLoginRecord* login = (const GcLoginRecord*)done->result;
    wchar address[EMAIL_CHARS];
    StrCopy(address, PrGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? EMAIL_HIDDEN : login->loginName, EMAIL_CHARS);
    const uint32_t text = FrameCreate(frameId, VAL_ADDRESS_STYLE, ACT_VALIDATION_CHILD_ADDRESS, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFormat(VAL_TEXT_ADDRESS, ACT_TEXT_PARAM_LITERAL, (const wchar*)address));
    const unsigned texts[] = {VAL_TEXT_CHANGE, VAL_TEXT_RESEND, VAL_TEXT_GO_ON};
    // Codes and texts are paired by position: i = 1 gives ACT_VALIDATION_CHILD_CHANGE + 1 and text
    // 336. The order of texts has to match the order of the codes, or a link would carry another
    // link's label.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t line =
            FrameCreate(frameId, VAL_TEXT_STYLE, ACT_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetColor(line, VAL_COLOUR);
        CtlTextMlSetAnchorColor(line, VAL_ANCHOR_COLOUR);
        CtlTextMlSetAnchorHoverColor(line, VAL_ANCHOR_HOVER);
        CtlTextMlSetText(line, TextGet(texts[i]));
    }
    const uint32_t cancel = FrameCreate(frameId, VAL_CANCEL_STYLE, ACT_VALIDATION_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(cancel, TextGet(TEXT_ID_CANCEL));
}

// Runs both for the resend link and for a retry from the error box. The subscription and m_pending
// are in place before the request goes out, so an immediate answer isn't dropped.
void ActValidationDlg::Resend() {
    FrameEnable(frameId, 0);
    if (!Child(ACT_VALIDATION_CHILD_WAIT))
        FrameCreate(frameId, 0, ACT_VALIDATION_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    m_pending = true;
    GcAccountResendEmail();
}

void ActValidationDlg::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const uint32_t id = note.notifyId;
    switch (note.childCode) {
    // The links don't share one id: change acts on 7, go on and resend on 8.
    case ACT_VALIDATION_CHILD_CHANGE:
        if (id == 7) FrameNotify(frameId, ACT_VALIDATION_NOTIFY_CHANGE, 0, 0);
        break;
    case ACT_VALIDATION_CHILD_GO_ON:
        if (id == 8) FrameNotify(frameId, ACT_VALIDATION_NOTIFY_GO_ON, 0, 0);
        break;
    case ACT_VALIDATION_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, ACT_VALIDATION_NOTIFY_CANCEL, 0, 0);
        break;
    case ACT_VALIDATION_CHILD_RESEND:
        if (id == 8) Resend();
        break;
    case ACT_VALIDATION_CHILD_ERROR:
        if (id == 8) Resend();
        else if (id == 7) FrameEnable(frameId, 1);
        break;
    case ACT_VALIDATION_CHILD_WAIT:
        if (id == DLG_MSG_RESULT_CANCEL) {
            FrameEnable(note.childId, 0);
            GcCancel(ACT_OP_RESEND_EMAIL);
        }
        break;
    default:
        break;
    }
}

void ActValidationDlg::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    // Why the pending check: the records are broadcast; only the answer to this dialog's request counts.
    if (posted.type != ACT_REC_RESEND_EMAIL || !m_pending) return;
    int32_t error = 0;
    // An unreadable answer returns before any state changes, so the wait goes on and a later good
    // answer still counts.
    if (!ActPostedWord(&posted, &error)) {
        LogMsg(LOG_ERROR, "ActValidationDlg::OnFrameNet: a resend answer of %u bytes; ignored", posted.bytes);
        return;
    }
    m_pending = false;
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    if (const uint32_t wait = Child(ACT_VALIDATION_CHILD_WAIT)) FrameDestroy(wait);
    if (error == 0) {
        FrameNotify(frameId, ACT_VALIDATION_NOTIFY_SENT, 0, 0);
        return;
    }
    if (error == 1) {
        FrameEnable(frameId, 1);
        return;
    }
    if (const uint32_t old = Child(ACT_VALIDATION_CHILD_ERROR)) FrameDestroy(old);
    UiErrorRecord failure = {};
    failure.code = (uint32_t)error;
    ActLoginGetCalls().errorBox(frameId, ACT_VALIDATION_CHILD_ERROR, ACT_REC_RESEND_EMAIL, &failure);
}

// Positions count upwards from the bottom edge, so the walk starts at layout.height and moves
// down. With height 198, gap 16, an address 20 high and links of 30, the address sits at 178 and
// the links at 148, 102 and 56; top is then 40. No gap follows the address, which keeps it close
// to the first link.
void ActValidationDlg::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float gap = FrameGetTextHeight(frameId);
    float top = layout.height;
    for (uint32_t code = ACT_VALIDATION_CHILD_ADDRESS; code <= ACT_VALIDATION_CHILD_GO_ON; ++code) {
        const MathVec2 size = Size(code, layout.width);
        FrameSetRect(Child(code), {0, top - size.y}, {layout.width, size.y});
        top -= size.y + (code == ACT_VALIDATION_CHILD_ADDRESS ? 0 : gap);
    }
    // Cancel keeps its measured width and sits against the right edge. When space runs out, say
    // with top at 10 and a button 24 high, the clamp puts it at 0 instead of -14, so it doesn't
    // drop below the bottom edge.
    const MathVec2 button = Size(ACT_VALIDATION_CHILD_CANCEL, layout.width);
    FrameSetRect(Child(ACT_VALIDATION_CHILD_CANCEL), {layout.width - button.x, std::max(0.0f, top - button.y)},
                 button);
}

// Answers with the width offered and the sum of the children's heights at that width, with a gap
// after each but the last: heights of 20, 30, 30, 30 and 24 with a gap of 16 give 134 + 64 = 198.
void ActValidationDlg::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float gap = FrameGetTextHeight(frameId);
    float height = 0;
    for (uint32_t code = ACT_VALIDATION_CHILD_ADDRESS; code <= ACT_VALIDATION_CHILD_CANCEL; ++code)
        height += Size(code, measure.width).y + (code < ACT_VALIDATION_CHILD_CANCEL ? gap : 0);
    *measure.result = {measure.width, height};
}

// ---- Change of e-mail ----

constexpr const wchar* CHANGE_FORM = u"ActCtlChangeEmail";
constexpr uint32_t CHANGE_TITLE_STYLE = 0x40000, CHANGE_SUBMIT_STYLE = 0x444002, CHANGE_CANCEL_STYLE = 0x442000;
constexpr unsigned CHANGE_TEXT_TITLE = 310, CHANGE_TEXT_EMAIL1 = 312, CHANGE_TEXT_EMAIL2 = 313,
                   CHANGE_TEXT_PASSWORD = 172, CHANGE_TEXT_SUBMIT = 33;
constexpr unsigned CHANGE_TEXT_MALFORMED = 1276, CHANGE_TEXT_UNCHANGED = 317, CHANGE_TEXT_UNCONFIRMED = 316;
constexpr uint32_t CHANGE_LABEL_COLOUR = 0xFFFFEAB8;
constexpr unsigned CHANGE_BOX_RETRY = 8, CHANGE_BOX_CLOSED = 7;

class ActChangeEmailDlg : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnFrameNet(uintptr_t record) override;
    // Takes the preference message and declines the rest by returning false. A flag message is
    // answered with 0 whichever preference it names, even with a null msg, but only the hide flag
    // recreates the edits.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != PREF_MSG_FLAG) return false;
        if (msg && ((const PrefMsg*)msg)->pref == ACT_PREF_HIDE_ACCOUNT_NAME) RemakeAddressEdits();
        *answer = 0;
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t AddressEdit(uint32_t code, const wchar* name, const wchar* text);
    void RemakeAddressEdits();
    void UpdateSubmit();
    void Submit();
    void Box(const wchar* coded);

    bool m_pending = false;
};

uint32_t ChangeLabel(uint32_t parent, uint32_t code, unsigned textId, const wchar* name) {
    const uint32_t label = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    CtlTextSetText(label, TextGet(textId));
    CtlTextSetColor(label, CHANGE_LABEL_COLOUR);
    return label;
}

// Masking is a style chosen when the edit is created, which is why a change of the preference
// means new edits instead of a switch on the old ones.
uint32_t ActChangeEmailDlg::AddressEdit(uint32_t code, const wchar* name, const wchar* text) {
    const uint32_t style = PrGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? (uint32_t)CTL_EDIT_STYLE_PASSWORD : 0u;
    const uint32_t edit = FrameCreate(frameId, style, code, UiCtlGameEditProc, 0, name);
    CtlEditSetMaxChars(edit, EMAIL_CHARS + 1);
    if (text && text[0]) CtlEditSetText(edit, text);
    return edit;
}

void ActChangeEmailDlg::OnCreate(uintptr_t) {
    wchar current[EMAIL_CHARS + 1] = {};
    GcGetLoginName(current, EMAIL_CHARS + 1);
    const uint32_t title = FrameCreate(frameId, CHANGE_TITLE_STYLE, ACT_CHANGE_EMAIL_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
    CtlTextSetText(title, TextFormat(CHANGE_TEXT_TITLE, ACT_TEXT_PARAM_LITERAL, (const wchar*)current));
    ChangeLabel(frameId, ACT_CHANGE_EMAIL_CHILD_TEXT1, CHANGE_TEXT_EMAIL1, u"TxtEmail1");
    ChangeLabel(frameId, ACT_CHANGE_EMAIL_CHILD_TEXT2, CHANGE_TEXT_EMAIL2, u"TxtEmail2");
    AddressEdit(ACT_CHANGE_EMAIL_CHILD_EDIT1, u"EditEmail1", nullptr);
    AddressEdit(ACT_CHANGE_EMAIL_CHILD_EDIT2, u"EditEmail2", nullptr);
    ChangeLabel(frameId, ACT_CHANGE_EMAIL_CHILD_TEXT_PASSWORD, CHANGE_TEXT_PASSWORD, u"TxtPass");
    const uint32_t password =
        FrameCreate(frameId, CTL_EDIT_STYLE_PASSWORD, ACT_CHANGE_EMAIL_CHILD_PASSWORD, UiCtlGameEditProc, 0, u"EditPass");
    CtlEditSetMaxChars(password, EMAIL_PASSWORD_CHARS + 1);
    const uint32_t submit =
        FrameCreate(frameId, CHANGE_SUBMIT_STYLE, ACT_CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc, 0, u"BtnSubmit");
    CtlBtnSetText(submit, TextGet(CHANGE_TEXT_SUBMIT));
    const uint32_t cancel =
        FrameCreate(frameId, CHANGE_CANCEL_STYLE, ACT_CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextGet(TEXT_ID_CANCEL));
    FrameApplyForm(frameId, CHANGE_FORM);
    FrameSubscribeMsg(frameId, PREF_MSG_FLAG);
    UpdateSubmit();
}

// Carries both texts across the change. They must be read before the old edits are destroyed, and
// the old edits must go before new ones take the same codes. The new frames then need the form
// applied again, since the earlier call dealt with frames that are gone.
void ActChangeEmailDlg::RemakeAddressEdits() {
    wchar first[EMAIL_CHARS + 1] = {}, second[EMAIL_CHARS + 1] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), EMAIL_CHARS + 1, first);
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), EMAIL_CHARS + 1, second);
    FrameDestroy(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1));
    FrameDestroy(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2));
    AddressEdit(ACT_CHANGE_EMAIL_CHILD_EDIT1, u"EditEmail1", first);
    AddressEdit(ACT_CHANGE_EMAIL_CHILD_EDIT2, u"EditEmail2", second);
    FrameApplyForm(frameId, CHANGE_FORM);
    // Why: the addresses may be the player's; the copies go as soon as the edits hold them again.
    MemZeroSecure(first, sizeof(first));
    MemZeroSecure(second, sizeof(second));
}

// Checks only that the three edits hold something; what they hold is judged in Submit, where a box
// can say what is wrong. Once one edit is found empty, the remaining ones aren't asked.
void ActChangeEmailDlg::UpdateSubmit() {
    bool filled = true;
    for (uint32_t code : {ACT_CHANGE_EMAIL_CHILD_EDIT1, ACT_CHANGE_EMAIL_CHILD_EDIT2, ACT_CHANGE_EMAIL_CHILD_PASSWORD})
        filled = filled && CtlEditGetTextLength(Child(code)) > 0;
    FrameEnable(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT), filled);
}

// Uses the same child code as the error box in OnFrameNet, so the old box goes first and both
// kinds close through one case in OnNotify.
void ActChangeEmailDlg::Box(const wchar* coded) {
    if (const uint32_t old = Child(ACT_CHANGE_EMAIL_CHILD_BOX)) FrameDestroy(old);
    ActLoginGetCalls().messageBox(frameId, ACT_CHANGE_EMAIL_CHILD_BOX, coded, false, false);
}

// The checks run in a fixed order, format, then unchanged, then unconfirmed, and the first to fail
// puts up its box and returns with nothing sent.
void ActChangeEmailDlg::Submit() {
    wchar address[EMAIL_CHARS + 1] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), EMAIL_CHARS + 1, address);
    wchar marked[EMAIL_CHARS + 1];
    // Nonzero means the address was refused, and the box then quotes the copy written to marked.
    // On success that copy isn't used: the address as typed is what gets compared and sent.
    if (GmEmailNormalize(marked, address, EMAIL_CHARS + 1, 0) != 0) {
        wchar quoted[ACT_EMAIL_QUOTED_CHARS];
        ActEmailQuote(quoted, marked);
        return Box(TextFormat(CHANGE_TEXT_MALFORMED, ACT_TEXT_PARAM_LITERAL, (const wchar*)quoted));
    }
    wchar current[EMAIL_READ_CHARS + 1] = {};
    GcGetLoginName(current, EMAIL_READ_CHARS + 1);
    if (!StrCmp(address, current)) return Box(TextGet(CHANGE_TEXT_UNCHANGED));
    // Holds 101 characters against the 64 of address, so a longer confirmation isn't cut to the
    // same length and taken for a match.
    wchar confirm[EMAIL_READ_CHARS + 1] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), EMAIL_READ_CHARS + 1, confirm);
    if (StrCmp(confirm, address)) return Box(TextGet(CHANGE_TEXT_UNCONFIRMED));
    // Read only after the checks pass, so the early returns above leave no copy of the password
    // behind.
    wchar password[EMAIL_PASSWORD_CHARS + 1] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), EMAIL_PASSWORD_CHARS + 1, password);
    FrameEnable(frameId, 0);
    if (!Child(ACT_CHANGE_EMAIL_CHILD_WAIT))
        FrameCreate(frameId, 0, ACT_CHANGE_EMAIL_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    m_pending = true;
    GcAccountChangeName(address, password);
    MemZeroSecure(password, sizeof(password));
}

void ActChangeEmailDlg::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const uint32_t id = note.notifyId;
    switch (note.childCode) {
    case ACT_CHANGE_EMAIL_CHILD_EDIT1:
    case ACT_CHANGE_EMAIL_CHILD_EDIT2:
    case ACT_CHANGE_EMAIL_CHILD_PASSWORD:
        if (id == CTL_EDIT_NOTIFY_CHANGED) UpdateSubmit();
        break;
    case ACT_CHANGE_EMAIL_CHILD_SUBMIT:
        if (id == CTL_BTN_NOTIFY_CLICKED) Submit();
        break;
    case ACT_CHANGE_EMAIL_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, ACT_CHANGE_EMAIL_NOTIFY_CANCEL, 0, 0);
        break;
    case ACT_CHANGE_EMAIL_CHILD_WAIT:
        if (id == DLG_MSG_RESULT_CANCEL) {
            FrameEnable(note.childId, 0);
            GcCancel(ACT_OP_CHANGE_EMAIL);
        }
        break;
    case ACT_CHANGE_EMAIL_CHILD_BOX:
        if (id == CHANGE_BOX_CLOSED) {
            // The password is emptied first, so UpdateSubmit below finds that edit empty and
            // disables the submit button; both addresses stay. The focus moves last, after the
            // dialog has been enabled.
            const uint32_t password = Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD);
            CtlEditSetText(password, u"");
            if (note.childId && FrameIsValid(note.childId) && !FrameIsDestroying(note.childId))
                FrameDestroy(note.childId);
            FrameEnable(frameId, 1);
            UpdateSubmit();
            FrameSetKeyFocus(password);
        } else if (id == CHANGE_BOX_RETRY) {
            // Goes through the checks again and reads the edits afresh; the password is still
            // there, because only the closed branch empties it.
            Submit();
        }
        break;
    default:
        break;
    }
}

void ActChangeEmailDlg::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    if (posted.type != ACT_REC_CHANGE_EMAIL || !m_pending) return;
    int32_t error = 0;
    if (!ActPostedWord(&posted, &error)) {
        LogMsg(LOG_ERROR, "ActChangeEmailDlg::OnFrameNet: a change answer of %u bytes; ignored", posted.bytes);
        return;
    }
    m_pending = false;
    if (const uint32_t wait = Child(ACT_CHANGE_EMAIL_CHILD_WAIT)) FrameDestroy(wait);
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    if (error == 0) {
        FrameNotify(frameId, ACT_CHANGE_EMAIL_NOTIFY_DONE, (uintptr_t)posted.data, 0);
        return;
    }
    if (error == 1) {
        FrameEnable(frameId, 1);
        return;
    }
    // A box may still be there after a retry, since Submit doesn't remove the one it was started
    // from.
    if (const uint32_t old = Child(ACT_CHANGE_EMAIL_CHILD_BOX)) FrameDestroy(old);
    UiErrorRecord failure = {};
    failure.code = (uint32_t)error;
    ActLoginGetCalls().errorBox(frameId, ACT_CHANGE_EMAIL_CHILD_BOX, ACT_REC_CHANGE_EMAIL, &failure);
}

} // namespace

// Writes a prefix with the literal's length, then the literal itself, its length taken after
// TextCopyLiteral. A length of 5 gives a prefix of 9 characters, and 6 more are copied behind it,
// the last being the terminator. The literal buffer takes 64 characters at most, so dest needs
// room for 10 + 65 = 75. A null address counts as empty.
void ActEmailQuote(wchar dest[ACT_EMAIL_QUOTED_CHARS], const wchar* address) {
    wchar literal[EMAIL_CHARS + 1];
    const unsigned chars = TextCopyLiteral(literal, address ? address : u"", EMAIL_CHARS + 1);
    const int prefix = StrPrintf(dest, ACT_EMAIL_QUOTED_CHARS, u"<quote=%u>", chars);
    MemCopy(dest + prefix, literal, (chars + 1) * sizeof(wchar));
}

int32_t ActDlgValidationProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActValidationDlg>::Proc(hdr, msg, result);
}

int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActChangeEmailDlg>::Proc(hdr, msg, result);
}
