// ActDlgPlatform.cpp: the platform-native login dialog (the ticket login, the choice between an existing
// game account and a new one, the password page and the display name of a new account) and the
// account-link dialog.
#include "Vq/Ui/Account/ActLoginLocal.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Account/ActLoginSteps.h"

#include "Vq/Friend/Friend.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"

namespace {

// Runs the login dialog as a state machine: each state owns one page, and Enter replaces that page
// under the same child code. Pages report to the dialog with notifications 7 and 8, which
// OnStateNotify reads according to the current state, while answers from the network arrive in
// OnFrameNet and move the state on. A first platform login without the auto-login flag is held
// back as a pending result until the player confirms it on the choice page; other successes go
// straight to the owner through Done. Subscribing to posted messages has to come before the
// request whose answer is awaited. The account-link dialog is a separate, single-page flow with
// one request and one answer.
constexpr uint32_t PN_PREF_SUPPRESS_UNLINKED = 96, PN_PREF_PLATFORM_AUTO_LOGIN = 104;
// Values stored under PREF_VALUE_LAST_LOGIN_METHOD. The dialog tests for PN_METHOD_PASSWORD alone
// when it opens, so both 0 and 2 let the ticket login start.
constexpr uint32_t PN_METHOD_NONE = 0, PN_METHOD_PASSWORD = 1, PN_METHOD_PLATFORM = 2;
// Compared with the type of a posted message. PN_REC_TICKET doubles as the error source handed to
// the error box when the ticket fails.
constexpr uint32_t PN_REC_TICKET = 213, PN_REC_LINK = 209;
constexpr uint32_t PN_OPERATION_LOGIN = 1;
constexpr unsigned PN_TEXT_HEADER = 79559, PN_TEXT_EXISTING = 79560, PN_TEXT_DO_NOT_LINK = 79561;
constexpr unsigned PN_TEXT_NAME_HEADER = 79562, PN_TEXT_NAME_DESCRIPTION = 79563, PN_TEXT_PROCEED = 79564;
constexpr unsigned PN_TEXT_CANCEL = 345, PN_TEXT_LOGIN = 173, PN_TEXT_FORGOT = 177, PN_TEXT_SUBMIT = 31;
constexpr unsigned PN_TEXT_BAD_NAME = 1276, PN_TEXT_GO_ON = 32, PN_TEXT_DO_NOT_ASK = 79558;
constexpr unsigned PN_URL_FORGOT = 11, PN_URL_SUPPORT_ROW = 13;
constexpr uint32_t PN_STYLE_HEADER = 0x4000, PN_STYLE_WAIT_TEXT = 0x24000, PN_STYLE_CHOICE = 0x640000;
constexpr uint32_t PN_STYLE_CANCEL = 0x440000, PN_STYLE_SUBMIT = 0x444002, PN_STYLE_NAME_EDIT = 0x122000;
constexpr uint32_t PN_STYLE_LINK = 0x444000, PN_STYLE_DESCRIPTION = 0x42000;
constexpr int32_t PN_TEXT_STYLE_HEADER = 8, PN_TEXT_STYLE_BUTTON = 1;
constexpr uint32_t PN_LINK_COLOUR = 0xFFFFEAB8, PN_LINK_HOVER_COLOUR = 0xFFFFF5DF;
// Limit passed to CtlEditGetText. The buffers are one longer, 33 characters and zeroed, so there
// is room for a terminator after 32.
constexpr unsigned PN_NAME_READ_CHARS = 32;
constexpr uint32_t PN_ICON_ART = 382144, PN_ICON_WIDTH = 128, PN_ICON_HEIGHT = 32;
constexpr unsigned PN_NAME_RULES = EMAIL_FLAG_NO_DOT | EMAIL_FLAG_LEGACY;
// Login errors that get special treatment in PnDialog::OnLogin; other codes go to the error box
// unchanged. 3039 is reported to the player as 247.
enum : uint32_t {
    PN_ERROR_CANCELLED = 1,
    PN_ERROR_LOGGED_IN_ELSEWHERE = 8,
    PN_ERROR_NO_GAME_ACCOUNT = 11,
    PN_ERROR_SHOWN_AS_247 = 3039,
    PN_ERROR_247 = 247,
    PN_ERROR_NEEDS_NAME = 3061,
};

// The platform counts as active as soon as its account id text is not empty; no separate flag is
// consulted.
bool PnPlatformActive() {
    return GcPlatformGetAccountIdText()[0] != 0;
}

// Sets the caption after creation, because the create parameter of UiCtlBtnProc is left at 0 here.
// PnText does the opposite and hands its text over as the create parameter.
uint32_t PnButton(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded, const wchar* name) {
    const uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, name);
    CtlBtnSetText(button, coded);
    return button;
}

uint32_t PnText(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded, const wchar* name) {
    return FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, name);
}

// ---- Pages ----

// The choice buttons: the game button with the platform icon, once asked (message 96), at half its size,
// centred vertically at the left edge.
constexpr unsigned PN_CHOICE_MSG_SHOW_ICON = 96;
// A bit index, not a mask: the content message is tested against 1 << 1, which is 2.
constexpr unsigned PN_CHOICE_ICON_LAYER = 1;

