// ObPeerTest.cpp: the game peer's watchable matches as the observer window meets them, byte for byte: the
// offered list's 413 records, the answer to an observe request (421 sending the client on to the match's
// mission) and the map information of the observer it then gets; keys it does not offer, a key of 0 and
// records too short or of another id answered with nothing.
#include "Net/Peers/PeerObserve.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of a decoded record: one word per field, texts in their full blocks, blobs as they stand.
class ObPeerBytes {
public:
    ObPeerBytes& W(uint32_t value) {
        m_bytes.append((const char*)&value, 4);
        return *this;
    }
    ObPeerBytes& T(const std::u16string& text, size_t room) {
        std::u16string block = text;
        block.resize(room, u'\0');
        m_bytes.append((const char*)block.data(), room * 2);
        return *this;
    }
    ObPeerBytes& B(const void* data, size_t bytes) {
        m_bytes.append((const char*)data, bytes);
        return *this;
    }
    const std::string& Str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A team element of 413: flags 0 (no cape), its colour, seven zero cape values, its name.
ObPeerBytes& ObPeerTeam(ObPeerBytes& bytes, uint32_t color, const std::u16string& name) {
    bytes.W(0).W(color);
    for (unsigned i = 0; i < 7; ++i) bytes.W(0);
    return bytes.T(name, 48);
}

NetAddr ObPeerAddress() {
    NetAddr address;
    uint8_t bytes[sizeof(NetAddr)];
    for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = (uint8_t)(0x30 + i);
    memcpy(&address, bytes, sizeof bytes);
    return address;
}

const std::vector<PeerObserveGame> s_obPeerGames = {
    {71, 240, 12, 3, 0, {{2, u"Red Banner"}, {5, u"Blue Shield"}}},
    {72, 241, 0x1234B, 0x1FF, 14, {{1, u"Alone"}}},
    {73, 242, 1, 2, 0, {}},
};

std::string ObPeerRequest(uint32_t id, uint32_t key) {
    return ObPeerBytes().W(id).W(key).Str();
}

} // namespace

TEST(ObPeer, TheOfferedMatchesAreTheirRecordsWithValuesCutToTheirFields) {
    const std::vector<PeerGameStep> steps = PeerObserveEntries(s_obPeerGames);
    ASSERT_EQ(steps.size(), 3u);
    ObPeerBytes two;
    two.W(MISSION_SRV_OBSERVE_ENTRY).W(71).W(240).W(12).W(3).W(0).W(0).W(2);
    ObPeerTeam(two, 2, u"Red Banner");
    ObPeerTeam(two, 5, u"Blue Shield");
    EXPECT_EQ(steps[0].record, two.Str());
    // Minutes and type past their fields are cut; the second team's room stays zero.
    ObPeerBytes one;
    one.W(MISSION_SRV_OBSERVE_ENTRY).W(72).W(241).W(0x234B).W(0xFF).W(14).W(0).W(1);
    ObPeerTeam(one, 1, u"Alone");
    ObPeerTeam(one, 0, u"").Str();
    EXPECT_EQ(steps[1].record, one.Str());
    ObPeerBytes none;
    none.W(MISSION_SRV_OBSERVE_ENTRY).W(73).W(242).W(1).W(2).W(0).W(0).W(0);
    ObPeerTeam(none, 0, u"");
    ObPeerTeam(none, 0, u"");
    EXPECT_EQ(steps[2].record, none.Str());
    for (const PeerGameStep& step : steps) EXPECT_TRUE(step.words.empty());

    // A name longer than its room keeps its terminator; a third team is left out.
    std::vector<PeerObserveGame> wide = {{74, 1, 1, 1, 0, {{1, std::u16string(60, u'x')}, {2, u"B"}, {3, u"C"}}}};
    ObPeerBytes cut;
    cut.W(MISSION_SRV_OBSERVE_ENTRY).W(74).W(1).W(1).W(1).W(0).W(0).W(2);
    ObPeerTeam(cut, 1, std::u16string(47, u'x'));
    ObPeerTeam(cut, 2, u"B");
    EXPECT_EQ(PeerObserveEntries(wide)[0].record, cut.Str());
}

TEST(ObPeer, AnObserveRequestSendsTheClientOnToTheMatchsMission) {
    const NetAddr address = ObPeerAddress();
    ASSERT_TRUE(PeerObserveInstall(nullptr, s_obPeerGames, address));
    EXPECT_EQ(PeerObserveLastKey(), 0u);

    const std::vector<PeerGameStep> answer = PeerObserveAnswer(ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 72));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].record, ObPeerBytes()
                                    .W(MISSION_SRV_REDIRECT)
                                    .B(&address, sizeof address)
                                    .W(0)    // value
                                    .W(0xFD) // territory -3: the current one
                                    .W(241)  // the match's mission
                                    .W(1)    // a game map
                                    .W(0)    // connect value
                                    .Str());
    EXPECT_EQ(PeerObserveLastKey(), 72u);

    // Nothing for a key not offered, a key of 0, a record of another id or one too short; the last key stays.
    const std::string none[] = {ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 99), ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 0),
                                ObPeerRequest(MISSION_CLI_OBSERVE_LIST, 71),
                                ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 71).substr(0, 7), std::string()};
    for (const std::string& record : none) {
        SCOPED_TRACE(record.size());
        EXPECT_TRUE(PeerObserveAnswer(record).empty());
    }
    EXPECT_EQ(PeerObserveLastKey(), 72u);

    // A new list replaces the old: 72 is no longer offered.
    ASSERT_TRUE(PeerObserveInstall(nullptr, {s_obPeerGames[0]}, address));
    EXPECT_TRUE(PeerObserveAnswer(ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 72)).empty());
    EXPECT_EQ(PeerObserveAnswer(ObPeerRequest(MISSION_CLI_OBSERVE_MATCH, 71)).size(), 1u);
    ASSERT_TRUE(PeerObserveInstall(nullptr, {}, address));
}

TEST(ObPeer, TheObserverEntersWithItsFlagSet) {
    EXPECT_EQ(PeerObserveMapInfo(5, 241).record,
              ObPeerBytes().W(MISSION_SRV_MAP_INFO).W(5).W(241).W(1).W(1).W(0).W(1).Str());
}
