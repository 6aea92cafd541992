// ChCliMoraleTest.cpp: morale by agent, the observer's ranking of teams (the followed agent's first, the
// manual selection's as high, the distance steps, the period on the agent clock), the profession table and
// the match scores: what the receivers store and broadcast, what the queries read when nothing was reported,
// the score series through resets and appends, and the inconsistent score messages the receivers log and
// drop with the state unchanged.
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include <vector>

namespace {

// Morale and profession entries are kept by agent id, so the tests write to both ids and check
// that a change to one leaves the other's entry alone.
constexpr uint32_t CH_MORALE_AGENT = 12;
constexpr uint32_t CH_MORALE_OTHER = 40;

// Every slice of every series with entries, as {series, slice count, values...}.
std::vector<uint32_t> ChMoraleScoreWords() {
    // The total slice count leads, so an empty store gives just {0}. With series 1 and 4 of two
    // slices each the words are 2, then 1, 2 and six values, then 4, 2 and six values.
    std::vector<uint32_t> words = {CharCliScoreGetSliceCount()};
    unsigned index = 0, series;
    // The index is the enumeration's cursor and must start at 0; the call moves it on and writes
    // the series it found.
    while (CharCliScoreEnumSeries(&index, &series)) {
        TArray<uint32_t> columns[CHAR_SCORE_VALUES];
        for (unsigned column = 0; column < CHAR_SCORE_VALUES; ++column)
            CharCliScoreGetColumn(series, column, &columns[column]);
        // The first column's length stands for all of them: the loop below indexes every column up
        // to it, so the columns of a series must be equally long.
        words.insert(words.end(), {series, columns[0].Count()});
        // The store hands out columns; this turns them back into the order of the messages, all
        // values of slice 0 first, then those of slice 1.
        for (unsigned slice = 0; slice < columns[0].Count(); ++slice)
            for (const TArray<uint32_t>& column : columns) words.push_back(column[slice]);
    }
    return words;
}

// The stores' UI messages with their records as words.
class ChCliMoraleTest : public ChCliTestContext {
protected:
    void SetUp() override {
        // The base set-up has to run before the frame is created and subscribed.
        ChCliTestContext::SetUp();
        const uint32_t frame = FrameCreate(0, 0, 0, MoraleListener, 0, nullptr);
        for (unsigned id :
             {CHAR_UI_MORALE, CHAR_UI_PROFESSION_BITS, CHAR_UI_PROFESSION, CHAR_UI_OBSERVER_TEAMS})
            FrameSubscribeMsg(frame, id);
        // The list is static, because the listener is a plain function without a fixture pointer,
        // so it outlives each test and would still hold the previous test's messages.
        s_moraleMessages.clear();
    }

    // Player player's character as agent of team at (x, 0).
    static void AddPlayerChar(uint32_t player, uint32_t agent, uint32_t team, float x) {
        // The player record's words are all zero. The ranking tests vary only the team, the
        // position and the number of agents.
        const uint32_t data[CHAR_DATA_WORDS] = {};
        CharCliPlayerSet(player, agent, data, u"P");
        AddChar(agent, CHAR_CLASS_PLAYER_BASE + player, team, x, 0);
    }
    static void AdvanceAgentClock(uint32_t ms) { AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms); }
    // The team tokens of every ranking broadcast since the set-up (or the last clear).
    static std::vector<std::vector<uint32_t>> Rankings() {
        // One inner list per broadcast, oldest first, so the size of the result counts the
        // recomputes that produced a ranking.
        std::vector<std::vector<uint32_t>> rankings;
        for (const ChCliTestMsg& msg : s_moraleMessages)
            if (msg.id == CHAR_UI_OBSERVER_TEAMS) rankings.push_back(msg.words);
        return rankings;
    }

