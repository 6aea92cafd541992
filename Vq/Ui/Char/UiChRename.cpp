// UiChRename.cpp: the forced and the paid rename dialogs: their children, the button states, the request and
// its wait, the account server's reply checked against the request, the paid dialog's shared image list,
// layout and measure.
#include "Vq/Ui/Char/UiChRename.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSelectList.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Net/Cli/Gc.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>

namespace {

// The style, text and placement values here are handed unchanged to the toolkit; the widths and
// offsets further down are layout units that Arrange works with.
constexpr uint32_t UI_CH_RENAME_STYLE_CANCEL = 0x442300, UI_CH_RENAME_STYLE_RENAME = 0x444300;
constexpr uint32_t UI_CH_RENAME_STYLE_TEXT = 0x300, UI_CH_RENAME_STYLE_EDIT = 0x2C300;
constexpr uint32_t UI_CH_RENAME_STYLE_STATUS = 0x20300, UI_CH_RENAME_STYLE_QUESTION = 0x254000;
constexpr unsigned UI_CH_RENAME_TEXT_CANCEL = 444, UI_CH_RENAME_TEXT_RENAME = 445,
                   UI_CH_RENAME_TEXT_OLD = 446;
constexpr unsigned UI_CH_PAID_TEXT_INTRO = 87530, UI_CH_PAID_TEXT_7 = 87531, UI_CH_PAID_TEXT_8 = 87532;
constexpr unsigned UI_CH_PAID_TEXT_LEFT = 87734, UI_CH_PAID_TEXT_NONE_LEFT = 87733;
constexpr unsigned UI_CH_PAID_TEXT_MATCH = 87736, UI_CH_PAID_TEXT_NO_MATCH = 87735;
constexpr unsigned UI_CH_PAID_TEXT_QUESTION = 87755;
constexpr uint32_t UI_CH_RENAME_UNLOCK_PAID = 89;
// The size counts the terminator. With 20 characters of two bytes each, the reply record is 4 + 40
// + 40 = 84 bytes: the new name starts at byte 4, the old one at byte 44. Reply reads at these
// offsets.
constexpr unsigned UI_CH_RENAME_NAME_CHARS = UI_CH_SELECT_NAME_CHARS;
// Characters read from the confirmation edit: more than a name holds, so that a longer text never matches.
constexpr unsigned UI_CH_RENAME_TYPED_CHARS = 64;
// The reply record: {result, new name, old name}.
constexpr unsigned UI_CH_RENAME_REPLY_BYTES = 4 + 2 * UI_CH_RENAME_NAME_CHARS * sizeof(wchar);
// The error box's answer after its re-authentication succeeded: the request goes out again.
constexpr unsigned UI_CH_RENAME_ERROR_NOTIFY_RETRY = 8;
constexpr uint32_t UI_CH_RENAME_PLACE_TEXT = 276, UI_CH_RENAME_PLACE_STATUS = 20,
                   UI_CH_RENAME_PLACE_BTN = 137;
constexpr float UI_CH_RENAME_BTN_WIDTH = 100, UI_CH_RENAME_EDIT_WIDTH = 250, UI_CH_RENAME_MAX_WIDTH = 450;
constexpr float UI_CH_RENAME_STATUS_INDENT = 32, UI_CH_RENAME_STATUS_RAISE = 8;
// The paid dialogs' image list: format 0, operation 7, flags 26.
constexpr unsigned UI_CH_PAID_LIST_FORMAT = 0, UI_CH_PAID_LIST_IMAGES = 4;
constexpr uint32_t UI_CH_PAID_LIST_OPERATION = 7, UI_CH_PAID_LIST_FLAGS = 26;

// One list shared by every paid rename dialog, made when the class is first used and closed when the toolkit
// lets the class go.
HFrameImageList s_chPaidImageList = nullptr;
// Null means the real client calls. A null member falls back on its own, so a test may replace one
// request and leave the others. The pointer is looked up at each request, so a change also reaches
// dialogs already open.
const UiChRenameCalls* s_chRenameCalls = nullptr;

// The name made safe for a marked-up text: none of a player's characters is read as markup.
struct UiChRenameQuoted {
    // The 16 spare characters hold the quote prefix. A 19-character name gives "<quote=19>", 10
    // characters, then the name and one terminator: 30 of the 36 available.
    wchar text[UI_CH_RENAME_NAME_CHARS + 16];
    explicit UiChRenameQuoted(const wchar* name) {
        wchar literal[UI_CH_RENAME_NAME_CHARS];
        // The count announced in the prefix has to be the length of the copied text, not of the
        // source, because it tells how many following characters are literal.
        const unsigned chars = TextCopyLiteral(literal, name, UI_CH_RENAME_NAME_CHARS);
        const int prefix = StrPrintf(text, arrsize(text), u"<quote=%u>", chars);
        // The copy starts on the prefix's terminator and brings the name's own terminator along,
        // hence the + 1.
        memcpy(text + prefix, literal, (chars + 1) * sizeof(wchar));
    }
};

// Both dialogs in one handler. An edit in a field runs UpdateButtons, which decides whether Rename
// can be clicked; the click leads to Send, directly in the forced dialog and through the question
// box in the paid one. Send disables the dialog and starts the wait, and Reply ends both, then
// either leaves the dialog open for another try or reports to the parent and destroys it.
class UiChRenameDlg : public UiCtlHandler {
public:
    // The kind is fixed for the dialog's life and decides the child codes, the record awaited and
    // the request sent.
    explicit UiChRenameDlg(bool paid) : m_paid(paid) {}
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t record) override;
    void OnEnable(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnFrameNet(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool Alive() const { return FrameIsValid(frameId) && !FrameIsDestroying(frameId); }
    // The name entry's code depends on the kind: 4 in the forced dialog, 5 in the paid one, where
    // 4 is the confirmation edit. Code that needs the entry has to go through this or repeat the
    // choice.
    uint32_t NameEntry() const {
        return Child(m_paid ? (uint32_t)UI_CH_PAID_RENAME_CHILD_NAME : (uint32_t)UI_CH_RENAME_CHILD_NAME);
    }
    void ReadNewName(wchar name[UI_CH_RENAME_NAME_CHARS]) const;
    void CreateForced();
    void CreatePaid();
    void SetIcon(uint32_t code, int32_t image);
    void UpdateButtons(bool showMatch);
    void Clicked(uint32_t code);
    void Send();
    void Reply(const FrameMsgPosted& posted);
    // The children in layout order; returns the height the buttons take.
    void Arrange(MathRect* margins, bool measure, MathVec2* used);

    bool m_paid;
    // Set by Send and cleared by Reply once a reply matches both names. While it is false,
    // broadcast replies are ignored.
    bool m_pending = false;
    // The current name, copied at creation. Empty means the dialog was made without one, and
    // UpdateButtons then keeps Rename disabled.
    wchar m_oldName[UI_CH_RENAME_NAME_CHARS] = {};
    wchar m_newName[UI_CH_RENAME_NAME_CHARS] = {}; // the name of the request last sent
};

// The instance template is given a type it can construct without arguments, so each kind gets a
// small class that fixes the flag. Two types also keep the two frame classes apart.
class UiChRenameForced : public UiChRenameDlg {
public:
    UiChRenameForced() : UiChRenameDlg(false) {}
};
class UiChRenamePaid : public UiChRenameDlg {
public:
    UiChRenamePaid() : UiChRenameDlg(true) {}
};

uint32_t UiChRenameButton(uint32_t parent, uint32_t style, uint32_t code, unsigned textId) {
    const uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(textId));
    return button;
}

uint32_t UiChRenameText(uint32_t parent, uint32_t style, uint32_t code, const wchar* coded) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, coded);
    return text;
}

