// PeerSalvage.cpp: the game-server peer's salvage and upgrade offers and its answers to the dialogs.
#include "Net/Peers/PeerSalvage.h"

#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>
#include <mutex>

namespace {

// Guards s_salvageCandidates, which one thread may replace while another builds an answer from it.
std::mutex s_salvageLock;
std::vector<uint32_t> s_salvageCandidates;

// Reads the u32 at slot index. A record that ends before it gives 0, so PeerSalvageAnswer checks
// the size first wherever 0 could pass for a sent value.
uint32_t SalvageWord(const std::string& r, size_t index) {
    uint32_t w = 0;
    if (r.size() >= (index + 1) * 4) memcpy(&w, r.data() + index * 4, 4);
    return w;
}

} // namespace

PeerGameStep PeerSalvageOfferStep(uint32_t target, const std::vector<uint32_t>& candidates, uint32_t timeMs) {
    // The record has a fixed count of candidate words: {7, 9} is sent as 7, 9, 0, and a fourth
    // candidate is dropped.
    std::vector<uint32_t> offered(PEER_SALVAGE_CANDIDATES, 0);
    for (unsigned i = 0; i < PEER_SALVAGE_CANDIDATES && i < candidates.size(); ++i)
        offered[i] = candidates[i];
    return PeerCharRecord(ITEM_SRV_UI_VALUES).Word(0).Word(target).Words(offered).Step(timeMs);
}

PeerGameStep PeerUpgradeOfferStep(uint8_t value, uint32_t item, uint32_t timeMs) {
    return PeerCharRecord(ITEM_SRV_UI_361).Word(value).Word(item).Step(timeMs);
}

std::vector<PeerGameStep> PeerSalvageAnswer(const std::string& record) {
    if (record.size() < 4) return {};
    switch (SalvageWord(record, 0)) {
    case ITEM_CLI_MOVE_ONTO: {
        // {inventory, tool, target}
        if (record.size() < 16) return {};
        std::vector<uint32_t> candidates;
        {
            // The list is copied so that the lock is released before the offer is built.
            std::lock_guard<std::mutex> lock(s_salvageLock);
            candidates = s_salvageCandidates;
        }
        // Slot 0 holds the request id, so the target is slot 3 and the record needs 16 bytes.
        return {PeerSalvageOfferStep(SalvageWord(record, 3), candidates)};
    }
    case ITEM_CLI_REQUEST_120:
    case ITEM_CLI_REQUEST_122:
        return {PeerCharRecord(ITEM_SRV_UI_356).Step(0)};
    case ITEM_CLI_REQUEST_123:
        // The candidate must be present, but its value does not change the answer.
        if (record.size() < 8) return {};
        return {PeerCharRecord(ITEM_SRV_UI_356).Step(0)};
    case ITEM_CLI_REQUEST_129:
    case ITEM_CLI_REQUEST_130:
        return {PeerCharRecord(ITEM_SRV_UI_363).Step(0)};
    default:
        return {};
    }
}

void PeerSalvageSetCandidates(const std::vector<uint32_t>& candidates) {
    std::lock_guard<std::mutex> lock(s_salvageLock);
    s_salvageCandidates = candidates;
}

void PeerSalvageAnswersInstall(PeerGame* peer) {
    // One responder can serve all six requests because PeerSalvageAnswer picks the case from the
    // record's first word.
    for (uint32_t request : {ITEM_CLI_MOVE_ONTO, ITEM_CLI_REQUEST_120, ITEM_CLI_REQUEST_122,
                             ITEM_CLI_REQUEST_123, ITEM_CLI_REQUEST_129, ITEM_CLI_REQUEST_130})
        PeerGameSetResponder(peer, request, PeerSalvageAnswer);
}
