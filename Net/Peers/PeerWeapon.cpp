// PeerWeapon.cpp: the peer's weapon sets and its answer to a switch.
#include "Net/Peers/PeerWeapon.h"

#include "Net/Peers/PeerItemScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerWeaponLock;
// Stays below PEER_WEAPON_SETS: the seed replaces a larger value with 0 and the answer stores a
// set only after its range check. One value serves the whole process, not one per peer.
uint32_t s_peerWeaponActive = 0;
// Bit n refuses set n, so a mask of 4 refuses set 2 alone.
uint32_t s_peerWeaponRefused = 0;

PeerGameStep PeerWeaponReset(uint32_t active) {
    return PeerCharRecord(ITEM_SRV_KIND_VALUE).Word(PEER_WEAPON_RESET_KIND).Word(active).Step(0);
}

} // namespace

std::vector<PeerGameStep> PeerWeaponSeed(const uint32_t pairs[PEER_WEAPON_SETS][2], uint32_t active,
                                         uint32_t refused) {
    std::lock_guard<std::mutex> lock(s_peerWeaponLock);
    s_peerWeaponActive = active < PEER_WEAPON_SETS ? active : 0;
    s_peerWeaponRefused = refused;
    std::vector<PeerGameStep> steps;
    // A set with only an off-hand item still gets its record; one with both words zero is skipped.
    for (uint32_t set = 0; set < PEER_WEAPON_SETS; ++set)
        if (pairs[set][0] || pairs[set][1])
            steps.push_back(PeerCharRecord(ITEM_SRV_WEAPON_SET)
                                .Word(PEER_ITEM_INVENTORY)
                                .Word(set)
                                .Word(pairs[set][0])
                                .Word(pairs[set][1])
                                .Step(0));
    steps.push_back(
        PeerCharRecord(ITEM_SRV_WEAPON_SET_SELECT).Word(PEER_ITEM_INVENTORY).Word(s_peerWeaponActive).Step(0));
    return steps;
}

std::vector<PeerGameStep> PeerWeaponAnswer(const std::string& record) {
    uint32_t words[2] = {};
    // Copies at most eight bytes over zeroed words, so a record cut after its id reads as set 0;
    // the size test below keeps that from passing as a real request.
    memcpy(words, record.data(), std::min(record.size(), sizeof words));
    if (words[0] != CHAR_CLI_WEAPON_SET_SELECT) return {};
    std::lock_guard<std::mutex> lock(s_peerWeaponLock);
    const uint32_t set = words[1];
    // The range test must precede the shift, which is undefined for counts of 32 or more. With
    // mask 4, set 2 gives 4 >> 2 & 1 = 1 and is refused.
    if (record.size() < sizeof words || set >= PEER_WEAPON_SETS || (s_peerWeaponRefused >> set & 1))
        return {PeerWeaponReset(s_peerWeaponActive)};
    s_peerWeaponActive = set;
    return {PeerCharRecord(ITEM_SRV_WEAPON_SET_SELECT).Word(PEER_ITEM_INVENTORY).Word(set).Step(0)};
}

uint32_t PeerWeaponActive() {
    std::lock_guard<std::mutex> lock(s_peerWeaponLock);
    return s_peerWeaponActive;
}

void PeerWeaponAnswersInstall(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_WEAPON_SET_SELECT, PeerWeaponAnswer);
}
