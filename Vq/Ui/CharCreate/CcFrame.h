// CcFrame.h: character creation (the game frame's child 3). A stand-in until it is built: while it lives it
// answers UI_MSG_CHAR_CREATE_LEAVE_QUERY, so the game frame knows it shows; tests make it notify. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Create parameter: UiGameCharCreateParam* (Vq/Ui/UiGame.h).
int32_t CcFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
