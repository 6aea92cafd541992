// PtRoster.h: the party roster, the list of one party: its players (each with his heroes), henchmen, pets and
// other team agents, and the invitations it sent or received, mirroring the party module's lists in their
// order; it keeps the party window's selection and reports it to its parent. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Styles of the roster frame; its low 16 bits go to the player, henchman and team-agent entries.
constexpr uint32_t ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x10000;
constexpr uint32_t ROSTER_STYLE_TITLE = 0x20000;
constexpr uint32_t ROSTER_STYLE_TITLE_DIM = 0x4000;
constexpr uint32_t ROSTER_STYLE_COMPACT = 0x1000;
// Children.
enum : uint32_t {
    PT_ROSTER_CHILD_PLAYERS = 0,
    PT_ROSTER_CHILD_HENCHMEN = 1,
    PT_ROSTER_CHILD_INVITES_IN = 2,
    PT_ROSTER_CHILD_PETS = 3,
    PT_ROSTER_CHILD_AGENTS = 4,
    PT_ROSTER_CHILD_INVITES_OUT = 5,
    PT_ROSTER_CHILD_AGENTS_HEADING = 7,
    PT_ROSTER_CHILD_PETS_HEADING = 8,
    PT_ROSTER_CHILD_TITLE = 9,
    PT_ROSTER_CHILD_MINIONS = 10,
};
// Messages.
enum : unsigned {
    PT_ROSTER_MSG_GET_PARTY = 85,     // result: uint32_t*
    PT_ROSTER_MSG_GET_SELECTION = 86, // result: PartySelection* (the minion panel's when it has one)
    PT_ROSTER_MSG_GET_CHANGED = 87,   // result: uint32_t*; the flag is cleared
    PT_ROSTER_MSG_SHOW_MINIONS = 88,  // msg: show; own party in a game map only
};
// Notifications to the parent: 7 {1} the first counted member arrived, 7 {0} the last left; 8 {const
// PartySelection*} the selection changed.
enum : unsigned {
    PT_ROSTER_NOTIFY_COUNT = 7,
    PT_ROSTER_NOTIFY_SELECTION = 8,
};

// Create parameter: the party index (0: the own party).
int32_t PtRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The counts a roster keeps, by member type, and the total; false for a frame of another class.
struct PtRosterCounts {
    uint32_t count[10];
    uint32_t total;
};
bool PtRosterGetCounts(uint32_t frameId, PtRosterCounts* out);
