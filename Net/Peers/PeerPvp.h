// PeerPvp.h: the game-server peer's answer to a PvP item creation (134 {inventory, item, upgrades, dye, slot,
// value}): for the player's inventory a new item carrying the PvP flags (353) put into the spare bag from its
// last slot down (318) (the peer holds no bags for heroes' inventories); for any inventory the
// piece kept as the inventory's PvP equipment of its slot when it names one (as the template answers keep it,
// so that an equipment request, 133, is answered with it too), and the inventory's PvP equipment record
// (348). A request too short or out of the client's ranges gets no answer. Test support: never linked into
// the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_PVP_ITEM_FIRST = 900;        // the created items: 900 upwards
constexpr uint32_t PEER_PVP_ITEM_FLAGS = 0x10000010; // a PvP item the equipment pane keeps
constexpr uint32_t PEER_PVP_ITEMS = 10; // room in the spare bag; later requests get the record only

// The answer to one request's decoded record (its id, then its fields as the peer keeps them). Any thread.
std::vector<PeerGameStep> PeerPvpAnswer(const std::string& record);
// Installs the answer to 134 as a responder of peer (replacing any set for it, the template answers' among
// them) and starts the created items again from the first (PeerPvpReset). Any thread.
void PeerPvpAnswersInstall(PeerGame* peer);
void PeerPvpReset();
