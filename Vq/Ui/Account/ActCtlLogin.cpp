// ActCtlLogin.cpp: the login control (account and password edits, the two remember boxes, the password kept
// by the credential store), its account edit with the account-service suffix and the marking of bad
// characters, and the login container that holds the control as the one page of a page control.
#include "Vq/Ui/Account/ActLoginLocal.h"

#include "Net/Msg/MsgRules.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

namespace {

// Lets a player enter an account name and password, or use a saved password that never appears in
// the edit. The login control owns an ActCtlState and two edits; the account edit is a class of
// its own that shows a suffix behind the typed text and adds it when asked for the name. Saved
// credentials are requested on creation and arrive later as a posted record, and until then the
// password edit is disabled. Each change drops a stored password and reports validity to the
// parent. The container wraps the control in a page control, forwarding messages inwards and
// notifications outwards.
enum : uint32_t {
    CTL_CHILD_TXT_ACCOUNT = 0,
    CTL_CHILD_EDIT_ACCOUNT = 1,
    CTL_CHILD_BTN_REMEMBER = 2,
    CTL_CHILD_TXT_PASSWORD = 3,
    CTL_CHILD_EDIT_PASSWORD = 4,
    CTL_CHILD_BTN_REMEMBER_PASS = 5,
};
constexpr uint32_t CTL_STYLE_ACCOUNT_FIXED = 0x1000; // the account edit stays disabled
constexpr uint32_t CTL_STYLE_NO_REMEMBER = 0x4000;   // no remember boxes
constexpr uint32_t CTL_TEXT_STYLE = 0x20000;
constexpr uint32_t CTL_CHECK_BOX_STYLE = 0x10000;
constexpr int32_t CTL_LABEL_TEXT_STYLE = 8;
constexpr unsigned CTL_TEXT_ACCOUNT = 171, CTL_TEXT_PASSWORD = 172, CTL_TEXT_REMEMBER = 175;
constexpr unsigned CTL_TEXT_REMEMBER_PASS = 79567, CTL_TEXT_PAGE = 89218;
constexpr unsigned CTL_EDIT_NOTIFY_OTHER = 12; // Tab: the focus moves to the other edit
// Edit capacities with the terminator: the name field of the credentials is 64 characters with it.
constexpr unsigned CTL_NAME_CAPACITY = ACT_CTL_LOGIN_NAME_CHARS;
constexpr unsigned CTL_PASSWORD_CAPACITY = ACT_CTL_LOGIN_PASSWORD_CHARS + 1;
constexpr const wchar* CTL_MASK_TEXT = u"********";
constexpr uint32_t CTL_CONTAINER_PAGES = 0;
constexpr uint32_t CTL_CONTAINER_PAGE_STYLE = 0x22300;
// These bits include 0x1000 and 0x4000, so a container created with the fixed-account or
// no-remember style hands it on to the login control.
constexpr uint32_t CTL_CONTAINER_PASSED_STYLES = 0x17000;

// ---- The account edit ----

constexpr unsigned EDIT_MSG_GET_TEXT = 97;      // msg: ActEditText*: the text and the suffix shown
constexpr unsigned EDIT_MSG_SET_TERRITORY = 98; // msg: the login territory index
constexpr uint32_t EDIT_CHILD_SUFFIX = 0;
constexpr uint32_t EDIT_SUFFIX_STYLE = 0x20100;
constexpr uint32_t EDIT_SUFFIX_COLOUR = 0x60FFFFFF;
// No entry of s_actSuffixes has the id 7, so a new suffix control never looks up to date and
// always gets its text.
constexpr uint32_t EDIT_SUFFIX_UNSET = 7;
// One past the last valid territory index; it stands for "none set" until EDIT_MSG_SET_TERRITORY
// arrives.
constexpr uint32_t EDIT_NO_TERRITORY = LOGIN_TERRITORIES;

// The request carried by EDIT_MSG_GET_TEXT. The buffer belongs to the sender and must hold
// maxChars characters.
struct ActEditText {
    unsigned maxChars; // terminator included
    wchar* buffer;
};

// Kept per account edit in the frame's parameter slot, from its create message to its destroy
// message.
struct ActEditState {
    uint32_t territory;
};

struct ActSuffix {
    uint32_t id;
    const wchar* text;
};
constexpr ActSuffix s_actSuffixes[] = {
    {1, u"@pelmora"}, {3, u"@veskaro"}, {4, u"@tollimar"}, {5, u"@china-ct"}, {6, u"@china-cnc"},
};

// Returns null for an id without an entry, among them 0 (no suffix) and EDIT_SUFFIX_UNSET.
const wchar* ActSuffixText(uint32_t id) {
    for (const ActSuffix& suffix : s_actSuffixes)
        if (suffix.id == id) return suffix.text;
    return nullptr;
}

// The edit's own text, at most chars characters with the terminator.
void ActEditGetOwnText(uint32_t edit, wchar* buffer, unsigned chars) {
    // The buffer is emptied first and its last character zeroed afterwards, so the result is a
    // terminated string whatever the edit writes. chars must be at least 1.
    buffer[0] = 0;
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, chars, buffer);
    buffer[chars - 1] = 0;
}