// Derives from the game button by naming it as the base procedure when the class is created.
// Messages not answered here go on to that base, so both choice buttons keep their normal
// behaviour.
int32_t PnChoiceButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        ((FrameClassCreate*)msg)->baseProc = UiCtlBtnProc;
        return 0;
    }
    if (hdr->msgId == PN_CHOICE_MSG_SHOW_ICON) {
        // The frame's user data serves as the "show icon" flag. The page sends this message to the
        // create button alone, so the existing-account button shares the procedure and stays
        // without an icon. Invalidating makes the content be built again with the flag set.
        FrameSetUserData(hdr->frameId, 1);
        FrameContentInvalidate(hdr->frameId);
        return 1;
    }
    // There is no return in this branch: after the icon is added, the message still reaches the
    // base procedure, which the button needs for its own content.
    if (hdr->msgId == FRAME_MSG_CONTENT && FrameGetUserData(hdr->frameId)) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << PN_CHOICE_ICON_LAYER)) {
            // In a button 32 high, h is 16 and y is 8, so the 128 by 32 icon lands in the
            // rectangle from (0, 8) to (64, 24). In a button lower than 16, y turns negative and
            // the icon sticks out equally above and below.
            const float w = PN_ICON_WIDTH * 0.5f, h = PN_ICON_HEIGHT * 0.5f, y = (content.height - h) * 0.5f;
            FrameContentAddArt(hdr->frameId, {0, y, w, y + h}, UiArtPath(PN_ICON_ART).text, {PN_ICON_WIDTH, PN_ICON_HEIGHT},
                               {0, 0}, {PN_ICON_WIDTH, PN_ICON_HEIGHT}, 7, 0, PN_CHOICE_ICON_LAYER, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Page of the choice state. It tells the dialog 7 for the existing account and 8 for the platform
// account, and leaves it to the dialog to know whether a login is already pending.
class PnChoosePage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which Enter sets to 1 while a login result
        // waits for confirmation. A null record counts as nothing pending.
        const uintptr_t pending = record ? *(const uintptr_t*)record : 0;
        CtlBtnSetText(FrameCreate(frameId, PN_STYLE_CHOICE, ACT_PLATFORM_CHOOSE_EXISTING, PnChoiceButtonProc, 0,
                                  u"BtnLoginExisting"),
                      TextGet(PN_TEXT_EXISTING));
        const uint32_t create =
            FrameCreate(frameId, PN_STYLE_CHOICE, ACT_PLATFORM_CHOOSE_CREATE, PnChoiceButtonProc, 0, u"BtnCreatePlatform");
        // The same button either confirms the pending platform login (text 9) or starts a new
        // account (text 2), so the caption has to follow the pending flag.
        CtlBtnSetText(create, GcPlatformGetText(pending ? 9 : 2));
        FrameSendMsg(create, PN_CHOICE_MSG_SHOW_ICON, 0, nullptr);
        FrameApplyForm(frameId, u"ActDlgLoginPlatformNative-ChooseLoginType");
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        switch (note.childCode) {
        case ACT_PLATFORM_CHOOSE_EXISTING:
            if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // The platform's account-link query answers no on this system: warn about an unlinked account
            // unless the player asked not to be warned again.
            if (!PrGetFlag(PN_PREF_SUPPRESS_UNLINKED)) {
                AskUnlinked();
                return;
            }
            // The dialog answers 7 by destroying this page, so the handler returns without using
            // the frame again.
            FrameNotify(frameId, 7, 0, 0);
            return;
        case ACT_PLATFORM_CHOOSE_CREATE:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, 8, 0, 0);
            return;
        case ACT_PLATFORM_CHOOSE_BOX:
            // Any result but OK leaves the page as it was. The check box is read on OK alone, so
            // ticking it and then cancelling saves nothing.
            if (note.notifyId != DLG_MSG_RESULT_OK) return;
            if (DlgMsgIsChecked(note.childId)) PrSetFlag(PN_PREF_SUPPRESS_UNLINKED, 1);
            FrameNotify(frameId, 7, 0, 0);
            return;
        default:
            return;
        }
    }

private:
    // The warning before going on without a link: go on or not, and a box not to be asked again.
    void AskUnlinked() {
        const DlgMsgCreateParam param = {GcPlatformGetText(8)};
        const uint32_t box = FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL | DLG_MSG_STYLE_BTN_CHECK,
                                         ACT_PLATFORM_CHOOSE_BOX, DlgMsgProc, (uintptr_t)&param, nullptr);
        // Added on top of the message box's own procedure, so the frame stays a DlgMsgProc box and
        // still understands the three text messages below.
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(PN_TEXT_GO_ON), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_CANCEL), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_CHECK_TEXT, (uintptr_t)TextGet(PN_TEXT_DO_NOT_ASK), nullptr);
    }
};