// Builds the children, then subscribes to posted records, then sets the buttons. UpdateButtons
// comes last because it queries the name entry and, when paid, the confirmation edit.
void UiChRenameDlg::OnCreate(uintptr_t record) {
    // The record's first word is the create parameter, here the pointer to the name.
    const wchar* name = record ? *(const wchar* const*)record : nullptr;
    // The name is copied because the pointer belongs to the creator: the select screen passes its
    // own selection buffer, which it overwrites later.
    StrCopy(m_oldName, name ? name : u"", UI_CH_RENAME_NAME_CHARS);
    if (!m_oldName[0]) LogMsg(LOG_ERROR, "UiChRenameDlg::OnCreate: created without a name; rename stays off");
    UiChRenameButton(frameId, UI_CH_RENAME_STYLE_CANCEL, UI_CH_RENAME_CHILD_CANCEL, UI_CH_RENAME_TEXT_CANCEL);
    UiChRenameButton(frameId, UI_CH_RENAME_STYLE_RENAME, UI_CH_RENAME_CHILD_RENAME, UI_CH_RENAME_TEXT_RENAME);
    if (m_paid)
        CreatePaid();
    else
        CreateForced();
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    // False leaves the paid dialog's match line on its opening text until the player changes a
    // field.
    UpdateButtons(false);
}

