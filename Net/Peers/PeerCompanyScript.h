// PeerCompanyScript.h: what the game-server peer plays after the demo character's map entry so that the player
// finds company beside it: a friendly creature of the foe's class in the player's team (the client counts it a
// non-player character of its side, allegiance 4) and a lever gadget, a few steps from where the character
// stands. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_COMPANY_ALLY = 6;        // the friendly creature's agent
constexpr uint32_t PEER_COMPANY_GADGET = 7;      // the gadget's agent
constexpr uint32_t PEER_COMPANY_GADGET_KIND = 3; // its kind (263 names it "Lever")

std::vector<PeerGameStep> PeerCompanyScript();
