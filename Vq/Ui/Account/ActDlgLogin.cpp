// ActDlgLogin.cpp: the login dialog: the login control in its container, the login button, the territory
// choice and the link buttons; it checks the account name, runs the portal login behind the wait dialog and
// turns its result into an error box or the login frame's notification.
#include "Vq/Ui/Account/ActLoginLocal.h"

#include "Vq/Diag/DiagDialog.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/DiagLib/Diag.h"

#include <cstring>

namespace {

// Builds the login dialog and runs one portal login at a time. A submit from the control, a click
// on the login button or DLG_LOGIN_MSG_LOGIN leads to DlgStart, which disables the dialog, checks
// the name, creates the wait child and calls GcLoginPortal. The result returns as a posted record
// through DlgOnPosted to DlgOnLogin, which removes the wait child and either notifies the parent
// or shows an error. The wait child is the only mark of a running login, so whatever starts one
// tests for it first. The name and password stay in the login control, not in the dialog's state.
enum : uint32_t {
    DLG_CHILD_LOGIN = 1,
    DLG_CHILD_BTN_LOGIN = 2,
    DLG_CHILD_BTN_CREATE = 3,
    DLG_CHILD_DRP_TERRITORY = 4,
    DLG_CHILD_TXT_TERRITORY = 5,
    DLG_CHILD_BTN_FORGOT = 6,
    DLG_CHILD_URL_SUPPORT = 8,
    DLG_CHILD_BTN_NET_DIAG = 9,
    DLG_CHILD_ERROR_BOX = 10,
    DLG_CHILD_WAIT = 11,
    DLG_CHILD_BOX = 12,
};
constexpr uint32_t DLG_BTN_LOGIN_STYLE = 0x444002;
constexpr int32_t DLG_BTN_LOGIN_TEXT_STYLE = 1;
constexpr unsigned DLG_TEXT_LOGIN = 173, DLG_TEXT_CREATE = 174, DLG_TEXT_FORGOT = 177;
constexpr unsigned DLG_TEXT_NET_DIAG = 82770, DLG_TEXT_TERRITORY = 47364, DLG_TEXT_BAD_NAME = 1276;
constexpr uint32_t DLG_LINK_COLOUR = 0xFFFFEAB8, DLG_LINK_HOVER_COLOUR = 0xFFFFF5DF;
constexpr uint32_t DLG_URL_SUPPORT_ROW = 13;
constexpr unsigned DLG_URL_FORGOT = 11;
constexpr float DLG_TERRITORY_LIST_HEIGHT = 100.0f;
constexpr float DLG_BAD_NAME_BOX_SIDE = 500.0f;
constexpr uint32_t DLG_SOUND_FADE_MS = 100;
constexpr unsigned DLG_PATH_CHARS = 260;
constexpr uint32_t DLG_LOGIN_METHOD_PASSWORD = 1;
constexpr uint32_t DLG_OPERATION_LOGIN = 1;
constexpr unsigned DLG_NAME_RULES = EMAIL_FLAG_NO_DOT | EMAIL_FLAG_LEGACY;
constexpr unsigned DLG_LANGUAGE_CHINESE_SIMPLIFIED = 7;
// DlgOnLogin gives these codes a treatment of their own, and 3039 reaches the player as 247. Any
// other code goes to the error box under its own number.
enum : uint32_t {
    DLG_ERROR_NONE = 0,
    DLG_ERROR_CANCELLED = 1,
    DLG_ERROR_LOGGED_IN_ELSEWHERE = 8,
    DLG_ERROR_SHOWN_AS_247 = 3039,
    DLG_ERROR_247 = 247,
    DLG_ERROR_SEVERAL_ACCOUNTS = 245,
};

// The territory choice: text, territory, the login territory index handed to the control.
struct DlgTerritoryItem {
    unsigned textId;
    int32_t territory;
    uint32_t data;
};
// The order matters: DlgCreate adds the rows to the drop list in this order, and
// DlgSelectTerritory uses the row index as the list's item index.
constexpr DlgTerritoryItem s_dlgTerritories[LOGIN_TERRITORIES] = {{47369, 7, 0}, {47368, 5, 1}, {47759, 6, 2}};

// Allocated by DlgCreate, kept in the frame's parameter slot and freed on FRAME_MSG_DESTROY.
struct ActDlgState {
    uint32_t frame;
    // Starts at 0, is replaced by an ACT_REC_LOGIN_KIND record, and goes to the parent with a
    // successful login.
    int32_t kind;
};

uint32_t DlgChild(uint32_t dialog, uint32_t code) {
    return FrameGetChild(dialog, code);
}

// Creating and destroying the wait child is what starts and ends this state; there is no separate
// flag to keep in step.
bool DlgLoginRuns(uint32_t dialog) {
    return DlgChild(dialog, DLG_CHILD_WAIT) != 0;
}

// The button needs both the caller's permission and valid input in the control. The reply starts
// at 0, so a control that leaves it alone counts as not valid.
void DlgUpdateButton(uint32_t dialog, bool allowed) {
    uint32_t valid = 0;
    const uint32_t control = DlgChild(dialog, DLG_CHILD_LOGIN);
    if (!control) ASSERT_TEXT("loginId");
    FrameSendMsg(control, ACT_CTL_LOGIN_MSG_IS_VALID, 0, &valid);
    FrameEnable(DlgChild(dialog, DLG_CHILD_BTN_LOGIN), allowed && valid ? 1 : 0);
}

// The control's page gets a call of its own besides the dialog, and is skipped when there is none.
void DlgEnableAll(uint32_t dialog, unsigned enable) {
    FrameEnable(dialog, enable);
    if (const uint32_t page = ActCtlLoginGetPage(DlgChild(dialog, DLG_CHILD_LOGIN))) FrameEnable(page, enable);
}

// Enabled again after a failed or cancelled login; the password is typed afresh.
void DlgReenable(uint32_t dialog) {
    // Undoes the disabling done by DlgStart or DLG_LOGIN_MSG_WAIT.
    DlgEnableAll(dialog, 1);
    DlgUpdateButton(dialog, true);
    const uint32_t control = DlgChild(dialog, DLG_CHILD_LOGIN);
    FrameSendMsg(control, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0, nullptr);
    FrameSendMsg(control, ACT_CTL_LOGIN_MSG_FOCUS, 0, nullptr);
}

// Callers make sure that no login runs, since this does not test it. They also wipe their buffers
// as soon as it returns, so nothing called here may keep the name or password pointers.
void DlgStart(uint32_t dialog, const wchar* name, const wchar* password) {
    // Done ahead of the name check, so the dialog is also disabled behind the message box. The
    // box's answer then brings it back through DlgOnNotify and DlgReenable.
    DlgEnableAll(dialog, 0);
    wchar scratch[ACT_CTL_LOGIN_NAME_CHARS];
    if (GmEmailNormalize(scratch, name, ACT_CTL_LOGIN_NAME_CHARS, DLG_NAME_RULES)) {
        // Why: a malformed name never reaches the account server; the box shows it with its bad characters.
        // The log says why nothing was sent, without the name: it is the player's address.
        LogMsg(LOG_ERROR, "DlgStart: the account name is not an address (name@domain); the log-in is not sent");
        const uint32_t box = ActLoginGetCalls().messageBox(
            dialog, DLG_CHILD_BOX, TextFormat(DLG_TEXT_BAD_NAME, ACT_TEXT_PARAM_LITERAL, scratch), false, true);
        if (box) FrameSetSize(box, {DLG_BAD_NAME_BOX_SIDE, DLG_BAD_NAME_BOX_SIDE});
        return;
    }
    // The wait child and the subscription are in place before the request goes out, so even a very
    // quick result finds a listener.
    FrameCreate(dialog, 0, DLG_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    FrameSubscribeMsg(dialog, FRAME_MSG_POSTED);
    // Comes after the name check, so a rejected name leaves the friend data as it was.
    FriendClear();
    const wchar* character = ParamGetString(PARAM_CHARACTER);
    // An empty character parameter is passed as null instead of an empty string.
    GcLoginPortal(name, password, character[0] ? character : nullptr);
}

// A login with the name the control holds and password (not kept).
void DlgStartWithPassword(uint32_t dialog, const wchar* password) {
    // The control fills one buffer: the name at the start, the password from
    // ACT_CTL_LOGIN_NAME_CHARS on. Only the name is used here.
    wchar credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
    FrameSendMsg(DlgChild(dialog, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials,
                 nullptr);
    DlgStart(dialog, credentials, password ? password : u"");
    // Covers the whole buffer, because the control's own password may be in it even though another
    // one was sent.
    MemZeroSecure(credentials, sizeof(credentials));
}

// A login with the name and the password the control holds.
void DlgStartFromControl(uint32_t dialog, uint32_t control) {
    wchar credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS];
    FrameSendMsg(control, ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, (uintptr_t)credentials, nullptr);
    // The buffer starts uninitialised and both halves are read as strings, so each gets a
    // terminator in its last place whatever the control wrote.
    credentials[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
    credentials[ACT_CTL_LOGIN_CREDENTIAL_CHARS - 1] = 0;
    DlgStart(dialog, credentials, credentials + ACT_CTL_LOGIN_NAME_CHARS);
    MemZeroSecure(credentials, sizeof(credentials));
}

// The code is a separate argument because the number shown can differ from login.error, as with
// 3039 and 247.
UiErrorRecord DlgErrorRecord(const GcLoginRecord& login, uint32_t code) {
    UiErrorRecord record;
    // Cleared first, so a field that is not filled below reads as 0.
    MemZero(&record, sizeof(record));
    record.code = code;
    static_assert(sizeof(record.name) == sizeof(login.loginName), "the login name fills the record's name");
    MemCopy(record.name, login.loginName, sizeof(record.name));
    static_assert(sizeof(record.address) == sizeof(login.serverAddr), "a 24-byte address");
    MemCopy(&record.address, login.serverAddr, sizeof(record.address));
    record.territory = login.territory;
    // The first and last details are narrowed to signed 16 bits, so 65535 becomes -1; the middle
    // two are not narrowed here.
    record.detail0 = (int16_t)login.portalDetail[0];
    record.detail1 = login.portalDetail[1];
    record.detail2 = login.portalDetail[2];
    record.detail3 = (int16_t)login.portalDetail[3];
    record.duration = login.banMinutes;
    record.type = login.banReason;
    return record;
}

void DlgOnLogin(const ActDlgState* state, const FrameMsgPosted* posted) {
    const uint32_t dialog = state->frame;
    GcLoginRecord login;
    if (!posted->data || posted->bytes < sizeof(login)) {
        LogMsg(LOG_ERROR, "DlgOnLogin: a login result of %u bytes, %u expected; dropped", posted->bytes,
               (unsigned)sizeof(login));
        return;
    }
    // Works on a copy because the name is terminated below and the posted record is const. A
    // longer record is accepted, and only the part known here is copied.
    MemCopy(&login, posted->data, sizeof(login));
    // Removed before the result is handled, so DlgLoginRuns is already false when the parent is
    // notified or the dialog is enabled again.
    if (const uint32_t wait = DlgChild(dialog, DLG_CHILD_WAIT)) FrameDestroy(wait);
    FrameUnsubscribeMsg(dialog, FRAME_MSG_POSTED);
    if (login.error) LogMsg(LOG_DEBUG, "OnAccountLogin err=%u", login.error);
    switch (login.error) {
    case DLG_ERROR_NONE: {
        login.loginName[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
        // With the preference off, an empty string replaces an address remembered earlier.
        // DlgCreate reads the same flag before it offers the address.
        PrSetString(PREF_STRING_EMAIL, PrGetFlag(ACT_PREF_EMAIL_ADDRESS) ? login.loginName : u"");
        PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
        PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, DLG_LOGIN_METHOD_PASSWORD);
        MissionCliResetChapterMasks();
        // Points at the posted record, not at the copy, and itself lives on the stack. The parent
        // has to copy what it needs during the notification.
        const ActDlgLoginDone done = {(const uint8_t*)posted->data, state->kind, 0};
        FrameNotify(dialog, ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&done, 0);
        break;
    }
    // No box is shown, since the player ended the login.
    case DLG_ERROR_CANCELLED:
        DlgReenable(dialog);
        break;
    case DLG_ERROR_SHOWN_AS_247: {
        const UiErrorRecord record = DlgErrorRecord(login, DLG_ERROR_247);
        // This box uses DLG_CHILD_ERROR_BOX, whose notifications DlgOnNotify ignores. That is why
        // the dialog is enabled right here and does not wait for an answer.
        ActLoginGetCalls().errorBox(dialog, DLG_CHILD_ERROR_BOX, UI_ERROR_SOURCE_LOGIN, &record);
        DlgReenable(dialog);
        break;
    }
    case DLG_ERROR_SEVERAL_ACCOUNTS:
        // The player chooses the game account while the portal's session lives on; the dialog comes back
        // ready (the login frame hides it meanwhile), and waits again once the choice is sent.
        DlgReenable(dialog);
        FrameNotify(dialog, ACT_DLG_LOGIN_NOTIFY_CHOOSE, 0, 0);
        break;
    case DLG_ERROR_LOGGED_IN_ELSEWHERE:
        // Logs out first, then shows the same box as the other codes.
        GcLogout();
        [[fallthrough]];
    default: {
        const UiErrorRecord record = DlgErrorRecord(login, login.error);
        // The dialog stays disabled behind this box; DlgOnNotify enables it once DLG_CHILD_BOX
        // answers 7 or 8.
        ActLoginGetCalls().errorBox(dialog, DLG_CHILD_BOX, UI_ERROR_SOURCE_LOGIN, &record);
        break;
    }
    }    // Why: the result holds the session key.
    MemZeroSecure(&login, sizeof(login));
}

void DlgOnPosted(ActDlgState* state, const FrameMsgPosted* posted) {
    int32_t word = 0;
    switch (posted->type) {
    case ACT_REC_LOGIN:
        DlgOnLogin(state, posted);
        break;
    case ACT_REC_LOGIN_KIND:
        // The kind travels with the login result, so it counts only when its record arrives first.
        // A record of the wrong size leaves the earlier kind in place.
        if (ActPostedWord(posted, &word)) state->kind = word;
        else LogMsg(LOG_ERROR, "DlgOnPosted: a login kind of %u bytes; dropped", posted->bytes);
        break;
    case ACT_REC_PORTAL_OTP:
        // The cast to uint32_t keeps a negative word from being sign-extended: -1 arrives as
        // 0xFFFFFFFF in a 64-bit parameter too.
        if (ActPostedWord(posted, &word)) FrameNotify(state->frame, ACT_DLG_LOGIN_NOTIFY_PORTAL, (uint32_t)word, 0);
        else LogMsg(LOG_ERROR, "DlgOnPosted: a portal request of %u bytes; dropped", posted->bytes);
        break;
    default:
        break;
    }
}

// Picks the territory, tells the control and the list, and decides whether the choice is visible.
// With language 7 the territory is 5, hence row 1; with another language and server 6 it is row 2.
void DlgSelectTerritory(uint32_t dialog, unsigned language) {
    int32_t territory = 5;
    if (language != DLG_LANGUAGE_CHINESE_SIMPLIFIED) {
        // Starts at an impossible value, so a status call that sets nothing leads to territory 7.
        uint32_t server = (uint32_t)-1;
        GcGetAuthServerStatus(&server);
        territory = server == 5 || server == 6 ? (int32_t)server : 7;
    }
    unsigned item = 0;
    for (unsigned i = 0; i < LOGIN_TERRITORIES; ++i)
        if (s_dlgTerritories[i].territory == territory) item = i;
    // The control receives the row's data and the list the row's index. They are equal in the
    // present table but mean different things.
    FrameSendMsg(DlgChild(dialog, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_SET_TERRITORY, s_dlgTerritories[item].data,
                 nullptr);
    FrameSendMsg(DlgChild(dialog, DLG_CHILD_DRP_TERRITORY), CTL_DROPLIST_MSG_SET_SELECTION, item, nullptr);
    const int32_t installed = InGetTerritory();
    // Hiding the choice changes only what is seen; the territory has already been handed to the
    // control.
    const unsigned shown = installed == 5 || installed == 6 || language == DLG_LANGUAGE_CHINESE_SIMPLIFIED;
    FrameShow(DlgChild(dialog, DLG_CHILD_TXT_TERRITORY), shown);
    FrameShow(DlgChild(dialog, DLG_CHILD_DRP_TERRITORY), shown);
}

uint32_t DlgCreateLink(uint32_t dialog, uint32_t code, FrameProc proc, uintptr_t param, const wchar* name) {
    const uint32_t link = FrameCreate(dialog, 0, code, proc, param, name);
    // The messages take the address of a colour, hence the local variables.
    const uint32_t colour = DLG_LINK_COLOUR, hover = DLG_LINK_HOVER_COLOUR;
    FrameSendMsg(link, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
    FrameSendMsg(link, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&hover, nullptr);
    FrameAddClass(link, UiIconTextProc, 0);
    return link;
}

void DlgCreate(const FrameMsgHdr* hdr) {
    // The slot must be empty, or a second creation would lose the first state block.
    if (*hdr->param) ASSERT_TEXT("!obj");
    ActDlgState* state = (ActDlgState*)MEM_ALLOC_ZERO(sizeof(ActDlgState));
    *hdr->param = (uintptr_t)state;
    state->frame = hdr->frameId;
    const uint32_t dialog = hdr->frameId;

    const bool remembered = PrGetFlag(ACT_PREF_EMAIL_ADDRESS) != 0;
    // Remembered values are offered only while the preference is on. The parameters checked next
    // replace them when not empty, whatever the preference says.
    ActCtlLoginDefaults defaults = {remembered ? PrGetString(PREF_STRING_EMAIL) : u"",
                                    remembered ? PrGetString(PREF_STRING_SECURITY_CHARACTER_NAME) : u""};
    if (ParamGetString(PARAM_EMAIL)[0]) defaults.accountName = ParamGetString(PARAM_EMAIL);
    if (ParamGetString(PARAM_CHARACTER)[0]) defaults.characterName = ParamGetString(PARAM_CHARACTER);

    // Gets the address of a local structure, so the container must take what it needs while it is
    // being created.
    const uint32_t login =
        FrameCreate(dialog, 0, DLG_CHILD_LOGIN, ActCtlLoginContainerProc, (uintptr_t)&defaults, u"Login");
    FrameSetDepthLayer(login, -1);
    const uint32_t button = FrameCreate(dialog, DLG_BTN_LOGIN_STYLE, DLG_CHILD_BTN_LOGIN, UiCtlBtnProc, 0, u"BtnLogin");
    CtlBtnSetText(button, TextGet(DLG_TEXT_LOGIN));
    FrameSetTextStyle(button, DLG_BTN_LOGIN_TEXT_STYLE);
    const uint32_t text = FrameCreate(dialog, 0, DLG_CHILD_TXT_TERRITORY, CtlTextProc,
                                      (uintptr_t)TextGet(DLG_TEXT_TERRITORY), u"TxtTerritory");
    FrameSetDepthLayer(text, 1);
    const uint32_t list =
        FrameCreate(dialog, 0, DLG_CHILD_DRP_TERRITORY, UiCtlDropListSkinProc, 0, u"DrpTerritory");
    FrameSetDepthLayer(list, 1);
    for (const DlgTerritoryItem& item : s_dlgTerritories) {
        const CtlDropListAdd add = {TextGet(item.textId), item.data};
        FrameSendMsg(list, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&add, nullptr);
    }
    uint32_t height;
    // The message parameter is an integer that carries the bits of a float: 100.0f travels as
    // 0x42C80000. A plain conversion would send 100 instead.
    memcpy(&height, &DLG_TERRITORY_LIST_HEIGHT, sizeof(height));
    FrameSendMsg(list, CTL_DROPLIST_MSG_SET_MAX_LIST_HEIGHT, height, nullptr);
    // Has to follow the login control, the label and the filled list, because it sends messages to
    // them and selects an item.
    DlgSelectTerritory(dialog, TextGetLanguage());
    DlgCreateLink(dialog, DLG_CHILD_BTN_CREATE, CtlTextBtnProc, (uintptr_t)TextGet(DLG_TEXT_CREATE), u"BtnCreate");
    DlgCreateLink(dialog, DLG_CHILD_BTN_FORGOT, CtlTextBtnProc, (uintptr_t)TextGet(DLG_TEXT_FORGOT), u"BtnForgot");
    DlgCreateLink(dialog, DLG_CHILD_BTN_NET_DIAG, CtlTextBtnProc, (uintptr_t)TextGet(DLG_TEXT_NET_DIAG),
                  u"BtnNetDiag");
    const uint32_t url = FrameCreate(dialog, 0, DLG_CHILD_URL_SUPPORT, UiCtlUrlProc, DLG_URL_SUPPORT_ROW, u"UrlSupport");
    FrameAddClass(url, UiIconTextProc, 0);
    state->kind = 0;
    FrameApplyForm(dialog, u"ActDlgLogin");
    // Makes a change of language run DlgSelectTerritory again.
    FrameSubscribeMsg(dialog, FRAME_MSG_LANGUAGE);
}

void DlgRunDiagnostic() {
    SndStopAll(DLG_SOUND_FADE_MS);
    wchar folder[DLG_PATH_CHARS], path[DLG_PATH_CHARS];
    InGetUserDataPath(folder, DLG_PATH_CHARS);
    // The folder may not exist yet, so it is created with its parents before the report path
    // inside it is used.
    PathCreateDirectory(folder, PATH_DIR_ALL_LEVELS);
    PathCombine(path, folder, DiagGetReportName(), DLG_PATH_CHARS);
    DiagRun(path);
}

void DlgOnNotify(ActDlgState* state, const FrameNotifyRecord* record) {
    const uint32_t dialog = state->frame;
    switch (record->childCode) {
    case DLG_CHILD_LOGIN:
        if (record->notifyId == ACT_CTL_LOGIN_NOTIFY_VALID)
            FrameEnable(DlgChild(dialog, DLG_CHILD_BTN_LOGIN), record->wparam ? 1 : 0);
        else if (record->notifyId == ACT_CTL_LOGIN_NOTIFY_SUBMIT && !DlgLoginRuns(dialog))
            DlgStartFromControl(dialog, record->childId);
        break;
    case DLG_CHILD_BTN_LOGIN:
        // A click while a login runs is ignored, just like a submit from the control, so there is
        // never a second request or wait child.
        if (record->notifyId == CTL_BTN_NOTIFY_CLICKED && !DlgLoginRuns(dialog))
            DlgStartFromControl(dialog, DlgChild(dialog, DLG_CHILD_LOGIN));
        break;
    case DLG_CHILD_BTN_CREATE:
        if (record->notifyId == CTLTEXTBTN_NOTIFY_CLICK) FrameNotify(dialog, ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
        break;
    case DLG_CHILD_DRP_TERRITORY:
        if (record->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
            // The notification brings the item's index; the message then fills in the data stored
            // with that item, which is what the control understands.
            CtlDropListItemData data = {(uint32_t)record->wparam, 0};
            FrameSendMsg(record->childId, CTL_DROPLIST_MSG_GET_ITEM_DATA, (uintptr_t)&data, nullptr);
            // Data outside the territory range is not passed on, and the control keeps its
            // territory.
            if (data.data < LOGIN_TERRITORIES)
                FrameSendMsg(DlgChild(dialog, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_SET_TERRITORY, data.data, nullptr);
        }
        break;
    case DLG_CHILD_BTN_FORGOT:
        if (record->notifyId == CTLTEXTBTN_NOTIFY_CLICK) UiOpenUrl(DLG_URL_FORGOT);
        break;
    case DLG_CHILD_BTN_NET_DIAG:
        if (record->notifyId == CTLTEXTBTN_NOTIFY_CLICK) DlgRunDiagnostic();
        break;
    case DLG_CHILD_WAIT:
        if (record->notifyId == 8) {
            // Only asks for the cancel. The wait child stays until the result reaches DlgOnLogin,
            // and is disabled meanwhile so that the cancel is not sent again.
            GcCancel(DLG_OPERATION_LOGIN);
            if (const uint32_t wait = DlgChild(dialog, DLG_CHILD_WAIT)) FrameEnable(wait, 0);
        }
        break;
    case DLG_CHILD_BOX:
        // The box ends itself once it has answered. Why 8 too: a re-authentication box (error 14) answers 8
        // after its success; the login is not sent again (its password is gone), the dialog comes back.
        if (record->notifyId == 7 || record->notifyId == 8) DlgReenable(dialog);
        break;
    default:
        break;
    }
}

const ActLoginCalls s_actRealCalls = {UiCreateMessageBox, UiCreateErrorBox};
// The dialog opens its boxes through this table, which lets a test put its own functions in their
// place.
const ActLoginCalls* s_actCalls = &s_actRealCalls;

} // namespace

const ActLoginCalls& ActLoginGetCalls() {
    return *s_actCalls;
}

void ActLoginSetCallsForTest(const ActLoginCalls* calls) {
    // Keeps the pointer and not a copy, so the table must live as long as it is set. Null brings
    // back the real calls.
    s_actCalls = calls ? calls : &s_actRealCalls;
}

int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null before FRAME_MSG_CREATE and after FRAME_MSG_DESTROY, which is why the handlers below
    // test it.
    ActDlgState* state = hdr->param ? (ActDlgState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE:
        DlgCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        if (!state) ASSERT_TEXT("obj");
        // The slot is cleared after the block is freed, so a later message finds no state instead
        // of a dangling pointer.
        MemFree(state);
        *hdr->param = 0;
        break;
    case FRAME_MSG_SHOW:
        // A password that was typed but not sent does not outlast hiding the dialog. During a
        // login the control is left alone.
        if (!msg && state && !DlgLoginRuns(hdr->frameId))
            FrameSendMsg(DlgChild(hdr->frameId, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0, nullptr);
        break;
    case FRAME_MSG_LANGUAGE:
        // Sets the territory afresh, which replaces a choice the player made in the list.
        if (state) DlgSelectTerritory(hdr->frameId, TextGetLanguage());
        break;
    case FRAME_MSG_POSTED:
        if (state) DlgOnPosted(state, (const FrameMsgPosted*)msg);
        break;
    case FRAME_MSG_NOTIFY:
        if (state) DlgOnNotify(state, (const FrameNotifyRecord*)msg);
        break;
    case DLG_LOGIN_MSG_LOGIN:
        // The message carries the password and the name comes from the control. The answer is 1
        // even when a running login makes this do nothing.
        if (!DlgLoginRuns(hdr->frameId)) DlgStartWithPassword(hdr->frameId, (const wchar*)msg);
        return 1;
    case DLG_LOGIN_MSG_CLEAR:
        FrameSendMsg(DlgChild(hdr->frameId, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CLEAR, 0, nullptr);
        return 1;
    case DLG_LOGIN_MSG_CLEAR_PASSWORD:
        FrameSendMsg(DlgChild(hdr->frameId, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0, nullptr);
        return 1;
    case DLG_LOGIN_MSG_GET_CREDENTIALS:
        // The caller's buffer must hold ACT_CTL_LOGIN_CREDENTIAL_CHARS characters, and it receives
        // the password too.
        FrameSendMsg(DlgChild(hdr->frameId, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_GET_CREDENTIALS, msg, nullptr);
        return 1;
    case DLG_LOGIN_MSG_WAIT:
        // Prepares for a login result as DlgStart does, but sends no request, for a login that is
        // continued from elsewhere. A wait child already present makes it do nothing.
        if (state && !DlgLoginRuns(hdr->frameId)) {
            DlgEnableAll(hdr->frameId, 0);
            FrameCreate(hdr->frameId, 0, DLG_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
            FrameSubscribeMsg(hdr->frameId, FRAME_MSG_POSTED);
        }
        return 1;
    case DLG_LOGIN_MSG_REFRESH:
        // Skipped during a login, since it could enable the login button behind the wait dialog.
        if (!DlgLoginRuns(hdr->frameId)) {
            FrameSendMsg(DlgChild(hdr->frameId, DLG_CHILD_LOGIN), ACT_CTL_LOGIN_MSG_FOCUS, 0, nullptr);
            DlgUpdateButton(hdr->frameId, true);
        }
        return 1;
    default:
        break;
    }
    // Messages that leave the switch by break also reach the base procedure; the DLG_LOGIN_MSG
    // ones end above with 1.
    return FrameCallBaseProc(hdr, msg, result);
}
