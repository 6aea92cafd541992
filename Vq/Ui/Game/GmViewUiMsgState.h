// GmViewUiMsgState.h: the state the game view's UI-message rows keep between messages, and the procedures
// the dispatch (GmViewUiMsg.cpp) hands the larger rows to (GmViewUiMsgProcs.cpp). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

struct GmUiMsgState {
    uint32_t lastInteractAgent;
    uint32_t kitA, kitItem; // the pending kit use of 0x10000102
    GmItemOperation operation;
    // The frame procedures of the agent texts: the NPC dialogue item (the dialogue bubble), the dialogue
    // marker (the name label over an agent), the speech bubble and the rising text, number and model text of
    // the agent-text module.
    FrameProc dialogueProc, markerProc, speechProc;
    FrameProc agentTextProcs[3];
};
GmUiMsgState& GmUiMsgStateGet();
void GmUiMsgStateReset();

// The rows that open dialogs and windows (GmViewUiMsgRows.cpp); false for an id the view does not handle.
bool GmViewUiMsgRow(uint32_t view, uint32_t msgId, uintptr_t msg, void* result);
// 0x10000034 {kind, amount}: a post-processing preset.
void GmViewPostEffect(uint32_t kind, float amount);
// 0x1000007f {7, text}: the error text (child 4) over the view.
void GmViewShowErrorText(uint32_t view, const wchar* text);
// 0x100000b3 / 0x100000b4: select an agent, or a player's agent.
void GmViewSelect(uint32_t view, bool player, const UiMsgGameSelect& record);
// The item operation: started (0x100001a9), its quantity moved (0x10000108), its dialog (0x10000109).
void GmViewItemOperationStart(uint32_t item, uint32_t bag, uint32_t slot);
void GmViewItemOperationMove(uint32_t quantity);
void GmViewItemOperationShow(uint32_t view);
// 0x10000165 {prompt, player}: the trade window; 0x100001a8 {agent}: a trade request.
void GmViewTrade(uint32_t view, uint32_t prompt, uint32_t player, uintptr_t msg);
void GmViewTradeRequest(uint32_t view, uint32_t agent);
