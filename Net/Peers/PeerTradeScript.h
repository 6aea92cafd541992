// PeerTradeScript.h: the trade partner the game-server peer plays: it opens a session, answers each of the
// client's trade requests (1 to 7) with a result (done, or refused for the one request a switch names),
// offers items and gold (the gold, message 3, marks its offer ready), changes its offer (7) and completes the
// trade (9). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <utility>
#include <vector>

constexpr uint32_t PEER_TRADE_SESSION = 77; // the session id the partner opens with
constexpr uint32_t PEER_TRADE_NO_REFUSAL = 0;

// Answers every client trade request 1 to 7 with result 0 (done), except refusedRequest (a client message id,
// PEER_TRADE_NO_REFUSAL for none), answered with result 1 (refused). false when the peer refused an answer.
bool PeerTradeAnswer(PeerGame* peer, uint32_t refusedRequest);
// The session's opening: server message 5 (the client initiated it; nothing is sent back). The client takes
// the session id for the partner's player id.
std::vector<PeerGameStep> PeerTradeOpenScript(uint32_t session = PEER_TRADE_SESSION);
// The partner's offer: its items {item, quantity} (4 each, quantities below 256), then its gold (3), which
// makes it ready; each step at the given time.
std::vector<PeerGameStep> PeerTradeOfferScript(const std::vector<std::pair<uint32_t, uint32_t>>& items, uint32_t gold,
                                               uint32_t timeMs = 0);
// The partner changes its offer (7: its offer emptied, the player's acceptance withdrawn).
std::vector<PeerGameStep> PeerTradeChangeScript();
// The trade completes (9).
std::vector<PeerGameStep> PeerTradeCompleteScript();
