// ChCliAttribTest.cpp: the attribute state: the prediction of raises and lowerings and how the server's
// answer and values settle it, the sequence numbers, the attribute list following professions and chapters,
// and server data the state cannot take.
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/CharData.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The attribute rows of the tests: profession 1 holds 0 (primary-only) to 3, profession 2 holds 4 to 6
// (6 primary-only), profession 7 (chapter 2) holds 7 and 8; the rest have no profession.
constexpr uint32_t ATTR_PRIMARY_ONLY = 0, ATTR_P1 = 2, ATTR_P2 = 4, ATTR_P2_PRIMARY_ONLY = 6, ATTR_P7 = 7;

void ChAttrTestLoadRows(bool testRows) {
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        if (n == 3 && testRows) {
            for (uint32_t attribute = 0; attribute < CONST_ATTRIBS; ++attribute) {
                const uint32_t profession = attribute <= 3 ? 1 : attribute <= 6 ? 2 : attribute <= 8 ? 7 : 0;
                const uint32_t primary = attribute == ATTR_PRIMARY_ONLY || attribute == ATTR_P2_PRIMARY_ONLY;
                for (uint32_t word : {profession, attribute, CONST_NO_TEXT, CONST_NO_TEXT, primary})
                    writer.U32(word);
            }
        } else {
            list.tables[n].writePlaceholder(writer);
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

// Everything the queries show of an agent: points, total, then id, ranks and costs of each listed attribute.
std::vector<int32_t> ChAttrTestObserve(const ChCliAttribState* state, uint32_t agent) {
    std::vector<int32_t> seen = {ChCliAttribGetPoints(state, agent), ChCliAttribGetTotal(state, agent)};
    unsigned iterator = 0;
    while (const ChCliAttribRecord* r = ChCliAttribEnum(state, agent, &iterator))
        seen.insert(seen.end(), {r->attribId, r->baseValue, r->value, r->rankCost, r->nextRankCost});
    return seen;
}

const bool s_chAttrLayouts = ChCliTestUiRegister({{CHAR_UI_ATTRIB_REMOVED, "ww"},
                                                  {CHAR_UI_ATTRIB_POINTS, "ww"},
                                                  {CHAR_UI_ATTRIB_TOTAL, "ww"},
                                                  {CHAR_UI_ATTRIB_RECORD, "wwwwww"}});

class ChCliAttribTest : public ChCliTestObject {
protected:
    static constexpr uint32_t HERO = 40;

    void SetUp() override {
        ChCliTestObject::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ChAttrTestLoadRows(true));
        m_state = m_context->attribState;
        CharCliProfessionSet(HERO, 1, 2, 0);
        ChCliAttribOnCreate(m_state, HERO, 10, 30);
        ChCliAttribOnSetAll(m_state, HERO, 0, nullptr); // as the server follows a create
    }
    void TearDown() override {
        ChAttrTestLoadRows(false);
        ChCliTestObject::TearDown();
    }

    const ChCliAttribRecord& Record(uint32_t attribute, uint32_t agent = HERO) {
        return *ChCliAttribGetRecord(m_state, agent, attribute);
    }
    std::vector<uint32_t> Listed(uint32_t agent) {
        std::vector<uint32_t> listed;
        unsigned iterator = 0;
        while (const ChCliAttribRecord* r = ChCliAttribEnum(m_state, agent, &iterator))
            listed.push_back(r->attribId);
        return listed;
    }
    // The attribute changes sent: {message id, agent, sequence, attribute} each.
    std::vector<std::vector<uint32_t>> SentChanges() {
        std::vector<std::vector<uint32_t>> changes;
        for (const ChTestSent& sent : Sent())
            changes.push_back({sent.id, sent.words[0], sent.words[1], sent.words[2]});
        return changes;
    }

    ChCliAttribState* m_state = nullptr;
};

// With 10 points at rank 3 (the next rank costs 4) a raise shows rank 4 and 6 points at once, and the
// server's answer and values leave the same numbers in either order they arrive.
TEST_F(ChCliAttribTest, RaiseShowsAtOnceAndTheServersValuesKeepIt) {
    ASSERT_EQ(CharDataAttribGetNextRankCost(3), 4);
    const std::vector<std::function<void(ChCliAttribState*)>> steps = {
        [](ChCliAttribState* s) { ChCliAttribOnAnswer(s, HERO, 0); },
        [](ChCliAttribState* s) { ChCliAttribOnSetOne(s, HERO, ATTR_P1, 4, 4); },
        [](ChCliAttribState* s) { ChCliAttribOnSetPoints(s, HERO, 6); },
    };
    for (const std::vector<unsigned>& order : std::vector<std::vector<unsigned>>{{0, 1, 2}, {1, 2, 0}}) {
        SCOPED_TRACE(order[0]);
        ChCliAttribRemove(m_state, HERO);
        CharCliProfessionSet(HERO, 1, 2, 0);
        ChCliAttribOnCreate(m_state, HERO, 10, 30);
        ChCliAttribOnSetAll(m_state, HERO, 0, nullptr);
        ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, 3, 3);
        ChCliAttribIncrease(m_state, HERO, ATTR_P1);
        EXPECT_EQ(Record(ATTR_P1).baseValue, 4);
        EXPECT_EQ(Record(ATTR_P1).value, 4);
        EXPECT_EQ(Record(ATTR_P1).rankCost, CharDataAttribGetRankCost(4));
        EXPECT_EQ(Record(ATTR_P1).nextRankCost, CharDataAttribGetNextRankCost(4));
        EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO), 6);
        EXPECT_EQ(SentChanges(),
                  (std::vector<std::vector<uint32_t>>{{CHAR_CLI_ATTRIB_INCREASE, HERO, 0, ATTR_P1}}));
        const std::vector<int32_t> predicted = ChAttrTestObserve(m_state, HERO);

        for (unsigned step : order) steps[step](m_state);
        EXPECT_EQ(ChAttrTestObserve(m_state, HERO), predicted);
    }
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// The answer alone takes the prediction back, costs included.
TEST_F(ChCliAttribTest, AnswerTakesThePredictionBack) {
    ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, 3, 5);
    const std::vector<int32_t> before = ChAttrTestObserve(m_state, HERO);
    ChCliAttribIncrease(m_state, HERO, ATTR_P1);
    ChCliAttribOnAnswer(m_state, HERO, 0);
    EXPECT_EQ(ChAttrTestObserve(m_state, HERO), before);
}

