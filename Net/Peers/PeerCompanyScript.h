// PeerCompanyScript.h: what the game-server peer plays after the demo character's map entry so that the player
// finds company beside it: a friendly creature of a class of its own (its name and level, the foe's figure) in
// the player's team (the client counts it a non-player character of its side, allegiance 4), two more of its
// class named as the outpost's skill trainer and guild registrar (155), and a lever gadget of a kind that
// filters find (its name shows with the names key), a few steps from where the character stands. Test support:
// never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_COMPANY_ALLY = 6;        // the friendly creature's agent
constexpr uint32_t PEER_COMPANY_ALLY_CLASS = 8;  // its class index
extern const char16_t PEER_COMPANY_ALLY_NAME[];  // its class's name, "Newt"
constexpr uint32_t PEER_COMPANY_GADGET = 7;      // the gadget's agent
constexpr uint32_t PEER_COMPANY_TRAINER = 8;     // the skill trainer's agent, "Skill Trainer"
constexpr uint32_t PEER_COMPANY_REGISTRAR = 9;   // the guild registrar's agent, "Guild Registrar"
constexpr uint32_t PEER_COMPANY_GADGET_KIND = 3; // its kind (263 names it "Lever")
constexpr float PEER_COMPANY_GADGET_X = 150, PEER_COMPANY_GADGET_Y = -150; // where it stands
// The kind's flags: bit 0x2 lets the agent filters find its gadgets (targeting, the names key).
constexpr uint32_t PEER_COMPANY_GADGET_FLAGS = 0x2;

std::vector<PeerGameStep> PeerCompanyScript();
