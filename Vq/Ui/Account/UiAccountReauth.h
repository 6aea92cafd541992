// UiAccountReauth.h: the account screens' re-authentication dialog, which asks the logged-in player for the
// password again (the account name fixed) and logs in anew through the portal. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The dialog's frame procedure (no create parameter): it tells its parent 7 after the new login succeeded
// and 8 when the player cancelled; failures stay inside it as error boxes.
int32_t UiAccountReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
