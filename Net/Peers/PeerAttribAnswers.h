// PeerAttribAnswers.h: the game-server peer's attribute authority: it keeps each seeded agent's attribute
// ranks and unspent points and answers a raise (15 {agent, change id, attribute}) or lowering (14) with the
// change taken back (54 {agent, change id}), the attribute's rank and value (59) and the points (56), granting
// a raise only when the next rank is for sale and affordable and a lowering only above rank 0. An agent it was
// not seeded with gets the change taken back and nothing else. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Seeds agent (replacing what was kept) and returns the messages that give the client its state: 55 {agent,
// points, total} and 58 with every attribute's id, rank and value (at most 16 attributes are kept).
std::vector<PeerGameStep> PeerAttribSeed(uint32_t agent, uint32_t points, uint32_t total,
                                         const std::map<uint32_t, uint32_t>& ranks);
// The answer to one request's decoded record (its id, then one word per field); none for a record too short or
// of another id.
std::vector<PeerGameStep> PeerAttribAnswer(const std::string& record);
// Installs the answers to 14 and 15 as responders of peer (replacing any set for them). Any thread.
void PeerAttribAnswersInstall(PeerGame* peer);
