// GuildTransactionTest.cpp: the guild transactions over a scripted guild module: which request each type
// makes, the ids, an immediate refusal, unknown outcomes, and the success and failure texts.
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"

// Runs 18 types under one manager. The world refuses nothing here, so no request completes, the
// ids run from 1 to 18 and all stay pending. Types 3 and 15 send the same request, as do 4 and 5,
// and 7 and 8, so the request alone does not tell the type.
TEST_F(GuildTest, EachTypeMakesItsRequestWithItsOperandAndId) {
    struct Case {
        uint32_t type;
        GuildOperand operand;
        const char* request;
    };
    const Case cases[] = {
        {1, GuildOperandText(u"Ann"), "179 Ann"},
        {2, GuildOperandText(u"Ann"), "180 Ann"},
        {3, GuildOperandNone(), "187 -"},
        {4, GuildOperandIndex(3), "182 3"},
        {5, GuildOperandIndex(4), "182 4"},
        {6, GuildOperandText(u"Other"), "181/0 Other"},
        {7, GuildOperandIndex(5), "183 5"},
        {8, GuildOperandIndex(6), "183 6"},
        {9, GuildOperandText(u"Guest"), "181/1 Guest"},
        {10, GuildOperandText(u"New"), "181/2 New"},
        {11, GuildOperandText(u"Ann"), "184 Ann"},
        {12, GuildOperandIndex(9), "185 9"},
        {13, GuildOperandText(u"Ann"), "186 Ann"},
        {14, GuildOperandNone(), "188 -"},
        {15, GuildOperandNone(), "187 -"},
        {16, GuildOperandText(u"Ann"), "189 Ann"},
        {17, GuildOperandText(u"Other"), "191/0 Other"},
        {18, GuildOperandText(u"Ann"), "191/2 Ann"},
    };
    InContext([&] {
        GuildTransactionInit(0);
        uint32_t id = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.type);
            // Cleared each round, so that the count below is for this type alone and index 0 is
            // its request.
            m_world.requests.clear();
            const uint32_t got = GuildTransactionBegin(c.type, c.operand, u"x");
            EXPECT_EQ(got, ++id);
            ASSERT_EQ(m_world.requests.size(), 1u);
            EXPECT_EQ(m_world.requests[0], std::string(c.request) + " " + std::to_string(id));
            EXPECT_TRUE(GuildTransactionIsPending(got));
        }
        EXPECT_EQ(GuildTransactionPendingCount(), 18u);
    });
}

// The world completes the transaction from inside the request, since rank 3 is below 5, so it is
// over before Begin returns. Begin then answers 0 instead of an id, and the player still gets one
// box.
TEST_F(GuildTest, ARequestRefusedAtOnceLeavesNothingPending) {
    m_world.rank = 3;
    m_world.refuseBelowRank = 5;
    InContext([&] {
        GuildTransactionInit(0);
        EXPECT_EQ(GuildTransactionBegin(1, GuildOperandText(u"Ann"), u"Ann"), 0u);
        EXPECT_EQ(GuildTransactionPendingCount(), 0u);
        // The refusal was told as the type's text for code 25.
        ASSERT_EQ(m_world.boxes.size(), 1u);
        // The next transaction takes the next id.
        m_world.rank = 5;
        // The refused transaction used up id 1, so this one gets 2. Rank 5 is not below
        // refuseBelowRank, so the request stays open.
        EXPECT_EQ(GuildTransactionBegin(3, GuildOperandNone(), u""), 2u);
    });
    EXPECT_EQ(m_world.boxes[0], Coded(619, TEXT_PARAM_STR1, u"Ann"));
}

// Id 1 is pending while a success and a failure arrive for id 8. Neither may leave a trace: a chat
// line from the first or a box from the second would break the counts at the end.
TEST_F(GuildTest, AnOutcomeWithAnUnknownIdIsIgnored) {
    InContext([&] {
        GuildTransactionInit(0);
        const uint32_t id = GuildTransactionBegin(2, GuildOperandText(u"Ann"), u"Ann");
        GuildTransactionComplete(id + 7, 0);
        GuildTransactionComplete(id + 7, 25);
        EXPECT_TRUE(GuildTransactionIsPending(id));
        GuildTransactionComplete(id, 0);
        EXPECT_FALSE(GuildTransactionIsPending(id));
        GuildTransactionComplete(id, 0); // a second outcome for the same id
    });
    EXPECT_EQ(m_world.chat.size(), 1u);
    EXPECT_TRUE(m_world.boxes.empty());
}