void UiChRenameDlg::CreateForced() {
    const uint32_t entry = FrameCreate(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_RENAME_CHILD_NAME,
                                       UiNameCreatorProc, NAME_CREATOR_CHARACTER, nullptr);
    UiChRenameText(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_RENAME_CHILD_TEXT,
                   TextFormat(UI_CH_RENAME_TEXT_OLD, TEXT_PARAM_STR1, (const wchar*)m_oldName));
    // The focus goes to the edit inside the name creator, not to the creator frame, so that typing
    // works at once.
    FrameSetKeyFocus(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT));
}

void UiChRenameDlg::CreatePaid() {
    // Read once so that the introduction, the icon and the status line agree. UpdateButtons asks
    // for the count again, so the button follows later changes.
    const uint32_t left = UiChPaidRenamesLeft();
    const uint32_t edit = FrameCreate(frameId, UI_CH_RENAME_STYLE_EDIT, UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT,
                                      UiCtlGameEditProc, 0, nullptr);
    FrameCreate(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_NAME, UiNameCreatorProc,
                NAME_CREATOR_CHARACTER, nullptr);
    const uint32_t intro = FrameCreate(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_INTRO,
                                       CtlTextMlProc, 0, nullptr);
    // The introduction is marked-up text, so the name is quoted first. The object must live until
    // the text is set below, since the formatter receives a pointer into it.
    const UiChRenameQuoted quoted(m_oldName);
    CtlTextMlSetText(intro, TextFormat(UI_CH_PAID_TEXT_INTRO, TEXT_PARAM_STR1, (const wchar*)quoted.text,
                                       TEXT_PARAM_NUM1, left));
    UiChRenameText(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_TEXT_7,
                   TextGet(UI_CH_PAID_TEXT_7));
    UiChRenameText(frameId, UI_CH_RENAME_STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_TEXT_8,
                   TextGet(UI_CH_PAID_TEXT_8));
    // Both icons start without an image, index -1, and SetIcon picks one afterwards. Without the
    // shared list the create parameter is 0, so the controls exist but stay without a list.
    for (uint32_t code : {UI_CH_PAID_RENAME_CHILD_LEFT_ICON, UI_CH_PAID_RENAME_CHILD_MATCH_ICON}) {
        const CtlImageListDesc image = {s_chPaidImageList, -1};
        FrameCreate(frameId, UI_CH_RENAME_STYLE_TEXT, code, CtlImageListProc,
                    s_chPaidImageList ? (uintptr_t)&image : 0, nullptr);
    }
    SetIcon(UI_CH_PAID_RENAME_CHILD_LEFT_ICON,
            left ? UI_CH_PAID_RENAME_IMAGE_YES : UI_CH_PAID_RENAME_IMAGE_NO);
    // The match icon opens on "no", as nothing has been typed yet.
    SetIcon(UI_CH_PAID_RENAME_CHILD_MATCH_ICON, UI_CH_PAID_RENAME_IMAGE_NO);
    UiChRenameText(frameId, UI_CH_RENAME_STYLE_STATUS, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT,
                   TextGet(left ? UI_CH_PAID_TEXT_LEFT : UI_CH_PAID_TEXT_NONE_LEFT));
    UiChRenameText(frameId, UI_CH_RENAME_STYLE_STATUS, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT,
                   TextGet(UI_CH_PAID_TEXT_8));
    FrameSetKeyFocus(edit);
}

void UiChRenameDlg::SetIcon(uint32_t code, int32_t image) {
    // Why the check: without its art the list is missing, and an index on a control without a list asserts.
    if (s_chPaidImageList) CtlImageListSetIndex(Child(code), image);
}

