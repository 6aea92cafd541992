// ActFrLogin.h: the login road's first half: the login frame in front of the pregame scene, its login dialog
// and the login control in which the player types the account name and the password. Frame procedures and
// their message and notification numbers; everything runs on the game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The login frame: the pregame scene's child 0 (style 128 or 129). Create parameter: the scene's own, handed to
// the login dialog (may be null). It notifies its parent:
//   ACT_FR_LOGIN_NOTIFY_DONE   wparam: const uint8_t* to the 352-byte login result (the frame's own copy,
//                              valid while the frame lives); the frame disabled itself;
//   ACT_FR_LOGIN_NOTIFY_CREATE wparam: const int32_t* to the effective territory;
//   ACT_FR_LOGIN_NOTIFY_RESET  wparam: 0 (a password reset).
int32_t ActFrLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr unsigned ACT_FR_LOGIN_NOTIFY_DONE = 7;
constexpr unsigned ACT_FR_LOGIN_NOTIFY_CREATE = 8;
constexpr unsigned ACT_FR_LOGIN_NOTIFY_RESET = 9;
constexpr unsigned ACT_LOGIN_RESULT_BYTES = 352;

// The login frame's dialogs: the dialog of index i is the frame's child i + ACT_FR_LOGIN_DLG_CODE.
enum ActFrLoginDialog : uint32_t {
    DLG_EULA,
    DLG_LOGIN,
    DLG_MATRIX_CARD,
    DLG_CHANGE_EMAIL,
    DLG_VALIDATION_ERROR,
    DLG_CHOOSE_ACCOUNT,
    DLG_PORTAL,
    DLG_PLATFORM_ACCOUNT_LINK,
    DIALOGS
};
constexpr uint32_t ACT_FR_LOGIN_DLG_CODE = 10;

// The login frame's own children besides the dialogs.
constexpr uint32_t ACT_FR_LOGIN_CHILD_BOTTOM_BAR = 0;
constexpr uint32_t ACT_FR_LOGIN_CHILD_HIDE_UI = 1;
constexpr uint32_t ACT_FR_LOGIN_CHILD_RATING = 2;
constexpr uint32_t ACT_FR_LOGIN_CHILD_RATING_REASON = 3;
constexpr uint32_t ACT_FR_LOGIN_CHILD_MOTD = 4;
constexpr uint32_t ACT_FR_LOGIN_CHILD_OPTIONS = 5;
constexpr uint32_t ACT_FR_LOGIN_CHILD_VALIDATED_BOX = 6;
constexpr uint32_t ACT_FR_LOGIN_CHILD_RATING_TEXT = 9;

// The login dialog: the login frame's child 11. Create parameter: unused. Its messages:
enum ActDlgLoginMsg : unsigned {
    DLG_LOGIN_MSG_LOGIN = FRAME_MSG_EX,  // msg: const wchar* password; logs in at once with the typed name
    DLG_LOGIN_MSG_CLEAR,                 // empties both fields (unless a saved password is in use)
    DLG_LOGIN_MSG_CLEAR_PASSWORD,        // empties the password field (unless a saved password is in use)
    DLG_LOGIN_MSG_GET_CREDENTIALS,       // msg: wchar[266] (532 bytes): name (64), then the password
    DLG_LOGIN_MSG_REFRESH,               // focus and the login button, unless a login runs
    DLG_LOGIN_MSG_WAIT,                  // the login goes on (an account was chosen): disabled behind the wait
};
int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The login dialog's notifications to the login frame.
constexpr unsigned ACT_DLG_LOGIN_NOTIFY_DONE = 7;   // wparam: const ActDlgLoginDone*
constexpr unsigned ACT_DLG_LOGIN_NOTIFY_CREATE = 8; // no data
constexpr unsigned ACT_DLG_LOGIN_NOTIFY_PORTAL = 11; // wparam: the value of record 205
constexpr unsigned ACT_DLG_LOGIN_NOTIFY_CHOOSE = 10; // the portal account holds several game accounts

struct ActDlgLoginDone {
    const uint8_t* result; // the 352-byte login result, valid during the notification
    int32_t kind;          // the login kind (record 15); 2 and 3: the e-mail address must be validated
    int32_t platform;      // nonzero when the login went through the game platform's account
};

// The login control (a page of the login container, the dialog's child 1). Create parameter:
// const ActCtlLoginDefaults* (required). Both the control and its container take these messages:
enum ActCtlLoginMsg : unsigned {
    ACT_CTL_LOGIN_MSG_GET_CREDENTIALS = 1085, // msg: wchar[266]: name with its suffix (64), password from 64
    ACT_CTL_LOGIN_MSG_CLEAR,                  // empties the fields unless a saved password is in use
    ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD,         // empties the password unless a saved password is in use
    ACT_CTL_LOGIN_MSG_IS_VALID,               // result: uint32_t*, nonzero when a login may start
    ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT,          // key focus to the account edit
    ACT_CTL_LOGIN_MSG_FOCUS,                  // key focus to the empty account edit, else the password edit
    ACT_CTL_LOGIN_MSG_SET_TERRITORY,          // msg: login territory index below LOGIN_TERRITORIES
};
constexpr uint32_t LOGIN_TERRITORIES = 3;
constexpr uint32_t ACT_CTL_LOGIN_CREDENTIAL_CHARS = 266; // 532 bytes
constexpr uint32_t ACT_CTL_LOGIN_NAME_CHARS = 64;
constexpr uint32_t ACT_CTL_LOGIN_PASSWORD_CHARS = 101;

// The control's notifications: 7 the validity changed (wparam: the validity), 8 log in now.
constexpr unsigned ACT_CTL_LOGIN_NOTIFY_VALID = 7;
constexpr unsigned ACT_CTL_LOGIN_NOTIFY_SUBMIT = 8;

struct ActCtlLoginDefaults {
    const wchar* accountName;   // may be empty, never null
    const wchar* characterName; // may be empty, never null
};

// The login control's page and its container (the dialog's child 1, which holds one page: the control).
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t ActCtlLoginContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
