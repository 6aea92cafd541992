// UiReauth.h: the re-authentication prompt: a line of text and a button that opens the re-authentication
// box (UiCreateReauthBox); the button stays disabled while the box is open.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes of the prompt.
enum : uint32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_BOX = 2, // while the box is open
};

// The frame procedure; no create parameter. The game thread.
int32_t UiReauthProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