    static std::vector<ChCliTestMsg> s_moraleMessages;

private:
    static int32_t MoraleListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Ids below FRAME_MSG_EX are the frame system's own messages and go to the base procedure;
        // only the subscribed ones are recorded.
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        if (hdr->msgId == CHAR_UI_OBSERVER_TEAMS) {
            const auto* teams = (const CharUiObserverTeams*)msg;
            // This record has a variable length, so its tokens are copied by their count. The
            // order of the tokens is the ranking.
            s_moraleMessages.push_back(
                {hdr->msgId, std::vector<uint32_t>(teams->tokens, teams->tokens + teams->count), {}});
            return 0;
        }
        const auto* words = (const uint32_t*)msg;
        // The number of words to copy depends on the record: agent, primary and secondary for
        // CHAR_UI_PROFESSION, agent and one value for the morale and the secondary bits.
        // Subscribing to a message with another record needs its own case here, or the copy takes
        // the wrong number of words.
        const unsigned count = hdr->msgId == CHAR_UI_PROFESSION ? 3 : 2;
        s_moraleMessages.push_back({hdr->msgId, std::vector<uint32_t>(words, words + count), {}});
        return 0;
    }
};
std::vector<ChCliTestMsg> ChCliMoraleTest::s_moraleMessages;

// ---- Morale

TEST_F(ChCliMoraleTest, MoraleIsStoredPerAgentAndBroadcast) {
    EXPECT_EQ(CharCliMoraleGet(CH_MORALE_AGENT), 0u); // never reported
    CharCliMoraleSet(CH_MORALE_AGENT, 7);
    CharCliMoraleSet(CH_MORALE_OTHER, 3);
    // The second value replaces the first, and it is broadcast again: three calls give three
    // messages, the last with 9.
    CharCliMoraleSet(CH_MORALE_AGENT, 9);
    EXPECT_EQ(CharCliMoraleGet(CH_MORALE_AGENT), 9u);
    EXPECT_EQ(CharCliMoraleGet(CH_MORALE_OTHER), 3u);
    EXPECT_EQ(CharCliMoraleGet(99), 0u);
    ASSERT_EQ(s_moraleMessages.size(), 3u);
    EXPECT_EQ(s_moraleMessages[2].id, CHAR_UI_MORALE);
    EXPECT_EQ(s_moraleMessages[2].words, (std::vector<uint32_t>{CH_MORALE_AGENT, 9}));

    ChCliMoraleReset(m_context->moraleState);
    EXPECT_EQ(CharCliMoraleGet(CH_MORALE_AGENT), 0u);
}

// ---- Observer

constexpr uint32_t CH_MORALE_FOLLOWED_TEAM = 100;
// Four agents of this team stand near the centre in the ranking tests, which gives it a high score
// by numbers alone.
constexpr uint32_t CH_MORALE_TEAM = 200;
constexpr uint32_t CH_MORALE_FAR_TEAM = 300;

TEST_F(ChCliMoraleTest, TheFollowedAgentsTeamRanksFirst) {
    AddPlayerChar(1, 11, CH_MORALE_FOLLOWED_TEAM, 0);
    // Four agents at distance 100 count 1 each, while the followed team has a single agent. It
    // still ranks first, so following must weigh more than these four together.
    for (uint32_t i = 0; i < 4; ++i) AddPlayerChar(2 + i, 12 + i, CH_MORALE_TEAM, 100);
    AddPlayerChar(6, 16, CH_MORALE_FAR_TEAM, 3000);
    CharCliObserverFollowAgent(11);
    EXPECT_EQ(AvGetFocusAgent(), 11u);
    ASSERT_EQ(Rankings().size(), 1u);
    EXPECT_EQ(Rankings()[0],
              (std::vector<uint32_t>{CH_MORALE_FOLLOWED_TEAM, CH_MORALE_TEAM, CH_MORALE_FAR_TEAM}));
}

