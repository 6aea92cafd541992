// ActDlgAuth.cpp: the re-authentication dialog: the logged-in account's name fixed in a login control, the
// password asked again, a portal login behind the wait dialog, and its outcomes (success, cancel, error
// boxes that give the focus back).
#include "Vq/Ui/Account/UiAccountReauth.h"

#include "Vq/Ui/Account/ActLoginLocal.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"

namespace {

// Asks a logged-in player for the password again and turns the portal's answer into a
// notification, 7 for success and 8 for cancel. OnCreate builds the children, whose notifications
// reach OnNotify; a click on the login button leads to LogIn, which disables the dialog, raises
// m_pending and sends the request. The answer comes back through OnFrameNet to Result, which
// clears that state and then reports, re-enables the dialog or puts up an error box. Closing the
// box returns to OnNotify, which enables the dialog again.
constexpr const wchar* AUTH_FORM = u"ActDlgAuth";
constexpr uint32_t AUTH_CLASS_STYLES = 0x30;
constexpr unsigned AUTH_TEXT_TITLE = 343, AUTH_TEXT_LOGIN = 344, AUTH_TEXT_CANCEL = 345;
constexpr int32_t AUTH_TITLE_STYLE = 1;
constexpr uint32_t AUTH_CONTROL_STYLE = 0x5000, AUTH_CONTROL_STYLE_CHARACTER = 0x7000;
constexpr uint32_t AUTH_LOGIN_STYLE = 0x444002, AUTH_CANCEL_STYLE = 0x442000;
constexpr unsigned AUTH_NAME_CHARS = 64, AUTH_CHARACTER_CHARS = 20;
constexpr uint32_t AUTH_OPERATION_LOGIN = 1;
constexpr int32_t AUTH_ERROR_LOGGED_OUT = 8, AUTH_ERROR_PASSWORD = 11, AUTH_ERROR_PORTAL = 3039;
constexpr uint32_t AUTH_ERROR_PORTAL_SHOWN = 247;

// These codes both find a child and route its notification. The three box codes are separate so
// that OnNotify can tell by the code alone where the focus goes when a box closes.
enum : uint32_t {
    AUTH_CHILD_TITLE = 0,
    AUTH_CHILD_CONTROL = 1,
    AUTH_CHILD_LOGIN = 2,
    AUTH_CHILD_CANCEL = 3,
    AUTH_CHILD_WAIT = 4,
    AUTH_CHILD_BOX_PASSWORD = 5,
    AUTH_CHILD_BOX_PORTAL = 6,
    AUTH_CHILD_BOX = 7,
};

class ActDlgAuthDlg : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        *record->style |= AUTH_CLASS_STYLES;
        record->baseProc = CtlDefDlgProc;
    }
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnFrameNet(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void LogIn();
    void Result(int32_t error);
    void Box(uint32_t code, uint32_t error);

    // True from LogIn until Result; login results that arrive outside that span are dropped by
    // OnFrameNet.
    bool m_pending = false;
};

