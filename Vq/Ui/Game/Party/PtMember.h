// PtMember.h: the roster entries of party members that are not players: heroes (under their owner's player
// entry), henchmen and team agents (pets and other creatures fighting for the party), each showing the
// member's agent status bar; a hero of the local player and a pet carry a commander toggle that opens and
// closes the member's commander dialog. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Messages of the entries.
enum : unsigned {
    PT_ENTRY_MSG_SELECTION = 85, // msg: const PartySelection*: highlight when it names this member
    PT_ENTRY_MSG_SLOT = 87,      // hero entry: msg the slot index in the owner's entry (0-based)
};
// Notifications to the parent.
enum : unsigned {
    PT_ENTRY_NOTIFY_MOVE = 7,   // team agent: wparam the agent id (it became a pet)
    PT_ENTRY_NOTIFY_SELECT = 8, // wparam: const PartySelection*
};
// Children of the entries.
enum : uint32_t {
    PT_MEMBER_CHILD_STATUS = 0,
    PT_MEMBER_CHILD_ICONS = 1,         // compact hero entries
    PT_MEMBER_CHILD_AGENT_COMMANDER = 1, // team agents
    PT_MEMBER_CHILD_HERO_COMMANDER = 2,
};
// The commander dialogs' UI messages (the dialogs answer the questions with the result word).
enum : unsigned {
    PT_UI_HERO_COMMANDER_CLOSED = 0x10000188, // {agent}
    PT_UI_HERO_COMMANDER_ASK = 0x10000189,    // {agent}; result uint32_t*: 1 open
    PT_UI_HERO_COMMANDER_OPENED = 0x1000018a, // {agent}
    PT_UI_HERO_COMMANDER_CLOSE = 0x1000019e,  // {hero id}
    PT_UI_HERO_COMMANDER_OPEN = 0x1000019f,   // {hero id}
    PT_UI_PET_NUMBER_ASK = 0x100001ac,        // {agent}; result uint32_t*: the commander number
    PT_UI_PET_COMMANDER_CLOSE = 0x100001b2,   // {agent}
    PT_UI_PET_COMMANDER_CLOSED = 0x100001b3,  // {agent}
    PT_UI_PET_COMMANDER_ASK = 0x100001b4,     // {agent}; result uint32_t*: 1 open
    PT_UI_PET_COMMANDER_OPEN = 0x100001b5,    // {agent}
    PT_UI_PET_COMMANDER_OPENED = 0x100001b6,  // {agent}
};

// The agent status bar of an entry: the game view's status control, 4 units taller on screens whose pixel
// size is above 1. Create parameter: the agent id.
int32_t PtAgentPortraitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The commander toggle (20 x 20, its caption the member's number); notifies 8 checked, 9 unchecked. The
// highlight lies over it and its caption turns yellow while the pointer is over it; a disabled one is grey.
int32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// What a commander toggle shows now, for tests: the highlight drawn over it and its caption's colour (ARGB).
constexpr unsigned PT_COMMANDER_MSG_GET_LOOK = 120; // result: PtCommanderLook*
struct PtCommanderLook {
    bool highlight;
    uint32_t captionColour;
};

// The entries; create parameter: const PartyUiEntry* {party index, the party module's record: a
// PartyOwnedMember, a PartyNpcMember, or the team agent's id}. A missing record makes an empty entry and an
// Error line.
int32_t PtHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtHenchmanProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtTeamAgentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The state an entry shows, for its owner and for tests: its agent, the commander number (0: none) and
// whether its commander button exists, is shown and checked. false for a frame of another class.
struct PtMemberState {
    uint32_t agent;
    uint32_t number;
    bool commander, commanderShown, commanderChecked;
};
bool PtMemberGetState(uint32_t frameId, PtMemberState* out);
