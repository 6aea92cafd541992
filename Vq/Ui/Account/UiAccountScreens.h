// UiAccountScreens.h: the account creation wizard (ActCreate.cpp) and the account management wizard
// (ActEdit.cpp), which the UI shell opens on its game frame, and the store's in-game flag. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

int32_t UiAccountCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The account management wizard; no create parameter (style 0x2000: it opens on the password-reset notice).
// It notifies its parent 7 when it closes (fading out over 0.25 s).
int32_t UiAccountEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The store's in-game flag: whether a store opened now belongs to a game in progress.
void StoreSetInGame(uint32_t inGame);
uint32_t StoreIsInGame();
