// UiContextTest.cpp: the UI context and the district-count cache on the frame harness's fake clock, with the
// account query recorded: one query per key while pending or fresh, the answers (and what is not one), the
// status ages, expiry, and a change of player.
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiContextLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Vq/Ui/Game/AutoTourn/AtnContext.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct UiContextTestQuery {
    uint32_t gameType, mission, territory;
};
// The hooks are plain functions without a user pointer, so what they record is kept at file level
// and cleared by SetUp.
std::vector<UiContextTestQuery> s_uiContextQueries;
std::vector<std::string> s_uiContextStandIns;
unsigned s_uiContextErrors;

// The query is only noted, so no answer arrives unless the test supplies one.
void UiContextTestQueryHook(uint32_t gameType, uint32_t mission, uint32_t territory) {
    s_uiContextQueries.push_back({gameType, mission, territory});
}
void UiContextTestRecorder(const char* receiver, const char*) {
    s_uiContextStandIns.push_back(receiver);
}
unsigned UiContextTestLog(unsigned severity, const wchar*) {
    // The comparison adds 1 for an error and 0 for any other severity.
    s_uiContextErrors += severity == LOG_ERROR;
    return 0;
}

// Record 27 after the posted record's head: {result, game type, mission, territory, total, counts[11]}.
std::vector<uint8_t> UiContextTestRecord(uint32_t type, uint32_t result, uint32_t mission, uint32_t territory,
                                         uint32_t firstCount, unsigned bytes = 64) {
    // Five words and eleven counts make 16 words, the default 64 bytes. The counts run upward from
    // firstCount, so with 40 language 0 reads 40 and language 10 reads 50, and a wrong index gives
    // a wrong number.
    uint32_t words[16] = {result, 0, mission, territory, 0};
    for (unsigned n = 0; n < 11; ++n) words[5 + n] = firstCount + n;
    const EventPostHead head = {type, 0, bytes};
    std::vector<uint8_t> record(sizeof(head) + bytes);
    memcpy(record.data(), &head, sizeof(head));
    // The copy is limited to the smaller size, so a short record is cut off at its end while its
    // head still states its true length. At 60 bytes only the last count is missing.
    memcpy(record.data() + sizeof(head), words, bytes < sizeof(words) ? bytes : sizeof(words));
    return record;
}

class UiContextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_uiContextQueries.clear();
        s_uiContextStandIns.clear();
        s_uiContextErrors = 0;
        // The recorder, the log handler and the query hook are in place before the context is
        // created, so that whatever creation reports is caught too.
        StandInSetRecorder(UiContextTestRecorder);
        LogAddHandler(UiContextTestLog);
        DistrictCountsSetQueryHook(UiContextTestQueryHook);
        InContext([&] {
            m_listener = Create();
            FrameSubscribeMsg(m_listener, UI_MSG_DISTRICT_COUNTS);
            UiContextCreate();
        });
        // Only the key of each broadcast is kept; the counts are read back from the cache through
        // Count.
        On(m_listener, UI_MSG_DISTRICT_COUNTS, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const UiMsgDistrictCounts* counts = (const UiMsgDistrictCounts*)msg;
            m_broadcasts.push_back({counts->mission, counts->territory});
            return 0;
        });
    }
    // The context is destroyed while the hooks are still installed, and the base fixture goes last
    // because InContext needs it.
    void TearDown() override {
        InContext([] { UiContextDestroy(); });
        DistrictCountsSetQueryHook(nullptr);
        LogRemoveHandler(UiContextTestLog);
        StandInSetRecorder(nullptr);
        FrameTest::TearDown();
    }
    void Request(uint32_t mission, uint32_t territory) {
        InContext([&] { DistrictCountsRequest(mission, territory); });
    }
    // 0 means there is no record for the key, 1 that a query is pending or its answer is less than
    // 31,000 ms old, and 2 that the answer is older than that.
    uint32_t Status(uint32_t mission, uint32_t territory) {
        uint32_t status = 0;
        InContext([&] { status = DistrictCountsGetStatus(mission, territory); });
        return status;
    }
    // The language is an index into the eleven counts; a key still waiting for its answer reads 0.
    uint32_t Count(uint32_t mission, uint32_t territory, uint32_t language) {
        uint32_t count = 0;
        InContext([&] { count = DistrictCountsGet(mission, territory, language); });
        return count;
    }
    // Hands the record straight to the cache without the event queue. The event's size is the
    // vector's real size, so a test can make it disagree with the length stated in the record's
    // head.
    void Answer(const std::vector<uint8_t>& record) {
        InContext([&] {
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)record.size(), nullptr, nullptr};
            DistrictCountsOnRecord(&hdr, record.data());
        });
    }
    void Answer(uint32_t mission, uint32_t territory, uint32_t firstCount) {
        Answer(UiContextTestRecord(27, 0, mission, territory, firstCount));
    }

    uint32_t m_listener = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_broadcasts;
};

} // namespace