// Picks the suffix id, the first match deciding: the territory, then the text language, then the
// authentication server. Territory 1 with language 6 thus gives 5, not 3.
uint32_t ActSuffixChoose(uint32_t territory) {
    if (territory == 2) return 6;
    if (territory == 1) return 5;
    switch (TextGetLanguage()) {
    case 1: return 1;
    case 6: return 3;
    case 8: return 4;
    default: break;
    }
    // Starts as -1 so that a call that reports nothing ends in 0, no suffix. Only servers 1, 3 and
    // 4 are accepted, as their numbers are used directly as suffix ids.
    uint32_t server = (uint32_t)-1;
    GcGetAuthServerStatus(&server);
    return server == 1 || server == 3 || server == 4 ? server : 0;
}

// Brings the suffix control in line with the text and territory. The control's user data holds the
// id it shows, which ActEditGetText reads back later.
void ActEditUpdateSuffix(uint32_t edit, const ActEditState* state, bool force) {
    wchar text[CTL_NAME_CAPACITY];
    ActEditGetOwnText(edit, text, CTL_NAME_CAPACITY);
    // A typed @ means the player gives the full address, so the suffix is removed and nothing is
    // added to the name.
    const uint32_t id = StrChr(text, u'@') ? 0 : ActSuffixChoose(state->territory);
    uint32_t suffix = FrameGetChild(edit, EDIT_CHILD_SUFFIX);
    if (!id) {
        if (suffix) FrameDestroy(suffix);
        return;
    }
    if (!suffix) {
        suffix = FrameCreate(edit, EDIT_SUFFIX_STYLE, EDIT_CHILD_SUFFIX, CtlTextProc, 0, nullptr);
        FrameSetUserData(suffix, EDIT_SUFFIX_UNSET);
        CtlTextSetColor(suffix, EDIT_SUFFIX_COLOUR);
    }
    // Most calls come from typing and leave the id unchanged, so the text is set again only for
    // another id or when forced.
    if (FrameGetUserData(suffix) == id && !force) return;
    CtlTextSetText(suffix, TextFormat(ACT_TEXT_LITERAL, ACT_TEXT_PARAM_LITERAL, ActSuffixText(id)));
    FrameSetUserData(suffix, id);
}

// The text followed by the suffix shown, within the caller's maximum.
void ActEditGetText(uint32_t edit, const ActEditText* request) {
    if (!request || !request->buffer || !request->maxChars) ASSERT_TEXT("request");
    // The suffix is a separate child, so the typed text is read first and the suffix appended.
    // With "bob" typed and suffix 5 shown, the result has 3 + 9 = 12 characters.
    ActEditGetOwnText(edit, request->buffer, request->maxChars);
    if (const uint32_t suffix = FrameGetChild(edit, EDIT_CHILD_SUFFIX))
        if (const wchar* text = ActSuffixText(FrameGetUserData(suffix)))
            StrAppend(request->buffer, text, request->maxChars);
}

// Each character the account client's e-mail rule refuses is marked as an error.
void ActEditMarkCharacters(uint32_t edit) {
    wchar text[CTL_NAME_CAPACITY];
    uint32_t length = 0;
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, &length);
    ActEditGetOwnText(edit, text, CTL_NAME_CAPACITY);
    // One mark per character, 1 for refused and 0 for accepted. Only the first count entries are
    // filled, and the record below passes that count along.
    uint32_t marks[CTL_NAME_CAPACITY];
    uint32_t count = 0;
    // Bounded by both the reported length and the local buffer, whose last place is the
    // terminator.
    for (; count < length && count < CTL_NAME_CAPACITY - 1; ++count) {
        // Why: a zero inside the counted text ends the walk instead of stopping the client.
        if (!text[count]) break;
        // The character is lowered before the check, so capitals are not marked merely for being
        // capitals.
        marks[count] = GmEmailIsValidChar(StrCharLower(text[count]), EMAIL_FLAG_LEGACY) ? 0 : 1;
    }
    const CtlEditMarks record = {count, marks};
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MARKS, (uintptr_t)&record, nullptr);
}