// The manual selection counts as much as the followed agent: its team, far off, ranks above a team near the
// centre once the next recompute runs, and falls back once the selection is cleared.
TEST_F(ChCliMoraleTest, TheManualSelectionsTeamRanksAsTheFollowedOne) {
    AddPlayerChar(1, 11, CH_MORALE_FOLLOWED_TEAM, 0);
    // The second agent near the centre keeps the followed team ahead of the manual selection's
    // team, whose only agent stands far off. Both teams have one specially weighted agent, so the
    // rest decides.
    AddPlayerChar(2, 12, CH_MORALE_FOLLOWED_TEAM, 10);
    for (uint32_t i = 0; i < 4; ++i) AddPlayerChar(3 + i, 13 + i, CH_MORALE_TEAM, 100);
    AddPlayerChar(7, 17, CH_MORALE_FAR_TEAM, 3000);
    CharCliObserverFollowAgent(11);
    AvSelectSetManual(17);
    ASSERT_EQ(AvSelectGetManual(), 17u);
    // Setting or clearing the selection broadcasts no ranking by itself; the next period picks it
    // up. That makes three rankings: one from following, one with agent 17 selected and one after
    // the selection is cleared.
    AdvanceAgentClock(CHAR_OBSERVER_PERIOD_MS);
    AvSelectSetManual(0);
    AdvanceAgentClock(CHAR_OBSERVER_PERIOD_MS);
    ASSERT_EQ(Rankings().size(), 3u);
    EXPECT_EQ(Rankings()[1],
              (std::vector<uint32_t>{CH_MORALE_FOLLOWED_TEAM, CH_MORALE_FAR_TEAM, CH_MORALE_TEAM}));
    EXPECT_EQ(Rankings()[2],
              (std::vector<uint32_t>{CH_MORALE_FOLLOWED_TEAM, CH_MORALE_TEAM, CH_MORALE_FAR_TEAM}));
}

// Two agents of one team at a distance from the followed agent against teams of agents far off (0.25 each):
// the pair ranks above the far team just below its score and below the one just above.
TEST_F(ChCliMoraleTest, DistanceStepsAddOneHalfAndAQuarter) {
    struct Case {
        float distance;
        uint32_t farAgents;
        bool pairFirst;
    };
    // The pair's score is twice its step, the far team's a quarter per agent. At 1250 the pair has
    // 2, against 7 x 0.25 = 1.75 and 9 x 0.25 = 2.25. At 2000 it has 1, against 0.75 and 1.25.
    // Just beyond, it has 0.5, against 0.25 and 0.75. The odd counts avoid ties, and the exact
    // 1250 and 2000 show that each limit belongs to the nearer step.
    const Case cases[] = {
        {1250, 7, true},    {1250, 9, false},    // 1 each
        {2000, 3, true},    {2000, 5, false},    // 0.5 each
        {2000.1f, 1, true}, {2000.1f, 3, false}, // 0.25 each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " against " << c.farAgents);
        AddPlayerChar(1, 11, CH_MORALE_FOLLOWED_TEAM, 0);
        AddPlayerChar(2, 12, CH_MORALE_TEAM, c.distance);
        // The pair stands on both sides of the followed agent, so the distance has to count
        // without its sign.
        AddPlayerChar(3, 13, CH_MORALE_TEAM, -c.distance);
        // From 2500 on, each of these agents is past the 2000 limit and adds a quarter. Their ids
        // start at 20 to stay clear of 11 to 13.
        for (uint32_t i = 0; i < c.farAgents; ++i) AddPlayerChar(4 + i, 20 + i, CH_MORALE_FAR_TEAM, 2500 + i);
        // The list still holds the ranking of the previous case, and the check below expects
        // exactly one.
        s_moraleMessages.clear();
        CharCliObserverFollowAgent(11);
        const std::vector<uint32_t> expected =
            c.pairFirst ? std::vector<uint32_t>{CH_MORALE_FOLLOWED_TEAM, CH_MORALE_TEAM, CH_MORALE_FAR_TEAM}
                        : std::vector<uint32_t>{CH_MORALE_FOLLOWED_TEAM, CH_MORALE_FAR_TEAM, CH_MORALE_TEAM};
        ASSERT_EQ(Rankings().size(), 1u);
        EXPECT_EQ(Rankings()[0], expected);
        // The next case adds the same agent ids again and may have fewer far agents, so none may
        // stay behind to add to its scores.
        for (uint32_t agent : {11u, 12u, 13u}) RemoveAgent(agent);
        for (uint32_t i = 0; i < c.farAgents; ++i) RemoveAgent(20 + i);
    }
}

