// Ui.h: the user interface's calls that the client start, its handlers and its shut-down make.
#pragma once

#include "Base/Rtl/Log.h"
#include "Vq/Login/ClientLogin.h"

#include <cstdint>

// All calls: the game thread.
// Creates the game window, the graphics device and the frame system from the login record (copied; its
// password is kept until the log-in at start takes it); 1 on success, 0 when the client must stop (its
// context has then been asked to end). logQueue is the address of the start-up's log queue.
uint32_t UiInitialize(LogQueue* logQueue, const ClientLogin* login);
// Requests a frame rate: 0 means up to 400; capped by the FpsLimit preference (1: 30, 2: 60, 3: the
// device's refresh rate, 60 when it reports none), clamped to 15..400, and 0 (no limit) once it reaches the
// refresh rate with vertical sync on; a nonzero "fps" option replaces the result; the result paces the
// context.
void UiSetFrameRate(uint32_t rate);
// Creates the UI root "Root" (Vq/Ui/UiRoot.h) with its game frame, whose pregame logs in with the name and
// password given at start; the UI's copy of the password is wiped once the pregame has taken it.
void UiRootCreate();
// Undoes what UiInitialize did, in reverse; nothing for the steps that never ran.
void UiShutdown();

// The UI state the game frame answers for UI_MSG_GET_UI_STATE; UI_STATE_NONE while no frame answers.
constexpr uint32_t UI_STATE_NONE = 10;
uint32_t UiGetState();