// Places the suffix right behind the typed text. It depends on the text's width, so whoever
// changes the text must also invalidate the layout.
void ActEditLayout(uint32_t edit, const FrameMsgLayout* layout) {
    const uint32_t suffix = FrameGetChild(edit, EDIT_CHILD_SUFFIX);
    if (!suffix) return;
    wchar text[CTL_NAME_CAPACITY];
    ActEditGetOwnText(edit, text, CTL_NAME_CAPACITY);
    MathVec2 textSize = {0, 0}, suffixSize = {0, 0};
    FrameMeasureText(&textSize, edit, text, StrLen(text), {0, 0, layout->width, layout->height}, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    FrameMeasure(&suffixSize, suffix, {layout->width, layout->height});
    // The suffix starts 4 units after the text: a text 50 wide puts it at 54.
    FrameSetRect(suffix, {textSize.x + 4, 0}, {suffixSize.x, layout->height});
}

// Extends the game edit with the suffix and the marks. Its own two messages are answered here, and
// most others still reach the base class at the end.
int32_t ActCtlLoginEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    ActEditState* state = hdr->param ? (ActEditState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = UiCtlGameEditProc;
        *create->style |= CTL_EDIT_STYLE_NO_WHITESPACE;
        return 0;
    }
    case FRAME_MSG_CREATE:
        if (state) ASSERT_TEXT("!obj");
        state = (ActEditState*)MEM_ALLOC_ZERO(sizeof(ActEditState));
        // The state must start without a territory, because the zeroed memory would otherwise mean
        // territory 0.
        state->territory = EDIT_NO_TERRITORY;
        *hdr->param = (uintptr_t)state;
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
        break;
    case FRAME_MSG_DESTROY:
        if (!state) ASSERT_TEXT("obj");
        MemFree(state);
        *hdr->param = 0;
        break;
    case EDIT_MSG_GET_TEXT:
        ActEditGetText(hdr->frameId, (const ActEditText*)msg);
        return 1;
    case EDIT_MSG_SET_TERRITORY:
        if (msg >= LOGIN_TERRITORIES) ASSERT_TEXT("territory < LOGIN_TERRITORIES");
        state->territory = (uint32_t)msg;
        // Forced, so that the text is set again even if the new territory leads to the same suffix
        // id.
        ActEditUpdateSuffix(hdr->frameId, state, true);
        return 1;
    case CTL_EDIT_MSG_SET_TEXT: {
        // The base class takes the new text first; the suffix update reads the edit and would
        // otherwise judge the old text.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        ActEditUpdateSuffix(hdr->frameId, state, false);
        FrameInvalidateLayout(hdr->frameId);
        return answer;
    }
    case FRAME_MSG_LANGUAGE:
        // The suffix can depend on the text language, so it is chosen again when that changes.
        if (state) ActEditUpdateSuffix(hdr->frameId, state, false);
        break;
    case FRAME_MSG_NOTIFY_SELF:
        // The edit listens to its own change notification: typing refreshes the marks, the suffix
        // and the suffix's position.
        if (((const FrameNotifyRecord*)msg)->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            ActEditMarkCharacters(hdr->frameId);
            ActEditUpdateSuffix(hdr->frameId, state, false);
            FrameInvalidateLayout(hdr->frameId);
        }
        break;
    case FRAME_MSG_LAYOUT:
        ActEditLayout(hdr->frameId, (const FrameMsgLayout*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The control ----

struct ActCtlState {
    uint32_t frame;
    // While the saved credentials are still awaited this can be 1 with an empty password, so
    // ActCtlIsValid tests both fields.
    uint32_t stored; // the password comes from the credential store
    wchar password[ACT_CTL_LOGIN_PASSWORD_CHARS + 1];
};

// The saved credentials as record 210 brings them.
struct ActCredRecord {
    uint32_t error;
    wchar name[ACT_CTL_LOGIN_NAME_CHARS];
    wchar password[ACT_CTL_LOGIN_PASSWORD_CHARS];
};
// 4 bytes of error code and 330 bytes of text, which is 165 two-byte characters for name and
// password together. Only these bytes are copied from the posted data.
constexpr unsigned CRED_RECORD_BYTES = 334; // the fields; two zero bytes follow
static_assert(sizeof(ActCredRecord) >= CRED_RECORD_BYTES, "record 210's fields");
constexpr uint32_t CRED_FOUND = 0;

uint32_t ActChild(const ActCtlState* state, uint32_t code) {
    return FrameGetChild(state->frame, code);
}

// Counts the typed characters only; the suffix is not part of the edit's text. A missing edit
// counts as empty.
uint32_t ActEditLength(uint32_t edit) {
    uint32_t length = 0;
    if (edit) FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, &length);
    return length;
}

// Reads the name as it will be sent, with the suffix shown. The buffer is emptied first, so a
// missing account edit gives an empty name.
void ActAccountName(const ActCtlState* state, wchar* buffer, unsigned chars) {
    buffer[0] = 0;
    if (const uint32_t edit = ActChild(state, CTL_CHILD_EDIT_ACCOUNT)) {
        const ActEditText request = {chars, buffer};
        FrameSendMsg(edit, EDIT_MSG_GET_TEXT, (uintptr_t)&request, nullptr);
    }
}

// Decides whether a login may be submitted: there must be a name, and with it a typed password, a
// domain account or a stored password.
uint32_t ActCtlIsValid(const ActCtlState* state) {
    wchar name[CTL_NAME_CAPACITY];
    ActAccountName(state, name, CTL_NAME_CAPACITY);
    if (!name[0]) return 0;
    if (ActEditLength(ActChild(state, CTL_CHILD_EDIT_PASSWORD))) return 1;
    // Why: a domain account ("domain\user") logs in without a password.
    if (StrChr(name, u'\\')) return 1;
    return state->stored && state->password[0] ? 1 : 0;
}

void ActCtlReportValidity(const ActCtlState* state) {
    FrameNotify(state->frame, ACT_CTL_LOGIN_NOTIFY_VALID, ActCtlIsValid(state), 0);
}

// Drops the stored password, wipes it and takes away the masking prompt that stood for it. Without
// a stored password it does nothing, so it can be called on each change.
void ActCtlForgetPassword(ActCtlState* state) {
    if (!state->stored) return;
    state->stored = 0;
    MemZeroSecure(state->password, sizeof(state->password));
    if (const uint32_t edit = ActChild(state, CTL_CHILD_EDIT_PASSWORD))
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, 0, nullptr);
}

void ActSetEditText(uint32_t edit, const wchar* text) {
    if (edit) FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
}

// Empties what was typed. With a stored password the function leaves at once, as that password
// lives in the state and not in the edit.
void ActCtlClearPassword(ActCtlState* state) {
    if (state->stored) return;
    ActSetEditText(ActChild(state, CTL_CHILD_EDIT_PASSWORD), u"");
    ActCtlReportValidity(state);
}

void ActCtlClear(ActCtlState* state) {
    ActCtlClearPassword(state);
    const uint32_t account = ActChild(state, CTL_CHILD_EDIT_ACCOUNT);
    ActSetEditText(account, u"");
    FrameSetKeyFocus(account);
    ActCtlReportValidity(state);
}

// Moves the focus to the first thing still to be filled in: an empty account edit that is enabled,
// otherwise the password. With a stored password the focus stays where it is.
void ActCtlFocus(const ActCtlState* state) {
    const uint32_t account = ActChild(state, CTL_CHILD_EDIT_ACCOUNT);
    if (account && FrameIsEnabled(account) && !ActEditLength(account))
        FrameSetKeyFocus(account);
    else if (!state->stored)
        FrameSetKeyFocus(ActChild(state, CTL_CHILD_EDIT_PASSWORD));
}

// Fills one block with the name at the start and the password from character
// ACT_CTL_LOGIN_NAME_CHARS on. The whole block is zeroed first, so the part behind a short name
// holds no old text.
void ActCtlGetCredentials(const ActCtlState* state, wchar* buffer) {
    if (!buffer) ASSERT_TEXT("buffer");
    MemZero(buffer, ACT_CTL_LOGIN_CREDENTIAL_CHARS * sizeof(wchar));
    ActAccountName(state, buffer, ACT_CTL_LOGIN_NAME_CHARS);
    wchar* password = buffer + ACT_CTL_LOGIN_NAME_CHARS;
    // The stored password goes first, because the edit then shows only a prompt and has no text to
    // read.
    if (state->stored) {
        StrCopy(password, state->password, ACT_CTL_LOGIN_PASSWORD_CHARS + 1);
    } else if (const uint32_t edit = ActChild(state, CTL_CHILD_EDIT_PASSWORD)) {
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, ACT_CTL_LOGIN_PASSWORD_CHARS + 1, password);
    }
}