// Password page. It reports 7 for cancel and 8 for submit, the latter with a pointer to the
// credentials, and can be locked by the dialog while a login runs.
class PnExistingPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const bool remembered = PrGetFlag(ACT_PREF_EMAIL_ADDRESS) != 0;
        // The stored name and character are filled in only if the player chose to have the address
        // remembered; otherwise both fields start empty.
        ActCtlLoginDefaults defaults = {remembered ? PrGetString(PREF_STRING_EMAIL) : u"",
                                        remembered ? PrGetString(PREF_STRING_SECURITY_CHARACTER_NAME) : u""};
        // An address given as a program parameter wins over the stored one, even when remembering
        // is switched off.
        if (ParamGetString(PARAM_EMAIL)[0]) defaults.accountName = ParamGetString(PARAM_EMAIL);
        FrameCreate(frameId, 0, ACT_PLATFORM_EXISTING_LOGIN, ActCtlLoginContainerProc, (uintptr_t)&defaults,
                    u"Login");
        PnButton(frameId, PN_STYLE_CANCEL, ACT_PLATFORM_EXISTING_CANCEL, TextGet(PN_TEXT_CANCEL), u"ButtonCancel");
        const uint32_t login =
            PnButton(frameId, PN_STYLE_SUBMIT, ACT_PLATFORM_EXISTING_SUBMIT, TextGet(PN_TEXT_LOGIN), u"ButtonLogin");
        FrameSetTextStyle(login, PN_TEXT_STYLE_BUTTON);
        const uint32_t forgot = FrameCreate(frameId, 0, ACT_PLATFORM_EXISTING_FORGOT, CtlTextBtnProc,
                                            (uintptr_t)TextGet(PN_TEXT_FORGOT), u"ButtonForgot");
        // The colour messages take the address of the value, hence the local variables.
        const uint32_t colour = PN_LINK_COLOUR, hover = PN_LINK_HOVER_COLOUR;
        FrameSendMsg(forgot, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
        FrameSendMsg(forgot, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&hover, nullptr);
        FrameAddClass(forgot, UiIconTextProc, 0);
        const uint32_t url = FrameCreate(frameId, 0, 4, UiCtlUrlProc, PN_URL_SUPPORT_ROW, u"UrlSupport");
        FrameAddClass(url, UiIconTextProc, 0);
        FrameApplyForm(frameId, u"ActDlgLoginPlatformNative-LoginExisting");
        // Comes last because it looks up the children made above. It also sets the first state of
        // the login button, which stays disabled unless the default credentials already pass the
        // validity check.
        Enable(1);
    }
    // Returning false tells the caller that the message was not handled here. The dialog uses this
    // one message to lock and unlock the page.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != ACT_PLATFORM_PAGE_MSG_ENABLE) return false;
        Enable(msg ? 1 : 0);
        *answer = 1;
        return true;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        switch (note.childCode) {
        case ACT_PLATFORM_EXISTING_LOGIN:
            // The login control reports each validity change in wparam, which drives the submit
            // button. A submit coming from the control itself bypasses that button, so validity is
            // asked for again before it is accepted.
            if (note.notifyId == ACT_CTL_LOGIN_NOTIFY_VALID)
                FrameEnable(Child(ACT_PLATFORM_EXISTING_SUBMIT), note.wparam ? 1 : 0);
            else if (note.notifyId == ACT_CTL_LOGIN_NOTIFY_SUBMIT && Valid())
                Submit();
            return;
        case ACT_PLATFORM_EXISTING_CANCEL:
            // In the existing-account state the dialog reads 7 as a wish to go back to the ticket
            // login.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, 7, 0, 0);
            return;
        case ACT_PLATFORM_EXISTING_SUBMIT:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) Submit();
            return;
        case ACT_PLATFORM_EXISTING_FORGOT:
            if (note.notifyId == CTLTEXTBTN_NOTIFY_CLICK) UiOpenUrl(PN_URL_FORGOT);
            return;
        default:
            return;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool Valid() const {
        uint32_t valid = 0;
        FrameSendMsg(Child(ACT_PLATFORM_EXISTING_LOGIN), ACT_CTL_LOGIN_MSG_IS_VALID, 0, &valid);
        return valid != 0;
    }
    // The fields live in a page inside the login control, so that page is switched separately when
    // there is one. Unlocking does not simply enable the submit button: it also needs valid
    // credentials, so an empty form stays unsendable after an error box closes.
    void Enable(unsigned enable) {
        FrameEnable(frameId, enable);
        if (const uint32_t page = ActCtlLoginGetPage(Child(ACT_PLATFORM_EXISTING_LOGIN))) FrameEnable(page, enable);
        FrameEnable(Child(ACT_PLATFORM_EXISTING_CANCEL), enable);
        FrameEnable(Child(ACT_PLATFORM_EXISTING_SUBMIT), enable && Valid() ? 1 : 0);
    }
    // The buffer holds the account name first and the password from index ACT_CTL_LOGIN_NAME_CHARS
    // on; PasswordLogin relies on that layout.
    void Submit() {
        wchar credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
        // Zeroed first, so the receiver reads empty strings wherever the control writes nothing.
        MemZero(credentials, sizeof(credentials));
        FrameSendMsg(Child(ACT_PLATFORM_EXISTING_LOGIN), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials,
                     nullptr);
        // The pointer refers to this stack buffer and is valid only during the notification. A
        // receiver has to copy what it needs before it returns.
        FrameNotify(frameId, 8, (uintptr_t)credentials, 0);
        // The password must not stay behind on the stack once the dialog has taken its copy.
        MemZeroSecure(credentials, sizeof(credentials));
    }
};