// A raise to the top rank that the server's values reach before its answer shows one rank above the top
// until the answer comes, priced as the top rank.
TEST_F(ChCliAttribTest, ServerTopRankBeforeTheAnswer) {
    ChCliAttribOnSetPoints(m_state, HERO, 200);
    ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, CHAR_ATTRIB_RANK_MAX - 1, 0);
    ChCliAttribIncrease(m_state, HERO, ATTR_P1);
    ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, CHAR_ATTRIB_RANK_MAX, 0);
    EXPECT_EQ(Record(ATTR_P1).baseValue, (int32_t)CHAR_ATTRIB_RANK_MAX + 1);
    EXPECT_EQ(Record(ATTR_P1).rankCost, CharDataAttribGetRankCost(CHAR_ATTRIB_RANK_MAX));
    EXPECT_EQ(Record(ATTR_P1).nextRankCost, -1);
    ChCliAttribOnAnswer(m_state, HERO, 0);
    EXPECT_EQ(Record(ATTR_P1).baseValue, (int32_t)CHAR_ATTRIB_RANK_MAX);
    EXPECT_EQ(Record(ATTR_P1).nextRankCost, -1);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

// Quick raises take sequences 0 and 1; answers must come in that order; answered numbers are reused.
TEST_F(ChCliAttribTest, QuickRaisesTakeSequencesInTurn) {
    ChCliAttribIncrease(m_state, HERO, ATTR_P1);
    ChCliAttribIncrease(m_state, HERO, ATTR_P2);
    EXPECT_EQ(SentChanges(),
              (std::vector<std::vector<uint32_t>>{{CHAR_CLI_ATTRIB_INCREASE, HERO, 0, ATTR_P1},
                                                  {CHAR_CLI_ATTRIB_INCREASE, HERO, 1, ATTR_P2}}));
    // Out of order: logged and dropped; both predictions stay.
    const std::vector<int32_t> predicted = ChAttrTestObserve(m_state, HERO);
    ChCliAttribOnAnswer(m_state, HERO, 1);
    EXPECT_EQ(ChCliTestErrorCount("ChCliAttribOnAnswer"), 1u);
    EXPECT_EQ(ChAttrTestObserve(m_state, HERO), predicted);

    ChCliAttribOnAnswer(m_state, HERO, 0);
    ChCliAttribOnAnswer(m_state, HERO, 1);
    EXPECT_EQ(ChCliTestErrorCount("ChCliAttribOnAnswer"), 1u);
    EXPECT_EQ(Record(ATTR_P1).baseValue, 0);
    EXPECT_EQ(Record(ATTR_P2).baseValue, 0);
    EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO), 10);
    ChCliAttribIncrease(m_state, HERO, ATTR_P1);
    const std::vector<std::vector<uint32_t>> again = SentChanges();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][2], 1u); // the last number freed comes back first
}