// Used on creation and again by ActCtlOnHideAccountName, since the masking style is chosen when
// the edit is created.
uint32_t ActCtlCreateAccountEdit(const ActCtlState* state, uint32_t controlStyle, const wchar* text) {
    const uint32_t style = PrGetFlag(ACT_PREF_HIDE_ACCOUNT_NAME) ? (uint32_t)CTL_EDIT_STYLE_PASSWORD : 0u;
    const uint32_t edit =
        FrameCreate(state->frame, style, CTL_CHILD_EDIT_ACCOUNT, ActCtlLoginEditProc, 0, u"EditAccount");
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, CTL_NAME_CAPACITY, nullptr);
    // Disabled before the text is set: a fixed account is filled by the program and not by the
    // player.
    if (controlStyle & CTL_STYLE_ACCOUNT_FIXED) FrameEnable(edit, 0);
    if (text && text[0]) ActSetEditText(edit, text);
    return edit;
}

uint32_t ActCtlCreateLabel(uint32_t parent, uint32_t code, unsigned textId, const wchar* name) {
    const uint32_t label =
        FrameCreate(parent, CTL_TEXT_STYLE, code, CtlTextProc, (uintptr_t)TextGet(textId), name);
    FrameSetTextStyle(label, CTL_LABEL_TEXT_STYLE);
    return label;
}