// Fetches the new name from the name entry. The buffer is cleared first and terminated last, so an
// entry that leaves it unwritten gives an empty name and a full buffer still ends within bounds.
void UiChRenameDlg::ReadNewName(wchar name[UI_CH_RENAME_NAME_CHARS]) const {
    MemZero(name, UI_CH_RENAME_NAME_CHARS * sizeof(wchar));
    FrameSendMsg(NameEntry(), UI_NAME_CREATOR_MSG_GET_TEXT, UI_CH_RENAME_NAME_CHARS, name);
    name[UI_CH_RENAME_NAME_CHARS - 1] = 0;
}

// Derives the button states from the frame's enabled state and the current fields. The forced
// dialog needs a valid new name that differs from the old one; the paid one also needs the old
// name typed again and a rename left. With showMatch the match icon and text are refreshed too.
void UiChRenameDlg::UpdateButtons(bool showMatch) {
    const bool enabled = FrameIsEnabled(frameId) != 0;
    FrameEnable(Child(UI_CH_RENAME_CHILD_CANCEL), enabled);
    wchar newName[UI_CH_RENAME_NAME_CHARS];
    ReadNewName(newName);
    uint32_t valid = 0;
    FrameSendMsg(NameEntry(), UI_NAME_CREATOR_MSG_IS_VALID, 0, &valid);
    // An unchanged name does not count as a rename, even when the name entry finds it valid.
    const bool renamed = valid && m_oldName[0] && StrCmp(newName, m_oldName) != 0;
    if (!m_paid) {
        FrameEnable(Child(UI_CH_RENAME_CHILD_RENAME), enabled && renamed);
        return;
    }
    wchar typed[UI_CH_RENAME_TYPED_CHARS] = {};
    CtlEditGetText(Child(UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT), UI_CH_RENAME_TYPED_CHARS, typed);
    // The typed text is normalised before the comparison, in a local copy, so the edit keeps what
    // the player wrote.
    GmNameNormalize(typed);
    // The test for an old name matters: without it, an empty edit would match an empty old name.
    const bool match = m_oldName[0] && !StrCmp(typed, m_oldName);
    if (showMatch) {
        SetIcon(UI_CH_PAID_RENAME_CHILD_MATCH_ICON,
                match ? UI_CH_PAID_RENAME_IMAGE_YES : UI_CH_PAID_RENAME_IMAGE_NO);
        CtlTextSetText(Child(UI_CH_PAID_RENAME_CHILD_MATCH_TEXT),
                       TextGet(match ? UI_CH_PAID_TEXT_MATCH : UI_CH_PAID_TEXT_NO_MATCH));
    }
    // Why "left", not "bought differs from used": with more used than bought none is left either.
    FrameEnable(Child(UI_CH_RENAME_CHILD_RENAME), enabled && match && renamed && UiChPaidRenamesLeft() > 0);
}

// Runs when the dialog is disabled for a request and enabled again by the reply. The entry and the
// buttons follow the frame, while the match line keeps its last display.
void UiChRenameDlg::OnEnable(uintptr_t) {
    FrameEnable(NameEntry(), FrameIsEnabled(frameId));
    UpdateButtons(false);
}

void UiChRenameDlg::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    // Ids below this bound are the toolkit's own frame notifications, which this dialog does not
    // use.
    if (note.notifyId < FRAME_NOTIFY_EX) return;
    const uint32_t entryCode =
        m_paid ? (uint32_t)UI_CH_PAID_RENAME_CHILD_NAME : (uint32_t)UI_CH_RENAME_CHILD_NAME;
    if (note.childCode == entryCode && note.notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
        return UpdateButtons(true);
    // The check for the paid kind is needed because code 4 is the name entry in the forced dialog.
    if (m_paid && note.childCode == UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT &&
        note.notifyId == CTL_EDIT_NOTIFY_CHANGED)
        return UpdateButtons(true);
    // Cancelling the wait asks the client to cancel and changes nothing here. The wait box and the
    // disabled state stay until Reply takes the matching record.
    if (note.childCode == UI_CH_RENAME_CHILD_WAIT && note.notifyId == DLG_MSG_RESULT_CANCEL)
        return (s_chRenameCalls && s_chRenameCalls->cancel ? s_chRenameCalls->cancel
                                                           : GcCancel)(UI_CH_RENAME_OP);
    // The retry sends the stored name again without reading the entry, so it repeats the request
    // that failed.
    if (note.childCode == UI_CH_RENAME_CHILD_ERROR && note.notifyId == UI_CH_RENAME_ERROR_NOTIFY_RETRY)
        return Send();
    // The name is read when the player confirms, so the request carries what the entry holds at
    // that moment.
    if (m_paid && note.childCode == UI_CH_PAID_RENAME_CHILD_QUESTION && note.notifyId == DLG_MSG_RESULT_YES) {
        ReadNewName(m_newName);
        return Send();
    }
    if (note.notifyId == CTL_BTN_NOTIFY_CLICKED) Clicked(note.childCode);
}

