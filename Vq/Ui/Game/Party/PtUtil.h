// PtUtil.h: the rules the party windows share: party sizes, who may be invited or removed, the hero key, the
// party UI messages a party control follows, and the selection record of the party window. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// What is selected in the party window: member type (2 henchman, 3 hero, 4 a party that invited the player,
// 5 a party the own party invited, 9 a player), valid (0: nothing), id (agent id, hero key, party index or
// player id by type).
struct PartySelection {
    uint32_t memberType;
    uint32_t valid;
    uint32_t id;
};
static_assert(sizeof(PartySelection) == 12, "three words");

// Hero key: the owner's player id in the high 16 bits, the hero's agent id in the low 16 bits; both must be
// below 0xFFFF (asserted; PtUtilTryMakeHeroKey answers false instead for values from outside).
uint32_t PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId);
bool PtUtilTryMakeHeroKey(uint32_t playerId, uint32_t heroAgentId, uint32_t* key);
void PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId); // either may be null

// Players + henchmen + heroes + extra count of the party index; and the same without henchmen.
unsigned PtUtilGetPartySize(uint32_t party);
unsigned PtUtilGetPartySizeNoNpc(uint32_t party);
unsigned PtUtilGetMaxPartySize(); // the current mission's limit

bool PtUtilIsPartyAllowed();   // mission flag 0x80000 clear
bool PtUtilHasEnterButton();   // mission type in mask 0x9bf3 and mission flag 0x1000000 clear
bool PtUtilIsSpecialOutpost(); // mission type 4 or 15 in an outpost
// Whether the agent may be invited; for a player character his player id goes to *playerId (may be null).
bool PtUtilCanInvite(uint32_t agentId, uint32_t* playerId);
bool PtUtilCanRemove(const PartySelection& selection);
// Sends the removal of the selection; true when a request was made. A selection whose id cannot name a
// member (0, or a hero key of another player) sends nothing and logs an Error line.
bool PtUtilRemoveSelection(const PartySelection& selection);

// The party's coded name in a match (scratch); the empty text when the match names none.
const wchar* PtUtilGetPartyName(uint32_t party);
// The coded name of the party's leader (scratch); the empty text for a party without players.
const wchar* PtUtilGetLeaderName(uint32_t party);
uint32_t PtUtilGetEntryStyle(uint32_t frameId);

// The party-membership UI messages (0x1000011b-f, 0x10000123, 0x10000128, 0x10000132).
bool PtUtilIsPartyMessage(unsigned msgId);
void PtUtilSubscribePartyMessages(uint32_t frameId);

// The party search categories by list position 0-4 (5 past the end), their names and positions.
uint32_t PtUtilGetSearchCategory(unsigned position);
uint32_t PtUtilGetSearchCategoryName(uint32_t category);
int32_t PtUtilGetSearchCategoryPosition(uint32_t category); // -1 when none
bool PtUtilIsLanguageFilterTerritory(uint32_t territory);