uint32_t ActCtlCreateCheckBox(uint32_t parent, uint32_t code, unsigned textId, uint32_t checked,
                              const wchar* name) {
    const uint32_t box = FrameCreate(parent, CTL_CHECK_BOX_STYLE, code, UiCtlBtnProc, 0, name);
    CtlBtnSetText(box, TextGet(textId));
    CtlBtnSetChecked(box, checked);
    return box;
}

// Allocates the state, builds the children and either asks for the saved credentials or sets the
// focus. The frame id goes into the state before any child is made, because the helpers find their
// parent through it.
void ActCtlCreate(const FrameMsgHdr* hdr, const ActCtlLoginDefaults* defaults) {
    if (*hdr->param) ASSERT_TEXT("!obj");
    ActCtlState* state = (ActCtlState*)MEM_ALLOC_ZERO(sizeof(ActCtlState));
    *hdr->param = (uintptr_t)state;
    state->frame = hdr->frameId;
    // Provisional: the preference only says that a password should be saved. The credentials
    // record settles whether there is one.
    state->stored = PrGetFlag(ACT_PREF_SAVE_PASSWORD) ? 1 : 0;
    FrameSetMouseMask(hdr->frameId, 0, ~0u);
    if (!defaults) ASSERT_TEXT("msg.createParam");

    const uint32_t style = hdr->styles;
    ActCtlCreateLabel(hdr->frameId, CTL_CHILD_TXT_ACCOUNT, CTL_TEXT_ACCOUNT, u"TxtAccount");
    ActCtlCreateAccountEdit(state, style, defaults->accountName);
    if (!(style & CTL_STYLE_NO_REMEMBER))
        ActCtlCreateCheckBox(hdr->frameId, CTL_CHILD_BTN_REMEMBER, CTL_TEXT_REMEMBER,
                             PrGetFlag(ACT_PREF_EMAIL_ADDRESS), u"BtnRemember");
    ActCtlCreateLabel(hdr->frameId, CTL_CHILD_TXT_PASSWORD, CTL_TEXT_PASSWORD, u"TxtPassword");
    if (!(style & CTL_STYLE_NO_REMEMBER)) {
        const uint32_t box = ActCtlCreateCheckBox(hdr->frameId, CTL_CHILD_BTN_REMEMBER_PASS,
                                                  CTL_TEXT_REMEMBER_PASS, state->stored, u"BtnRememberPass");
        // Taken back from the box, so that the state agrees with what the player sees ticked.
        state->stored = CtlBtnIsChecked(box);
    }
    const uint32_t password = FrameCreate(hdr->frameId, CTL_EDIT_STYLE_PASSWORD, CTL_CHILD_EDIT_PASSWORD,
                                          UiCtlGameEditProc, 0, u"EditPassword");
    FrameSendMsg(password, CTL_EDIT_MSG_SET_MAX_CHARS, CTL_PASSWORD_CAPACITY, nullptr);

    if (PrGetFlag(ACT_PREF_SAVE_PASSWORD)) {
        // The password edit waits for the saved credentials (record 210).
        FrameEnable(password, 0);
        // Subscribed before the read is requested, so the answer cannot come too early to be
        // heard.
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_POSTED);
        GcCredentialsRead();
    } else {
        // With a name already filled in, typing starts at the password, otherwise at the account.
        const bool named = defaults->accountName && defaults->accountName[0];
        FrameSetKeyFocus(named ? password : ActChild(state, CTL_CHILD_EDIT_ACCOUNT));
    }
    FrameApplyForm(hdr->frameId, u"ActCtlLogin");
    FrameSubscribeMsg(hdr->frameId, PREF_MSG_FLAG);
}