void UiChRenameDlg::Clicked(uint32_t code) {
    if (code == UI_CH_RENAME_CHILD_CANCEL) {
        // The parent may destroy the dialog while it handles the notification. The frame id is
        // kept in a local so that no member is read afterwards, and the dialog is destroyed here
        // only if it still exists.
        const uint32_t self = frameId;
        FrameNotify(self, UI_CH_SELECT_DLG_NOTIFY_CANCEL, 0, 0);
        if (FrameIsValid(self) && !FrameIsDestroying(self)) FrameDestroy(self);
        return;
    }
    if (code != UI_CH_RENAME_CHILD_RENAME) return;
    // The forced dialog has no further question: the click sends at once.
    if (!m_paid) {
        ReadNewName(m_newName);
        return Send();
    }
    // An earlier question box is removed first, so that its child code names one frame.
    if (const uint32_t old = Child(UI_CH_PAID_RENAME_CHILD_QUESTION)) FrameDestroy(old);
    const uint32_t box = FrameCreate(frameId, UI_CH_RENAME_STYLE_QUESTION, UI_CH_PAID_RENAME_CHILD_QUESTION,
                                     UiCtlMsgBoxProc, 0, nullptr);
    // Without the box there is no way to confirm, so nothing is sent and the dialog stays usable.
    if (!box) return;
    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, (uintptr_t)TextGet(UI_CH_PAID_TEXT_QUESTION), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
}

// Sends m_newName, which the caller must have filled. The dialog is disabled, the wait shown and
// the pending flag set before the request goes out, so a reply arriving during the call would
// already be accepted.
void UiChRenameDlg::Send() {
    // Checked before anything changes: once the dialog is disabled, only a reply enables it again.
    if (!m_newName[0]) {
        LogMsg(LOG_ERROR, "UiChRenameDlg::Send: no new name; nothing sent");
        return;
    }
    FrameEnable(frameId, 0);
    if (!Child(UI_CH_RENAME_CHILD_WAIT))
        FrameCreate(frameId, 0, UI_CH_RENAME_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    m_pending = true;
    const UiChRenameCalls* calls = s_chRenameCalls;
    if (m_paid)
        (calls && calls->paidRename ? calls->paidRename : GcCharacterPaidRename)(m_oldName, m_newName);
    else
        (calls && calls->rename ? calls->rename : GcCharacterRename)(m_oldName, m_newName);
}

void UiChRenameDlg::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    // The forced dialog takes record 37 and the paid one 203, so neither reacts to the other's
    // reply.
    if (posted.type == (m_paid ? UI_CH_PAID_RENAME_REC : UI_CH_RENAME_REC)) Reply(posted);
}

