// PeerSkillScript.h: the game-server peer's share of skill use: a skill bar for an agent (218), and the
// answer to the client's skill uses (70 the player's, 39 an attack skill's, 28 a hero's): the activation (104), its end (105), the recharge (229) and the
// adrenaline the skill leaves (209). The client's calls of a skill or an effect (33 to 36), its drop of an
// upkeep (41) and of a bundle (46) are kept by the peer as every character message is (PeerGameLast). Test
// support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

// The map kind the demo character's map becomes (409: 0 outpost, 1 fighting area), as skill use needs it.
PeerGameStep PeerSkillMapKindStep(uint32_t mapKind, uint32_t timeMs);
// The bar of agent: skills on hotkeys 0.. (at most 8), each copy 0, loaded whole (218).
PeerGameStep PeerSkillBarStep(uint32_t agent, const std::vector<uint32_t>& skills, uint32_t timeMs);

// What the peer answers a use of skill (copy) by agent with: 104 {agent, skill, copy}, 105 {agent}, 229
// {agent, skill, copy, rechargeSeconds} and 209 {agent, skill, copy, adrenaline}.
std::vector<PeerGameStep> PeerSkillUseAnswer(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t rechargeSeconds,
                                             uint32_t adrenaline);
// The demo character's bar as VqPeers plays it after the fight: the constant tables' named fixture skills
// on its eight hotkeys; and its answer, set with it, for the first of them: activation, recharge and a
// 20 s buff on the user.
std::vector<PeerGameStep> PeerSkillDemoScript();
bool PeerSkillAnswerDemoUses(PeerGame* peer);
// Sets that answer for every skill use (70, 39 and 28) from now on; false as PeerGameSetAnswer.
bool PeerSkillAnswerUses(PeerGame* peer, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t rechargeSeconds,
                         uint32_t adrenaline);