void ActCtlDestroy(const FrameMsgHdr* hdr) {
    ActCtlState* state = (ActCtlState*)*hdr->param;
    if (!state) ASSERT_TEXT("obj");
    // Wiped before the memory is freed, so the password does not linger in the heap.
    MemZeroSecure(state->password, sizeof(state->password));
    MemFree(state);
    *hdr->param = 0;
}

// Takes the saved password if it belongs to the account name now in the edit. In either case the
// password edit becomes usable and the new validity is reported.
void ActCtlOnCredentials(ActCtlState* state, const FrameMsgPosted* posted) {
    ActCredRecord record;
    MemZero(&record, sizeof(record));
    // A record too short or without data is turned into an error, so it ends like "nothing saved"
    // and the player types the password.
    if (posted->bytes < CRED_RECORD_BYTES || !posted->data) {
        LogMsg(LOG_ERROR, "ActCtlOnCredentials: saved credentials of %u bytes, %u expected; the password is typed",
               posted->bytes, CRED_RECORD_BYTES);
        record.error = (uint32_t)-1;
    } else {
        MemCopy(&record, posted->data, CRED_RECORD_BYTES);
    }
    wchar typed[CTL_NAME_CAPACITY];
    // The edit's own text without the suffix is compared. If the player has typed another name
    // since the request, the saved password is not used.
    ActEditGetOwnText(ActChild(state, CTL_CHILD_EDIT_ACCOUNT), typed, CTL_NAME_CAPACITY);
    // The posted text may lack terminators, so both fields are closed before they are read as
    // strings.
    record.name[ACT_CTL_LOGIN_NAME_CHARS - 1] = 0;
    record.password[ACT_CTL_LOGIN_PASSWORD_CHARS - 1] = 0;
    const bool taken = record.error == CRED_FOUND && record.name[0] && record.password[0] &&
                       StrCmp(record.name, typed, ACT_CTL_LOGIN_NAME_CHARS) == 0;
    const uint32_t password = ActChild(state, CTL_CHILD_EDIT_PASSWORD);
    if (taken) {
        StrCopy(state->password, record.password, ACT_CTL_LOGIN_PASSWORD_CHARS + 1);
        state->stored = 1;
        // The edit itself stays empty and only shows a mask of fixed length, which tells nothing
        // about the real password's length.
        FrameSendMsg(password, CTL_EDIT_MSG_SET_PROMPT,
                     (uintptr_t)TextFormat(ACT_TEXT_LITERAL, ACT_TEXT_PARAM_LITERAL, CTL_MASK_TEXT), nullptr);
    } else {
        state->stored = 0;
    }
    MemZeroSecure(&record, sizeof(record));
    FrameEnable(password, 1);
    // One answer is expected per control, so later posted records need not be looked at.
    FrameUnsubscribeMsg(state->frame, FRAME_MSG_POSTED);
    ActCtlReportValidity(state);
    // Comes last, when the state is complete and the edit enabled, because the parent may ask for
    // the credentials on this notification.
    if (taken && ParamGetFlag(PARAM_AUTOLOGIN)) FrameNotify(state->frame, ACT_CTL_LOGIN_NOTIFY_SUBMIT, 0, 0);
}

// Handles the two edits and the two remember boxes. The boxes keep one rule: a saved password
// requires a remembered account name.
void ActCtlOnNotify(ActCtlState* state, const FrameNotifyRecord* record) {
    const uint32_t code = record->childCode;
    if (code == CTL_CHILD_EDIT_ACCOUNT || code == CTL_CHILD_EDIT_PASSWORD) {
        if (record->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // The stored password belongs to the name it was saved with, so editing the account
            // drops it just as typing a password does.
            ActCtlForgetPassword(state);
            ActCtlReportValidity(state);
        } else if (record->notifyId == CTL_EDIT_NOTIFY_OTHER) {
            const uint32_t other = code == CTL_CHILD_EDIT_ACCOUNT ? CTL_CHILD_EDIT_PASSWORD : CTL_CHILD_EDIT_ACCOUNT;
            FrameSetKeyFocus(ActChild(state, other));
        } else if (record->notifyId == CTL_EDIT_NOTIFY_ENTER && ActCtlIsValid(state)) {
            FrameNotify(state->frame, ACT_CTL_LOGIN_NOTIFY_SUBMIT, 0, 0);
        }
    } else if (code == CTL_CHILD_BTN_REMEMBER) {
        if (record->notifyId == CTL_BTN_NOTIFY_CHECKED) {
            PrSetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
        } else if (record->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            // Without a remembered name a saved password is of no use, so both preferences and the
            // second box are cleared.
            PrSetFlag(ACT_PREF_EMAIL_ADDRESS, 0);
            PrSetFlag(ACT_PREF_SAVE_PASSWORD, 0);
            if (const uint32_t box = ActChild(state, CTL_CHILD_BTN_REMEMBER_PASS)) CtlBtnSetChecked(box, 0);
        }
    } else if (code == CTL_CHILD_BTN_REMEMBER_PASS) {
        if (record->notifyId == CTL_BTN_NOTIFY_CHECKED) {
            // The reverse case: saving the password switches remembering the name on as well, in
            // the preference and in the other box.
            PrSetFlag(ACT_PREF_SAVE_PASSWORD, 1);
            PrSetFlag(ACT_PREF_EMAIL_ADDRESS, 1);
            if (const uint32_t box = ActChild(state, CTL_CHILD_BTN_REMEMBER)) CtlBtnSetChecked(box, 1);
        } else if (record->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            PrSetFlag(ACT_PREF_SAVE_PASSWORD, 0);
            if (state->stored) {
                ActCtlForgetPassword(state);
                ActCtlReportValidity(state);
            }
        }
    }
}