// Takes a reply in three steps: it must be expected, long enough and for the names of the request.
// A record failing any of these leaves the wait running. After that, result 1 ends quietly,
// another nonzero result shows an error box, and 0 completes the rename.
void UiChRenameDlg::Reply(const FrameMsgPosted& posted) {
    // Why: the records are broadcast to every screen; a dialog takes only the reply to its own request.
    if (!m_pending) return;
    if (!posted.data || posted.bytes < UI_CH_RENAME_REPLY_BYTES) {
        LogMsg(LOG_ERROR, "UiChRenameDlg::Reply: a reply of %u bytes; ignored", posted.bytes);
        return;
    }
    uint32_t result;
    UiChSelectRename names;
    MemCopy(&result, posted.data, sizeof(result));
    MemCopy(names.newName, (const uint8_t*)posted.data + 4, sizeof(names.newName));
    MemCopy(names.oldName, (const uint8_t*)posted.data + 4 + sizeof(names.newName), sizeof(names.oldName));
    // Terminated here because the comparison below reads up to a terminator, which the received
    // bytes need not contain.
    names.newName[UI_CH_RENAME_NAME_CHARS - 1] = names.oldName[UI_CH_RENAME_NAME_CHARS - 1] = 0;
    // Why not an assertion: the names come from the server; a reply for other names is not this request's.
    if (StrCmp(names.oldName, m_oldName) || StrCmp(names.newName, m_newName)) {
        LogMsg(LOG_ERROR, "UiChRenameDlg::Reply: a reply for other names than the request's; ignored");
        return;
    }
    // The wait is over whatever the result is. Enabling the frame also brings the buttons back to
    // the state of the fields.
    m_pending = false;
    FrameDestroy(Child(UI_CH_RENAME_CHILD_WAIT));
    FrameEnable(frameId, 1);
    // No box and no report: the dialog stays open with its fields as they were.
    if (result == 1) return;
    if (result) {
        UiErrorRecord error = {};
        error.code = result;
        // The box is given the requested name along with the code.
        StrCopy(error.name, names.newName, UI_CH_RENAME_NAME_CHARS);
        if (const uint32_t old = Child(UI_CH_RENAME_CHILD_ERROR)) FrameDestroy(old);
        UiCreateErrorBox(frameId, UI_CH_RENAME_CHILD_ERROR, m_paid ? UI_CH_PAID_RENAME_REC : UI_CH_RENAME_REC,
                         &error);
        return;
    }
    // Counted before the parent hears of the rename, because the select screen updates its Rename
    // button while handling that notification and asks for the number used.
    if (m_paid) GcAddPaidRenameUsed();
    const uint32_t self = frameId;
    // The names lie on this function's stack, so the parent has to copy what it wants to keep, as
    // the select screen does.
    FrameNotify(self, UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)&names, 0);
    if (FrameIsValid(self) && !FrameIsDestroying(self)) FrameDestroy(self);
}

// ---- Layout ----