// Completes one transaction per row and compares its box with the row's text. Type 3 with result
// 11 gives 641, not the 71292 that types 1, 6 and 17 get, so the type's own rule wins there. The
// row {1, 30, 0} expects text 617 built from the type's name, Ann and 30.
TEST_F(GuildTest, FailureTextsFollowTheTableThenTheGenericRule) {
    struct Case {
        uint32_t type, result, text; // text 0: the generic 617
    };
    const Case cases[] = {
        {3, 10, 1852},  {3, 19, 643},   {3, 7, 641},     {3, 11, 641}, // type 3 never reaches the generic
                                                                       // rule
        {6, 22, 31698}, {6, 25, 632},   {16, 26, 638},   {1, 26, 620},    {4, 3, 34372},   {7, 17, 642},
        {8, 17, 1835},  {10, 21, 630},  {13, 19, 643},   {12, 13, 28239}, {15, 20, 28241}, {18, 25, 27929},
        {1, 11, 71292}, {6, 11, 71292}, {17, 11, 71292}, // result 11 of any type
        {1, 30, 0},     {14, 25, 0},    {5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.result);
        m_world.boxes.clear();
        std::u16string expected;
        InContext([&] {
            // The manager made for the first row serves the later ones too. Each row completes its
            // own transaction, so none piles up.
            if (!GuildTransactionExists()) GuildTransactionInit(0);
            // Sorts the types by operand kind as the first test's table does: none for 3, 14 and
            // 15, an index for 4, 5, 7, 8 and 12, a text for the rest. A type added to the rows
            // with another kind must be added here too.
            const bool textOperand = c.type != 3 && c.type != 14 && c.type != 15 && c.type != 4 &&
                                     c.type != 5 && c.type != 7 && c.type != 8 && c.type != 12;
            const bool none = c.type == 3 || c.type == 14 || c.type == 15;
            const GuildOperand operand = none          ? GuildOperandNone()
                                         : textOperand ? GuildOperandText(u"Ann")
                                                       : GuildOperandIndex(2);
            const uint32_t id = GuildTransactionBegin(c.type, operand, u"Ann");
            GuildTransactionComplete(id, c.result);
            expected = c.text
                           ? std::u16string(TextFormat(c.text, TEXT_PARAM_STR1, u"Ann"))
                           : std::u16string(TextFormat(617, TEXT_PARAM_SEGMENT1,
                                                       TextGet(GuildTransactionTypeNameText(c.type)),
                                                       TEXT_PARAM_STR1, u"Ann", TEXT_PARAM_NUM1, c.result));
        });
        ASSERT_EQ(m_world.boxes.size(), 1u);
        EXPECT_EQ(m_world.boxes[0], expected);
        // The chat is not cleared in this loop, so a line left by an earlier row is caught as
        // well.
        EXPECT_TRUE(m_world.chat.empty());
    }
}

// Types 4 and 5 both send request 182, so this pair shows that text and sound follow the type:
// 1845 with sound 134892 for type 5, 1846 and silence for type 4.
TEST_F(GuildTest, SuccessGoesToTheChatAsCommType10WithTheSoundForType5) {
    struct Case {
        uint32_t type;
        GuildOperand operand;
        const wchar* name;
        uint32_t text;
        bool sound;
    };
    const Case cases[] = {
        {5, GuildOperandIndex(1), u"Their Guild", 1845, true},
        {4, GuildOperandIndex(1), u"Their Guild", 1846, false},
        {15, GuildOperandNone(), u"", 27937, false}, // no name: the text unformatted
        {9, GuildOperandText(u"Guest"), u"Guest", 1840, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_world.chat.clear();
        m_world.sounds.clear();
        std::u16string expected;
        InContext([&] {
            if (!GuildTransactionExists()) GuildTransactionInit(0);
            GuildTransactionComplete(GuildTransactionBegin(c.type, c.operand, c.name), 0);
            // With an empty name the bare text is expected, with no empty argument coded into it.
            expected = c.name[0] ? TextFormat(c.text, TEXT_PARAM_STR1, c.name) : TextGet(c.text);
        });
        ASSERT_EQ(m_world.chat.size(), 1u);
        EXPECT_EQ(m_world.chat[0].first, 10u);
        EXPECT_EQ(m_world.chat[0].second, expected);
        EXPECT_EQ(m_world.sounds, c.sound ? std::vector<uint32_t>{134892} : std::vector<uint32_t>{});
    }
}

// The 40-character name must come out as its first 31 characters. Finishing the first of three
// records moves another into its place, so b and c are looked up by id afterwards: a lookup by the
// old position would lose the moved one.
TEST_F(GuildTest, NamesAreCutTo31CharactersAndPendingRecordsSurviveOthersCompleting) {
    const std::u16string longName(40, u'n');
    InContext([&] {
        GuildTransactionInit(0);
        const uint32_t a = GuildTransactionBegin(1, GuildOperandText(u"A"), longName.c_str());
        const uint32_t b = GuildTransactionBegin(2, GuildOperandText(u"B"), u"B");
        const uint32_t c = GuildTransactionBegin(11, GuildOperandText(u"C"), u"C");
        GuildTransactionComplete(a, 0); // the last record moves into the first's place
        EXPECT_TRUE(GuildTransactionIsPending(b));
        EXPECT_TRUE(GuildTransactionIsPending(c));
        EXPECT_EQ(GuildTransactionPendingCount(), 2u);
    });
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0].second, Coded(1836, TEXT_PARAM_STR1, longName.substr(0, 31).c_str()));
}

// GuildTransactionInit is left out on purpose. Begin must answer 0, send no request and log one
// Error line, which has to start with Guild for GuildTestLog to keep it.
TEST_F(GuildTest, BeginWithoutAManagerStartsNothing) {
    InContext([&] { EXPECT_EQ(GuildTransactionBegin(3, GuildOperandNone(), u""), 0u); });
    EXPECT_TRUE(m_world.requests.empty());
    EXPECT_EQ(m_world.errors.size(), 1u);
}