// Follows the control's own enabling, except that a fixed account stays disabled.
void ActCtlOnEnable(const ActCtlState* state, uint32_t styles, unsigned enabled) {
    const uint32_t account = ActChild(state, CTL_CHILD_EDIT_ACCOUNT);
    FrameEnable(account, enabled && !(styles & CTL_STYLE_ACCOUNT_FIXED) ? 1 : 0);
    FrameEnable(ActChild(state, CTL_CHILD_EDIT_PASSWORD), enabled ? 1 : 0);
    if (!enabled) {
        // The focus is taken away only if it lies inside this control; another control's focus is
        // left alone.
        if (FrameGetKeyFocus() && FrameIsAncestor(state->frame, FrameGetKeyFocus())) FrameSetKeyFocus(0);
    } else if (!(ActEditLength(account) && state->stored)) {
        // Skipped when a name and a stored password are both there, as nothing is left to type.
        FrameSetKeyFocus(account);
    }
}

// The account edit is made again with or without the masking style; its text stays.
void ActCtlOnHideAccountName(const ActCtlState* state, uint32_t styles) {
    wchar text[CTL_NAME_CAPACITY];
    const uint32_t old = ActChild(state, CTL_CHILD_EDIT_ACCOUNT);
    ActEditGetOwnText(old, text, CTL_NAME_CAPACITY);
    // The old edit goes before the new one is made, because both use the same child code. The text
    // was read without the suffix, so the suffix does not turn into typed text.
    FrameDestroy(old);
    ActCtlCreateAccountEdit(state, styles, text);
    FrameApplyForm(state->frame, u"ActCtlLogin");
}

} // namespace