void UiChRenameDlg::Arrange(MathRect* margins, bool measure, MathVec2* used) {
    const float h = FrameGetTextHeight(frameId);
    auto place = [&](uint32_t code, uint32_t flags, FrameMarginsParams* params) {
        const uint32_t child = Child(code);
        // A child that does not exist takes no room.
        if (!child) return;
        if (measure)
            FrameMarginsMeasure(child, flags, margins, used, params);
        else
            FrameMarginsPlace(child, flags, margins, params);
    };
    auto moveIn = [&]() {
        if (measure)
            FrameMarginsConsume(h, FRAME_MARGINS_TOP, margins, used);
        else
            FrameMarginsShrink(h, FRAME_MARGINS_TOP, margins);
    };
    // A status line: indented for its icon and raised a little, then the margins as they were.
    auto status = [&](uint32_t code) {
        // Restoring the margins puts the icon, placed next, on the same line as its text: the text
        // starts 32 to the right and 8 lower, the icon at the unshifted corner.
        const MathRect kept = *margins;
        margins->x0 += UI_CH_RENAME_STATUS_INDENT;
        margins->y0 += UI_CH_RENAME_STATUS_RAISE;
        place(code, UI_CH_RENAME_PLACE_STATUS, nullptr);
        *margins = kept;
    };
    if (!m_paid) {
        place(UI_CH_RENAME_CHILD_TEXT, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        place(UI_CH_RENAME_CHILD_NAME, UI_CH_RENAME_PLACE_TEXT, nullptr);
    } else {
        place(UI_CH_PAID_RENAME_CHILD_INTRO, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        status(UI_CH_PAID_RENAME_CHILD_LEFT_TEXT);
        place(UI_CH_PAID_RENAME_CHILD_LEFT_ICON, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        place(UI_CH_PAID_RENAME_CHILD_TEXT_7, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        // The confirmation edit gets a width of 250 instead of filling the row.
        FrameMarginsParams edit = {FRAME_MARGINS_INPUT_WIDTH, UI_CH_RENAME_EDIT_WIDTH, 0, {}, {}};
        place(UI_CH_PAID_RENAME_CHILD_CONFIRM_EDIT, UI_CH_RENAME_PLACE_TEXT, &edit);
        moveIn();
        status(UI_CH_PAID_RENAME_CHILD_MATCH_TEXT);
        place(UI_CH_PAID_RENAME_CHILD_MATCH_ICON, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        place(UI_CH_PAID_RENAME_CHILD_TEXT_8, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
        place(UI_CH_PAID_RENAME_CHILD_NAME, UI_CH_RENAME_PLACE_TEXT, nullptr);
        moveIn();
    }
    float buttons = 0, width = 0;
    for (uint32_t code : {UI_CH_RENAME_CHILD_CANCEL, UI_CH_RENAME_CHILD_RENAME}) {
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, UI_CH_RENAME_BTN_WIDTH, 0, {}, {}};
        // Each button works on a copy of the margins and hands back the right edge alone. The
        // second button therefore continues beside the first at the same height.
        MathRect buttonMargins = *margins;
        if (measure) {
            MathVec2 size = {};
            FrameMeasure(&size, Child(code), {UI_CH_RENAME_BTN_WIDTH, margins->y1 - margins->y0});
            buttons = std::max(buttons, size.y);
            // Widths add up with at least 100 for each button, while the row takes the greater
            // height. Two buttons of 80 x 20 and 120 x 24 need 100 + 120 = 220 by 24.
            width += std::max(size.x, UI_CH_RENAME_BTN_WIDTH);
        } else {
            FrameMarginsPlace(Child(code), UI_CH_RENAME_PLACE_BTN, &buttonMargins, &params);
            margins->x1 = buttonMargins.x1;
            buttons = std::max(buttons, params.placedSize.y);
        }
    }
    if (measure) {
        // The button row goes below the other children, so its height is added, whereas its width
        // counts only where it is the widest row.
        used->y += buttons;
        used->x = std::max(used->x, width);
    } else {
        FrameMarginsShrink(std::max(buttons, 0.0f), FRAME_MARGINS_BOTTOM, margins);
    }
}

void UiChRenameDlg::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    // An empty frame has no room to divide, so the children stay where they are.
    if (layout.width <= 0 || layout.height <= 0) return;
    MathRect margins = {0, 0, layout.width, layout.height};
    MathVec2 used = {};
    Arrange(&margins, false, &used);
}

void UiChRenameDlg::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    // The width is capped before measuring, so texts are measured at the capped width. An offer of
    // 600 is measured at 450, an offer of 300 at 300.
    MathRect margins = {0, 0, std::min(measure.width, UI_CH_RENAME_MAX_WIDTH), measure.height};
    MathVec2 used = {};
    Arrange(&margins, true, &used);
    if (measure.result) *measure.result = used;
}

} // namespace

void UiChRenameSetCallsForTest(const UiChRenameCalls* calls) {
    // The pointer is stored, not the table, so the table must outlive its use.
    s_chRenameCalls = calls;
}

uint32_t UiChPaidRenamesLeft() {
    const uint32_t bought = GcGetFeatureCount(UI_CH_RENAME_UNLOCK_PAID), used = GcGetPaidRenamesUsed();
    // Compared before subtracting because the counts are unsigned: 3 bought and 1 used give 2, but
    // 1 bought and 2 used would wrap to 4294967295 instead of giving 0.
    return bought > used ? bought - used : 0;
}

int32_t UiChRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChRenameForced>::Proc(hdr, msg, result);
}

int32_t UiChPaidRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The list is made at registration so that it exists before CreatePaid asks for it. If it
    // cannot be made it stays null, and the dialogs run without icons.
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER && !s_chPaidImageList) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_CH_PAID_RENAME_ART, path);
        s_chPaidImageList =
            FrameImageListCreate(UI_CH_PAID_LIST_FORMAT, UI_CH_PAID_LIST_OPERATION, UI_CH_PAID_LIST_FLAGS,
                                 {32, 32}, {64, 64}, path, UI_CH_PAID_LIST_IMAGES);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        if (s_chPaidImageList) HandleClose(s_chPaidImageList);
        // Cleared after closing, so that a later registration makes a new list instead of using a
        // closed handle.
        s_chPaidImageList = nullptr;
        return 0;
    }
    return UiCtlInstance<UiChRenamePaid>::Proc(hdr, msg, result);
}