TEST_F(ChCliMoraleTest, RankingIsRecomputedEveryPeriodOfTheAgentClock) {
    AddPlayerChar(1, 11, CH_MORALE_FOLLOWED_TEAM, 0);
    AddPlayerChar(2, 12, CH_MORALE_TEAM, 3000);
    CharCliObserverFollowAgent(11);
    ASSERT_EQ(Rankings().size(), 1u);
    AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(CHAR_OBSERVER_PERIOD_MS); // not the agent clock
    // One millisecond short of the period nothing is due; the next one brings the recompute, so it
    // runs exactly at the period's end.
    AdvanceAgentClock(CHAR_OBSERVER_PERIOD_MS - 1);
    EXPECT_EQ(Rankings().size(), 1u);
    AdvanceAgentClock(1);
    EXPECT_EQ(Rankings().size(), 2u);
    AdvanceAgentClock(CHAR_OBSERVER_PERIOD_MS);
    EXPECT_EQ(Rankings().size(), 3u);

    // Without the followed agent there is no centre: the recompute at the due time is the last.
    RemoveAgent(11);
    // Three periods pass in one step, yet no further ranking is broadcast.
    AdvanceAgentClock(3 * CHAR_OBSERVER_PERIOD_MS);
    EXPECT_EQ(Rankings().size(), 3u);
}

TEST_F(ChCliMoraleTest, ResetStopsTheRecomputes) {
    AddPlayerChar(1, 11, CH_MORALE_FOLLOWED_TEAM, 0);
    CharCliObserverFollowAgent(11);
    ChCliMoraleReset(m_context->moraleState);
    // The first recompute would be due after one period. Two periods make sure that neither it nor
    // a following one runs after the reset.
    AdvanceAgentClock(2 * CHAR_OBSERVER_PERIOD_MS);
    EXPECT_EQ(Rankings().size(), 1u);
}

// ---- Professions