// Routes messages to the functions above. The control's own messages read the state without a
// check, so they may be sent only between creation and destruction.
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    ActCtlState* state = hdr->param ? (ActCtlState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ActCtlCreate(hdr, (const ActCtlLoginDefaults*)*(const uintptr_t*)msg);
        break;
    case FRAME_MSG_DESTROY:
        ActCtlDestroy(hdr);
        break;
    case FRAME_MSG_POSTED:
        // The subscription brings posted records of all kinds; only the credential read's answer
        // is meant for the control.
        if (state && ((const FrameMsgPosted*)msg)->type == ACT_REC_CRED_READ)
            ActCtlOnCredentials(state, (const FrameMsgPosted*)msg);
        break;
    case FRAME_MSG_NOTIFY:
        if (state) ActCtlOnNotify(state, (const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_ENABLE:
        if (state) ActCtlOnEnable(state, hdr->styles, (unsigned)msg);
        break;
    case PREF_MSG_FLAG:
        if (state && msg && ((const PrefMsg*)msg)->pref == ACT_PREF_HIDE_ACCOUNT_NAME)
            ActCtlOnHideAccountName(state, hdr->styles);
        // Ends here for each preference, not just the one handled; the base class does not see
        // this message.
        return 0;
    case ACT_CTL_LOGIN_MSG_GET_CREDENTIALS:
        ActCtlGetCredentials(state, (wchar*)msg);
        return 1;
    case ACT_CTL_LOGIN_MSG_CLEAR:
        ActCtlClear(state);
        return 1;
    case ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD:
        ActCtlClearPassword(state);
        return 1;
    case ACT_CTL_LOGIN_MSG_IS_VALID:
        if (result) *(uint32_t*)result = ActCtlIsValid(state);
        return 1;
    case ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT:
        FrameSetKeyFocus(ActChild(state, CTL_CHILD_EDIT_ACCOUNT));
        return 1;
    case ACT_CTL_LOGIN_MSG_FOCUS:
        ActCtlFocus(state);
        return 1;
    case ACT_CTL_LOGIN_MSG_SET_TERRITORY:
        // The index is checked here and again in the account edit, which does the work.
        if (msg >= LOGIN_TERRITORIES) ASSERT_TEXT("territory < LOGIN_TERRITORIES");
        FrameSendMsg(ActChild(state, CTL_CHILD_EDIT_ACCOUNT), EDIT_MSG_SET_TERRITORY, msg, nullptr);
        return 1;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The container ----

uint32_t ActCtlLoginGetPage(uint32_t container) {
    // Returns the login control inside a container, or 0 if there is no container, no page control
    // or no selected page. Callers must be ready for 0.
    const uint32_t pages = container ? FrameGetChild(container, CTL_CONTAINER_PAGES) : 0;
    if (!pages) return 0;
    const int32_t current = CtlPageGetCurrentPage(pages);
    return current < 0 ? 0 : CtlPageGetPageFrame(pages, current);
}

namespace {

// The container's create parameter passes through the page item to ActCtlLoginProc, so it must
// point to the ActCtlLoginDefaults that ActCtlCreate insists on.
void ActContainerCreate(const FrameMsgHdr* hdr, uintptr_t createParam) {
    const uint32_t pages = FrameCreate(hdr->frameId, CTL_CONTAINER_PAGE_STYLE, CTL_CONTAINER_PAGES,
                                       UiCtlPageSkinProc, 0, nullptr);
    const CtlPageItem item = {TextGet(CTL_TEXT_PAGE), hdr->styles & CTL_CONTAINER_PASSED_STYLES, 0,
                              ActCtlLoginProc, createParam};
    CtlPageAddPage(pages, item);
}

// Makes the page's notifications look like the container's own, so a parent can treat both kinds
// of control alike.
void ActContainerOnNotify(uint32_t container, const FrameNotifyRecord* record) {
    if (record->childCode != CTL_CONTAINER_PAGES) return;
    if (record->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
        const uint32_t page = ActCtlLoginGetPage(container);
        if (!page) return;
        uint32_t valid = 0;
        // The password is cleared before validity is asked for, so the value reported fits the
        // emptied edit.
        FrameSendMsg(page, ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD, 0, nullptr);
        FrameSendMsg(page, ACT_CTL_LOGIN_MSG_IS_VALID, 0, &valid);
        FrameNotify(container, ACT_CTL_LOGIN_NOTIFY_VALID, valid, 0);
    } else if (record->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
        // The page control wraps the page's notification in a record of its own. Only ids from
        // ACT_CTL_LOGIN_NOTIFY_VALID up are passed on.
        const CtlPageNotify* inner = (const CtlPageNotify*)record->wparam;
        if (inner && inner->notifyId >= ACT_CTL_LOGIN_NOTIFY_VALID)
            FrameNotify(container, inner->notifyId, inner->wparam, 0);
    }
}

} // namespace

// Gives its full size to the page control and answers the login control's messages by forwarding
// them to the current page.
int32_t ActCtlLoginContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ActContainerCreate(hdr, *(const uintptr_t*)msg);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        if (const uint32_t pages = FrameGetChild(hdr->frameId, CTL_CONTAINER_PAGES))
            FrameSetRect(pages, {0, 0}, {layout->width, layout->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        // The container wants exactly the size of its pages. Without them the result is left as
        // the sender set it.
        if (const uint32_t pages = FrameGetChild(hdr->frameId, CTL_CONTAINER_PAGES))
            FrameMeasure(measure->result, pages, {measure->width, measure->height});
        return 1;
    }
    case FRAME_MSG_NOTIFY:
        ActContainerOnNotify(hdr->frameId, (const FrameNotifyRecord*)msg);
        break;
    default:
        // Works by range, so the login control's message numbers must stay contiguous and lie
        // between these two.
        if (hdr->msgId >= ACT_CTL_LOGIN_MSG_GET_CREDENTIALS && hdr->msgId <= ACT_CTL_LOGIN_MSG_SET_TERRITORY) {
            const uint32_t page = ActCtlLoginGetPage(hdr->frameId);
            return page ? FrameSendMsg(page, hdr->msgId, msg, result) : 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Reads the first four bytes of a posted record as a number. On false the value is untouched, so
// the caller must set its own error; longer records are accepted.
bool ActPostedWord(const FrameMsgPosted* posted, int32_t* value) {
    if (!posted || !posted->data || posted->bytes < sizeof(int32_t)) return false;
    // Copied byte by byte, so the posted data needs no particular alignment.
    MemCopy(value, posted->data, sizeof(int32_t));
    return true;
}
