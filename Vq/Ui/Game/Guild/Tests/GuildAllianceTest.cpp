// GuildAllianceTest.cpp: the alliance pane's buttons by selection, leadership, alliance state, status, rank
// and a pending transaction; its help text; its confirmations and what they start; travel to a guild.
#include "Vq/Ui/Game/Guild/GuildAlliance.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"

namespace {

// Shown and enabled buttons as "3+ 4- 7+" (+ enabled, - shown but disabled), in code order.
std::string Describe(const GuildAllianceButtons& b) {
    std::string out;
    // Codes below 3 are left out here, so a change to one of them does not show in these strings.
    for (unsigned code = 3; code < GUILD_ALLIANCE_BTNS; ++code) {
        // A button that is enabled but not shown leaves no trace in the string, which is why the
        // first test also checks the enabled flags directly.
        if (!b.shown[code]) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(code) + (b.enabled[code] ? "+" : "-");
    }
    return out;
}

} // namespace

// Runs a table of situations through GuildAllianceButtonStates and compares the described buttons.
// The states depend on the two arguments, selection and pending id, and on what the scripted world
// answers.
TEST_F(GuildTest, AllianceButtonsFollowTheRules) {
    m_world.guilds[1].allianceState = 3; // the own guild leads
    m_world.guilds[2] = {u"Second", u"SEC", 40, 1, 10, 2, false};
    m_world.guilds[3] = {u"Joining", u"JOI", 50, 1, 0, 1, false};
    struct Case {
        const char* what;
        uint32_t selected, pending;
        bool leader;
        uint32_t rank, missionType, world;
        const char* buttons;
        // Defaulted and placed last so that a row may leave it out; one row gives 2, making the
        // own guild a plain member.
        uint32_t ownState = 3;
    };
    // Neighbouring rows mostly differ in one input. For the own guild a mission of type 4 turns
    // "4- 7+" into "4- 5+"; with guild 2 selected and the same mission type, the last row still
    // lists 7.
    const Case cases[] = {
        {"nothing selected", 0, 0, true, 5, 0, 2, "3- 7-"},
        {"leader, another member guild", 2, 0, true, 5, 0, 2, "3+ 7+"},
        {"leader, a guild in state 1", 3, 0, true, 5, 0, 2, "6+ 7-"},
        {"leader, own leading guild: cannot leave", 1, 0, true, 5, 0, 2, "4- 7+"},
        {"own leading guild in a hall mission", 1, 0, true, 5, 4, 2, "4- 5+"},
        {"own member guild, rank 5", 1, 0, false, 5, 0, 2, "4+ 7+", 2},
        {"member guild, not leading", 2, 0, false, 5, 0, 2, "7+"},
        {"own guild, rank 4", 1, 0, false, 4, 0, 2, "7+"},
        {"world 1: no travel button", 2, 0, true, 5, 0, 1, "3+"},
        {"pending transaction", 2, 9, true, 5, 4, 2, "3- 7-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world outlives the iteration, so each input is written again for each case;
        // otherwise a row would inherit the mission type or world of the one before.
        m_world.allianceLeaderFlag = c.leader;
        m_world.rank = c.rank;
        m_world.missionType = c.missionType;
        m_world.world = c.world;
        m_world.guilds[1].allianceState = c.ownState;
        GuildAllianceButtons b;
        InContext([&] { b = GuildAllianceButtonStates(c.selected, c.pending); });
        EXPECT_EQ(Describe(b), c.buttons);
        // Without a selection, or with any non-zero pending id, no button may be enabled, hidden
        // ones included.
        if (!c.selected || c.pending)
            for (unsigned code = 3; code < GUILD_ALLIANCE_BTNS; ++code) EXPECT_FALSE(b.enabled[code]) << code;
    }
}

// Follows three confirmations from text to request. The functions are told the pending id by their
// caller and do not look it up, so the test plays the pane's part by passing id or 0.
TEST_F(GuildTest, AllianceConfirmationsStartTheirTransactionsAndAPendingOneDisablesAll) {
    m_world.allianceLeaderFlag = true;
    m_world.allianceLeader = 1;
    m_world.guilds[1].allianceState = 3;
    m_world.guilds[2] = {u"Second", u"SEC", 40, 1, 10, 2, false};
    m_world.guilds[3] = {u"Joining", u"JOI", 50, 1, 0, 1, false};
    std::u16string text12, expected12;
    InContext([&] {
        GuildTransactionInit(0);
        text12 = GuildAllianceConfirmText(GUILD_ALLIANCE_BTN_KICK, 2, 0);
        expected12 = TextFormat(612, TEXT_PARAM_STR1, u"Second");
        // The returned id is what the caller must hand back as pending; 0 means that nothing was
        // started.
        const uint32_t id = GuildAllianceConfirm(GUILD_ALLIANCE_BTN_KICK, 2, 0);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(GuildAllianceButtonStates(2, id).enabled[GUILD_ALLIANCE_BTN_KICK], false);
        // A second confirmation while one is pending starts nothing.
        EXPECT_EQ(GuildAllianceConfirm(GUILD_ALLIANCE_BTN_KICK, 2, id), 0u);
        // Guild index 0 stands for no selection: there is no name to put in the text, so the
        // result is null and an error is logged.
        EXPECT_EQ(GuildAllianceConfirmText(GUILD_ALLIANCE_BTN_KICK, 0, 0), nullptr);
        // The outcome, success or failure, lets the pane enable them again.
        GuildTransactionComplete(id, 13);
        EXPECT_TRUE(GuildAllianceButtonStates(2, 0).enabled[GUILD_ALLIANCE_BTN_KICK]);
        GuildAllianceConfirm(GUILD_ALLIANCE_BTN_ACCEPT, 3, 0);
        // The accept above is still unanswered, yet this starts too, because 0 is passed as
        // pending: the argument decides, not the open transaction.
        GuildAllianceConfirm(GUILD_ALLIANCE_BTN_LEAVE, 1, 0);
    });
    EXPECT_EQ(text12, expected12);
    // Kick, accept and leave each sent one request; the refused second kick sent none. The last
    // number of each line runs 1, 2, 3 with the transactions.
    ASSERT_EQ(m_world.requests.size(), 3u);
    EXPECT_EQ(m_world.requests[0], "185 2 1");
    EXPECT_EQ(m_world.requests[1], "191/0 Joining 2");
    EXPECT_EQ(m_world.requests[2], "188 - 3");
    EXPECT_EQ(m_world.errors.size(), 2u); // the refused confirmation and confirmation text
    // Only the kick was completed, with result 13, so there is one box.
    ASSERT_EQ(m_world.boxes.size(), 1u);
    EXPECT_EQ(m_world.boxes[0], Coded(28239, TEXT_PARAM_STR1, u"Second"));
}

TEST_F(GuildTest, AllianceTravelNeedsTheSelectedGuildsId) {
    m_world.guilds[2] = {u"Second", u"SEC", 40, 1, 10, 2, false};
    // A recognisable first byte shows that the pointer leads to guild 2's own id.
    m_world.guilds[2].guid[0] = 0x42;
    m_world.guilds[4] = {u"NoId", u"NID", 40, 1, 10, 2, false};
    m_world.guilds[4].hasGuid = false;
    InContext([&] {
        const uint8_t* guid = GuildAllianceTravelGuid(2);
        // A failed ASSERT leaves only the lambda, which is enough to keep the next line from
        // reading through null.
        ASSERT_NE(guid, nullptr);
        EXPECT_EQ(guid[0], 0x42);
        EXPECT_EQ(GuildAllianceTravelGuid(4), nullptr);
        EXPECT_EQ(GuildAllianceTravelGuid(0), nullptr);
    });
    // One error each for the guild without an id and for index 0; the successful lookup logs none.
    EXPECT_EQ(m_world.errors.size(), 2u);
}

TEST_F(GuildTest, AllianceHelpTextAndInviteEdit) {
    struct Case {
        bool leader, observer;
        uint32_t status, faction, text;
    };
    // The rows step through the conditions: not leading gives 33164, status 19 gives 33165, status
    // 20 with faction 4 gives 33162, and status 20 with faction 1 reaches 514. An observer gets 0,
    // no text at all.
    const Case cases[] = {
        {false, false, 40, 1, 33164}, {true, false, 19, 1, 33165}, {true, false, 20, 4, 33162},
        {true, false, 20, 1, 514},    {true, true, 40, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_world.allianceLeaderFlag = c.leader;
        m_world.observer = c.observer;
        m_world.guilds[1].status = c.status;
        m_world.guilds[1].faction = c.faction;
        InContext([&] {
            EXPECT_EQ(GuildAllianceHelpText(), c.text);
            // The edit belongs to text 514 alone, so the pane never asks for an invitation the
            // leader cannot make.
            EXPECT_EQ(GuildAllianceHasInviteEdit(), c.text == 514);
        });
    }
}

// Drives a pane object directly, without a dialog. The world is changed before each notice, so the
// pane finds the same state whether it uses the record or asks the module.
TEST_F(GuildTest, AlliancePaneInviteListComesWithTheFirstInvitationAndGoesWithTheLast) {
    GuildInviteEntry a = {}, b = {}, guest = {};
    a.slot = 1, a.kind = GUILD_INVITE_ALLIANCE;
    b.slot = 2, b.kind = GUILD_INVITE_ALLIANCE;
    guest.slot = 3, guest.kind = GUILD_INVITE_GUEST;
    CGuildAlliancePane pane;
    InContext([&] {
        pane.Create();
        EXPECT_EQ(pane.InviteList(), nullptr);
        EXPECT_EQ(std::u16string(pane.Form()), u"GuildAlliance");
        m_world.invites[3] = guest;
        pane.OnInviteAdded(&m_world.invites[3]);
        // A guest invitation is of another kind and must not bring up the list.
        EXPECT_EQ(pane.InviteList(), nullptr);
        m_world.invites[1] = a;
        pane.OnInviteAdded(&m_world.invites[1]);
        ASSERT_NE(pane.InviteList(), nullptr);
        m_world.invites[2] = b;
        pane.OnInviteAdded(&m_world.invites[2]);
        // Two rows, not three: the guest invitation in slot 3 is still in the world but is not
        // counted.
        EXPECT_EQ(pane.InviteList()->Rows().size(), 2u);
        EXPECT_EQ(std::u16string(pane.Form()), u"GuildAlliance-IncomingInvites");
        m_world.invites.erase(1);
        pane.OnInviteRemoved(1);
        ASSERT_NE(pane.InviteList(), nullptr);
        m_world.invites.erase(2);
        pane.OnInviteRemoved(2);
        // The list goes with the last alliance invitation even though the guest one remains.
        EXPECT_EQ(pane.InviteList(), nullptr);
        EXPECT_FALSE(pane.OnEntry(nullptr));
    });
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(GuildTest, AlliancePaneOutcomeOfItsTransactionRestoresTheButtonsAndKeepsTheSelection) {
    m_world.allianceLeaderFlag = true;
    m_world.guilds[2] = {u"Second", u"SEC", 40, 1, 10, 2, false};
    for (uint32_t result : {0u, 13u}) {
        SCOPED_TRACE(result);
        // A fresh pane for each result, so neither selection nor pending id carries over from the
        // round before.
        CGuildAlliancePane pane;
        InContext([&] {
            // The second round can find the transactions of the first still there; they are set up
            // only when missing.
            if (!GuildTransactionExists()) GuildTransactionInit(0);
            pane.Select(2);
            const uint32_t id = pane.Confirm(GUILD_ALLIANCE_BTN_KICK);
            ASSERT_NE(id, 0u);
            for (unsigned code = 3; code < GUILD_ALLIANCE_BTNS; ++code)
                EXPECT_FALSE(pane.Buttons().enabled[code]);
            // The pane compares the id with its own pending one, so an outcome for id + 1 must
            // change nothing.
            pane.OnOutcome(id + 1, 0); // another window's transaction
            EXPECT_EQ(pane.Pending(), id);
            // The transaction ends first and the pane hears of it afterwards.
            GuildTransactionComplete(id, result);
            pane.OnOutcome(id, result);
            EXPECT_EQ(pane.Pending(), 0u);
            EXPECT_EQ(pane.Selected(), 2u);
            EXPECT_TRUE(pane.Buttons().enabled[GUILD_ALLIANCE_BTN_KICK]);
            pane.OnRemoved(2);
            EXPECT_EQ(pane.Selected(), 0u);
        });
    }
}

TEST_F(GuildTest, AllianceListCategoriesByStateHighestFirstGuildsByName) {
    m_world.guilds[2] = {u"Bravo", u"B", 40, 1, 10, 2, false};
    m_world.guilds[3] = {u"Alpha", u"A", 40, 1, 10, 2, false};
    m_world.guilds[4] = {u"Charlie", u"C", 40, 1, 10, 1, false};
    // Alliance entries are the module's linked records: kept in place, filled for each put.
    static GuildAllianceEntry s_entry;
    // Each call returns the same static record with new contents. A list that kept the reference
    // instead of the values would end up with every row showing the last guild put.
    auto entry = [](uint32_t index, uint32_t state) -> const GuildAllianceEntry& {
        s_entry.guildIndex = index;
        s_entry.rank = state;
        return s_entry;
    };
    // Writes a category as state, names and count: two guilds in state 2 become "2:Alpha,Bravo,2
    // ", with the trailing comma and space that the expected strings repeat.
    auto describe = [](const CGuildAllianceList& list) {
        std::string out;
        for (const GuildAllianceCategory& c : list.Categories()) {
            out += std::to_string(c.state) + ":";
            for (const GuildAllianceRow& row : c.rows) out += GuildNarrow(row.name) + ",";
            out += std::to_string(c.count) + " ";
        }
        return out;
    };
    CGuildAllianceList list;
    InContext([&] {
        // Put in neither state nor name order, so the expected order can only come from the list's
        // own sorting.
        list.Put(entry(2, 2));
        list.Put(entry(4, 1));
        list.Put(entry(1, 3));
        list.Put(entry(3, 2));
        EXPECT_EQ(describe(list), "3:Own Guild,1 2:Alpha,Bravo,2 1:Charlie,1 ");
        EXPECT_EQ(list.SelectFirst(), 1u);
        list.Put(entry(4, 2)); // accepted: it moves and category 1 goes
        EXPECT_EQ(describe(list), "3:Own Guild,1 2:Alpha,Bravo,Charlie,3 ");
        list.SetManage(true); // category 1 stays for the leader
        EXPECT_EQ(describe(list), "3:Own Guild,1 2:Alpha,Bravo,Charlie,3 1:0 ");
        list.Select(3);
        EXPECT_TRUE(list.Remove(3));
        // Removing the selected guild clears the selection; the second removal finds nothing and
        // returns false.
        EXPECT_EQ(list.Selection(), 0u);
        EXPECT_FALSE(list.Remove(3));
    });
    EXPECT_EQ(GuildAllianceCategoryCaption(1), 506u);
    EXPECT_EQ(GuildAllianceCategoryCaption(3), 504u);
}