// A lowering gives the rank's points back and is sent with message 14; at rank 0 nothing happens.
TEST_F(ChCliAttribTest, LoweringGivesPointsBackAndNothingAtRank0) {
    ChCliAttribDecrease(m_state, HERO, ATTR_P1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO), 10);

    ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, 2, 2);
    ChCliAttribDecrease(m_state, HERO, ATTR_P1);
    EXPECT_EQ(Record(ATTR_P1).baseValue, 1);
    EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO), 10 + CharDataAttribGetRankCost(2));
    EXPECT_EQ(SentChanges(),
              (std::vector<std::vector<uint32_t>>{{CHAR_CLI_ATTRIB_DECREASE, HERO, 0, ATTR_P1}}));
}

// A raise the agent cannot make changes and sends nothing.
TEST_F(ChCliAttribTest, RefusedRaisesChangeNothing) {
    struct Case {
        const char* name;
        uint32_t attribute, rank, points;
    };
    const Case cases[] = {
        {"top rank", ATTR_P1, CHAR_ATTRIB_RANK_MAX, 200},
        {"too few points", ATTR_P1, 3, 3},
        {"no profession of the agent", ATTR_P7, 0, 200},
        {"primary-only of the secondary profession", ATTR_P2_PRIMARY_ONLY, 0, 200},
        {"no profession", 20, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChCliAttribOnSetOne(m_state, HERO, c.attribute, c.rank, c.rank);
        ChCliAttribOnSetPoints(m_state, HERO, c.points);
        const std::vector<int32_t> before = ChAttrTestObserve(m_state, HERO);
        ChCliAttribIncrease(m_state, HERO, c.attribute);
        EXPECT_EQ(ChAttrTestObserve(m_state, HERO), before);
        EXPECT_TRUE(Sent().empty());
    }
}

// 58 replaces every attribute; an empty list clears them all with the pending changes.
TEST_F(ChCliAttribTest, SetAllReplacesEverything) {
    constexpr uint32_t NO_PROFESSION = 41;
    ChCliAttribOnCreate(m_state, NO_PROFESSION, 10, 0);
    ChCliAttribOnSetOne(m_state, NO_PROFESSION, ATTR_P1, 5, 6);
    const uint32_t values[] = {ATTR_P7, ATTR_P1, 3, 1, 4, 2};
    ChCliAttribOnSetAll(m_state, NO_PROFESSION, 6, values);
    EXPECT_EQ(Listed(NO_PROFESSION), (std::vector<uint32_t>{ATTR_P1, ATTR_P7}));
    EXPECT_EQ(Record(ATTR_P7, NO_PROFESSION).baseValue, 3);
    EXPECT_EQ(Record(ATTR_P7, NO_PROFESSION).value, 4);
    EXPECT_EQ(Record(ATTR_P7, NO_PROFESSION).rankCost, CharDataAttribGetRankCost(3));
    EXPECT_EQ(Record(ATTR_P7, NO_PROFESSION).nextRankCost, -1);

    ChCliAttribDecrease(m_state, NO_PROFESSION, ATTR_P1);
    ChCliAttribOnSetAll(m_state, NO_PROFESSION, 0, nullptr);
    EXPECT_EQ(ChAttrTestObserve(m_state, NO_PROFESSION), (std::vector<int32_t>{10, 0}));
    EXPECT_EQ(Record(ATTR_P1, NO_PROFESSION).baseValue, 0);
    EXPECT_EQ(Record(ATTR_P7, NO_PROFESSION).value, 0);
    // The lowering's number is free again and no change is pending.
    ChCliAttribOnAnswer(m_state, NO_PROFESSION, 0);
    EXPECT_EQ(ChCliTestErrorCount("ChCliAttribOnAnswer"), 1u);
}

// The list follows the professions, but an attribute with a rank stays when its profession is dropped.
TEST_F(ChCliAttribTest, DroppedProfessionKeepsRankedAttributes) {
    ChCliAttribOnSetOne(m_state, HERO, ATTR_P2, 2, 2);
    EXPECT_EQ(Listed(HERO), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    CharCliProfessionSet(HERO, 1, 7, 0);
    EXPECT_EQ(Listed(HERO), (std::vector<uint32_t>{0, 1, 2, 3, ATTR_P2, 7, 8}));
    EXPECT_EQ(Record(ATTR_P2).baseValue, 2);
    EXPECT_EQ(Record(ATTR_P2).nextRankCost, -1);
}

// For the controlled character the professions of closed chapters are left out; a hero sees every chapter.
TEST_F(ChCliAttribTest, RefreshFollowsTheChapterMask) {
    Controlled();
    static uint32_t s_mask;
    g_charCliModuleHooks.missionGetChapterMaskPvm = []() { return s_mask; };
    constexpr uint32_t OTHER = 42;
    s_mask = 1u << 0;
    for (uint32_t agent : {AGENT, OTHER}) {
        CharCliProfessionSet(agent, 1, 7, 0);
        ChCliAttribOnCreate(m_state, agent, 10, 0);
        ChCliAttribOnSetOne(m_state, agent, ATTR_P1, 1, 1);
    }
    EXPECT_EQ(Listed(AGENT), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Listed(OTHER), (std::vector<uint32_t>{0, 1, 2, 3, 7, 8}));

    s_mask = 1u << 0 | 1u << 2;
    ChCliAttribOnSetOne(m_state, AGENT, ATTR_P1, 1, 1);
    EXPECT_EQ(Listed(AGENT), (std::vector<uint32_t>{0, 1, 2, 3, 7, 8}));
    s_mask = 1u << 2;
    ChCliAttribOnSetOne(m_state, AGENT, ATTR_P1, 1, 1);
    EXPECT_EQ(Listed(AGENT), (std::vector<uint32_t>{ATTR_P1, 7, 8}));
}

// Server data the state cannot take is logged at Error and dropped, the state unchanged.
TEST_F(ChCliAttribTest, UnfitServerDataChangesNothing) {
    constexpr uint32_t NONE = 99;
    const uint32_t badId[] = {ATTR_P1, CHAR_ATTRIBS, 1, 1, 1, 1};
    const uint32_t badRank[] = {ATTR_P1, ATTR_P2, 1, CHAR_ATTRIB_RANK_MAX + 1, 1, 1};
    const uint32_t tooMany[51] = {};
    struct Case {
        const char* name;
        const char* operation;
        std::function<void(ChCliAttribState*)> call;
    };
    const Case cases[] = {
        {"59 attribute 51", "ChCliAttribOnSetOne",
         [](ChCliAttribState* s) { ChCliAttribOnSetOne(s, HERO, CHAR_ATTRIBS, 1, 1); }},
        {"59 rank 13", "ChCliAttribOnSetOne",
         [](ChCliAttribState* s) { ChCliAttribOnSetOne(s, HERO, ATTR_P1, CHAR_ATTRIB_RANK_MAX + 1, 1); }},
        {"58 attribute 51", "ChCliAttribOnSetAll",
         [&](ChCliAttribState* s) { ChCliAttribOnSetAll(s, HERO, 6, badId); }},
        {"58 rank 13", "ChCliAttribOnSetAll",
         [&](ChCliAttribState* s) { ChCliAttribOnSetAll(s, HERO, 6, badRank); }},
        {"58 more than 48 values", "ChCliAttribOnSetAll",
         [&](ChCliAttribState* s) { ChCliAttribOnSetAll(s, HERO, 51, tooMany); }},
        {"54 out of order", "ChCliAttribOnAnswer",
         [](ChCliAttribState* s) { ChCliAttribOnAnswer(s, HERO, 1); }},
        {"55 for an existing state", "ChCliAttribOnCreate",
         [](ChCliAttribState* s) { ChCliAttribOnCreate(s, HERO, 50, 50); }},
        {"54 without a state", "ChCliAttribOnAnswer",
         [](ChCliAttribState* s) { ChCliAttribOnAnswer(s, NONE, 0); }},
        {"56 without a state", "ChCliAttribOnSetPoints",
         [](ChCliAttribState* s) { ChCliAttribOnSetPoints(s, NONE, 5); }},
        {"57 without a state", "ChCliAttribOnSetTotal",
         [](ChCliAttribState* s) { ChCliAttribOnSetTotal(s, NONE, 5); }},
        {"58 without a state", "ChCliAttribOnSetAll",
         [](ChCliAttribState* s) { ChCliAttribOnSetAll(s, NONE, 0, nullptr); }},
        {"59 without a state", "ChCliAttribOnSetOne",
         [](ChCliAttribState* s) { ChCliAttribOnSetOne(s, NONE, ATTR_P1, 1, 1); }},
    };
    ChCliAttribOnSetOne(m_state, HERO, ATTR_P1, 2, 3);
    ChCliAttribIncrease(m_state, HERO, ATTR_P1); // pending under sequence 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_chCliTestErrors.clear();
        const std::vector<int32_t> before = ChAttrTestObserve(m_state, HERO);
        c.call(m_state);
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.operation), 1u);
        EXPECT_EQ(ChAttrTestObserve(m_state, HERO), before);
        EXPECT_EQ(ChCliAttribGetRecord(m_state, NONE, 0), nullptr);
    }
    // The pending change is still the oldest.
    g_chCliTestErrors.clear();
    ChCliAttribOnAnswer(m_state, HERO, 0);
    EXPECT_TRUE(g_chCliTestErrors.empty());
    EXPECT_EQ(Record(ATTR_P1).baseValue, 2);
}

