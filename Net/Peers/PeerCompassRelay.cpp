// PeerCompassRelay.cpp: the game peer's compass answers: the drawing relayed, the flags placed, each encoded
// with the client's own character message descriptions.
#include "Net/Peers/PeerCompassRelay.h"

#include "Vq/Char/CharMsg.h"

#include <cstring>

namespace {

// The draw record carries room for this many knots whatever its count says, which makes a whole
// one 12 + 4 * 16 = 76 bytes.
constexpr unsigned PEER_COMPASS_KNOTS = 16;

// Copies the four bytes out, as the string's data need not be aligned for a word. It checks no
// bounds: callers test the record's size first.
uint32_t PeerCompassWord(const std::string& record, size_t at) {
    uint32_t value = 0;
    memcpy(&value, record.data() + at, sizeof(value));
    return value;
}

float PeerCompassFloat(const std::string& record, size_t at) {
    float value = 0;
    memcpy(&value, record.data() + at, sizeof(value));
    return value;
}

} // namespace

// The size test covers all 16 knot places, so once the count is known to be 1 to 16 every knot
// read below lies inside the record. A count of 0 or above 16 gets no answer.
std::vector<PeerGameStep> PeerCompassRelayDraw(const std::string& record) {
    // {id, stroke id, knot count, 16 knots}
    if (record.size() < 12 + 4 * PEER_COMPASS_KNOTS) return {};
    const uint32_t strokeId = PeerCompassWord(record, 4);
    const uint32_t count = PeerCompassWord(record, 8);
    if (!count || count > PEER_COMPASS_KNOTS) return {};
    if (count == 1)
        return {PeerCharRecord(CHAR_SRV_MINIMAP_PING).Word(PeerCompassWord(record, 12)).Word(PEER_COMPASS_PING_RED).Step(0)};
    std::vector<uint32_t> knots;
    // Only the knots in use are relayed: with a count of 3, the words at offsets 12, 16 and 20.
    for (uint32_t i = 0; i < count; ++i) knots.push_back(PeerCompassWord(record, 12 + 4 * i));
    return {PeerCharRecord(CHAR_SRV_MINIMAP_DRAW).Word(PEER_COMPASS_RELAY_SENDER).Word(strokeId).Words(knots).Step(0)};
}

std::vector<PeerGameStep> PeerCompassRelayHeroFlag(const std::string& record) {
    // {id, agent, x, y, plane}
    if (record.size() < 20) return {};
    // The agent and the position go back as they came; of the plane only the low 16 bits are kept,
    // so 0x10002 returns as 2.
    return {PeerCharRecord(CHAR_SRV_HERO_POSITION)
                .Word(PeerCompassWord(record, 4))
                .Pair(PeerCompassFloat(record, 8), PeerCompassFloat(record, 12))
                .Word(PeerCompassWord(record, 16) & 0xFFFF)
                .Step(0)};
}

std::vector<PeerGameStep> PeerCompassRelayPartyFlag(const std::string& record) {
    // {id, x, y, plane}
    if (record.size() < 16) return {};
    return {PeerCharRecord(CHAR_SRV_POINT)
                .Pair(PeerCompassFloat(record, 4), PeerCompassFloat(record, 8))
                .Word(PeerCompassWord(record, 12) & 0xFFFF)
                .Step(0)};
}

// Each responder is tied to one message id, so the functions read their fields by offset without
// testing the id at the record's start.
void PeerCompassRelayStart(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_COMPASS_DRAW, PeerCompassRelayDraw);
    PeerGameSetResponder(peer, CHAR_CLI_AI_FLAG_AGENT, PeerCompassRelayHeroFlag);
    PeerGameSetResponder(peer, CHAR_CLI_AI_FLAG_ALL, PeerCompassRelayPartyFlag);
}
