// PeerTemplateAnswers.h: the game-server peer's answers to a character's new build and to the PvP equipment
// requests: a secondary profession (65 {agent, profession}) is answered with the agent's professions (183
// {agent, its kept primary, the new secondary, flag 0}) and its kept profession bits (182 {agent, bits}), an
// attribute set (16 {agent, ids,
// ranks}) with each attribute's rank and value (59), a skill-bar load (93 {agent, skills}) with the bar (218
// {agent, skills, no copies, 0}); a PvP item (134 {inventory, item, upgrades, dye, slot, ...}) is kept as the
// inventory's piece in that slot, and an equipment request (133 {inventory}) is answered with the kept pieces
// (348). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

// The professions the peer keeps for agent (replacing them): what 183 tells besides the new secondary. An
// agent without them gets no answer to 65.
void PeerTemplateSetProfessions(uint32_t agent, uint32_t primary, uint32_t bits);
// The answer to one request's decoded record (its id, then its fields as the peer keeps them); none for a
// record too short, of another id, or out of the ranges the client's descriptions carry.
std::vector<PeerGameStep> PeerTemplateAnswer(const std::string& record);
// Installs the answers to 65, 16, 93, 133 and 134 as responders of peer (replacing any set for them); forgets
// what was kept. Any thread.
void PeerTemplateAnswersInstall(PeerGame* peer);
