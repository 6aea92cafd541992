// PtEntry.h: the party entry (a whole other party in the lists of received and sent invitations) and the
// player entry (one player with his heroes beneath him), with the small controls only a player entry uses:
// the assist button, the add-hero list and the profession icons. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Party entry: create parameter the party index (nonzero); style bit 0x10000 marks a received invitation.
constexpr uint32_t PT_PARTY_ENTRY_STYLE_INCOMING = 0x10000;
enum : uint32_t {
    PT_PARTY_ENTRY_CHILD_NAME = 0,      // the leader's name and professions
    PT_PARTY_ENTRY_CHILD_SELECTION = 1, // the selection highlight
    PT_PARTY_ENTRY_CHILD_COUNT = 2,     // the member count
};
// Player entry: create parameter const PartyUiEntry* {party index, const PartyPlayer*}.
enum : uint32_t {
    PT_PLAYER_CHILD_STATUS = 0,
    PT_PLAYER_CHILD_ICONS = 1,  // compact entries
    PT_PLAYER_CHILD_READY = 2,  // the local player's own entry in an outpost
    PT_PLAYER_CHILD_ASSIST = 3, // hidden while the player has no called target
    PT_PLAYER_CHILD_ADD_HERO = 4,
    PT_PLAYER_CHILD_HERO_FIRST = 5, // + the hero's agent id
};
constexpr unsigned PT_PLAYER_HEROES = 7;
constexpr uint32_t PT_ENTRY_STYLE_COMPACT_ENTRIES = 0x8000;
// The party UI message a party entry's click broadcasts: {3 or 6, the leader's player id}.
constexpr unsigned PT_UI_PARTY_ENTRY_CLICK = 0x100000b4;
constexpr unsigned PT_UI_TARGET_CHANGED = 0x10000020; // {agent}

// Assist button: messages 96 (result uint32_t*: the right-side bit), 97 {flag} right side, 98 {flag} latest
// caller; 32 x 16; notifies 7 when clicked.
enum : unsigned {
    PT_ASSIST_MSG_IS_RIGHT = 96,
    PT_ASSIST_MSG_SET_RIGHT = 97,
    PT_ASSIST_MSG_SET_LATEST = 98,
};
// Profession icons: create parameter an agent id; 85 {agent id}, 86 {const uint32_t[2] primary, secondary}.
enum : unsigned {
    PT_ICONS_MSG_SET_AGENT = 85,
    PT_ICONS_MSG_SET_PROFESSIONS = 86,
};

int32_t PtPartyEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtPlayerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtAssistButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtAddHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtProfessionIconsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The image index of the primary profession's icon (professions 0 to 10; 0 past the table).
unsigned PtProfessionIconIndex(uint32_t primary);

// What a player entry holds, for its owner and tests: the hero agent ids by slot (0: free), the hero selected
// in it, the called target and the assist button's state bits (1 latest caller, 2 right side).
struct PtPlayerState {
    uint32_t player;
    uint32_t heroAgent[PT_PLAYER_HEROES];
    uint32_t selectedHero;
    uint32_t calledTarget;
    uint32_t assistBits;
};
bool PtPlayerGetState(uint32_t frameId, PtPlayerState* out); // false for a frame of another class
// The add-hero list's items as (hero id, greyed) after item 0; false for a frame of another class.
struct PtAddHeroItem {
    uint32_t hero;
    bool greyed;
};
unsigned PtAddHeroGetItems(uint32_t frameId, PtAddHeroItem* items, unsigned max);
// The add-hero list's private message its owner sends on a pick: msg the picked index.
constexpr unsigned PT_ADD_HERO_MSG_PICKED = 121;
// The assist button's and profession icons' state query (assist: result uint32_t* bits; icons: the answer is
// the primary profession).
constexpr unsigned PT_SMALL_MSG_GET_STATE = 99;