// Page for the display name of a new account, entered when creation without a name was refused. It
// reports 7 for cancel and 8 with the typed name.
class PnNamePage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t header =
            PnText(frameId, 0, 0, TextGet(PN_TEXT_NAME_HEADER), u"Header");
        FrameSetTextStyle(header, PN_TEXT_STYLE_HEADER);
        const uint32_t edit =
            FrameCreate(frameId, PN_STYLE_NAME_EDIT, ACT_PLATFORM_NAME_EDIT, UiCtlGameEditProc, 0, u"NameEdit");
        PnText(frameId, 0, 2, TextGet(PN_TEXT_NAME_DESCRIPTION), u"Description");
        PnButton(frameId, PN_STYLE_CANCEL, ACT_PLATFORM_NAME_CANCEL, TextGet(PN_TEXT_CANCEL), u"ButtonCancel");
        const uint32_t submit =
            PnButton(frameId, PN_STYLE_SUBMIT, ACT_PLATFORM_NAME_SUBMIT, TextGet(PN_TEXT_SUBMIT), u"ButtonSubmit");
        FrameSetTextStyle(submit, PN_TEXT_STYLE_BUTTON);
        // The edit field starts empty, so submit is off until a change notification finds a name
        // of acceptable length.
        FrameEnable(submit, 0);
        FrameApplyForm(frameId, u"ActDlgLoginPlatformNative-DisplayName");
        FrameSetKeyFocus(edit);
    }
    // Locks or unlocks the page and each control the player can use. On unlocking, submit comes
    // back only if the name still fits.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != ACT_PLATFORM_PAGE_MSG_ENABLE) return false;
        FrameEnable(frameId, msg ? 1 : 0);
        FrameEnable(FrameGetChild(frameId, ACT_PLATFORM_NAME_EDIT), msg ? 1 : 0);
        FrameEnable(FrameGetChild(frameId, ACT_PLATFORM_NAME_CANCEL), msg ? 1 : 0);
        FrameEnable(FrameGetChild(frameId, ACT_PLATFORM_NAME_SUBMIT), msg && NameFits() ? 1 : 0);
        *answer = 1;
        return true;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        if (note.childCode == ACT_PLATFORM_NAME_EDIT && note.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // Checked on every change, so deleting characters below the minimum disables the
            // button again.
            FrameEnable(FrameGetChild(frameId, ACT_PLATFORM_NAME_SUBMIT), NameFits() ? 1 : 0);
        } else if (note.childCode == ACT_PLATFORM_NAME_CANCEL && note.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, 7, 0, 0);
        } else if (note.childCode == ACT_PLATFORM_NAME_SUBMIT && note.notifyId == CTL_BTN_NOTIFY_CLICKED &&
                   NameFits()) {
            // Reached only after NameFits has been asked again at the click. The name sits in a
            // stack buffer, so the pointer in the notification dies when this handler returns.
            wchar name[PN_NAME_READ_CHARS + 1] = {};
            CtlEditGetText(FrameGetChild(frameId, ACT_PLATFORM_NAME_EDIT), PN_NAME_READ_CHARS, name);
            FrameNotify(frameId, 8, (uintptr_t)name, 0);
        }
    }

private:
    // Both bounds are inclusive. Only the length is judged here; whether the characters are
    // acceptable is left to the answer from the login call.
    bool NameFits() const {
        wchar name[PN_NAME_READ_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(frameId, ACT_PLATFORM_NAME_EDIT), PN_NAME_READ_CHARS, name);
        const unsigned length = StrLen(name);
        return length >= ACT_PLATFORM_NAME_MIN && length <= ACT_PLATFORM_NAME_MAX;
    }
};

// ---- The dialog ----

class PnDialog : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    // A pending result holds a session key, and the dialog may be closed while the choice is still
    // open.
    ~PnDialog() override { MemZeroSecure(m_pending, sizeof(m_pending)); }
    void OnCreate(uintptr_t) override {
        const uint32_t header =
            PnText(frameId, PN_STYLE_HEADER, ACT_PLATFORM_CHILD_HEADER, TextGet(PN_TEXT_HEADER), u"Header");
        FrameSetTextStyle(header, PN_TEXT_STYLE_HEADER);
        FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_CONTAINER, FrameDefProc, 0, u"StateContainer");
        FrameApplyForm(frameId, u"ActDlgLoginPlatformNative");
        // With an active platform, a stored method of 0 or 2 starts the ticket login, while 1
        // opens the password page. Without an active platform it is the password page in every
        // case.
        const bool ticket = PnPlatformActive() && PrGetValue(PREF_VALUE_LAST_LOGIN_METHOD) != PN_METHOD_PASSWORD;
        Enter(ticket ? ACT_PLATFORM_STATE_LOGIN : ACT_PLATFORM_STATE_EXISTING);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        switch (hdr->msgId) {
        case DLG_LOGIN_MSG_GET_CREDENTIALS:
            // Only the password page holds credentials; elsewhere the caller's buffer stays as it is.
            if (m_state == ACT_PLATFORM_STATE_EXISTING)
                FrameSendMsg(FrameGetChild(Container(), ACT_PLATFORM_EXISTING_LOGIN), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS,
                             msg, nullptr);
            break;
        // These requests are acknowledged without any action, so the sender sees them as handled.
        case DLG_LOGIN_MSG_LOGIN:
        case DLG_LOGIN_MSG_CLEAR:
        case DLG_LOGIN_MSG_CLEAR_PASSWORD:
        case DLG_LOGIN_MSG_REFRESH:
            break;
        default:
            return false;
        }
        *answer = 1;
        return true;
    }
    void OnFrameNet(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;

private:
    // Looked up afresh on each use, since Enter destroys the container and a stored frame id would
    // go stale.
    uint32_t Container() const { return FrameGetChild(frameId, ACT_PLATFORM_CHILD_CONTAINER); }
    void DestroyChild(uint32_t code) {
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
    }
    // Handled by the password and name pages. The choice page has no code for this message and the
    // waiting states show plain text.
    void EnablePage(unsigned enable) {
        FrameSendMsg(Container(), ACT_PLATFORM_PAGE_MSG_ENABLE, enable, nullptr);
    }
    void Enter(uint32_t state);
    void OnTicket(const FrameMsgPosted* posted);
    void OnLogin(const FrameMsgPosted* posted);
    // The record and the result are passed by address and belong to the caller, so the receiver
    // must copy them during the notification.
    void Done(const uint8_t* result) {
        const ActDlgLoginDone done = {result, m_kind, m_platform};
        FrameNotify(frameId, ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&done, 0);
    }
    void PasswordLogin(const wchar* credentials);
    void OnStateNotify(const FrameNotifyRecord& note);

    // Starts at a value that no state branch names, until OnCreate enters the first state.
    uint32_t m_state = ACT_PLATFORM_STATES;
    // Set by a separate login-kind message and merely carried along to Done; a new attempt does
    // not reset it.
    int32_t m_kind = 0;
    // 1 while the current attempt goes through the platform, 0 for a password login. On success it
    // decides which preferences are written.
    int32_t m_platform = 0;
    // True while m_pending holds a successful login that the player has yet to accept or decline.
    bool m_hasPending = false;
    // Raw copy of the posted login result, kept because the message data cannot be relied on once
    // its handler has returned.
    uint8_t m_pending[ACT_LOGIN_RESULT_BYTES] = {};
};

