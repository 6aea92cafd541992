// ActCreate.h: the account creation wizard (the UI shell's UiAccountCreateProc), its e-mail-and-password
// page and the explanation background the account pages share. The game thread.
#pragma once

#include "Vq/Ui/Account/ActPages.h"

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The wizard's states and children (child code = page-table row).
enum : uint32_t { ACT_CREATE_STATE_START, ACT_CREATE_STATE_EMAIL, ACT_CREATE_STATES };
enum : uint32_t {
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_EMAIL = 4,
    ACT_CREATE_CHILD_CANCEL = 6,
    ACT_CREATE_CHILD_CREATE = 7,
    ACT_CREATE_CHILD_LOGIN = 8,
    ACT_CREATE_CHILD_NEXT = 10,
    ACT_CREATE_CHILD_PREV = 12,
    ACT_CREATE_CHILD_TITLE = 13,
    ACT_CREATE_CHILD_WAIT = 15,
    ACT_CREATE_CHILD_ERROR_BOX = 17,
    ACT_CREATE_CHILD_SUCCESS_BOX = 18,
};
// The start page's "create a new account" button (its child 3) and its notification to the wizard.
constexpr uint32_t ACT_CREATE_START_BTN_CREATE = 3;
constexpr unsigned ACT_CREATE_NOTIFY_NEW_ACCOUNT = 9;
constexpr uint32_t ACT_CREATE_TEXT_SUCCESS = 298;

// The e-mail page's edits, validity images (image 1 valid, 3 not) and error texts.
enum : uint32_t {
    ACT_CR_EMAIL_EDIT = 4,
    ACT_CR_EMAIL_VERIFY_EDIT = 6,
    ACT_CR_PASSWORD_EDIT = 8,
    ACT_CR_PASSWORD_VERIFY_EDIT = 10,
    ACT_CR_IMG_FIRST = 12, // 12 to 15, one per rule
    ACT_CR_ERROR_FIRST = 17, // 17 to 20, one per rule
    ACT_CR_RULES = 4,
};
constexpr int32_t ACT_CR_IMAGE_VALID = 1, ACT_CR_IMAGE_INVALID = 3;
constexpr unsigned ACT_CR_EMAIL_CHARS = 64, ACT_CR_PASSWORD_CHARS = 101;
// Page message: fills a wchar[ACT_CR_EMAIL_CHARS + ACT_CR_PASSWORD_CHARS]: the address, the password from
// character 64 on.
constexpr unsigned ACT_CR_MSG_GET_CREDENTIALS = 85;

// Wizard create parameter: const int32_t* to the territory for the new account (null or -1: 0).
// It notifies its parent 7 when it closes (fading out over 0.25 s); the player is logged out then.
int32_t ActCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t ActCrEmailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The explanation background, added on top of an account page with class flags (1: the second texture).
int32_t ActExplainBackgroundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The account client's calls the wizard makes; a test seam (null: the real ones again).
struct ActCreateCalls {
    void (*create)(const wchar* email, const wchar* password);
    void (*cancel)(uint32_t operation);
};
void ActCreateSetCallsForTest(const ActCreateCalls* calls);
