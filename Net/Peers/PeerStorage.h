// PeerStorage.h: the game-server peer's account storage. Opening it: the material storage bag (319 of kind 5
// in bag slot 5, one slot per crafting element), the storage gold (321) and the notice that opens the storage
// window (131 of kind 0, flags bit 0 the material storage, bit 1 the extra page). And the answer to the
// storage window's gold move (124 {carried, storage}), judged against a model of the player's carried and
// stored gold that learns the gold records the peer played (320 and 335 carried gold added and taken, 321 and
// 336 storage gold added and taken) and its own answers: a deposit is answered with 335 and 321 of the
// amount, a withdrawal with 336 and 320. A move that changes the total, passes 100,000 carried or 1,000,000
// stored, or moves nothing is answered with nothing. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_STORAGE_BAG_MATERIAL = 15; // the material storage bag's id
constexpr uint32_t PEER_STORAGE_MATERIAL_SLOTS = 41;
constexpr uint32_t PEER_STORAGE_GOLD = 2000; // the gold in storage when it opens
constexpr uint32_t PEER_STORAGE_CARRIED_MAX = 100000, PEER_STORAGE_STORED_MAX = 1000000;

// The steps that open the storage at timeMs: the material bag (when material), the storage gold (when gold is
// nonzero), then the notice.
std::vector<PeerGameStep> PeerStorageOpenScript(bool material, bool extra, uint32_t gold = PEER_STORAGE_GOLD,
                                                uint32_t timeMs = 0);

// Forgets the gold (reset) and learns the gold records among played (other steps ignored), in order.
void PeerStorageLearn(const std::vector<PeerGameStep>& played, bool reset);
// The answer to one request's decoded record (as PeerGameLast gives it), which the model learns.
std::vector<PeerGameStep> PeerStorageAnswer(const std::string& record);
uint32_t PeerStorageCarried();
uint32_t PeerStorageStored();
// Installs the answer to 124 as a responder of peer over a model that learnt played (the one model of the
// process, replacing what it held). The installed answer takes the carried gold from the vendor's model
// (which follows purchases and sales), and the vendor's model learns the carried gold it moves. Any thread.
void PeerStorageAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played);
