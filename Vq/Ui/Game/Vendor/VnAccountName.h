// VnAccountName.h: the account display-name page (`VnAcctNameSetProc`, service 0): the names of the account's
// characters with the current display name marked, and Set, which asks for the chosen name to be typed again
// (`VnAcctNameConfirmProc`, exact match, case included) before game message 78 goes. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_ACCT_NAME_CHILD_TEXT = 0,
    VN_ACCT_NAME_CHILD_LIST = 1,
    VN_ACCT_NAME_CHILD_CLOSE = 2,
    VN_ACCT_NAME_CHILD_SET = 3,
    VN_ACCT_NAME_CHILD_CONFIRM = 4,
    VN_ACCT_NAME_CHILD_MESSAGE = 5,
};
// An entry: child 1 the name, child 2 the "current" marker (only on the current display name).
enum : uint32_t { VN_ACCT_NAME_ENTRY_CHILD_NAME = 1, VN_ACCT_NAME_ENTRY_CHILD_CURRENT = 2 };
constexpr unsigned VN_ACCT_NAME_ENTRY_MSG_GET_NAME = 87; // result: TArray<wchar>* the decoded name
// The confirmation: child 1 the edit, child 2 OK, child 3 Cancel; OK notifies 7, Cancel 8.
enum : uint32_t { VN_ACCT_CONFIRM_CHILD_EDIT = 1, VN_ACCT_CONFIRM_CHILD_OK = 2, VN_ACCT_CONFIRM_CHILD_CANCEL = 3 };
constexpr unsigned VN_ACCT_NAME_CHARS = 20;

int32_t VnAcctNameSetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnAcctNameEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnAcctNameConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
