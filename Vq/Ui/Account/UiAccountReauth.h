// UiAccountReauth.h: the account screens' re-authentication dialog, which asks the player for the password
// again. A stand-in until the account screens are built. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The dialog's frame procedure (no create parameter): it tells its parent 7 when the player confirmed and
// 8 when the player cancelled.
int32_t UiAccountReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