TEST_F(UiContextTest, CreationMakesTheGameViewsContextAndDestructionEndsIt) {
    // The game-UI context comes with it, and with that its per-feature contexts (none a stand-in now).
    EXPECT_TRUE(s_uiContextStandIns.empty());
    InContext([] { EXPECT_TRUE(AtnContextExists()); });
    InContext([] { EXPECT_EQ(GmContextGet()->battleSelection, 11u); });
    InContext([] {
        const UiContext* context = UiContextGet();
        // The player id is all zero until a location is set.
        for (uint32_t word : context->playerId) EXPECT_EQ(word, 0u);
        // Nothing has moved the fake clock since SetUp, so the start must equal the present minute
        // exactly.
        EXPECT_EQ(context->playStart, TimeGetMinutes());
        EXPECT_EQ(context->lastReminder, context->playStart);
        UiContextDestroy();
        UiContextDestroy(); // nothing without a context
    });
    EXPECT_TRUE(s_uiContextStandIns.empty());
    InContext([] { EXPECT_FALSE(AtnContextExists()); });
    // Puts a context back, so that TearDown destroys one as it does after the other tests.
    InContext([] { UiContextCreate(); });
}

TEST_F(UiContextTest, OneQueryWhilePendingOrFreshAndAnotherAfter31Seconds) {
    EXPECT_EQ(Status(12, 2), 0u);
    Request(12, 2);
    ASSERT_EQ(s_uiContextQueries.size(), 1u);
    EXPECT_EQ(s_uiContextQueries[0].gameType, MissionCliGetGameType(12, 0));
    EXPECT_EQ(s_uiContextQueries[0].mission, 12u);
    EXPECT_EQ(s_uiContextQueries[0].territory, 2u);
    EXPECT_EQ(Status(12, 2), 1u); // pending
    Request(12, 2);
    EXPECT_EQ(s_uiContextQueries.size(), 1u) << "none while pending";

    // The answer comes 5,000 ms after the request, which separates the two times: freshness counts
    // from the answer. At the next check the request is 35,999 ms old and the answer 30,999, and
    // no new query goes out.
    RunPass(5000);
    Answer(12, 2, 40);
    EXPECT_EQ(m_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{12, 2}}));
    EXPECT_EQ(Count(12, 2, 0), 40u);
    EXPECT_EQ(Count(12, 2, 10), 50u);
    RunPass(30999);
    Request(12, 2);
    EXPECT_EQ(s_uiContextQueries.size(), 1u) << "answered 30,999 ms ago";
    EXPECT_EQ(Status(12, 2), 1u);
    // One more millisecond makes the age 31,000, the first at which the key may be asked again.
    RunPass(1);
    EXPECT_EQ(Status(12, 2), 2u);
    EXPECT_EQ(Count(12, 2, 0), 40u) << "an old answer is still read";
    Request(12, 2);
    EXPECT_EQ(s_uiContextQueries.size(), 2u);
    EXPECT_EQ(Status(12, 2), 1u);

    Request(12, 3); // another key has its own record
    EXPECT_EQ(s_uiContextQueries.size(), 3u);
}

TEST_F(UiContextTest, WhatIsNotAnAnswerForAKeyChangesNothing) {
    Request(12, 2);
    // A record of another type, with a nonzero result or for a key nobody asked about is dropped
    // silently. A record of type 27 with fewer than 64 bytes after its head logs one error.
    const struct {
        const char* name;
        std::vector<uint8_t> record;
        unsigned errors;
    } cases[] = {
        {"another record type", UiContextTestRecord(26, 0, 12, 2, 1), 0},
        {"a nonzero result", UiContextTestRecord(27, 5, 12, 2, 1), 0},
        {"another mission", UiContextTestRecord(27, 0, 13, 2, 1), 0},
        {"another territory", UiContextTestRecord(27, 0, 12, 4, 1), 0},
        {"a record cut short", UiContextTestRecord(27, 0, 12, 2, 1, 60), 1},
        {"an empty record", UiContextTestRecord(27, 0, 12, 2, 1, 0), 1},
        {"a head alone, cut", std::vector<uint8_t>(8, 0), 0},
    };
    // All rows run against the one pending request made above, so a row that changed the cache
    // would also upset those after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_uiContextErrors = 0;
        Answer(c.record);
        EXPECT_EQ(s_uiContextErrors, c.errors);
        EXPECT_TRUE(m_broadcasts.empty());
        EXPECT_EQ(Status(12, 2), 1u) << "still pending";
        EXPECT_EQ(Count(12, 2, 0), 0u);
    }
    // A head that claims more bytes than the event holds.
    std::vector<uint8_t> lying = UiContextTestRecord(27, 0, 12, 2, 1);
    // The head still states 64 bytes but only 56 follow it.
    lying.resize(lying.size() - 8);
    Answer(lying);
    EXPECT_TRUE(m_broadcasts.empty());
    Request(12, 2);
    EXPECT_EQ(s_uiContextQueries.size(), 1u) << "a refused answer leaves the query pending";
}

