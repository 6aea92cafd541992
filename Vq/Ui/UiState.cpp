// UiState.cpp: the UI state as the game frame reports it.
#include "Vq/Ui/Ui.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Frame/Frame.h"

uint32_t UiGetState() {
    // Why preset: before the game frame exists nothing answers, and callers must read "no state yet".
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_UI_STATE, (uintptr_t)&state, nullptr);
    return state;
}
