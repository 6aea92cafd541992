// PeerCompassRelay.h: the game peer's answers to the compass: a drawing the client sends (43) comes back as
// another player's stroke (145, from sender PEER_COMPASS_RELAY_SENDER) or, with one knot, as a ping (146, red);
// a hero's flag (26) and the party flag (27) come back as their positions (102, 103). Test support: never
// linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_COMPASS_RELAY_SENDER = 2;
constexpr uint32_t PEER_COMPASS_PING_RED = 0xFFFF0000;

// Sets the peer's answers to 43, 26 and 27.
void PeerCompassRelayStart(PeerGame* peer);
// The answer to one decoded record (its id first) of 43, 26 or 27 (empty for a record too short to be one).
std::vector<PeerGameStep> PeerCompassRelayDraw(const std::string& record);
std::vector<PeerGameStep> PeerCompassRelayHeroFlag(const std::string& record);
std::vector<PeerGameStep> PeerCompassRelayPartyFlag(const std::string& record);
