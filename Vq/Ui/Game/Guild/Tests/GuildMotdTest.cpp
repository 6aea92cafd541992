// GuildMotdTest.cpp: the message of the day's editing (rank, cancel, submit, another player's change while
// editing) and the navigation pane's travel button and context.
#include "Vq/Ui/Game/Guild/GuildMotd.h"
#include "Base/Os/Win32/OsTime.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"

// Drives the message-of-the-day object, the navigation pane's travel helpers, the shared guild
// context and the history list, mostly without real frames. Tests on the GuildTest fixture first
// set the scripted module's rank, message or events in m_world, then call the object under test
// inside InContext. What comes back is checked twice: on the object, and in m_world as the
// requests sent and errors logged. The two GuildNav tests use free functions and need no scripted
// world.
TEST_F(GuildTest, MotdRank3SeesMessageAndAuthorButNoButtons) {
    m_world.rank = 3;
    m_world.message = u"Raid at eight";
    m_world.author = u"Lead";
    CGuildMotd motd;
    InContext([&] {
        motd.Create();
        motd.Edit(); // no button to press: nothing
    });
    EXPECT_EQ(motd.Text(), u"Raid at eight");
    EXPECT_EQ(motd.AuthorCoded(), Coded(579, TEXT_PARAM_STR1, u"Lead"));
    EXPECT_FALSE(motd.Buttons().shown);
    EXPECT_FALSE(motd.Editing());
}

// Rank decides before the editing flag does: at rank 3 everything is off even with editing true,
// while from rank 4 the flag swaps Edit against Cancel and Submit.
TEST_F(GuildTest, MotdButtonStates) {
    struct Case {
        uint32_t rank;
        bool editing;
        GuildMotdButtons b;
    };
    const Case cases[] = {
        {3, false, {false, false, false, false}},
        {3, true, {false, false, false, false}},
        {4, false, {true, true, false, false}},
        {5, true, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        const GuildMotdButtons b = GuildMotdButtonStates(c.rank, c.editing);
        EXPECT_EQ(b.shown, c.b.shown);
        EXPECT_EQ(b.editEnabled, c.b.editEnabled);
        EXPECT_EQ(b.cancelEnabled, c.b.cancelEnabled);
        EXPECT_EQ(b.submitEnabled, c.b.submitEnabled);
    }
}

TEST_F(GuildTest, MotdEditingKeepsTheEditAgainstAnotherPlayersChangeAndSubmits) {
    m_world.rank = 4;
    m_world.message = u"Old";
    m_world.author = u"Lead";
    CGuildMotd motd;
    InContext([&] {
        motd.Create();
        motd.Edit();
        EXPECT_EQ(motd.AuthorCoded(), std::u16string(TextGet(578)));
        motd.Type(u"Mine");
        motd.OnChanged(u"Theirs", u"Other"); // another player changed it meanwhile
        EXPECT_EQ(motd.Text(), u"Mine");
        motd.Submit();
    });
    EXPECT_FALSE(motd.Editing());
    ASSERT_EQ(m_world.requests.size(), 1u);
    // The request is logged as its number, the text, then a word. The text is the typed one, so
    // the change that arrived during the edit did not reach it.
    EXPECT_EQ(m_world.requests[0], "190 Mine 0");
    EXPECT_EQ(motd.Text(), u"Mine");
    EXPECT_EQ(motd.AuthorCoded(), Coded(579, TEXT_PARAM_STR1, u"Own Name"));
    // Not editing, a change by another player is shown.
    InContext([&] { motd.OnChanged(u"Theirs", u"Other"); });
    EXPECT_EQ(motd.Text(), u"Theirs");
    EXPECT_EQ(motd.AuthorCoded(), Coded(579, TEXT_PARAM_STR1, u"Other"));
}

TEST_F(GuildTest, MotdEmptySubmissionClearsTheAuthorAndLosingRank4Cancels) {
    m_world.rank = 5;
    m_world.message = u"Old";
    m_world.author = u"Lead";
    CGuildMotd motd;
    InContext([&] {
        motd.Create();
        motd.Edit();
        motd.Type(u"");
        motd.Submit();
    });
    // Two spaces stand in the log because the text between them is empty: an empty message is
    // still sent, not skipped.
    EXPECT_EQ(m_world.requests.back(), "190  0");
    EXPECT_TRUE(motd.AuthorCoded().empty());

    // The empty submission above left the module's message empty, so cancelling the next edit must
    // bring back an empty text, not "Old".
    m_world.author = u"Lead";
    InContext([&] {
        motd.Edit();
        motd.Type(u"Half written");
        // The rank drop alone ends the edit; neither a cancel nor a submit is called.
        motd.OnRank(3);
    });
    EXPECT_FALSE(motd.Editing());
    EXPECT_TRUE(motd.ReadOnly());
    EXPECT_EQ(motd.Text(), u""); // the module's message again
    EXPECT_FALSE(motd.Buttons().shown);
    // The single request is the empty submission from the first half.
    EXPECT_EQ(m_world.requests.size(), 1u); // the cancelled edit sent nothing
}

TEST_F(GuildTest, MotdLongTextIsCutTo255Characters) {
    m_world.rank = 5;
    CGuildMotd motd;
    InContext([&] {
        motd.Create();
        motd.Edit();
        motd.Type(std::u16string(300, u'x'));
        motd.Submit();
    });
    // 300 characters are typed and 255 reach the module, so the cut happens on the way out and not
    // only in the display.
    EXPECT_EQ(m_world.message.size(), 255u);
}

TEST(GuildNav, TravelButtonByWorldStatusAndMission) {
    struct Case {
        uint32_t world, status;
        bool shown;
    };
    // The status must be at least 40, as 39 against 40 in world 2 shows. World 1 stays without the
    // button at 40 and even at 100.
    const Case cases[] = {{1, 100, false}, {2, 39, false}, {2, 40, true},
                          {3, 41, true},   {1, 40, false}, {0, 40, true}};
    for (const Case& c : cases)
        EXPECT_EQ(GuildNavTravelShown(c.world, c.status), c.shown) << c.world << " " << c.status;
    // Only the pair 4 and false gives 0x1000017E; setting the flag, or passing 2 instead of 4,
    // gives 0x1000017C.
    EXPECT_EQ(GuildNavTravelMessage(4, false), 0x1000017Eu);
    EXPECT_EQ(GuildNavTravelMessage(4, true), 0x1000017Cu);
    EXPECT_EQ(GuildNavTravelMessage(2, false), 0x1000017Cu);
    EXPECT_EQ(GuildNavTravelCaption(4, false), 512u);
    EXPECT_EQ(GuildNavTravelCaption(3, false), 511u);
}

TEST(GuildNav, ContextKeepsThePageAndCollapsedCategoriesUntilReset) {
    GuildContextCreate();
    GuildContext* context = GuildContextGet();
    context->page = 3;
    GuildContextSetCollapsed(&context->collapsedMembers, 4, true);
    // A 32-bit mask ends at bit 31. Shifting by 40 is undefined, and where the count is taken
    // modulo 32 it would set bit 8, which the exact comparison with 1u << 4 below would catch.
    GuildContextSetCollapsed(&context->collapsedMembers, 40, true); // no bit: nothing
    EXPECT_TRUE(GuildContextIsCollapsed(context->collapsedMembers, 4));
    EXPECT_EQ(context->collapsedMembers, 1u << 4);
    GuildContextSetCollapsed(&context->collapsedMembers, 4, false);
    EXPECT_EQ(context->collapsedMembers, 0u);
    // Reset clears the page but leaves the context in existence; only Destroy ends it.
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->page, 0u);
    GuildContextDestroy();
    EXPECT_FALSE(GuildContextExists());
}

