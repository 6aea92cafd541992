// MissionCliObserveTest.cpp: the watchable matches: the list replaced only when the server closes it, its
// teams, the request at most every 15 s across the millisecond wrap, and the cap on matches waiting.
#include "Vq/Mission/Cli/Tests/MissionCliMatchTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct ObserveTestTeam {
    uint32_t flags;
    uint32_t color;
    std::u16string name;
};

// 413 for gameKey with values 2 to 6 of 20, 35, 4, 5, 6; each team's cape is 1, 2, 3, 4, 5, 600, 7.
std::string ObserveTestEntry(uint32_t gameKey, const std::vector<ObserveTestTeam>& teams) {
    MsgTestWire wire(MISSION_SRV_OBSERVE_ENTRY);
    wire.U32(gameKey).U16(20).U16(35).U8(4).U8(5).U8(6).U8((uint32_t)teams.size());
    for (const ObserveTestTeam& team : teams)
        wire.U8(team.flags).U8(team.color).U8(1).U8(2).U8(3).U8(4).U8(5).U16(600).U8(7).Text(team.name);
    return wire;
}
std::string ObserveTestEnd() {
    return MsgTestWire(MISSION_SRV_OBSERVE_END);
}

} // namespace

using MissionObserveTest = MissionMatchTest;

TEST_F(MissionObserveTest, RequestAtMostEvery15Seconds) {
    ClockTo(3000);
    MissionCliRequestObserveList();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_OBSERVE_LIST});
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 0u); // the window hears of the answer from 414
    Tick(1000);                                  // before the wrap
    MissionCliRequestObserveList();
    EXPECT_TRUE(SentIds().empty());
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 1u); // redrawn from the list it has
    Tick(4000);                                  // past the wrap
    MissionCliRequestObserveList();
    EXPECT_TRUE(SentIds().empty());
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 2u);
    Tick(9999);
    MissionCliRequestObserveList();
    EXPECT_TRUE(SentIds().empty());
    Tick(1);
    MissionCliRequestObserveList();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_OBSERVE_LIST});
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 3u);

    // The connection's end forgets the request.
    MissionCliResetState();
    MissionCliRequestObserveList();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_OBSERVE_LIST});
}

TEST_F(MissionObserveTest, ListReplacedOnlyByItsEnd) {
    ASSERT_EQ(ServerSends(ObserveTestEntry(100, {{1, 1, u"Blue"}, {0, 2, u"Red"}})), 1);
    ASSERT_EQ(ServerSends(ObserveTestEntry(101, {})), 1);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 1u);
    ASSERT_EQ(MissionCliObserveGetCount(), 2u);
    EXPECT_EQ(MissionCliObserveGetEntry(0)->gameKey, 100u);
    EXPECT_EQ(MissionCliObserveGetEntry(1)->gameKey, 101u);
    EXPECT_EQ(MissionCliObserveGetEntry(2), nullptr);
    EXPECT_EQ(MissionCliObserveFind(101), MissionCliObserveGetEntry(1));

    // 413 without its 414: the window still reads the old list.
    ASSERT_EQ(ServerSends(ObserveTestEntry(200, {{0, 3, u"Yellow"}})), 1);
    EXPECT_EQ(MissionCliObserveGetCount(), 2u);
    EXPECT_EQ(MissionCliObserveFind(200), nullptr);
    ASSERT_NE(MissionCliObserveFind(100), nullptr);
    EXPECT_EQ(std::u16string(MissionCliObserveFind(100)->teams[1].name), u"Red");

    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    ASSERT_EQ(MissionCliObserveGetCount(), 1u);
    EXPECT_EQ(MissionCliObserveGetEntry(0)->gameKey, 200u);
    EXPECT_EQ(MissionCliObserveFind(100), nullptr);
    EXPECT_EQ(UiCount(UI_MSG_OBSERVE_LIST), 2u);

    // An end with nothing waiting empties the list.
    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    EXPECT_EQ(MissionCliObserveFind(200), nullptr);
}

TEST_F(MissionObserveTest, TeamsOfAnEntry) {
    ASSERT_EQ(ServerSends(ObserveTestEntry(7, {{0x3, 9,
                                                u"Gr\x02"
                                                u"een"}})),
              1);
    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    const MissionCliObserveData* data = MissionCliObserveFind(7);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint32_t>({data->gameKey, data->value2, data->minutes, data->value4, data->value5,
                                     data->value6, data->teamCount}),
              (std::vector<uint32_t>{7, 20, 35, 4, 5, 6, 1}));
    const MissionCliObserveTeam& team = data->teams[0];
    EXPECT_EQ(team.color, 7u); // past the colour table: its last colour
    EXPECT_EQ(team.flag0, 1u);
    EXPECT_EQ(team.capeValid, 1u);
    EXPECT_EQ(std::vector<uint32_t>(team.cape, team.cape + TEAM_CAPE_VALUES),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));
    ASSERT_NE(team.name, nullptr);
    EXPECT_EQ(std::u16string(team.name), u"Green");
    // The team the match lacks is all zero, its name null.
    const MissionCliObserveTeam none = {};
    EXPECT_EQ(memcmp(&data->teams[1], &none, sizeof(none)), 0);
    EXPECT_EQ(data->teams[1].name, nullptr);
}

TEST_F(MissionObserveTest, ChoiceOfTheMatchToWatch) {
    ASSERT_EQ(ServerSends(ObserveTestEntry(0xCAFE1234, {})), 1);
    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    MissionCliObserveMatch(0xCAFE1234);
    const std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_OBSERVE_MATCH);
    EXPECT_EQ(sent[0].words, std::vector<uint32_t>{0xCAFE1234});
}

// The server names the matches; at most OBSERVE_PENDING_MAX wait for their 414.
TEST_F(MissionObserveTest, MatchesWaitingAreCapped) {
    for (uint32_t key = 1; key <= 257; ++key) ASSERT_EQ(ServerSends(ObserveTestEntry(key, {})), 1);
    EXPECT_EQ(Errors("MissionRecvObserveEntry"), 1u);
    ASSERT_EQ(ServerSends(ObserveTestEnd()), 1);
    EXPECT_EQ(MissionCliObserveGetCount(), 256u);
    EXPECT_NE(MissionCliObserveFind(256), nullptr);
    EXPECT_EQ(MissionCliObserveFind(257), nullptr);
}
