// PeerWeapon.h: the game-server peer's weapon sets of the player's inventory (PEER_ITEM_INVENTORY): the items
// each of the four sets holds (327 {inventory, set, primary, secondary}), and the answer to a switch (50
// {set}): 328 {inventory, set} for a set below 4 the peer does not refuse, which becomes the active one; a
// refused set, one out of range or a record too short gets the reset 316 {kind 3, the active set}. Test
// support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_WEAPON_SETS = 4;
constexpr uint32_t PEER_WEAPON_RESET_KIND = 3; // the kind of 316 that ends a pending switch

// Seeds the sets (replacing what was kept): pairs[set] = {primary, secondary}, active the set in use, refused
// a mask of sets the peer refuses to switch to. The records that give the client the sets: 327 for every set
// holding an item, then 328 for the active set.
std::vector<PeerGameStep> PeerWeaponSeed(const uint32_t pairs[PEER_WEAPON_SETS][2], uint32_t active,
                                         uint32_t refused);
// The answer to one request's decoded record (its id, then one word per field). Any thread.
std::vector<PeerGameStep> PeerWeaponAnswer(const std::string& record);
// The set the peer holds active.
uint32_t PeerWeaponActive();
// Installs the answer to 50 as a responder of peer (replacing any set for it). Any thread.
void PeerWeaponAnswersInstall(PeerGame* peer);
