// PeerPvp.cpp: the peer's answer to a PvP item creation.
#include "Net/Peers/PeerPvp.h"

#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerTemplateAnswers.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>
#include <mutex>

namespace {

constexpr unsigned PEER_PVP_UPGRADES = 4;    // the request's room for upgrades (16 bits each)
constexpr uint32_t PEER_PVP_SLOT_NONE = 9;   // the new item is not equipped
constexpr uint32_t PEER_PVP_PIECE_SLOTS = 9; // equipment slots a piece may be kept for
constexpr uint32_t PEER_PVP_ITEM_COUNT = 340, PEER_PVP_UPGRADE_COUNT = 390, PEER_PVP_UPGRADES_KEPT = 3;
constexpr uint32_t PEER_PVP_NAME_TEXT = 4000;
constexpr uint32_t PEER_PVP_INVENTORY_MAX = 0xFFFF;   // the request's inventory is 16 bits
constexpr uint32_t PEER_PVP_CODE_WORD = 1u << 20 | 1; // property 1 of value 1
// The new item's type by the slot it is for (the creation pages' types); no slot: a weapon.
constexpr uint32_t PEER_PVP_TYPES[PEER_PVP_PIECE_SLOTS] = {2, 12, 7, 19, 16, 4, 13, 2, 2};

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerPvpLock;
uint32_t s_peerPvpMade = 0;

uint32_t PeerPvpWord(const std::string& record, size_t at) {
    uint32_t word = 0;
    memcpy(&word, record.data() + at, 4);
    return word;
}

PeerGameStep PeerPvpItem(uint32_t item, uint32_t type) {
    return PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
        .Word(item)
        .Word(0x1000 + item)
        .Word(type)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(PEER_PVP_ITEM_FLAGS)
        .Word(0)
        .Word(item)
        .Word(1)
        .Text(std::u16string(1, (char16_t)(0x100 + PEER_PVP_NAME_TEXT)))
        .Repeat(1)
        .Word(PEER_PVP_CODE_WORD)
        .Step(0);
}

// 133 {inventory} as the client sends it, to have the template answers give the kept pieces.
std::string PeerPvpEquipmentRequest(uint32_t inventory) {
    std::string record(8, '\0');
    const uint32_t words[2] = {ITEM_CLI_EQUIP_SPEC, inventory};
    memcpy(record.data(), words, sizeof words);
    return record;
}

} // namespace

std::vector<PeerGameStep> PeerPvpAnswer(const std::string& record) {
    // {id, inventory, item, count, 4 upgrades of 16 bits, dye, slot, value}
    const size_t after = 16 + 2 * PEER_PVP_UPGRADES;
    if (record.size() < after + 12 || PeerPvpWord(record, 0) != ITEM_CLI_PVP_ITEM) return {};
    const uint32_t inventory = PeerPvpWord(record, 4), item = PeerPvpWord(record, 8),
                   count = PeerPvpWord(record, 12);
    const uint32_t slot = PeerPvpWord(record, after + 4);
    if (inventory > PEER_PVP_INVENTORY_MAX || item >= PEER_PVP_ITEM_COUNT || count > PEER_PVP_UPGRADES_KEPT ||
        slot > PEER_PVP_SLOT_NONE)
        return {};
    for (uint32_t n = 0; n < count; ++n) {
        uint16_t upgrade = 0;
        memcpy(&upgrade, record.data() + 16 + 2 * n, 2);
        if (upgrade >= PEER_PVP_UPGRADE_COUNT) return {};
    }
    std::vector<PeerGameStep> steps;
    {
        std::lock_guard<std::mutex> lock(s_peerPvpLock);
        if (inventory == PEER_ITEM_INVENTORY && s_peerPvpMade < PEER_PVP_ITEMS) {
            const uint32_t made = PEER_PVP_ITEM_FIRST + s_peerPvpMade;
            const uint32_t bagSlot = PEER_ITEM_SPARE_BAG_SLOTS - 1 - s_peerPvpMade;
            ++s_peerPvpMade;
            steps.push_back(PeerPvpItem(made, PEER_PVP_TYPES[slot < PEER_PVP_PIECE_SLOTS ? slot : 0]));
            steps.push_back(PeerCharRecord(ITEM_SRV_PUT)
                                .Word(inventory)
                                .Word(made)
                                .Word(PEER_ITEM_BAG_SPARE)
                                .Word(bagSlot)
                                .Step(0));
        }
    }
    if (slot < PEER_PVP_PIECE_SLOTS) PeerTemplateAnswer(record); // keeps the piece
    for (PeerGameStep& step : PeerTemplateAnswer(PeerPvpEquipmentRequest(inventory)))
        steps.push_back(std::move(step));
    return steps;
}

void PeerPvpReset() {
    std::lock_guard<std::mutex> lock(s_peerPvpLock);
    s_peerPvpMade = 0;
}

void PeerPvpAnswersInstall(PeerGame* peer) {
    PeerPvpReset();
    PeerGameSetResponder(peer, ITEM_CLI_PVP_ITEM, PeerPvpAnswer);
}
