// ObGameCard.h: the card of the observer selection window: the selected game's teams, mission, picture and
// running time, which grows by whole minutes while the card shows it. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    OB_CARD_CHILD_TEAM1 = 0,
    OB_CARD_CHILD_TEAM2 = 1,
    OB_CARD_CHILD_VERSUS = 2,
    OB_CARD_CHILD_MISSION = 3,
    OB_CARD_CHILD_TIME = 4,
    OB_CARD_CHILD_TABARD1 = 5,
    OB_CARD_CHILD_TABARD2 = 6,
    OB_CARD_CHILD_IMAGE = 7,
    OB_CARD_CHILDREN = 8,
};
constexpr uint32_t OB_CARD_MSG_SET_GAME = 86; // msg: the game key, 0 for none
constexpr uint32_t OB_CARD_TEXT_COLOUR = 0xfff0f0f0;
constexpr unsigned OB_CARD_CAPE_VALUES = 7;
constexpr uint32_t OB_CARD_TABARD_NONE = 7;

// The card's frame procedure.
int32_t ObGameCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// An observable game as the card reads it.
struct ObGameCardGame {
    uint32_t mission;
    uint32_t minutes;
    uint32_t teamCount;
    uint32_t colour[2];   // colour ids, 0 none
    const wchar* name[2]; // literal names, null for none
    bool capeValid[2];    // the team's cape values are valid: it has an emblem
    uint32_t cape[2][OB_CARD_CAPE_VALUES];
};
// What a team's tabard is set to (the tabard control's message 85): *value the team's colour id and the cape
// when it has an emblem; its colour id and no cape when it has only a colour; 7 and no cape for a team the
// game lacks or one with neither.
const uint32_t* ObGameCardTabard(const ObGameCardGame& game, unsigned index, uint32_t* value);
// What the card asks of the mission module; tests script it.
struct ObGameCardCalls {
    bool (*game)(uint32_t key, ObGameCardGame* out); // false: not in the observe table
    uint32_t (*missionName)(uint32_t mission);        // a text id, 0 for none
};
ObGameCardCalls ObGameCardDefaultCalls();
void ObGameCardSetCallsForTest(const ObGameCardCalls* calls); // null restores the real calls
// The minutes the card shows for its game (tests).
uint32_t ObGameCardMinutes(uint32_t frame);
