// ActDlgEmail.h: the login road's e-mail dialogs: the validation dialog shown when the account server
// rejected or bounced the account's address (change it, send the validation mail again, go on, or log out),
// and the change of e-mail address. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The validation dialog (the login frame's child 14). Create parameter: const ActDlgLoginDone* whose kind is
// 2 or 3 (anything else asserts). Notifications to the parent: 7 change the address, 8 log out, 9 go on
// without validating, 10 the validation mail was sent again.
int32_t ActDlgValidationProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The change of e-mail (the login frame's child 13); no create parameter. Notifications to the parent: 7 with
// the account client's record 16 (const wchar*: the old address from character 2, the new from 66), 8
// cancelled.
int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

enum : uint32_t {
    ACT_VALIDATION_CHILD_ADDRESS = 0,
    ACT_VALIDATION_CHILD_CHANGE = 1, // marked-up text 335: its notify 7 asks for the change
    ACT_VALIDATION_CHILD_RESEND = 2, // marked-up text 336: its notify 8 sends the mail again
    ACT_VALIDATION_CHILD_GO_ON = 3,  // marked-up text 337: its notify 8 goes on without validating
    ACT_VALIDATION_CHILD_CANCEL = 4,
    ACT_VALIDATION_CHILD_ERROR = 5,
    ACT_VALIDATION_CHILD_WAIT = 6,
};
enum : unsigned {
    ACT_VALIDATION_NOTIFY_CHANGE = 7,
    ACT_VALIDATION_NOTIFY_CANCEL = 8,
    ACT_VALIDATION_NOTIFY_GO_ON = 9,
    ACT_VALIDATION_NOTIFY_SENT = 10,
};

enum : uint32_t {
    ACT_CHANGE_EMAIL_CHILD_TITLE = 0,
    ACT_CHANGE_EMAIL_CHILD_EDIT1 = 1,
    ACT_CHANGE_EMAIL_CHILD_EDIT2 = 2,
    ACT_CHANGE_EMAIL_CHILD_PASSWORD = 3,
    ACT_CHANGE_EMAIL_CHILD_TEXT1 = 4,
    ACT_CHANGE_EMAIL_CHILD_TEXT2 = 5,
    ACT_CHANGE_EMAIL_CHILD_TEXT_PASSWORD = 6,
    ACT_CHANGE_EMAIL_CHILD_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CHILD_CANCEL = 8,
    ACT_CHANGE_EMAIL_CHILD_WAIT = 9,
    ACT_CHANGE_EMAIL_CHILD_BOX = 10,
};
constexpr unsigned ACT_CHANGE_EMAIL_NOTIFY_DONE = 7;
constexpr unsigned ACT_CHANGE_EMAIL_NOTIFY_CANCEL = 8;

// An address (at most 64 characters) as a literal of a marked-up text: "<quote=N>" and the address, so that no
// character of it is read as markup.
constexpr unsigned ACT_EMAIL_QUOTED_CHARS = 64 + 16;
void ActEmailQuote(wchar dest[ACT_EMAIL_QUOTED_CHARS], const wchar* address);

// Account client records and the operations GcCancel takes for them.
enum : uint32_t {
    ACT_REC_CHANGE_EMAIL = 16,
    ACT_REC_RESEND_EMAIL = 17,
    ACT_OP_CHANGE_EMAIL = 2,
    ACT_OP_RESEND_EMAIL = 3,
};
