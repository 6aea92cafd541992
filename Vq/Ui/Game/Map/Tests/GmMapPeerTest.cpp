// GmMapPeerTest.cpp: the game peer's answer to an outpost travel, byte for byte: the redirect (421) to the
// asked mission at the game address with the territory's low byte, and the arrival's map information (409)
// with the hello's mission and the travel's district and language; records too short or of another id
// answered with nothing, a hello too short or naming a mission wider than the message's field giving no
// record.
#include "Net/Peers/PeerMapTravel.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string GmMapPeerWords(const std::vector<uint32_t>& words) {
    return std::string((const char*)words.data(), 4 * words.size());
}

// A game hello whose second value (at 16) names mission; the rest a pattern no field reads.
std::string GmMapPeerHello(uint32_t mission) {
    std::string hello(64, '\x5A');
    memcpy(&hello[16], &mission, 4);
    return hello;
}

} // namespace

TEST(GmMapPeer, ATravelIsSentOnToItsMissionAndArrivesInItsDistrict) {
    NetAddr address;
    uint8_t bytes[sizeof(NetAddr)];
    for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = (uint8_t)(0x40 + i);
    memcpy(&address, bytes, sizeof bytes);
    PeerMapTravelInstall(nullptr, address);
    // Before any travel the arrival has no district.
    EXPECT_EQ(PeerMapTravelInfo(GmMapPeerHello(148), 9).record,
              GmMapPeerWords({MISSION_SRV_MAP_INFO, 9, 148, 0, 0, 0, 0}));

    // 177 {mission 150, territory 0xFFFFFFFE, district 3, language 4, flag 1}.
    const std::vector<PeerGameStep> answer =
        PeerMapTravelAnswer(GmMapPeerWords({PARTY_CLI_TRAVEL, 150, 0xFFFFFFFE, 3, 4, 1}));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].record, GmMapPeerWords({MISSION_SRV_REDIRECT}) + std::string((const char*)bytes, 24) +
                                    GmMapPeerWords({0, 0xFE, 150, 1, 0}));
    EXPECT_TRUE(answer[0].words.empty());

    struct InfoCase {
        const char* what;
        std::string hello;
        std::string record; // empty: no record
    } cases[] = {
        {"the travel's district and language", GmMapPeerHello(150),
         GmMapPeerWords({MISSION_SRV_MAP_INFO, 9, 150, 0, 3, 4, 0})},
        {"a hello too short", GmMapPeerHello(150).substr(0, 63), ""},
        {"a mission too wide", GmMapPeerHello(0x10000), ""},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PeerMapTravelInfo(c.hello, 9).record, c.record);
    }
    EXPECT_EQ(PeerMapTravelMission(GmMapPeerHello(150)), 150u);
    EXPECT_EQ(PeerMapTravelMission(std::string(20, '\x01')), 0u);

    // Nothing for a request too short or of another id; the kept district stays.
    for (const std::string& record : {GmMapPeerWords({PARTY_CLI_TRAVEL, 151, 0, 7, 8}),
                                      GmMapPeerWords({PARTY_CLI_TRAVEL_178, 151, 0, 7, 8, 1})}) {
        EXPECT_TRUE(PeerMapTravelAnswer(record).empty());
    }
    EXPECT_EQ(PeerMapTravelInfo(GmMapPeerHello(150), 9).record,
              GmMapPeerWords({MISSION_SRV_MAP_INFO, 9, 150, 0, 3, 4, 0}));
}
