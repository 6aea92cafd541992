// PeerTradeScript.cpp: the game-server peer's trade partner: its answers to the trade requests and its timed
// steps, encoded with the client's own trade message descriptions.
#include "Net/Peers/PeerTradeScript.h"

#include "Vq/Trade/Cli/TradeCliMsg.h"

namespace {

// Builds the partner's side of a trade as game-server records: one function installs a fixed
// answer for each client trade request, and the others hold no state and return timed steps for
// the caller to play.
constexpr uint32_t PEER_TRADE_RESULT_DONE = 0, PEER_TRADE_RESULT_REFUSED = 1;

} // namespace

bool PeerTradeAnswer(PeerGame* peer, uint32_t refusedRequest) {
    for (uint32_t request = TRADE_CLI_CANCEL; request <= TRADE_CLI_ACCEPT; ++request) {
        // PEER_TRADE_NO_REFUSAL is 0, below the first request (1), so it matches no pass and each
        // request gets DONE.
        const uint32_t code = request == refusedRequest ? PEER_TRADE_RESULT_REFUSED : PEER_TRADE_RESULT_DONE;
        // A failure stops here, and the answers already set for lower ids stay.
        if (!PeerGameSetAnswer(peer, request, {PeerCharRecord(TRADE_SRV_RESULT).Word(code).Step(0)})) return false;
    }
    return true;
}

std::vector<PeerGameStep> PeerTradeOpenScript(uint32_t session) {
    return {PeerCharRecord(TRADE_SRV_OPENED).Word(session).Step(0)};
}

std::vector<PeerGameStep> PeerTradeOfferScript(const std::vector<std::pair<uint32_t, uint32_t>>& items, uint32_t gold,
                                               uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    for (const auto& [item, quantity] : items)
        steps.push_back(PeerCharRecord(TRADE_SRV_PARTNER_ITEM).Word(item).Word(quantity).Step(timeMs));
    // Goes last, and even for 0 gold, because it marks the offer ready.
    steps.push_back(PeerCharRecord(TRADE_SRV_PARTNER_GOLD).Word(gold).Step(timeMs));
    return steps;
}

std::vector<PeerGameStep> PeerTradeChangeScript() {
    return {PeerCharRecord(TRADE_SRV_PARTNER_CHANGED).Step(0)};
}

std::vector<PeerGameStep> PeerTradeCompleteScript() {
    return {PeerCharRecord(TRADE_SRV_CANCELLED).Step(0)};
}
