// DistrictCountsFlowTest.cpp: the district-count cache against the account-server peer on the fake clock:
// the query on the wire, the peer's scripted counts in the cache, one query while pending or fresh, a
// refused query left pending, and expiry.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/UiContext.h"

#include "Base/Rtl/Time.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the client's district-count cache against a scripted account-server peer while the test
// moves the clock. A test calls Start first: it scripts the peer, logs in and creates the UI
// context. Request, Status and Count then run on the game thread, and their results come back
// through locals captured by reference, so the call has to finish before the helper returns.
// Queries looks at the peer's side and Answered at the client's posted records; both totals run
// from the start of the test.
class DistrictCountsFlowTest : public GcTest {
protected:
    void Start(uint32_t districtError) {
        PeerAuthOptions options = {7, 99};
        // A row is mission, territory, then counts indexed by language: for 12 and 2, language 0
        // has 30, language 2 has 4 and language 10 has 200. The zeros between them would expose a
        // shifted index.
        options.districtCounts = {{12, 2, {30, 0, 4, 0, 0, 0, 0, 0, 0, 0, 200}}, {12, 0, {1}}};
        options.districtError = districtError;
        StartPeer(options);
        UseFixedServer();
        StartClient();
        // A failed ASSERT leaves Start alone, not the test, so callers wrap Start in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(LogIn(u"First Hero"));
        OnGameThread([] { UiContextCreate(); });
    }
    void TearDown() override {
        // The UI context goes before the base fixture it was created on.
        if (m_context) OnGameThread([] { UiContextDestroy(); });
        GcTest::TearDown();
    }
    unsigned Queries() {
        const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
        return (unsigned)std::count(ids.begin(), ids.end(), 11u);
    }
    void Request(uint32_t mission, uint32_t territory) {
        OnGameThread([&] { DistrictCountsRequest(mission, territory); });
    }
    uint32_t Status(uint32_t mission, uint32_t territory) {
        uint32_t status = 0;
        OnGameThread([&] { status = DistrictCountsGetStatus(mission, territory); });
        return status;
    }
    uint32_t Count(uint32_t mission, uint32_t territory, uint32_t language) {
        uint32_t count = 0;
        OnGameThread([&] { count = DistrictCountsGet(mission, territory, language); });
        return count;
    }
    uint32_t Now() {
        uint32_t now = 0;
        OnGameThread([&] { now = TimeGetMs(); });
        return now;
    }
    // Passes until the client posted its nth district-count record.
    bool Answered(size_t nth) {
        return PumpUntil([&] { return Records(27).size() >= nth; });
    }
};

} // namespace

TEST_F(DistrictCountsFlowTest, TheQueryCarriesTheKeyAndTheAnswerFillsTheCache) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    Request(12, 2);
    Request(12, 2); // pending: nothing more
    ASSERT_TRUE(Answered(1));
    EXPECT_EQ(Queries(), 1u);
    const std::string sent = PeerAuthLast(m_peer, 11);
    // Five 32-bit words are copied out below, so fewer than 20 bytes would be read past the end.
    ASSERT_GE(sent.size(), 20u);
    uint32_t words[5];
    memcpy(words, sent.data(), sizeof(words));
    uint32_t gameType = 0;
    OnGameThread([&] { gameType = MissionCliGetGameType(12, 0); });
    EXPECT_EQ(words[2], gameType);
    EXPECT_EQ(words[3], 2u); // territory, then mission: the server's order
    EXPECT_EQ(words[4], 12u);
    // Status 1 also stands for a query still pending, so the counts below are what prove the
    // answer arrived.
    EXPECT_EQ(Status(12, 2), 1u);
    EXPECT_EQ(Count(12, 2, 0), 30u);
    EXPECT_EQ(Count(12, 2, 2), 4u);
    EXPECT_EQ(Count(12, 2, 10), 200u);
    EXPECT_EQ(Count(12, 2, 1), 0u);
}

TEST_F(DistrictCountsFlowTest, OneQueryWithin31SecondsOfTheAnswerThenAnother) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    Request(12, 2);
    ASSERT_TRUE(Answered(1));
    Pump(1, 30000);
    Request(12, 2);
    // Extra passes give a query sent by mistake time to reach the peer before the count is taken.
    Pump(3);
    EXPECT_EQ(Queries(), 1u);
    EXPECT_EQ(Status(12, 2), 1u);
    Pump(1, 1000); // 31 s and a few ms since the answer
    // Status 2 means the counts are still held but old enough to be asked for again.
    EXPECT_EQ(Status(12, 2), 2u);
    Request(12, 2);
    ASSERT_TRUE(Answered(2));
    EXPECT_EQ(Queries(), 2u);
    EXPECT_EQ(Status(12, 2), 1u);
}

TEST_F(DistrictCountsFlowTest, ARefusedQueryStaysPendingAndAsksNothingMore) {
    ASSERT_NO_FATAL_FAILURE(Start(7));
    Request(12, 2);
    ASSERT_TRUE(Answered(1));
    // The refusal still posts a record, with the error in its first word, which is why Answered(1)
    // succeeds above.
    EXPECT_EQ(Records(27).back().Word(0), 7u);
    EXPECT_EQ(Status(12, 2), 1u);
    EXPECT_EQ(Count(12, 2, 0), 0u);
    // A minute is well past the 31 seconds after which an answered entry would be asked for again.
    Pump(1, 60000);
    Request(12, 2);
    Pump(3);
    EXPECT_EQ(Queries(), 1u);
    EXPECT_EQ(Status(12, 2), 1u);
    // A query never answered goes with the first expiry once the tick is past 300,998 (its time is -1).
    Pump(1, 300998 - Now());
    // With a time of -1 the unsigned age is the tick plus one: 300,999 here, which is still kept,
    // and 301,000 one millisecond later, which is dropped.
    OnGameThread([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(12, 2), 1u);
    Pump(1, 1);
    OnGameThread([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(12, 2), 0u);
}

TEST_F(DistrictCountsFlowTest, AnswersGoAfter300999MsAndAPlayerChangeClearsThem) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    const uint32_t player[UI_PLAYER_ID_WORDS] = {1, 2, 3, 4};
    // The player is set before the first request, since a change of player would empty the cache.
    OnGameThread([&] { UiContextSetLocation(player); });
    Request(12, 2);
    ASSERT_TRUE(Answered(1)); // the cache took the answer in the pass that posted it
    const uint32_t answeredAt = Now();
    Pump(1, 200000);
    // Asked about 200 seconds later, this entry is roughly 101 seconds old when the first expires:
    // stale, but kept.
    Request(12, 0);
    ASSERT_TRUE(Answered(2));
    // Subtracting the time already passed lands on an age of exactly 300,999 ms, however long the
    // second answer took.
    Pump(1, 300999 - (Now() - answeredAt));
    OnGameThread([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(12, 2), 2u) << "answered 300,999 ms ago";
    Pump(1, 1);
    OnGameThread([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(12, 2), 0u);
    EXPECT_EQ(Status(12, 0), 2u);

    Request(12, 2);
    ASSERT_TRUE(Answered(3));
    OnGameThread([&] { UiContextSetLocation(player); });
    EXPECT_EQ(Status(12, 2), 1u) << "the same player keeps them";
    // One differing word out of four is enough to make this another player.
    const uint32_t next[UI_PLAYER_ID_WORDS] = {9, 2, 3, 4};
    OnGameThread([&] { UiContextSetLocation(next); });
    EXPECT_EQ(Status(12, 2), 0u);
    EXPECT_EQ(Status(12, 0), 0u);
}
