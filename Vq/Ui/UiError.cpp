// UiError.cpp: the boxes that show errors and messages: each a frame holding the game message box (or the
// account screens' re-authentication dialog) as child 0, telling its parent the answer and then going.
#include "Vq/Ui/UiError.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Account/UiAccountReauth.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Win32/OsRestart.h"
#include "Base/Rtl/Str.h"

namespace {

// Each box is a thin frame around one dialog: its procedure creates the dialog as child 0 on
// FRAME_MSG_CREATE, waits for that child's notifications, translates them to answer 7 or 8 for its
// own parent, and destroys itself. The UiCreate functions choose the procedure, style and text
// from a display code, and the text travels to the dialog as the create parameter. The boxes keep
// no state of their own, so what a procedure needs later comes from the message header or the
// child.
constexpr uint32_t UI_BOX_CHILD_DIALOG = 0;
constexpr uint32_t UI_BOX_STYLE = (uint32_t)FRAME_STYLE_POPUP | (uint32_t)FRAME_STYLE_FILL_PARENT; // 160
constexpr uint32_t UI_BOX_STYLE_PLAIN = FRAME_STYLE_FILL_PARENT;                                   // 128
constexpr uint32_t UI_REAUTH_DIALOG_STYLE = 48;
constexpr uint32_t UI_QUESTION_DIALOG_STYLE = 0x49000;
constexpr unsigned UI_BOX_TEXT_RESTART = 79557;
constexpr unsigned UI_BOX_TEXT_CODED = 1240;
// The two answers a parent can receive. Which button gives which depends on the box: OK is 7 on a
// message box but 8 on a question.
constexpr uint32_t UI_BOX_NOTIFY_ACCEPT = 7;
constexpr uint32_t UI_BOX_NOTIFY_OTHER = 8;
constexpr uint32_t UI_BOX_CODE_REAUTH = 14;
constexpr uint32_t UI_BOX_CODE_RESTART = 58;
constexpr uint32_t UI_BOX_CODE_QUESTION = 104;
constexpr uint32_t UI_BOX_CODE_NO_CLOSE = 227;

// The page a link of a message box's text opens, by link number 1 to 9.
constexpr unsigned s_uiBoxLinkUrls[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// The dialog of a box: the game message box with its captions, in dialog chrome.
uint32_t UiBoxCreateDialog(uint32_t box, uint32_t style, const wchar* coded, unsigned okText,
                           unsigned cancelText) {
    // The dialog must exist before its captions can be sent to it, and the dialog chrome is added
    // as a further class on the finished message box. A cancelText of 0 sends no cancel caption.
    const uint32_t dialog =
        FrameCreate(box, style, UI_BOX_CHILD_DIALOG, UiCtlMsgBoxProc, (uintptr_t)coded, nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(okText), nullptr);
    if (cancelText)
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(cancelText), nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}

// Passes the answer to the box's parent and ends the box.
void UiBoxAnswer(uint32_t box, uint32_t notifyId) {
    // The parent is told while the box still exists, since the notification is sent in the box's
    // name. After this call the frame id is dead, so the box procedures return without calling the
    // base procedure.
    FrameNotify(box, notifyId, 0, 0);
    FrameDestroy(box);
}

// Gives null for anything but a notification from child 0, so callers can test the message and
// fetch its record in one step. The record is the message's own, not a copy.
const FrameNotifyRecord* UiBoxDialogNotify(uint32_t msgId, uintptr_t msg) {
    if (msgId != FRAME_MSG_NOTIFY) return nullptr;
    const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
    return record->childCode == UI_BOX_CHILD_DIALOG ? record : nullptr;
}

// The four styles differ by two independent bits: starting from 0x188000, cancel takes away
// 0x80000 and no-close adds 0x400000, so both together give 0x508000.
uint32_t UiMessageBoxDialogStyle(uint32_t boxStyle) {
    const bool cancel = boxStyle & UI_BOX_STYLE_CANCEL, noClose = boxStyle & UI_BOX_STYLE_NO_CLOSE;
    if (cancel && noClose) return 0x508000;
    if (cancel) return 0x108000;
    return noClose ? 0x588000 : 0x188000;
}

void UiMessageBoxNotified(uint32_t box, const FrameNotifyRecord* record) {
    if (record->notifyId == DLG_MSG_RESULT_OK) {
        UiBoxAnswer(box, UI_BOX_NOTIFY_ACCEPT);
    } else if (record->notifyId == DLG_MSG_RESULT_LINK) {
        // The box stays: the player may still want to read it after the page opened.
        const uintptr_t link = record->wparam;
        // Links count from 1 and the table from 0: link 1 opens page 17 and link 9 page 12, while
        // 0 or 10 opens nothing.
        if (link >= 1 && link <= arrsize(s_uiBoxLinkUrls)) UiOpenUrl(s_uiBoxLinkUrls[link - 1]);
    }
}

// A box of coded text shown with its display code.
const wchar* UiBoxCodedText(const wchar* coded, uint32_t displayCode) {
    // The code is padded to at least three digits, so 58 shows as 058 and 1040 stays 1040. Sixteen
    // characters hold the ten digits of the largest 32-bit value and the terminator.
    wchar number[16];
    StrPrintf(number, arrsize(number), u"%03u", displayCode);
    return TextFormat(UI_BOX_TEXT_CODED, TEXT_PARAM_SEGMENT1, coded, TEXT_PARAM_STR1 + 1,
                      (const wchar*)number);
}

// The re-authentication code is not handled here; UiCreateCodedErrorBox branches off for it before
// it asks for a procedure.
FrameProc UiBoxProcForCode(uint32_t code) {
    if (code == UI_BOX_CODE_RESTART) return UiRestartBoxProc;
    if (code == UI_BOX_CODE_QUESTION) return UiQuestionBoxProc;
    return UiMessageBoxProc;
}

} // namespace

int32_t UiMessageBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // For this message msg points to the create parameter, hence the extra dereference to
        // reach the text given to FrameCreate. The cancel and no-close bits come back out of the
        // box's own styles.
        UiBoxCreateDialog(hdr->frameId, UiMessageBoxDialogStyle(hdr->styles),
                          (const wchar*)*(const uintptr_t*)msg, TEXT_ID_OK, 0);
        break;
    case FRAME_MSG_ACTIVATE:
        if (msg) {
            // Activation is passed on to the dialog, which holds the controls; the child is looked
            // up each time because it may not be there.
            if (const uint32_t dialog = FrameGetChild(hdr->frameId, UI_BOX_CHILD_DIALOG))
                FrameActivate(dialog);
        }
        break;
    default:
        if (const FrameNotifyRecord* record = UiBoxDialogNotify(hdr->msgId, msg)) {
            UiMessageBoxNotified(hdr->frameId, record);
            // Returns at once because the box may just have been destroyed.
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A parent that handles both kinds of box has to know which one it opened: here 8 means the player
// agreed and 7 that the player cancelled.
int32_t UiQuestionBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        UiBoxCreateDialog(hdr->frameId, UI_QUESTION_DIALOG_STYLE, (const wchar*)*(const uintptr_t*)msg,
                          TEXT_ID_OK, TEXT_ID_CANCEL);
    } else if (const FrameNotifyRecord* record = UiBoxDialogNotify(hdr->msgId, msg)) {
        // The question's OK is the box's second answer, its cancel the first.
        if (record->notifyId == DLG_MSG_RESULT_OK)
            UiBoxAnswer(hdr->frameId, UI_BOX_NOTIFY_OTHER);
        else if (record->notifyId == DLG_MSG_RESULT_CANCEL)
            UiBoxAnswer(hdr->frameId, UI_BOX_NOTIFY_ACCEPT);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiRestartBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        UiBoxCreateDialog(hdr->frameId, UI_QUESTION_DIALOG_STYLE, (const wchar*)*(const uintptr_t*)msg,
                          UI_BOX_TEXT_RESTART, TEXT_ID_CANCEL);
    } else if (const FrameNotifyRecord* record = UiBoxDialogNotify(hdr->msgId, msg)) {
        // A successful restart sends the parent no answer, since the whole client is about to
        // quit. When it fails the box stays open, so the player can try again or cancel.
        if (record->notifyId == DLG_MSG_RESULT_OK) {
            // Only a copy that really started may replace this one; otherwise the player keeps the client.
            if (OsRestartProgram()) EventPostQuit();
        } else if (record->notifyId == DLG_MSG_RESULT_CANCEL) {
            UiBoxAnswer(hdr->frameId, UI_BOX_NOTIFY_ACCEPT);
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiReauthBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // This dialog takes no text, so the create parameter is 0 and no captions are sent.
        FrameCreate(hdr->frameId, UI_REAUTH_DIALOG_STYLE, UI_BOX_CHILD_DIALOG, UiAccountReauthProc, 0,
                    nullptr);
        FrameAddClass(FrameGetChild(hdr->frameId, UI_BOX_CHILD_DIALOG), UiCtlDlgProc, 0);
    } else if (const FrameNotifyRecord* record = UiBoxDialogNotify(hdr->msgId, msg)) {
        // The dialog's accept (7) is the box's second answer (8), and the other way round.
        if (record->notifyId == UI_BOX_NOTIFY_ACCEPT)
            UiBoxAnswer(hdr->frameId, UI_BOX_NOTIFY_OTHER);
        else if (record->notifyId == UI_BOX_NOTIFY_OTHER)
            UiBoxAnswer(hdr->frameId, UI_BOX_NOTIFY_ACCEPT);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t UiCreateMessageBox(uint32_t parent, uint32_t childCode, const wchar* coded, bool cancel,
                            bool noClose) {
    // The two option bits are not passed to the dialog directly: UiMessageBoxProc reads them from
    // the box's styles when it creates the dialog.
    const uint32_t style =
        UI_BOX_STYLE | (cancel ? UI_BOX_STYLE_CANCEL : 0) | (noClose ? UI_BOX_STYLE_NO_CLOSE : 0);
    return FrameCreate(parent, style, childCode, UiMessageBoxProc, (uintptr_t)coded, nullptr);
}

uint32_t UiCreateErrorBox(uint32_t parent, uint32_t childCode, uint32_t source, const UiErrorRecord* record) {
    uint32_t displayCode = 0;
    // The display code found for this source, not the record's own code, decides which box opens
    // and which number is shown.
    const wchar* coded = UiErrorGetTextForSource(source, record, &displayCode);
    return UiCreateCodedErrorBox(parent, childCode, coded, displayCode);
}

uint32_t UiCreateErrorBoxForCode(uint32_t parent, uint32_t childCode, uint32_t code) {
    // The code has no source to translate it, so it serves as the display code as well.
    return UiCreateCodedErrorBox(parent, childCode, UiErrorGetText(code, nullptr, nullptr), code);
}

uint32_t UiCreateCodedErrorBox(uint32_t parent, uint32_t childCode, const wchar* coded,
                               uint32_t displayCode) {
    // The order matters: re-authentication drops the text altogether and the question shows it
    // without a number, so both leave before the text is combined with its code below.
    if (displayCode == UI_BOX_CODE_REAUTH) return UiCreateReauthBox(parent, childCode);
    if (displayCode == UI_BOX_CODE_QUESTION)
        return FrameCreate(parent, UI_BOX_STYLE, childCode, UiQuestionBoxProc, (uintptr_t)coded, nullptr);
    const uint32_t style =
        displayCode == UI_BOX_CODE_NO_CLOSE ? UI_BOX_STYLE | UI_BOX_STYLE_NO_CLOSE : UI_BOX_STYLE;
    return FrameCreate(parent, style, childCode, UiBoxProcForCode(displayCode),
                       (uintptr_t)UiBoxCodedText(coded, displayCode), nullptr);
}

uint32_t UiCreateErrorBoxWithName(uint32_t parent, uint32_t childCode, uint32_t code, const wchar* name) {
    const wchar* coded = nullptr;
    // Only these three codes go through the rename source, which takes the name from the record;
    // for any other code the name is ignored.
    if (code == 25 || code == 29 || code == 31) {
        // Zeroed first, so a null name leaves an empty string in the record. A given name is
        // copied within UI_ERROR_NAME_CHARS.
        UiErrorRecord record = {};
        record.code = code;
        if (name) StrCopy(record.name, name, UI_ERROR_NAME_CHARS);
        uint32_t displayCode = 0;
        coded = UiErrorGetTextForSource(UI_ERROR_SOURCE_CHAR_RENAME, &record, &displayCode);
    } else {
        coded = UiErrorGetText(code, nullptr, nullptr);
    }
    // As a coded error box: the question keeps its text as it stands.
    if (code != UI_BOX_CODE_QUESTION) coded = UiBoxCodedText(coded, code);
    // The plain style lacks the popup bit that the other error boxes carry: 128 here against 160
    // there.
    return FrameCreate(parent, UI_BOX_STYLE_PLAIN, childCode, UiBoxProcForCode(code), (uintptr_t)coded,
                       nullptr);
}

uint32_t UiCreateReauthBox(uint32_t parent, uint32_t childCode) {
    return FrameCreate(parent, UI_BOX_STYLE_PLAIN, childCode, UiReauthBoxProc, 0, nullptr);
}