void ActDlgAuthDlg::OnCreate(uintptr_t) {
    wchar account[AUTH_NAME_CHARS] = {}, character[AUTH_CHARACTER_CHARS] = {};
    GcGetLoginName(account, AUTH_NAME_CHARS);
    const CharCliAcctNameData* self = CharCliGetSelf();
    if (self && self->name) StrCopy(character, self->name, AUTH_CHARACTER_CHARS);
    // Without a current character, or with an empty name, the stored preference fills the gap. A
    // name from either source selects the control style 0x7000, which is 0x5000 with bit 0x2000
    // added.
    if (!character[0]) StrCopy(character, PrGetString(PREF_STRING_SECURITY_CHARACTER_NAME), AUTH_CHARACTER_CHARS);

    const uint32_t title = FrameCreate(frameId, 0, AUTH_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
    CtlTextSetText(title, TextGet(AUTH_TEXT_TITLE));
    FrameSetTextStyle(title, AUTH_TITLE_STYLE);
    // Points at two local arrays, so the pointers hold only until OnCreate returns.
    const ActCtlLoginDefaults defaults = {account, character};
    FrameCreate(frameId, character[0] ? AUTH_CONTROL_STYLE_CHARACTER : AUTH_CONTROL_STYLE, AUTH_CHILD_CONTROL,
                ActCtlLoginContainerProc, (uintptr_t)&defaults, u"CtlLogin");
    const uint32_t login = FrameCreate(frameId, AUTH_LOGIN_STYLE, AUTH_CHILD_LOGIN, UiCtlBtnProc, 0, u"BtnLogin");
    CtlBtnSetText(login, TextGet(AUTH_TEXT_LOGIN));
    // Asked once here to set the button's first state; later changes come as notifications. With
    // valid starting at 0, the button begins disabled unless the control writes something else.
    uint32_t valid = 0;
    FrameSendMsg(Child(AUTH_CHILD_CONTROL), ACT_CTL_LOGIN_MSG_IS_VALID, 0, &valid);
    FrameEnable(login, valid);
    const uint32_t cancel = FrameCreate(frameId, AUTH_CANCEL_STYLE, AUTH_CHILD_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextGet(AUTH_TEXT_CANCEL));
    FrameApplyForm(frameId, AUTH_FORM);
}

void ActDlgAuthDlg::LogIn() {
    wchar credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
    MemZero(credentials, sizeof(credentials));
    FrameSendMsg(Child(AUTH_CHILD_CONTROL), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials, nullptr);
    // Name and password share one buffer, the password starting at ACT_CTL_LOGIN_NAME_CHARS.
    // Ending both fields by force keeps either string from running past its part.
    credentials[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
    credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS - 1] = 0;
    if (!Child(AUTH_CHILD_WAIT)) FrameCreate(frameId, 0, AUTH_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    // Subscription and m_pending come before the request, so that an answer posted at once still
    // passes the check in OnFrameNet.
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    FrameEnable(frameId, 0);
    m_pending = true;
    GcLoginPortal(credentials, credentials + ACT_CTL_LOGIN_NAME_CHARS, nullptr);
    // Why: the password must not outlive the request in this buffer.
    MemZeroSecure(credentials, sizeof(credentials));
}

void ActDlgAuthDlg::Box(uint32_t code, uint32_t error) {
    if (const uint32_t old = Child(code)) FrameDestroy(old);
    UiErrorRecord failure = {};
    failure.code = error;
    ActLoginGetCalls().errorBox(frameId, code, ACT_REC_LOGIN, &failure);
}

// Undoes the wait, the subscription and m_pending whatever the outcome. Only error 1 enables the
// dialog here; after other errors it stays disabled until OnNotify sees the box closed.
void ActDlgAuthDlg::Result(int32_t error) {
    m_pending = false;
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    if (const uint32_t wait = Child(AUTH_CHILD_WAIT)) FrameDestroy(wait);
    switch (error) {
    case 0:
        MissionCliResetChapterMasks();
        FrameNotify(frameId, 7, 0, 0);
        return;
    case 1:
        FrameEnable(frameId, 1);
        return;
    case AUTH_ERROR_LOGGED_OUT:
        GcLogout();
        return Box(AUTH_CHILD_BOX, (uint32_t)error);
    case AUTH_ERROR_PASSWORD:
        return Box(AUTH_CHILD_BOX_PASSWORD, (uint32_t)error);
    // Code 3039 is shown as 247, in a box of its own whose closing moves no focus.
    case AUTH_ERROR_PORTAL:
        return Box(AUTH_CHILD_BOX_PORTAL, AUTH_ERROR_PORTAL_SHOWN);
    default:
        return Box(AUTH_CHILD_BOX, (uint32_t)error);
    }
}

void ActDlgAuthDlg::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    if (posted.type != ACT_REC_LOGIN || !m_pending) return;
    int32_t error = 0;
    // A malformed result leaves m_pending, the wait and the subscription as they are, so a later
    // well-formed one is still taken.
    if (!ActPostedWord(&posted, &error)) {
        LogMsg(LOG_ERROR, "ActDlgAuthDlg::OnFrameNet: a login result of %u bytes; ignored", posted.bytes);
        return;
    }
    Result(error);
}

void ActDlgAuthDlg::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    const uint32_t id = note.notifyId;
    switch (note.childCode) {
    case AUTH_CHILD_CONTROL:
        if (id == ACT_CTL_LOGIN_NOTIFY_VALID) FrameEnable(Child(AUTH_CHILD_LOGIN), note.wparam != 0);
        break;
    case AUTH_CHILD_LOGIN:
        if (id == CTL_BTN_NOTIFY_CLICKED) LogIn();
        break;
    case AUTH_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, 8, 0, 0);
        break;
    case AUTH_CHILD_WAIT:
        // Cancelling only asks; the wait dialog stays, disabled against a second click, until the
        // login result reaches Result.
        if (id == DLG_MSG_RESULT_CANCEL) {
            GcCancel(AUTH_OPERATION_LOGIN);
            FrameEnable(note.childId, 0);
        }
        break;
    case AUTH_CHILD_BOX_PASSWORD:
    case AUTH_CHILD_BOX:
        if (id != 7) break;
        // The box may already be on its way out when this arrives, hence the checks before
        // destroying it.
        if (note.childId && FrameIsValid(note.childId) && !FrameIsDestroying(note.childId)) FrameDestroy(note.childId);
        FrameEnable(frameId, 1);
        // After a password error the control gets the plain focus message, after the other errors
        // handled here the account one.
        FrameSendMsg(Child(AUTH_CHILD_CONTROL),
                     note.childCode == AUTH_CHILD_BOX_PASSWORD ? ACT_CTL_LOGIN_MSG_FOCUS : ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT,
                     0, nullptr);
        break;
    case AUTH_CHILD_BOX_PORTAL:
        if (id != 7) break;
        if (note.childId && FrameIsValid(note.childId) && !FrameIsDestroying(note.childId)) FrameDestroy(note.childId);
        FrameEnable(frameId, 1);
        break;
    default:
        break;
    }
}

} // namespace

int32_t UiAccountReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActDlgAuthDlg>::Proc(hdr, msg, result);
}