// Builds the page for a state and starts the request that belongs to it. The state is stored
// first, so an answer that arrives inside one of the calls below is judged by the new state.
// Entering the current state again is allowed and repeats its request.
void PnDialog::Enter(uint32_t state) {
    m_state = state;
    DestroyChild(ACT_PLATFORM_CHILD_CONTAINER);
    uint32_t page = 0;
    switch (state) {
    case ACT_PLATFORM_STATE_LOGIN:
        page = PnText(frameId, 0, ACT_PLATFORM_CHILD_CONTAINER, GcPlatformGetText(1), u"StateContainer");
        FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
        // Last in its branch: the wait frame and the subscription must exist before an answer can
        // come, since OnTicket removes both.
        GcPlatformRequestTicket();
        break;
    case ACT_PLATFORM_STATE_TICKET:
    case ACT_PLATFORM_STATE_CREATE:
        page = PnText(frameId, PN_STYLE_WAIT_TEXT, ACT_PLATFORM_CHILD_CONTAINER,
                      GcPlatformGetText(state == ACT_PLATFORM_STATE_TICKET ? 1 : 4), u"StateContainer");
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
        // Set before the login call, so a result that comes back at once is already recorded as a
        // platform login.
        m_platform = 1;
        // The first argument is 0 to log in with the ticket and 1 to create an account. The name
        // is left null here; the name page later repeats the creation with one.
        GcLoginPlatform(state == ACT_PLATFORM_STATE_TICKET ? 0 : 1, nullptr);
        break;
    case ACT_PLATFORM_STATE_CHOOSE:
        // Passes the pending flag to the page, so m_hasPending has to be final before this state
        // is entered.
        page = FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_CONTAINER, UiCtlInstance<PnChoosePage>::Proc,
                           m_hasPending ? 1 : 0, u"StateContainer");
        break;
    case ACT_PLATFORM_STATE_EXISTING:
        page = FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_CONTAINER, UiCtlInstance<PnExistingPage>::Proc, 0,
                           u"StateContainer");
        break;
    case ACT_PLATFORM_STATE_NAME:
        page = FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_CONTAINER, UiCtlInstance<PnNamePage>::Proc, 0,
                           u"StateContainer");
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'state'");
    }
    // The state may have moved on inside the calls above (a ticket request that failed at once).
    if (m_state != state) return;
    // Past the check above, the page is still the one just created. A nested Enter would have
    // destroyed it, and this id would name a dead frame.
    FrameSetUserData(page, state);
    // The password page is the one state shown without the dialog's header.
    FrameShow(FrameGetChild(frameId, ACT_PLATFORM_CHILD_HEADER), state != ACT_PLATFORM_STATE_EXISTING);
    FrameApplyForm(frameId, u"ActDlgLoginPlatformNative");
}

// Handles the answer to the ticket request. Success leads to the ticket login, which subscribes
// again for its own answer; an error shows a box and falls back to the password page.
void PnDialog::OnTicket(const FrameMsgPosted* posted) {
    int32_t error = 0;
    DestroyChild(ACT_PLATFORM_CHILD_WAIT);
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    if (!ActPostedWord(posted, &error)) {
        LogMsg(LOG_ERROR, "PnDialog::OnTicket: a ticket answer of %u bytes; the password login instead",
               posted->bytes);
        // An answer of the wrong size is treated as a failure with code 250, so it takes the same
        // path as an error from the platform.
        error = 250;
    }
    if (error) {
        UiErrorRecord record;
        MemZero(&record, sizeof(record));
        record.code = (uint32_t)error;
        ActLoginGetCalls().errorBox(frameId, ACT_PLATFORM_CHILD_BOX, PN_REC_TICKET, &record);
        // The box was opened before this state change, so its notifications are handled by the
        // existing-account branch of OnStateNotify.
        Enter(ACT_PLATFORM_STATE_EXISTING);
        return;
    }
    Enter(ACT_PLATFORM_STATE_TICKET);
}

