// PeerOutpost.h: the outpost's service NPCs beside the merchant (PeerCompanyScript.h): talking to the skill
// trainer (51 {PEER_COMPANY_TRAINER}) is a visit to its skill page, talking to the guild registrar (51
// {PEER_COMPANY_REGISTRAR}) a visit to the guild register and cape pages, each window named after the NPC
// (196). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"
#include "Net/Peers/PeerGuildAnswers.h"

#include <cstdint>
#include <string>
#include <vector>

struct PeerOutpost {
    std::vector<uint32_t> skills; // what the trainer teaches (bit 31: not yet learnable)
    PeerGuildVendor registrar;    // the register and cape prices, and the guild a registration founds
};

// Keeps outpost for the visits (replacing what it held), has the guild vendor's answers learn the registrar
// (PeerGuildVendorLearn) and installs them (52, 53, 54, 56) and PeerOutpostTalk as peer's answer to 51. The
// trainer's skills are learnt by the vendor's answers (PeerVendorAnswersInstall) with the trainer's visit among
// what they learn. Any thread.
void PeerOutpostInstall(PeerGame* peer, const PeerOutpost& outpost);
// The visit talking to agent starts: the trainer's (196, the skills 132, 203 {10}) or the registrar's (196,
// 195 {8, register price}, 195 {9, cape price}); empty for any other agent.
std::vector<PeerGameStep> PeerOutpostVisit(uint32_t agent);
// The answer to a talk (51 {agent}, the decoded record): that agent's visit; nothing for any other agent or a
// record too short.
std::vector<PeerGameStep> PeerOutpostTalk(const std::string& record);
