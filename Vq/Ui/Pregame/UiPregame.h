// UiPregame.h: the pregame scene (the game frame's child 5) with its log-in, character-select and
// character-creation-preparation screens. A stand-in until those screens are built: it answers the game
// frame's messages, logs in with the automatic log-in record and reports the account and the character
// given at start as the screens will; tests script its state. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure; create parameter: the account name (null: back from a game, character select).
int32_t UiPregameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The live pregame's answer to its state query is set to state (1, 2, 3 or 5) (tests).
void UiPregameSetStateForTest(uint32_t state);
// Ends the watch for the end of a log-in the scene started (the interface's shut-down).
void UiPregameLoginWatchEnd();