TEST_F(UiContextTest, AnAnswerPostedOnTheContextReachesTheCache) {
    Request(7, 0);
    const std::vector<uint8_t> record = UiContextTestRecord(27, 0, 7, 0, 3);
    // The helper's own head is skipped, since the type and the 64 bytes are given to EventPost as
    // arguments.
    ASSERT_EQ(EventPost(m_context, 0, 27, record.data() + sizeof(EventPostHead), 64), 1u);
    // The posted record is delivered during a pass, so nothing can be checked before this one.
    RunPass(1);
    EXPECT_EQ(m_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}}));
    // The counts start at 3, so language 4 reads 7.
    EXPECT_EQ(Count(7, 0, 4), 7u);
}

TEST_F(UiContextTest, RecordsGoWhenTheirAnswerIsOlderThan300999Ms) {
    Request(1, 0);
    Answer(1, 0, 1);
    RunPass(100000);
    Request(2, 0);
    Answer(2, 0, 1);
    // The first answer is now 100,000 + 200,999 = 300,999 ms old, the greatest age that is kept,
    // and the second 200,999. The next millisecond removes the first alone.
    RunPass(200999);
    InContext([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(1, 0), 2u) << "answered 300,999 ms ago";
    EXPECT_EQ(Status(2, 0), 2u);
    RunPass(1);
    InContext([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(1, 0), 0u);
    EXPECT_EQ(Status(2, 0), 2u);

    // A query never answered holds time -1, so the unsigned age is the tick plus 1: the fixture's clock
    // passed the wrap 271,000 ms ago, so it stays until the tick passes 300,999.
    Request(3, 0);
    // The tick is about 271,000 here, so the age comes to 271,001 and the record stays.
    InContext([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(3, 0), 1u);
    // This brings the age to about 301,001, past the limit, so a query that was never answered
    // doesn't hold its key for good.
    RunPass(30000);
    InContext([] { DistrictCountsExpire(); });
    EXPECT_EQ(Status(3, 0), 0u);
}

TEST_F(UiContextTest, ANewPlayerClearsTheCountsAndTheSamePlayerKeepsThem) {
    // The two ids differ only in the last word, so a comparison that stopped early would take them
    // for the same player.
    const uint32_t first[UI_PLAYER_ID_WORDS] = {1, 2, 3, 4};
    const uint32_t second[UI_PLAYER_ID_WORDS] = {1, 2, 3, 5};
    // The player is set before the request, because going from the empty id to this one is a
    // change of player too and would clear the record.
    InContext([&] { UiContextSetLocation(first); });
    Request(12, 2);
    Answer(12, 2, 9);
    uint32_t start = 0;
    InContext([&] {
        start = UiContextGet()->playStart;
        AtnContextSetInstance(7, 3); // game-UI state the reset forgets
    });

    // 180,000 ms is past the 31,000 of a fresh answer, hence status 2 below, and it moves the
    // minute clock on by exactly 3.
    RunPass(180000); // three minutes
    InContext([&] { UiContextSetLocation(first); });
    EXPECT_EQ(Status(12, 2), 2u) << "kept, answered three minutes ago";
    InContext([&] {
        // Setting the same player again must not restart the play time.
        EXPECT_EQ(UiContextGet()->playStart, start);
        EXPECT_EQ(AtnContextGetInstance(7), 3u);
    });

    InContext([&] { UiContextSetLocation(second); });
    EXPECT_EQ(Status(12, 2), 0u);
    InContext([] { EXPECT_EQ(AtnContextGetInstance(7), 0u); }); // the game-UI context was reset
    InContext([&] {
        const UiContext* context = UiContextGet();
        EXPECT_EQ(context->playerId[3], 5u);
        // Both times restart at the minute of the change, three after the first player's.
        EXPECT_EQ(context->playStart, start + 3);
        EXPECT_EQ(context->lastReminder, start + 3);
    });
    Request(12, 2);
    EXPECT_EQ(s_uiContextQueries.size(), 2u) << "asked again for the new player";
}

TEST_F(UiContextTest, AMissionOutOfRangeAsksNothing) {
    // The mission is refused with one logged error before the query hook is reached, and no record
    // is made, so the status stays 0 and not pending.
    Request(880, 2);
    EXPECT_TRUE(s_uiContextQueries.empty());
    EXPECT_EQ(s_uiContextErrors, 1u);
    EXPECT_EQ(Status(880, 2), 0u);
}
