// PeerCreateAnswers.cpp: the peer's answers to character creation's preview requests.
#include "Net/Peers/PeerCreateAnswers.h"

#include "Net/Peers/PeerCharScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t PEER_CREATE_PROFESSIONS = 11; // 1 to 10 playable
constexpr uint32_t PEER_CREATE_MODEL_BASE = 0x00E00000;
// An item type of each equipment slot 0 to 6 (the item module's type table).
constexpr uint32_t PEER_CREATE_SLOT_TYPE[PEER_CREATE_STARTING_SLOTS] = {2, 12, 0, 19, 16, 4, 13};
constexpr uint32_t PEER_CREATE_CODE_WORD = 1u << 20 | 1; // property 1 of value 1
// The preview character's inventory: the player's, with an equipment bag whose slots are the equipment slots
// (the client reads an item's equipment slot from its place there).
constexpr uint32_t PEER_CREATE_INVENTORY = 1, PEER_CREATE_EQUIP_BAG = 11, PEER_CREATE_EQUIP_SLOTS = 9;
constexpr uint32_t PEER_CREATE_BAG_KIND_EQUIP = 2;

// The profession of the last preview; responders run on I/O workers, one at a time under the peer's lock, but
// several peers may share it.
std::atomic<uint32_t> s_peerCreateProfession{1};
// Whether the inventory was made since the answers were installed (a preview then makes it anew).
std::atomic<bool> s_peerCreateInventory{false};

std::vector<uint32_t> PeerCreateWords(const std::string& record) {
    std::vector<uint32_t> words(record.size() / 4);
    if (!words.empty()) memcpy(words.data(), record.data(), words.size() * 4);
    return words;
}

// The preview character's inventory made anew: the old one (with the last preview's items) goes.
void PeerCreateInventory(std::vector<PeerGameStep>* steps) {
    if (s_peerCreateInventory.exchange(true))
        steps->push_back(PeerCharRecord(ITEM_SRV_INVENTORY_DESTROY).Word(PEER_CREATE_INVENTORY).Step(0));
    steps->push_back(PeerCharRecord(ITEM_SRV_INVENTORY_CREATE).Word(PEER_CREATE_INVENTORY).Word(0).Step(0));
    steps->push_back(PeerCharRecord(ITEM_SRV_BAG_ADD)
                         .Word(PEER_CREATE_INVENTORY)
                         .Word(PEER_CREATE_BAG_KIND_EQUIP)
                         .Word(0)
                         .Word(PEER_CREATE_EQUIP_BAG)
                         .Word(PEER_CREATE_EQUIP_SLOTS)
                         .Word(0)
                         .Step(0));
}

// The item's record, its place in the equipment bag (a new item only), then its update.
void PeerCreateItemUpdate(std::vector<PeerGameStep>* steps, uint32_t item, uint32_t equipSlot,
                          uint32_t colour, bool put) {
    steps->push_back(PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
                         .Word(item)
                         .Word(PeerCreateModelFile(item))
                         .Word(PEER_CREATE_SLOT_TYPE[equipSlot])
                         .Word(0)      // dye byte: the first material
                         .Word(colour) // a colour of the dye table, so 0 leaves the item undyed
                         .Word(0)
                         .Word(0)
                         .Word(ITEM_COLOR_FLAG_MIXED)
                         .Word(0)
                         .Word(item) // a kind key of its own
                         .Word(1)
                         .Text(u"\x10A0") // the name code: a coded string of one text id (4000)
                         .Repeat(1)
                         .Word(PEER_CREATE_CODE_WORD)
                         .Step(0));
    if (put)
        steps->push_back(PeerCharRecord(ITEM_SRV_PUT)
                             .Word(PEER_CREATE_INVENTORY)
                             .Word(item)
                             .Word(PEER_CREATE_EQUIP_BAG)
                             .Word(equipSlot)
                             .Step(0));
    steps->push_back(PeerCharRecord(ITEM_SRV_UI_MATCH).Word(item).Word(item).Step(0));
}

} // namespace

uint32_t PeerCreateStartingItem(uint32_t profession, uint32_t equipSlot) {
    if (equipSlot >= PEER_CREATE_STARTING_SLOTS || profession >= PEER_CREATE_PROFESSIONS) return 0;
    return 9000 + 10 * profession + equipSlot;
}

uint32_t PeerCreateModelFile(uint32_t item) {
    return PEER_CREATE_MODEL_BASE + item;
}

std::vector<PeerGameStep> PeerCreateAnswer(const std::string& record) {
    const std::vector<uint32_t> w = PeerCreateWords(record);
    if (w.size() < 3) return {};
    if (w[0] == CHAR_CLI_CREATE_COMMAND) {
        const uint32_t profession = w[2];
        if (profession >= PEER_CREATE_PROFESSIONS) return {};
        s_peerCreateProfession = profession;
        std::vector<PeerGameStep> steps = {PeerCharRecord(CHAR_SRV_PROFESSIONS)
                                               .Word(PEER_CHAR_AGENT)
                                               .Word(profession)
                                               .Word(0)
                                               .Word(0)
                                               .Step(0)};
        PeerCreateInventory(&steps);
        for (uint32_t slot = 0; slot < PEER_CREATE_STARTING_SLOTS; ++slot)
            PeerCreateItemUpdate(&steps, PeerCreateStartingItem(profession, slot), slot, 0, true);
        return steps;
    }
    if (w[0] == ITEM_CLI_EQUIP_COLOR) {
        const uint32_t item = PeerCreateStartingItem(s_peerCreateProfession, w[1]);
        if (!item) return {};
        std::vector<PeerGameStep> steps;
        PeerCreateItemUpdate(&steps, item, w[1], w[2], false);
        return steps;
    }
    return {};
}

void PeerCreateAnswersInstall(PeerGame* peer) {
    s_peerCreateInventory = false;
    PeerGameSetResponder(peer, CHAR_CLI_CREATE_COMMAND, PeerCreateAnswer);
    PeerGameSetResponder(peer, ITEM_CLI_EQUIP_COLOR, PeerCreateAnswer);
}
