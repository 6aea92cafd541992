// ActLoginSteps.h: the later dialogs of the login road that the login frame hosts: the platform-native login
// with its account link, the matrix-card challenge, the account choice and the one-time password. Frame
// procedures, their children and notifications; the game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Platform-native login (in the login dialog's place, DLG_LOGIN) ----
// Speaks towards the login frame as the login dialog does: ACT_DLG_LOGIN_NOTIFY_DONE with an ActDlgLoginDone,
// ACT_DLG_LOGIN_NOTIFY_PORTAL with record 205's value, and the dialog messages (DLG_LOGIN_MSG_*), of which
// the credentials reach the password login page while it is shown.
int32_t ActDlgLoginPlatformNativeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// True when the login frame should host the platform-native login: the client feature is on and the game
// platform's layer is active.
bool ActPlatformNativeLoginWanted();

enum ActPlatformState : uint32_t {
    ACT_PLATFORM_STATE_LOGIN = 0,    // asks the platform for a ticket
    ACT_PLATFORM_STATE_TICKET = 3,   // logs in with the ticket
    ACT_PLATFORM_STATE_CHOOSE = 4,   // existing game account or a new one
    ACT_PLATFORM_STATE_EXISTING = 5, // password login
    ACT_PLATFORM_STATE_CREATE = 6,   // creates the game account
    ACT_PLATFORM_STATE_NAME = 7,     // display name for the new account
    ACT_PLATFORM_STATES = 8,
};
enum : uint32_t {
    ACT_PLATFORM_CHILD_HEADER = 0,
    ACT_PLATFORM_CHILD_CONTAINER = 1, // the state's page; its user data is the state
    ACT_PLATFORM_CHILD_BOX = 2,
    ACT_PLATFORM_CHILD_WAIT = 3,
};
// Pages' children.
enum : uint32_t {
    ACT_PLATFORM_CHOOSE_EXISTING = 0,
    ACT_PLATFORM_CHOOSE_CREATE = 1,
    ACT_PLATFORM_CHOOSE_BOX = 3,
    ACT_PLATFORM_EXISTING_LOGIN = 0,
    ACT_PLATFORM_EXISTING_CANCEL = 1,
    ACT_PLATFORM_EXISTING_SUBMIT = 2,
    ACT_PLATFORM_EXISTING_FORGOT = 3,
    ACT_PLATFORM_NAME_EDIT = 1,
    ACT_PLATFORM_NAME_CANCEL = 3,
    ACT_PLATFORM_NAME_SUBMIT = 4,
};
constexpr unsigned ACT_PLATFORM_PAGE_MSG_ENABLE = 85; // msg: 1 enable, 0 disable
constexpr unsigned ACT_PLATFORM_NAME_MIN = 3, ACT_PLATFORM_NAME_MAX = 27;

// The account-link dialog (DLG_PLATFORM_ACCOUNT_LINK): notifies 7 with 1 when linked, 0 when not.
int32_t ActDlgPlatformAccountLinkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ACT_LINK_CHILD_LINK = 3,
    ACT_LINK_CHILD_DO_NOT_LINK = 4,
    ACT_LINK_CHILD_CONFIRM = 5,
    ACT_LINK_CHILD_ERROR = 6,
};

// ---- Matrix-card challenge (DLG_MATRIX_CARD) ----
// Create parameter: const ActMatrixChallenge* (the three cells the player reads off the card). Notifies 7
// (cancel) or 8 with the entered digits (const wchar*, at most 31 digits, valid during the notification).
constexpr uint32_t MATRIX_ROW_COUNT = 9, MATRIX_COLUMN_COUNT = 9;
struct ActMatrixChallenge {
    uint32_t cells[3]; // row x 9 + column, each below 81; a challenge with another cell is refused
};
int32_t ActMatrixCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ACT_MATRIX_CHILD_CANCEL = 1,
    ACT_MATRIX_CHILD_SUBMIT = 2,
    ACT_MATRIX_CHILD_EDIT = 3,
    ACT_MATRIX_CHILD_GRID = 5,   // its children are the 100 cells, codes 0 to 99
    ACT_MATRIX_CHILD_KEYPAD = 6, // its children are the digits 0 to 9 and the clear button
    ACT_MATRIX_KEYPAD_CLEAR = 10,
};
constexpr unsigned ACT_MATRIX_DIGITS_MAX = 31;
// A grid cell's kind (its user data): 0 plain, 1 a row or column label, 2 a challenge cell.
enum : uint32_t { ACT_MATRIX_CELL_PLAIN, ACT_MATRIX_CELL_LABEL, ACT_MATRIX_CELL_CHALLENGE };

// ---- Account choice (DLG_CHOOSE_ACCOUNT) ----
// Lists the portal account's game accounts (GcGetAccountAliases) sorted by name; notifies 7 with the chosen
// name (const wchar*, valid during the notification) at most once, or 8 (cancel).
int32_t ActDlgChooseAcctProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ACT_CHOOSE_CHILD_TEXT = 0,
    ACT_CHOOSE_CHILD_LIST = 1, // a scrolling view over the list (ActChooseAcctGetList)
    ACT_CHOOSE_CHILD_CANCEL = 2,
    ACT_CHOOSE_CHILD_LOGIN = 3,
};
constexpr unsigned ACT_CHOOSE_ITEM_MSG_GET_NAME = 87; // msg: wchar[64]
// The frame list with selection inside the dialog's view; items' codes follow the client's order.
uint32_t ActChooseAcctGetList(uint32_t dialog);
constexpr unsigned ACT_CHOOSE_ITEM_NOTIFY_DOUBLE_CLICK = 9;

// ---- One-time password (DLG_PORTAL) ----
// Create parameter: the portal's request kind (record 205's value). Notifies 7 when done (cancelled, or a
// login result arrived). Only letters and digits are sent.
int32_t ActDlgPortalOtpProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ACT_OTP_CHILD_TEXT = 0,
    ACT_OTP_CHILD_LINK = 1,
    ACT_OTP_CHILD_EDIT = 3,
    ACT_OTP_CHILD_REMEMBER = 4,
    ACT_OTP_CHILD_SUBMIT = 5,
    ACT_OTP_CHILD_CANCEL = 6,
};
constexpr unsigned ACT_OTP_TEXT_KIND_4 = 99707, ACT_OTP_TEXT_OTHER = 88922;

// ---- The rules the dialogs apply to what the servers and the player hand them (also for fuzzing) ----

// True when every cell of the challenge lies on the 9 x 9 card; then codes receives each cell's grid code
// ((row + 1) x 10 + column + 1).
bool ActMatrixChallengeCells(const ActMatrixChallenge* challenge, uint32_t codes[3]);
// True when the one-time password is not empty and holds only the letters a-z, A-Z and the digits.
bool ActOtpCodeIsPlain(const wchar* code);
// The account list's order: positive when a sorts after b (case-sensitive, over the shorter length).
int ActAccountNameCompare(const wchar* a, const wchar* b);
