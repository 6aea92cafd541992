// PeerCreateAnswers.h: the game-server peer's answers to the preview requests of character creation: a
// preview of a chapter and profession (96 {chapter, profession}) changes the profession of the player's agent
// (183 {PEER_CHAR_AGENT, profession, 0, 0}) and updates each item of that profession's starting set; a dye of
// an equipment slot (132 {equipment slot, colour}) updates the starting item of that slot. An item's update
// is its record (353: its model file PeerCreateModelFile, a type of its equipment slot, the dye's colour) and
// then 347 {item, item}, so that the client can dress the character in it once the file is stored. A preview
// makes the character's inventory anew (322 after the first preview since the install, 324, the equipment bag
// 319) and puts each starting item into its equipment slot (318) before its update. The starting items are
// the peer's own numbers (PeerCreateStartingItem); the peer keeps only the profession last previewed. The
// created character itself is PeerGame's answer to 139. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_CREATE_STARTING_SLOTS = 7; // equipment slots 0 to 6 (those creation dyes) hold one

// The starting item of profession in equipment slot: 9000 + 10 profession + slot; 0 for a slot past the set.
uint32_t PeerCreateStartingItem(uint32_t profession, uint32_t equipSlot);
// The model file of a starting item, as the client names it (a file peer serves it as its content file of
// this base id, PeerContentFileId).
uint32_t PeerCreateModelFile(uint32_t item);
// Installs the answers to 96 and 132 as responders of peer (replacing any set for them); the next preview
// makes the inventory without destroying one first. Any thread.
void PeerCreateAnswersInstall(PeerGame* peer);
// The answer to one request's decoded record (its id, then one word per field); no steps for a record too
// short for its request, a profession above 10 or a dye of a slot without a starting item. A dye answers for
// the profession of the last preview (1 before any).
std::vector<PeerGameStep> PeerCreateAnswer(const std::string& record);