TEST_F(ChCliMoraleTest, ProfessionEntryIsCreatedUpdatedAndRemoved) {
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_AGENT), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliProfessionGetSecondary(CH_MORALE_AGENT), CHAR_PROFESSION_NONE);
    // An agent without an entry reads as CHAR_PROFESSION_NONE, but asking whether that profession
    // is the agent's is still answered with no.
    EXPECT_FALSE(CharCliProfessionIsAgents(CH_MORALE_AGENT, CHAR_PROFESSION_NONE));

    CharCliProfessionSet(CH_MORALE_AGENT, 2, 5, 1);
    // The bits can be set only once the agent has an entry, so this must follow the first
    // CharCliProfessionSet.
    CharCliProfessionSetSecondaryBits(CH_MORALE_AGENT, 0x24);
    CharCliProfessionSet(CH_MORALE_OTHER, 3, 0, 0);
    CharCliProfessionSet(CH_MORALE_AGENT, 4, 6, 0); // an update keeps the secondary bits
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_AGENT), 4u);
    EXPECT_EQ(CharCliProfessionGetSecondary(CH_MORALE_AGENT), 6u);
    EXPECT_EQ(CharCliProfessionGetSecondaryBits(CH_MORALE_AGENT), 0x24u);
    // The first call stored 1 here; the update replaced it along with both professions.
    EXPECT_EQ(CharCliProfessionGetFlag(CH_MORALE_AGENT), 0u);
    EXPECT_EQ(CharCliProfessionGetFlag(CH_MORALE_OTHER), 0u);
    EXPECT_TRUE(CharCliProfessionIsAgents(CH_MORALE_AGENT, 4));
    EXPECT_TRUE(CharCliProfessionIsAgents(CH_MORALE_AGENT, 6));
    // The primary from before the update no longer matches.
    EXPECT_FALSE(CharCliProfessionIsAgents(CH_MORALE_AGENT, 2));
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_OTHER), 3u);
    // Each of the three sets and the one change of the bits broadcasts once, which puts the bits
    // at index 1 and the last update at index 3.
    ASSERT_EQ(s_moraleMessages.size(), 4u);
    EXPECT_EQ(s_moraleMessages[1].id, CHAR_UI_PROFESSION_BITS);
    EXPECT_EQ(s_moraleMessages[1].words, (std::vector<uint32_t>{CH_MORALE_AGENT, 0x24}));
    EXPECT_EQ(s_moraleMessages[3].id, CHAR_UI_PROFESSION);
    EXPECT_EQ(s_moraleMessages[3].words, (std::vector<uint32_t>{CH_MORALE_AGENT, 4, 6}));

    CharCliProfessionRemoveAgent(CH_MORALE_AGENT);
    CharCliProfessionRemoveAgent(CH_MORALE_AGENT); // silently: no entry
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_AGENT), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliProfessionGetSecondaryBits(CH_MORALE_AGENT), 0u);
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_OTHER), 3u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMoraleTest, SecondaryBitsOfAnAgentWithoutEntryAreLoggedAndDropped) {
    CharCliProfessionSetSecondaryBits(CH_MORALE_AGENT, 3);
    EXPECT_EQ(ChCliTestErrorCount("Agent not found in sort array"), 1u);
    EXPECT_EQ(CharCliProfessionGetSecondaryBits(CH_MORALE_AGENT), 0u);
    EXPECT_TRUE(s_moraleMessages.empty());
}

// ---- Scores

TEST_F(ChCliMoraleTest, ResetFillsTheMaskedSeriesSliceBySlice) {
    // Series 1 and 4, two slices each.
    const uint32_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Mask 0x12 has bits 1 and 4 set, so 2 slices x 2 series x 3 values make the 12 words. The
    // words come series by series in rising order: 1 to 6 belong to series 1, 7 to 12 to series 4.
    ASSERT_TRUE(CharCliScoreReset(2, 0x12, 12, data));
    EXPECT_EQ(ChMoraleScoreWords(),
              (std::vector<uint32_t>{2, 1, 2, 1, 2, 3, 4, 5, 6, 4, 2, 7, 8, 9, 10, 11, 12}));
}

