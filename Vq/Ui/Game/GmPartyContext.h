// GmPartyContext.h: the small dialog that confirms an invitation into the party or a removal asked from the
// party window's target action: a question, an accept and a cancel button. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_PARTY_CONTEXT_CHILD_QUESTION = 0,
    GM_PARTY_CONTEXT_CHILD_ACCEPT = 1,
    GM_PARTY_CONTEXT_CHILD_CANCEL = 2,
};
// Notification 7 {const uint32_t[3] {action, member type, id}}: the player accepted.
constexpr unsigned GM_PARTY_CONTEXT_NOTIFY_ACCEPTED = 7;
// Create parameter: a const PtConfirmRecord* (Party/PtFrame.h).
int32_t GmPartyContextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
