// GmAgentCommander.h: the hero commander dialog (the game view's rows "AgentCommander0" to "6") and the
// pet commander dialog (rows "PetCommanderPlayer", "PetCommanderHero0" to "6"): AI mode buttons, the hero's
// target button, the doll, status bars, effects and the hero's skill bar. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/CharCliRequest.h"

#include <cstdint>

constexpr uint32_t CHAR_AI_MODE_AGGRESSIVE = 0; // of the CHAR_AI_MODES

// Children of the hero commander.
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_MODE_FIRST = 0; // modes 0, 1, 2
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_DOLL = 3;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_EFFECTS = 4;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_SKILL_BAR = 5;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_STATUS_LOWER = 6;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_STATUS_UPPER = 7;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_TARGET = 8;
constexpr uint32_t GM_AGENT_COMMANDER_CHILD_EFFECTS_BELOW = 9;
// Children of the pet commander.
constexpr uint32_t GM_PET_COMMANDER_CHILD_MODE_FIRST = 0; // modes 0, 1, 2
constexpr uint32_t GM_PET_COMMANDER_CHILD_DOLL = 4;
constexpr uint32_t GM_PET_COMMANDER_CHILD_EFFECTS = 5;
constexpr uint32_t GM_PET_COMMANDER_CHILD_STATUS = 6;
constexpr uint32_t GM_PET_COMMANDER_CHILD_EFFECTS_BELOW = 7;

// Messages of both dialogs.
// Hero commander: msg const uint32_t* the agent commanded. Pet commander: result uint32_t* its pet.
constexpr uint32_t GM_COMMANDER_MSG_AGENT = 85;
constexpr uint32_t GM_COMMANDER_MSG_GET_TITLE = 88; // result const wchar** its coded title (never null)
// Messages of their buttons (above the standard button's own).
constexpr uint32_t GM_COMMANDER_BTN_MSG_AGENT = 100;    // a hero's button: msg const uint32_t* the agent
constexpr uint32_t GM_COMMANDER_BTN_MSG_SET_MODE = 101; // a hero's mode button: the mode (below CHAR_AI_MODES)
constexpr uint32_t GM_COMMANDER_BTN_MSG_GET_STATE = 102; // result GmCommanderButtonState*
constexpr uint32_t GM_COMMANDER_BTN_MSG_ACTIVATE = 103;  // a press: a pet's mode, a hero's target button
constexpr uint32_t GM_COMMANDER_BTN_MSG_REFRESH = 104;   // a pet's mode button: draw again
// What a button shows.
struct GmCommanderButtonState {
    uint32_t image;   // the image of its list
    bool enabled;
    uint32_t tipText; // the tooltip's text id; 0 without tooltip
    bool highlight;   // the highlight lies over it (the pointer is over it)
};

// The highlight laid over a hovered button of either dialog: one image list shared while any button lives.
// Take at a button's creation, Drop at its destruction; Draw from its content (nothing while the pointer is
// elsewhere); Shown tells whether Draw lays it now.
void GmCommanderHighlightTake();
void GmCommanderHighlightDrop();
void GmCommanderHighlightDraw(uint32_t frameId, const FrameMsgContent& content);
bool GmCommanderHighlightShown(uint32_t frameId);

// The pet commander's create parameter: a pointer to the pet's agent id.
int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmAgentCommanderModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmAgentCommanderTargetButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmPetCommanderModeButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