TEST_F(GuildTest, HistoryNewEventsComeFirstAndBadRecordsAreDropped) {
    auto event = [](uint32_t id, uint32_t packedDate, unsigned textId) {
        GuildEventEntry e = {};
        e.value = packedDate;
        e.id = id;
        std::u16string coded;
        coded = TextGet(textId);
        // The copy stops one short of the array, and the entry starts zeroed, so the text stays
        // terminated even when it is cut.
        for (unsigned i = 0; i < coded.size() && i < GUILD_TEXT_CHARS - 1; ++i) e.text[i] = coded[i];
        return e;
    };
    CGuildHistory history;
    std::vector<std::u16string> expected;
    InContext([&] {
        // The shift binds before the or, so 45001 fills the low 16 bits and 600 the high ones. The
        // row expected for this entry is built from the whole packed value.
        m_world.events = {event(0, 45000, 700), event(1, 45001 | 600u << 16, 701)};
        history.Fill();
        GuildEventEntry later = event(2, 45002, 702);
        const GuildUiEvent record = {&later};
        EXPECT_TRUE(history.OnEvent(&record));
        const GuildUiEvent missing = {nullptr};
        EXPECT_FALSE(history.OnEvent(&missing));
        GuildEventEntry bad = {};
        bad.text[0] = 0xFFFF; // no coded text
        const GuildUiEvent badRecord = {&bad};
        EXPECT_FALSE(history.OnEvent(&badRecord));
        // The module lists its events oldest first, so Fill has to reverse them and OnEvent has to
        // put the later one in front. Comparing whole vectors also proves that the two rejected
        // records left no row.
        for (const GuildEventEntry& e : {later, m_world.events[1], m_world.events[0]})
            expected.push_back(TextFormat(31279, TEXT_PARAM_SEGMENT1,
                                          ConstTimeFormatDate(OsTimeFromPacked(e.value)),
                                          TEXT_PARAM_SEGMENT1 + 1, e.text));
    });
    EXPECT_EQ(history.Rows(), expected);
    // One error for the record without an entry, one for the entry whose text is not coded.
    EXPECT_EQ(m_world.errors.size(), 2u);
}
