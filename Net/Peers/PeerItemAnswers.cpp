// PeerItemAnswers.cpp: the peer's answers to the item windows' inventory requests.
#include "Net/Peers/PeerItemAnswers.h"

#include "Net/Peers/PeerItemScript.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>

namespace {

// The record's words: its id first, then one per field.
std::vector<uint32_t> PeerItemAnswerWords(const std::string& record) {
    std::vector<uint32_t> words(record.size() / 4);
    if (!words.empty()) memcpy(words.data(), record.data(), words.size() * 4);
    return words;
}

std::vector<PeerGameStep> PeerItemAnswerUsedUp(uint32_t item) {
    return {PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(item).Step(0)};
}

} // namespace

std::vector<PeerGameStep> PeerItemAnswer(const std::string& record) {
    const std::vector<uint32_t> w = PeerItemAnswerWords(record);
    if (w.empty()) return {};
    switch (w[0]) {
    case ITEM_CLI_MOVE:
        if (w.size() < 4) return {};
        return {PeerCharRecord(ITEM_SRV_MOVE).Word(PEER_ITEM_INVENTORY).Word(w[1]).Word(w[2]).Word(w[3]).Step(0)};
    case ITEM_CLI_BAG_VALUE:
        if (w.size() < 3) return {};
        return {PeerCharRecord(ITEM_SRV_SWAP_BAG_SLOTS).Word(PEER_ITEM_INVENTORY).Word(w[1]).Word(w[2]).Step(0)};
    case ITEM_CLI_DESTROY:
    case ITEM_CLI_REQUEST_126:
    case ITEM_CLI_USE_ON:
        if (w.size() < 2) return {};
        return PeerItemAnswerUsedUp(w[1]);
    default: return {};
    }
}

void PeerItemAnswersInstall(PeerGame* peer) {
    for (uint32_t id : {ITEM_CLI_MOVE, ITEM_CLI_BAG_VALUE, ITEM_CLI_DESTROY, ITEM_CLI_REQUEST_126, ITEM_CLI_USE_ON})
        PeerGameSetResponder(peer, id, PeerItemAnswer);
}