// Through the wire: the raise at rank 3 with 10 points shows rank 4 and 6 points, and the server's 54, 59 and
// 56 broadcast the same numbers last; 58 with an empty list leaves every attribute at 0.
TEST_F(ChCliAttribTest, MessagesBroadcastTheNumbersTheRaiseShowed) {
    // The last record of the attribute and the last points broadcast since the previous call.
    auto lastShown = [](uint32_t attribute) {
        std::vector<uint32_t> record, points;
        for (const ChCliTestMsg& msg : AllMessages()) {
            if (msg.id == CHAR_UI_ATTRIB_RECORD && msg.words[1] == attribute) record = msg.words;
            if (msg.id == CHAR_UI_ATTRIB_POINTS) points = msg.words;
        }
        ClearMessages();
        return std::make_pair(record, points);
    };
    // 59: agent 40, attribute 2 at rank 3, value 3.
    ASSERT_EQ(ServerSends(MsgTestHex("3B 00 28 00 00 00 02 03 03")), 1);
    const std::vector<uint32_t> atRank3 = {HERO, ATTR_P1, 3, 3, (uint32_t)CharDataAttribGetRankCost(3), 4};
    EXPECT_EQ(lastShown(ATTR_P1).first, atRank3);

    ChCliAttribIncrease(m_state, HERO, ATTR_P1);
    const auto predicted = lastShown(ATTR_P1);
    EXPECT_EQ(predicted.first,
              (std::vector<uint32_t>{HERO, ATTR_P1, 4, 4, (uint32_t)CharDataAttribGetRankCost(4),
                                     (uint32_t)CharDataAttribGetNextRankCost(4)}));
    EXPECT_EQ(predicted.second, (std::vector<uint32_t>{HERO, 6}));

    // 54 (sequence 0), 59 (rank 4, value 4), 56 (6 points).
    for (const char* wire :
         {"36 00 28 00 00 00 00 00 00 00", "3B 00 28 00 00 00 02 04 04", "38 00 28 00 00 00 06"})
        ASSERT_EQ(ServerSends(MsgTestHex(wire)), 1);
    EXPECT_EQ(lastShown(ATTR_P1), predicted);
    EXPECT_EQ(Record(ATTR_P1).baseValue, 4);
    EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO), 6);

    // 57 and 55 reach the state too.
    ASSERT_EQ(ServerSends(MsgTestHex("39 00 28 00 00 00 1F")), 1);
    EXPECT_EQ(AllMessages().back().words, (std::vector<uint32_t>{HERO, 31}));
    ASSERT_EQ(ServerSends(MsgTestHex("37 00 29 00 00 00 05 07")), 1);
    EXPECT_EQ(ChCliAttribGetPoints(m_state, HERO + 1), 5);
    EXPECT_EQ(ChCliAttribGetTotal(m_state, HERO + 1), 7);

    // 58 empty, after a lowering not yet answered.
    ChCliAttribDecrease(m_state, HERO, ATTR_P1);
    ASSERT_EQ(ServerSends(MsgTestHex("3A 00 28 00 00 00 00 00")), 1);
    unsigned iterator = 0;
    while (const ChCliAttribRecord* r = ChCliAttribEnum(m_state, HERO, &iterator)) {
        SCOPED_TRACE(r->attribId);
        EXPECT_EQ(r->baseValue, 0);
        EXPECT_EQ(r->value, 0);
    }
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

} // namespace