// Takes the result of every login attempt, whether by ticket, creation, name or password, and
// decides by error, state and m_platform what follows. The size is checked before anything
// changes, so a short record leaves the dialog as it was.
void PnDialog::OnLogin(const FrameMsgPosted* posted) {
    GcLoginRecord login;
    if (!posted->data || posted->bytes < sizeof(login)) {
        LogMsg(LOG_ERROR, "PnDialog::OnLogin: a login result of %u bytes, %u expected; dropped", posted->bytes,
               (unsigned)sizeof(login));
        return;
    }
    MemCopy(&login, posted->data, sizeof(login));
    DestroyChild(ACT_PLATFORM_CHILD_WAIT);
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    m_hasPending = false;
    if (login.error) {
        m_platform = 0;
        // A cancelled attempt shows no box; it just unlocks the page that was locked when the
        // request was sent.
        if (login.error == PN_ERROR_CANCELLED) EnablePage(1);
        LogMsg(LOG_DEBUG, "PlatformNative OnAccountLogin err=%u", login.error);
        // Having no game account is an expected outcome of the ticket login and leads to the
        // choice page. In any other state the same code 11 is shown as an error.
        if (m_state == ACT_PLATFORM_STATE_TICKET && login.error == PN_ERROR_NO_GAME_ACCOUNT) {
            Enter(ACT_PLATFORM_STATE_CHOOSE);
        } else if (m_state == ACT_PLATFORM_STATE_CREATE && login.error == PN_ERROR_NEEDS_NAME) {
            // Tied to the creation state on purpose: if 3061 comes back after a name was typed,
            // the state is already NAME and the player gets an error box instead of a fresh page.
            Enter(ACT_PLATFORM_STATE_NAME);
        } else if (login.error != PN_ERROR_CANCELLED) {
            if (login.error == PN_ERROR_LOGGED_IN_ELSEWHERE) GcLogout();
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            // 3039 becomes 247 and, for example, 8 stays 8.
            record.code = login.error == PN_ERROR_SHOWN_AS_247 ? PN_ERROR_247 : login.error;
            MemCopy(record.name, login.loginName, sizeof(record.name));
            record.territory = login.territory;
            ActLoginGetCalls().errorBox(frameId, ACT_PLATFORM_CHILD_BOX, UI_ERROR_SOURCE_LOGIN, &record);
        }
    } else if (m_state == ACT_PLATFORM_STATE_TICKET && !PrGetFlag(PN_PREF_PLATFORM_AUTO_LOGIN)) {
        // The player confirms the platform account once; afterwards it logs in directly.
        MemCopy(m_pending, posted->data, sizeof(m_pending));
        // Must precede Enter, which hands this flag to the choice page for its caption.
        m_hasPending = true;
        Enter(ACT_PLATFORM_STATE_CHOOSE);
    } else {
        // Remembers how this login was made, so the next dialog opens on the matching page. The
        // auto-login flag set here also makes later ticket logins skip the confirmation.
        if (m_platform) {
            PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, PN_METHOD_PLATFORM);
            PrSetFlag(PN_PREF_PLATFORM_AUTO_LOGIN, 1);
        } else {
            // The name comes from a raw record, so it is terminated by force before being used as
            // a string.
            login.loginName[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
            // If the player does not want the address remembered, an empty string overwrites
            // whatever was stored earlier.
            PrSetString(PREF_STRING_EMAIL, PrGetFlag(ACT_PREF_EMAIL_ADDRESS) ? login.loginName : u"");
            PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
            PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, PN_METHOD_PASSWORD);
        }
        MissionCliResetChapterMasks();
        // Passes on the posted bytes, not the local copy, whose name may have been cut short
        // above.
        Done((const uint8_t*)posted->data);
    }
    // Why: the result holds the session key.
    MemZeroSecure(&login, sizeof(login));
}

// Sorts posted messages by type. Types not listed are ignored, and records that do not hold the
// expected word are logged and dropped without touching the dialog.
void PnDialog::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
    int32_t word = 0;
    switch (posted->type) {
    case PN_REC_TICKET:
        // A ticket that arrives after the player cancelled finds another state and is ignored.
        if (m_state == ACT_PLATFORM_STATE_LOGIN) OnTicket(posted);
        break;
    case ACT_REC_LOGIN_KIND:
        if (ActPostedWord(posted, &word)) m_kind = word;
        else LogMsg(LOG_ERROR, "PnDialog::OnFrameNet: a login kind of %u bytes; dropped", posted->bytes);
        break;
    case ACT_REC_PORTAL_OTP:
        if (ActPostedWord(posted, &word)) FrameNotify(frameId, ACT_DLG_LOGIN_NOTIFY_PORTAL, (uint32_t)word, 0);
        else LogMsg(LOG_ERROR, "PnDialog::OnFrameNet: a portal request of %u bytes; dropped", posted->bytes);
        break;
    case ACT_REC_LOGIN:
        OnLogin(posted);
        break;
    default:
        break;
    }
}

