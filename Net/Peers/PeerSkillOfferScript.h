// PeerSkillOfferScript.h: the game-server peer's skill offers: a capture offer after a boss fight (the
// bosses on list 1 by 216, their skills on list 0 by 132, shown by 212), a new skill to place (130 with the
// skill and its unlock bit), a tome (340 {item, profession, elite}) and the tome leaving the inventory
// (333); and the answers: a capture (91) gives the skill (220) and offers it for the bar (130), a refusal
// (90) is only kept, a placement on a slot (60) reloads the bar with the skill there (218), and a tome use
// (109) gives the skill (220) and uses the tome up (333). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

// The offer of bosses' skills, every step at timeMs.
std::vector<PeerGameStep> PeerSkillCaptureOfferScript(const std::vector<uint32_t>& bosses,
                                                      const std::vector<uint32_t>& skills, uint32_t timeMs = 0);
// A new skill for the bar (the client shows it as learned when it knows the skill); the answer to the
// placement that follows puts this skill on the chosen slot.
PeerGameStep PeerSkillPlaceStep(uint32_t skill, uint32_t timeMs = 0);
// A tome of profession (elite: nonzero) the item of the player's inventory is.
PeerGameStep PeerSkillTomeStep(uint32_t item, uint32_t profession, uint32_t elite, uint32_t timeMs = 0);
// The item leaves the player's inventory.
PeerGameStep PeerSkillItemGoneStep(uint32_t item, uint32_t timeMs = 0);

// Answers 90, 91, 60 and 109 from now on for agent's bar, which holds bar (at most 8 skills, the rest
// empty) until a placement changes it.
void PeerSkillOfferAnswer(PeerGame* peer, uint32_t agent, const std::vector<uint32_t>& bar);
