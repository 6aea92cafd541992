// UiAccountScreens.h: the account creation and editing screens, and the store's in-game flag. Stand-ins until
// those screens are built: frames that take their create parameter and notify as the real ones do when a test or
// the player answers them. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

int32_t UiAccountCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiAccountEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The store's in-game flag: whether a store opened now belongs to a game in progress.
void StoreSetInGame(uint32_t inGame);
uint32_t StoreIsInGame();