// Starts a login with the name and password packed in one buffer. The page is locked first and
// stays locked until a box is closed or the result arrives.
void PnDialog::PasswordLogin(const wchar* credentials) {
    EnablePage(0);
    wchar name[ACT_CTL_LOGIN_NAME_CHARS], scratch[ACT_CTL_LOGIN_NAME_CHARS];
    // Copied at once, because the buffer belongs to the page's Submit, which wipes it afterwards.
    // Null credentials become empty strings.
    StrCopy(name, credentials ? credentials : u"", ACT_CTL_LOGIN_NAME_CHARS);
    // A nonzero return means the name was rejected. The normalized text in scratch serves the
    // message alone; the login below sends the name as typed.
    if (GmEmailNormalize(scratch, name, ACT_CTL_LOGIN_NAME_CHARS, PN_NAME_RULES)) {
        // Why: a malformed name never reaches the account server.
        ActLoginGetCalls().messageBox(frameId, ACT_PLATFORM_CHILD_BOX,
                                      TextFormat(PN_TEXT_BAD_NAME, ACT_TEXT_PARAM_LITERAL, scratch), false, true);
        return;
    }
    // Wait frame and subscription come before the request, because OnLogin removes both when the
    // result arrives.
    FrameCreate(frameId, 0, ACT_PLATFORM_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    FriendClear();
    // Clears the mark of an earlier platform attempt; otherwise success would be stored as a
    // platform login.
    m_platform = 0;
    const wchar* character = ParamGetString(PARAM_CHARACTER);
    wchar password[ACT_CTL_LOGIN_PASSWORD_CHARS];
    // The password begins ACT_CTL_LOGIN_NAME_CHARS characters into the buffer, behind the
    // fixed-size name field.
    StrCopy(password, credentials ? credentials + ACT_CTL_LOGIN_NAME_CHARS : u"", ACT_CTL_LOGIN_PASSWORD_CHARS);
    // An empty character parameter is passed as null, meaning none was given.
    GcLoginPortal(name, password, character[0] ? character : nullptr);
    MemZeroSecure(password, sizeof(password));
}

// Gives each notification its meaning from the state and the child that sent it; the same 7 or 8
// can mean back, retry or submit. At most one transition happens per call, so page and box need no
// refresh after Enter.
void PnDialog::OnStateNotify(const FrameNotifyRecord& note) {
    const uint32_t code = note.childCode, id = note.notifyId;
    const bool page = code == ACT_PLATFORM_CHILD_CONTAINER, box = code == ACT_PLATFORM_CHILD_BOX;
    switch (m_state) {
    case ACT_PLATFORM_STATE_LOGIN:
        // Cancelling the wait withdraws the request and the subscription before leaving, so a late
        // ticket cannot pull the dialog back.
        if (code == ACT_PLATFORM_CHILD_WAIT && id == 8) {
            GcPlatformCancelTicket();
            FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
            DestroyChild(ACT_PLATFORM_CHILD_WAIT);
            Enter(ACT_PLATFORM_STATE_EXISTING);
        } else if (box && id == 7) {
            Enter(ACT_PLATFORM_STATE_EXISTING);
        }
        break;
    case ACT_PLATFORM_STATE_TICKET:
        // After a failed ticket login, closing the box either way offers the choice page instead
        // of repeating the attempt.
        if (box && (id == 7 || id == 8)) Enter(ACT_PLATFORM_STATE_CHOOSE);
        break;
    case ACT_PLATFORM_STATE_CHOOSE:
        if (page && id == 7) {
            // The pending login has already succeeded, so declining it means logging out and
            // wiping the stored result before a password login can start.
            if (m_hasPending) {
                GcLogout();
                m_hasPending = false;
                MemZeroSecure(m_pending, sizeof(m_pending));
                m_platform = 0;
            }
            Enter(ACT_PLATFORM_STATE_EXISTING);
        } else if (page && id == 8) {
            if (m_hasPending) {
                PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, PN_METHOD_PLATFORM);
                PrSetFlag(PN_PREF_PLATFORM_AUTO_LOGIN, 1);
                m_platform = 1;
                // Delivers the result kept from the ticket login, so confirming needs no second
                // request.
                Done(m_pending);
            } else {
                // Why through the creation without a name: the portal answers 3061 when it needs one, and only
                // then does the player type it (the road platform login, choice, creation, display name).
                Enter(ACT_PLATFORM_STATE_CREATE);
            }
        }
        break;
    case ACT_PLATFORM_STATE_EXISTING:
        if (page && id == 7) {
            // Resets the stored method, so a dialog opened later tries the ticket again even if
            // the last login used a password.
            PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, PN_METHOD_NONE);
            Enter(ACT_PLATFORM_STATE_LOGIN);
        } else if (page && id == 8) {
            PasswordLogin((const wchar*)note.wparam);
        } else if (box && id == 7) {
            // Closing the box also unlocks the page that PasswordLogin locked.
            DestroyChild(ACT_PLATFORM_CHILD_BOX);
            EnablePage(1);
        } else if (code == ACT_PLATFORM_CHILD_WAIT && id == 8) {
            // The wait frame is only disabled, not destroyed: the cancelled login still produces a
            // result, and OnLogin then removes the frame and unlocks the page. Disabling it
            // prevents a second cancel.
            GcCancel(PN_OPERATION_LOGIN);
            if (const uint32_t wait = FrameGetChild(frameId, ACT_PLATFORM_CHILD_WAIT)) FrameEnable(wait, 0);
        }
        break;
    case ACT_PLATFORM_STATE_CREATE:
        // 8 is a retry: entering the state again rebuilds the page and sends the creation request
        // once more. 7 gives up and goes back to the choice.
        if (box && id == 8) Enter(ACT_PLATFORM_STATE_CREATE);
        else if (box && id == 7) Enter(ACT_PLATFORM_STATE_CHOOSE);
        break;
    case ACT_PLATFORM_STATE_NAME:
        if (page && id == 7) {
            Enter(ACT_PLATFORM_STATE_CHOOSE);
        } else if (page && id == 8) {
            // The state stays NAME during the request, so the typed name survives a failure and
            // can be corrected once the box is closed.
            EnablePage(0);
            FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
            m_platform = 1;
            GcLoginPlatform(1, (const wchar*)note.wparam);
        } else if (box && id == 7) {
            DestroyChild(ACT_PLATFORM_CHILD_BOX);
            EnablePage(1);
        }
        break;
    default:
        break;
    }
}

