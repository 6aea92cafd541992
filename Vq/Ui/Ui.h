// Ui.h: the user interface's calls that the client start, its handlers and its shut-down make.
#pragma once

#include "Base/Rtl/Log.h"
#include "Vq/Main/MainLogin.h"

#include <cstdint>

// All calls: the game thread.
// Creates the game window, the graphics device and the frame system from the login record; nonzero on
// success. logQueue is the address of the start-up's log queue.
uint32_t UiInitialize(LogQueue* logQueue, const ClientLogin* login);
// Requests a frame rate: 0 means up to 400; capped by the FpsLimit preference (1: 30, 2: 60), clamped to
// 15..400; a nonzero "fps" option replaces the result; the result paces the context.
void UiSetFrameRate(uint32_t rate);
void UiRootCreate();
void UiShutdown();

// The UI state the game frame answers for UI_MSG_GET_UI_STATE; UI_STATE_NONE while no frame answers.
constexpr uint32_t UI_STATE_NONE = 10;
uint32_t UiGetState();
