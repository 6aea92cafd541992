// ActLoginLocal.h: what the login frame, dialog and control share inside Vq/Ui/Account: the preference rows
// they read, the account client's record types and the helpers that read posted records.
#pragma once

#include "Vq/Ui/Account/ActFrLogin.h"

#include "Base/Rtl/Types.h"

#include <cstdint>

// Flag preference rows of the login road (the rows' places in the preference table).
enum : uint32_t {
    ACT_PREF_AUTO_HIDE_UI = 20,
    ACT_PREF_EMAIL_ADDRESS = 45,
    ACT_PREF_SAVE_PASSWORD = 95,
    ACT_PREF_HIDE_ACCOUNT_NAME = 107,
};

// Records the account client posts (FRAME_MSG_POSTED types).
enum : uint32_t {
    ACT_REC_SERVER_HELLO = 10,
    ACT_REC_LOGIN = 14,
    ACT_REC_LOGIN_KIND = 15,
    ACT_REC_MOTD = 51,
    ACT_REC_PORTAL_OTP = 205,
    ACT_REC_CRED_READ = 210,
    ACT_REC_CRED_WRITE = 211,
    ACT_REC_CRED_DELETE = 212,
};

// Text 8 shows one literal; its parameter type.
constexpr unsigned ACT_TEXT_LITERAL = 8;
constexpr unsigned ACT_TEXT_PARAM_LITERAL = 7;

// The first 32-bit word of a posted record into *value: false (nothing written) when the record is shorter.
bool ActPostedWord(const FrameMsgPosted* posted, int32_t* value);
// The login control inside a login container (the page shown), 0 when there is none.
uint32_t ActCtlLoginGetPage(uint32_t container);

// The boxes the login road opens (UiCreateMessageBox, UiCreateErrorBox); a test seam.
struct UiErrorRecord;
struct ActLoginCalls {
    uint32_t (*messageBox)(uint32_t parent, uint32_t childCode, const wchar* coded, bool cancel, bool noClose);
    uint32_t (*errorBox)(uint32_t parent, uint32_t childCode, uint32_t source, const UiErrorRecord* record);
};
const ActLoginCalls& ActLoginGetCalls();
void ActLoginSetCallsForTest(const ActLoginCalls* calls); // null: the real boxes again