TEST_F(ChCliMoraleTest, AppendAddsTheNextSliceAndCountsIt) {
    const uint32_t reset[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    ASSERT_TRUE(CharCliScoreReset(3, 0x1, 9, reset));
    const uint32_t next[3] = {4, 5, 6};
    // The first argument is the new slice's index counted from 0, so it must equal the present
    // slice count: 3 here, which leaves 4 slices.
    ASSERT_TRUE(CharCliScoreAppend(3, 0x1, 3, next));
    EXPECT_EQ(CharCliScoreGetSliceCount(), 4u);
    EXPECT_EQ(ChMoraleScoreWords(), (std::vector<uint32_t>{4, 0, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6}));
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliMoraleTest, ReplacedSeriesAreGoneAndALaterOneStartsWithZeroedSlices) {
    const uint32_t first[6] = {1, 1, 1, 2, 2, 2};
    ASSERT_TRUE(CharCliScoreReset(1, 0x3, 6, first)); // series 0 and 1
    const uint32_t second[6] = {3, 3, 3, 4, 4, 4};
    ASSERT_TRUE(CharCliScoreReset(2, 0x2, 6, second)); // series 0 gone
    const uint32_t appended[6] = {5, 5, 5, 6, 6, 6};
    // Mask 0xa names series 1 and 3, so the fives go to series 1 and the sixes to series 3. Series
    // 3 gets zeros for slices 0 and 1, which keeps slice 2 at the same index in both.
    ASSERT_TRUE(CharCliScoreAppend(2, 0xa, 6, appended)); // series 3 named first now
    EXPECT_EQ(ChMoraleScoreWords(), (std::vector<uint32_t>{3, 1, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, //
                                                           3, 3, 0, 0, 0, 0, 0, 0, 6, 6, 6}));
}

// Each refused message: one Error line, the scores as before.
TEST_F(ChCliMoraleTest, InconsistentScoreMessagesAreLoggedAndDropped) {
    const uint32_t data[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    struct Case {
        const char* name;
        bool (*send)(const uint32_t* data);
    };
    // Each message breaks one rule. Words must be slices x series x 3: 3 x 1 x 3 = 9 and 2 x 3 x 3
    // = 18, not 6, and an append to one series takes 3. The message above the limit has an empty
    // mask and no words, so only its slice count is wrong. With 3 slices stored, an append must
    // name 3, so 5 skips and 2 repeats.
    const Case cases[] = {
        {"reset count misses the mask", [](const uint32_t* d) { return CharCliScoreReset(3, 0x1, 6, d); }},
        {"reset count for too few series", [](const uint32_t* d) { return CharCliScoreReset(2, 0x7, 6, d); }},
        {"reset slice count above the limit",
         [](const uint32_t* d) { return CharCliScoreReset(CHAR_SCORE_SLICES_MAX + 1, 0, 0, d); }},
        {"append count misses the mask", [](const uint32_t* d) { return CharCliScoreAppend(3, 0x1, 6, d); }},
        {"append skips a slice", [](const uint32_t* d) { return CharCliScoreAppend(5, 0x1, 3, d); }},
        {"append repeats a slice", [](const uint32_t* d) { return CharCliScoreAppend(2, 0x1, 3, d); }},
    };
    // Three slices are stored first, so the append with the wrong count names the right slice and
    // can fail on its count alone.
    ASSERT_TRUE(CharCliScoreReset(3, 0x1, 9, data));
    const std::vector<uint32_t> before = ChMoraleScoreWords();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors of the previous case would add to the count of exactly one.
        g_chCliTestErrors.clear();
        EXPECT_FALSE(c.send(data));
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChMoraleScoreWords(), before);
    }
}

TEST_F(ChCliMoraleTest, AppendAfterTheSequenceWentOnIsRefused) {
    const uint32_t data[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    ASSERT_TRUE(CharCliScoreReset(3, 0x1, 9, data));
    ASSERT_TRUE(CharCliScoreAppend(3, 0x1, 3, data));
    const std::vector<uint32_t> before = ChMoraleScoreWords();
    // After the accepted append the next slice is 4, so 5 leaves a gap and is refused; the slice
    // count stays at 4.
    EXPECT_FALSE(CharCliScoreAppend(5, 0x1, 3, data));
    EXPECT_EQ(ChCliTestErrorCount("ScoreAppend"), 1u);
    EXPECT_EQ(ChMoraleScoreWords(), before);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 4u);
}

TEST_F(ChCliMoraleTest, ResetOfTheContextEmptiesEveryStore) {
    const uint32_t data[3] = {1, 2, 3};
    ASSERT_TRUE(CharCliScoreReset(1, 0x1, 3, data));
    CharCliProfessionSet(CH_MORALE_AGENT, 1, 2, 0);
    ChCliMoraleReset(m_context->moraleState);
    // Only the total slice count is left, and no series is enumerated.
    EXPECT_EQ(ChMoraleScoreWords(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(CharCliProfessionGetPrimary(CH_MORALE_AGENT), CHAR_PROFESSION_NONE);
    // A fresh sequence starts at slice 0.
    EXPECT_TRUE(CharCliScoreAppend(0, 0x1, 3, data));
}

} // namespace