void PnDialog::OnNotify(uintptr_t record) {
    OnStateNotify(*(const FrameNotifyRecord*)record);
}

// ---- The account-link dialog ----

class PnLinkDialog : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t) override {
        const uint32_t header = PnText(frameId, PN_STYLE_HEADER, 0, GcPlatformGetText(5), u"Header");
        FrameSetTextStyle(header, PN_TEXT_STYLE_HEADER);
        // The image list is made for this one control. The local handle is closed after the
        // control has been created with it, and that order matters.
        CtlImageListDesc icon = {FrameImageListCreate(0, 0, 0, {PN_ICON_WIDTH, PN_ICON_HEIGHT},
                                                      {PN_ICON_WIDTH, PN_ICON_HEIGHT}, UiArtPath(PN_ICON_ART).text, 1),
                                 0};
        FrameCreate(frameId, 0, 1, CtlImageListProc, (uintptr_t)&icon, u"PlatformIcon");
        if (icon.imageList) HandleClose(icon.imageList);
        PnText(frameId, PN_STYLE_DESCRIPTION, 2, GcPlatformGetText(6), u"Description");
        const uint32_t link =
            PnButton(frameId, PN_STYLE_LINK, ACT_LINK_CHILD_LINK, GcPlatformGetText(5), u"ButtonLink");
        FrameSetTextStyle(link, PN_TEXT_STYLE_BUTTON);
        PnButton(frameId, PN_STYLE_CANCEL, ACT_LINK_CHILD_DO_NOT_LINK, TextGet(PN_TEXT_DO_NOT_LINK),
                 u"ButtonDoNotLink");
        FrameApplyForm(frameId, u"ActDlgPlatformAccountLink");
    }
    // Waits for the link answer; other posted messages leave the subscription in place. The first
    // link answer ends it, whatever its content.
    void OnFrameNet(uintptr_t record) override {
        const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
        if (posted->type != PN_REC_LINK) return;
        FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
        int32_t error = 0;
        if (!ActPostedWord(posted, &error)) {
            LogMsg(LOG_ERROR, "PnLinkDialog::OnFrameNet: a link answer of %u bytes; not linked", posted->bytes);
            // An unreadable answer must not pass for success, so it is turned into error 253 and
            // shown like any other failure.
            error = 253;
        }
        if (error) {
            UiErrorRecord box;
            MemZero(&box, sizeof(box));
            box.code = (uint32_t)error;
            ActLoginGetCalls().errorBox(frameId, ACT_LINK_CHILD_ERROR, UI_ERROR_SOURCE_SERVER, &box);
            return;
        }
        MissionCliResetChapterMasks();
        // The wparam tells the owner the outcome: 1 for linked, 0 on every other way out of this
        // dialog.
        FrameNotify(frameId, 7, 1, 0);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        switch (note.childCode) {
        case ACT_LINK_CHILD_LINK:
            if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            // Both buttons are locked while the request runs, so it cannot be sent twice or
            // declined midway. They are not unlocked after an error, because closing the error box
            // ends the dialog.
            FrameEnable(FrameGetChild(frameId, ACT_LINK_CHILD_LINK), 0);
            FrameEnable(FrameGetChild(frameId, ACT_LINK_CHILD_DO_NOT_LINK), 0);
            FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
            GcPlatformLinkAccount();
            return;
        case ACT_LINK_CHILD_DO_NOT_LINK:
            // Declining is not final yet: a message box asks first, and only its answer 7 closes
            // the dialog with 0. Any other answer returns to the page.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICKED)
                ActLoginGetCalls().messageBox(frameId, ACT_LINK_CHILD_CONFIRM, GcPlatformGetText(7), true, false);
            return;
        case ACT_LINK_CHILD_CONFIRM:
            if (note.notifyId == 7) FrameNotify(frameId, 7, 0, 0);
            return;
        case ACT_LINK_CHILD_ERROR:
            // Both answers of the error box end the dialog as not linked; there is no retry from
            // here.
            if (note.notifyId == 7 || note.notifyId == 8) FrameNotify(frameId, 7, 0, 0);
            return;
        default:
            return;
        }
    }
};

} // namespace

// The feature must be switched on and the platform must have an account id. If either is missing,
// the platform-native dialog is not wanted.
bool ActPlatformNativeLoginWanted() {
    return ClientFeatureIsEnabled(CLIENT_FEATURE_PLATFORM_NATIVE_LOGIN) && PnPlatformActive();
}

int32_t ActDlgLoginPlatformNativeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PnDialog>::Proc(hdr, msg, result);
}

int32_t ActDlgPlatformAccountLinkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PnLinkDialog>::Proc(hdr, msg, result);
}
