// PeerStorage.cpp: the game-server peer's account storage: the steps that open it and the gold model behind
// the answers to the storage window's gold moves.
#include "Net/Peers/PeerStorage.h"

#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Builds the steps that open the account storage and answers gold moves from a model of carried
// and stored gold. PeerStorageLearn feeds the model from played steps, and PeerStorageAnswer
// judges a request against it through StorageMove, which learns its own answer. The installed
// responder first copies the carried gold from the vendor's model and afterwards hands its steps
// back, so the two models agree on it. s_storageLock guards the one StorageWorld of the process.
constexpr uint32_t STORAGE_NOTICE_KIND = 0; // 131 kind 0 opens the storage
constexpr uint32_t STORAGE_FLAG_MATERIAL = 0x1, STORAGE_FLAG_EXTRA = 0x2;

struct StorageWorld {
    uint32_t carried = 0, stored = 0;
};

std::mutex s_storageLock;
StorageWorld s_storage;

uint32_t StorageWord(const std::string& r, size_t index) {
    uint32_t w = 0;
    // Index 0 is the message id here, so word 2 needs a record of 12 bytes; a shorter one reads as
    // 0.
    if (r.size() >= (index + 1) * 4) memcpy(&w, r.data() + index * 4, 4);
    return w;
}

PeerGameStep StorageGoldStep(uint32_t id, uint32_t amount) {
    return PeerCharRecord(id).Word(PEER_ITEM_INVENTORY).Word(amount).Step(0);
}

void StorageLearnStep(StorageWorld* world, const PeerGameStep& step) {
    const std::string& r = step.record;
    // A gold record is {id, inventory, amount}; shorter records and those of another inventory
    // leave the model alone.
    if (r.size() < 12 || StorageWord(r, 1) != PEER_ITEM_INVENTORY) return;
    const uint32_t amount = StorageWord(r, 2);
    switch (StorageWord(r, 0)) {
    case ITEM_SRV_GOLD:
        world->carried += amount;
        break;
    case ITEM_SRV_GOLD_TAKEN:
        // Taking more than is there stops at 0, where plain unsigned subtraction would wrap: 30
        // carried less 50 gives 0.
        world->carried -= std::min(world->carried, amount);
        break;
    case ITEM_SRV_GOLD_STORAGE:
        world->stored += amount;
        break;
    case ITEM_SRV_GOLD_STORAGE_TAKEN:
        world->stored -= std::min(world->stored, amount);
        break;
    default:
        break;
    }
}

std::vector<PeerGameStep> StorageMove(StorageWorld* world, uint32_t carried, uint32_t stored) {
    // The request names the new totals, not an amount. The sums are 64-bit because two large
    // 32-bit values could wrap round to a matching total.
    const uint64_t before = (uint64_t)world->carried + world->stored, after = (uint64_t)carried + stored;
    if (before != after || carried > PEER_STORAGE_CARRIED_MAX || stored > PEER_STORAGE_STORED_MAX ||
        stored == world->stored)
        return {};
    std::vector<PeerGameStep> steps;
    // From 500 carried and 2000 stored, a request for {300, 2200} keeps the total of 2500 and is a
    // deposit of 200: 335 and then 321, each with 200.
    if (stored > world->stored) {
        const uint32_t amount = stored - world->stored;
        steps = {StorageGoldStep(ITEM_SRV_GOLD_TAKEN, amount),
                 StorageGoldStep(ITEM_SRV_GOLD_STORAGE, amount)};
    } else {
        const uint32_t amount = world->stored - stored;
        steps = {StorageGoldStep(ITEM_SRV_GOLD_STORAGE_TAKEN, amount),
                 StorageGoldStep(ITEM_SRV_GOLD, amount)};
    }
    // The model changes through the same records the client receives, so its gold ends at the
    // requested totals.
    for (const PeerGameStep& step : steps) StorageLearnStep(world, step);
    return steps;
}

std::vector<PeerGameStep> StorageAnswerInstalled(const std::string& record) {
    // Why: purchases and sales move the carried gold too; the vendor's model has followed every such move.
    const uint32_t carried = PeerVendorGold();
    {
        std::lock_guard<std::mutex> lock(s_storageLock);
        s_storage.carried = carried;
    }
    // s_storageLock must be free again here, since PeerStorageAnswer takes it itself.
    std::vector<PeerGameStep> steps = PeerStorageAnswer(record);
    // Why: the vendor judges purchases by the carried gold; it learns what the storage moved.
    PeerVendorLearn(steps, false);
    return steps;
}

} // namespace

std::vector<PeerGameStep> PeerStorageOpenScript(bool material, bool extra, uint32_t gold, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    if (material)
        steps.push_back(PeerCharRecord(ITEM_SRV_BAG_ADD)
                            .Word(PEER_ITEM_INVENTORY)
                            .Word(ITEM_BAG_KIND_FURTHER)
                            .Word(ITEM_BAG_SLOT_FURTHER)
                            .Word(PEER_STORAGE_BAG_MATERIAL)
                            .Word(PEER_STORAGE_MATERIAL_SLOTS)
                            .Word(0)
                            .Step(timeMs));
    // With no gold the step is left out, and a model that learns this script keeps its stored gold
    // unchanged.
    if (gold)
        steps.push_back(
            PeerCharRecord(ITEM_SRV_GOLD_STORAGE).Word(PEER_ITEM_INVENTORY).Word(gold).Step(timeMs));
    // Both pages give flags 3, the extra page alone 2, and neither 0, which still opens the
    // window.
    const uint32_t flags = (material ? STORAGE_FLAG_MATERIAL : 0) | (extra ? STORAGE_FLAG_EXTRA : 0);
    steps.push_back(
        PeerCharRecord(CHAR_SRV_PARTY_NOTICE).Word(0).Word(STORAGE_NOTICE_KIND).Word(flags).Step(timeMs));
    return steps;
}

void PeerStorageLearn(const std::vector<PeerGameStep>& played, bool reset) {
    std::lock_guard<std::mutex> lock(s_storageLock);
    if (reset) s_storage = {};
    // Order matters because a taking stops at 0: from nothing, adding 50 and then taking 50 leaves
    // 0, while the reverse leaves 50.
    for (const PeerGameStep& step : played) StorageLearnStep(&s_storage, step);
}

std::vector<PeerGameStep> PeerStorageAnswer(const std::string& record) {
    // Held over both the judging and the learning, so two requests at once cannot be judged
    // against the same gold.
    std::lock_guard<std::mutex> lock(s_storageLock);
    if (record.size() < 12 || StorageWord(record, 0) != ITEM_CLI_MOVE_GOLD) return {};
    return StorageMove(&s_storage, StorageWord(record, 1), StorageWord(record, 2));
}

uint32_t PeerStorageCarried() {
    std::lock_guard<std::mutex> lock(s_storageLock);
    return s_storage.carried;
}

uint32_t PeerStorageStored() {
    std::lock_guard<std::mutex> lock(s_storageLock);
    return s_storage.stored;
}

void PeerStorageAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played) {
    // Resets and fills the model before the responder is registered, so the first request is
    // judged against the gold in played.
    PeerStorageLearn(played, true);
    PeerGameSetResponder(peer, ITEM_CLI_MOVE_GOLD, StorageAnswerInstalled);
}
