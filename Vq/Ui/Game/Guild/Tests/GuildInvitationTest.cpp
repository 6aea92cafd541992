// GuildInvitationTest.cpp: the invitations' rules: the time left of a guest invitation on a clock near the
// wrap, the list's buttons by type, rank, world and pending answers, and the invite edit's gold, confirmation
// and sending.
#include "Vq/Ui/Game/Guild/GuildInvitation.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"

// Each row is traced through both functions: GuildInvitationMinutesLeft turns the age into minutes
// left out of 480, and GuildInvitationTimeLeft picks a text and its count. From 60 minutes up,
// text 519 counts hours rounded upwards; below that, text 520 counts the minutes. The first row is
// 301 minutes old, so 179 are left and the count is 3.
TEST(GuildInvitationTime, GuestInvitationTimeLeft) {
    struct Case {
        // The two ages add up: 300 minutes at receipt and one more since then make 301, the same
        // 179 minutes left as in the first row. A sum beyond 480 has to give 0, as the row with
        // 500 shows, where an unsigned subtraction would wrap to a huge count.
        uint32_t elapsedAtReceipt, msSinceReceipt, text, count;
    };
    const Case cases[] = {
        {0, (5 * 60 + 1) * 60000u, 519, 3}, // 179 minutes left, counted upwards
        {0, (7 * 60 + 30) * 60000u, 520, 30},
        {0, 8 * 60 * 60000u, 520, 0},
        {300, 1 * 60000u, 519, 3}, // 300 minutes old when received
        {0, 0, 519, 8},
        {0, 7 * 60 * 60000u, 519, 1}, // 60 minutes exactly: whole hours
        {0, (7 * 60 + 1) * 60000u, 520, 59},
        {500, 0, 520, 0}, // older than 8 hours when received
    };
    // The wrap is 65,536 ms away, so the rows with 0 or 60,000 ms stay before it and the longer
    // ones cross it. For those, now is a smaller number than receipt, and just the unsigned
    // difference of the two gives the true age.
    const uint32_t receipt = 0xFFFF0000u; // the clock wraps in between
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsedAtReceipt << " " << c.msSinceReceipt);
        const GuildTimeLeft left = GuildInvitationTimeLeft(
            GuildInvitationMinutesLeft(c.elapsedAtReceipt, receipt, receipt + c.msSinceReceipt));
        EXPECT_EQ(left.text, c.text);
        EXPECT_EQ(left.count, c.count);
    }
}

TEST(GuildInvitationList, ButtonsByTypeRankWorldAndPendingAnswers) {
    struct Case {
        const char* what;
        // In the order of the initialisers: type, own rank, world, whether a row is selected,
        // whether that row is pending, and whether another accept is pending.
        GuildInviteButtonInput in;
        // Existing and enabled are separate answers. Type, rank and world decide whether a button
        // exists, while selection and pending answers decide whether an existing one is enabled.
        // The form follows existence alone, so the three member rows share one form although their
        // enabled flags differ.
        bool acceptExists, declineExists, acceptEnabled, declineEnabled;
        const char16_t* form;
    };
    const Case cases[] = {
        {"alliance, rank 4",
         {0, 4, 2, true, false, false},
         false,
         false,
         false,
         false,
         u"GuildInvitationList"},
        {"alliance, rank 5",
         {0, 5, 2, true, false, false},
         true,
         true,
         true,
         true,
         u"GuildInvitationList-AcceptDecline"},
        {"guest, world 2",
         {1, 0, 2, true, false, false},
         true,
         false,
         true,
         false,
         u"GuildInvitationList-Accept"},
        {"guest, world 1", {1, 5, 1, true, false, false}, false, false, false, false, u"GuildInvitationList"},
        {"member, nothing selected",
         {2, 0, 2, false, false, false},
         true,
         true,
         false,
         false,
         u"GuildInvitationList-AcceptDecline"},
        {"member, row pending",
         {2, 0, 2, true, true, false},
         true,
         true,
         false,
         false,
         u"GuildInvitationList-AcceptDecline"},
        {"member, another accept pending",
         {2, 0, 2, true, false, true},
         true,
         true,
         false,
         true,
         u"GuildInvitationList-AcceptDecline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuildInviteButtons b = GuildInvitationButtons(c.in);
        EXPECT_EQ(b.acceptExists, c.acceptExists);
        EXPECT_EQ(b.declineExists, c.declineExists);
        EXPECT_EQ(b.acceptEnabled, c.acceptEnabled);
        EXPECT_EQ(b.declineEnabled, c.declineEnabled);
        // The form is turned into a string so that its characters are compared; two pointers would
        // be compared by address.
        EXPECT_EQ(std::u16string(b.form), c.form);
    }
}

// The price of kind 1 lies exactly between the two presses: 99 gold is short and 100 is enough, so
// the check must let an equal amount through.
TEST_F(GuildTest, InviteEditShortOfGoldShowsTheMissingAmountAndSendsNothing) {
    const GuildInviteDef* def = GuildInviteDefGet(1);
    ASSERT_NE(def, nullptr);
    std::u16string shown, expected;
    InContext([&] {
        GuildTransactionInit(0);
        // An ASSERT inside the lambda leaves only the lambda; the checks after InContext still
        // run.
        ASSERT_EQ(GuildInviteEditPress(*def, 99), GUILD_INVITE_SHORT);
        shown = GuildInviteEditText(*def, GUILD_INVITE_SHORT, 99, u"Visitor");
        // The missing amount is 100 - 99 = 1. It is formatted first as a text of its own and then
        // put as a segment into the outer text, so both calls must run inside the context.
        expected = TextFormat(28232, TEXT_PARAM_SEGMENT1, TextFormat(2498, TEXT_PARAM_NUM1, 1),
                              TEXT_PARAM_STR1, u"Visitor");
        EXPECT_EQ(GuildInviteEditPress(*def, 100), GUILD_INVITE_CONFIRM);
    });
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(m_world.requests.empty());
}

// For each of the three kinds, the confirmation quotes the name as typed, while the request
// carries it cut to the kind's length: 33 characters become 31 for kind 0, and 23 become 19 for
// kind 2. A request reads as 181, a slash, the kind, the name and the transaction's id.
TEST_F(GuildTest, InviteEditConfirmationThenSendingStartsTheKindsTransaction) {
    struct Case {
        uint32_t type, confirmText;
        const char16_t* typed;
        const char* request;
    };
    const Case cases[] = {
        {0, 523, u"OtherGuildWithAVeryLongNameIndeed",
         "181/0 OtherGuildWithAVeryLongNameInde"}, // 31 characters
        {1, 524, u"Visitor", "181/1 Visitor"},
        {2, 525, u"ANameLongerThanNineteen", "181/2 ANameLongerThanNine"}, // 19 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Emptied for each kind, because the checks below expect exactly one request and read it
        // at index 0.
        m_world.requests.clear();
        const GuildInviteDef* def = GuildInviteDefGet(c.type);
        ASSERT_NE(def, nullptr);
        std::u16string shown, expected;
        uint32_t id = 0;
        InContext([&] {
            // The transaction state may still be there from the kind before, so it is set up only
            // when it is missing.
            if (!GuildTransactionExists()) GuildTransactionInit(0);
            shown = GuildInviteEditText(*def, GUILD_INVITE_CONFIRM, 5000, c.typed);
            expected = TextFormat(c.confirmText, TEXT_PARAM_SEGMENT1,
                                  TextFormat(2498, TEXT_PARAM_NUM1, def->goldCost), TEXT_PARAM_STR1, c.typed);
            id = GuildInviteEditSend(*def, c.typed);
        });
        EXPECT_EQ(shown, expected);
        ASSERT_EQ(m_world.requests.size(), 1u);
        // The id returned by the send must be the one at the end of the request, since an outcome
        // is later matched to its transaction by that id.
        EXPECT_EQ(m_world.requests[0], std::string(c.request) + " " + std::to_string(id));
    }
}

// Kinds 0 to 2 have a definition; 3 is the first number past them. The lookup answers null and
// logs one error, so callers have to check the pointer before using it.
TEST_F(GuildTest, InviteEditOfUnknownKindIsNotMade) {
    EXPECT_EQ(GuildInviteDefGet(3), nullptr);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

namespace {

// Zeroing the entry first supplies the name's terminator, as the loop copies only the characters
// before it. The guild name must therefore be shorter than the entry's array.
GuildInviteEntry Invite(uint32_t slot, uint32_t kind, const char16_t* guild, uint8_t guidByte = 0) {
    GuildInviteEntry invite = {};
    for (unsigned i = 0; guild[i]; ++i) invite.guildName[i] = guild[i];
    invite.slot = slot;
    invite.kind = kind;
    invite.guid[0] = guidByte;
    return invite;
}

} // namespace

// Two locks are followed here. The row's pending id blocks both buttons of that row, and the
// list's pending accept blocks accept on the other rows too, leaving their decline usable. A
// failure releases both; a success leaves the row locked until OnRemoved takes it away.
TEST_F(GuildTest, InvitationListAFailedAcceptReenablesTheRowASuccessKeepsItPending) {
    m_world.invites[1] = Invite(1, GUILD_INVITE_MEMBER, u"First");
    m_world.invites[2] = Invite(2, GUILD_INVITE_MEMBER, u"Second");
    m_world.invites[3] = Invite(3, GUILD_INVITE_GUEST, u"Visit");
    CGuildInvitationList list(GUILD_INVITE_MEMBER);
    InContext([&] {
        GuildTransactionInit(0);
        list.Fill();
        ASSERT_EQ(list.Rows().size(), 2u); // the guest invitation is another list's
        list.Select(1);
        const uint8_t* guid = nullptr;
        // Accept works on the selected row, hence the Select before it. The transaction's id is
        // kept both by the list and in the row, which is how OnOutcome finds what to release.
        ASSERT_EQ(list.Accept(&guid), GUILD_ACCEPT_STARTED);
        const uint32_t id = list.AcceptPending();
        EXPECT_EQ(list.Find(1)->pending, id);
        EXPECT_FALSE(list.Buttons().acceptEnabled);
        EXPECT_FALSE(list.Buttons().declineEnabled); // the row waits
        // A second accept while one is pending: nothing, an Error line.
        list.Select(2);
        EXPECT_FALSE(list.Buttons().acceptEnabled);
        EXPECT_TRUE(list.Buttons().declineEnabled);
        EXPECT_EQ(list.Accept(&guid), GUILD_ACCEPT_NONE);
        // The failure frees the row and the accept.
        GuildTransactionComplete(id, 17);
        list.OnOutcome(id, 17);
        list.Select(1);
        EXPECT_EQ(list.Find(1)->pending, 0u);
        EXPECT_TRUE(list.Buttons().acceptEnabled);
        ASSERT_EQ(list.Accept(&guid), GUILD_ACCEPT_STARTED);
        const uint32_t second = list.AcceptPending();
        GuildTransactionComplete(second, 0);
        list.OnOutcome(second, 0); // success: the row stays pending until the module removes it
        EXPECT_EQ(list.Find(1)->pending, second);
        list.OnRemoved(1);
        EXPECT_EQ(list.Find(1), nullptr);
        EXPECT_EQ(list.Selected(), 0u);
    });
    ASSERT_EQ(m_world.requests.size(), 2u);
    // Command, slot and transaction id: both requests are for slot 1, with ids 1 and 2. The
    // refused accept on slot 2 left no request and used up no id.
    EXPECT_EQ(m_world.requests[0], "182 1 1");
    EXPECT_EQ(m_world.requests[1], "182 1 2");
    EXPECT_EQ(m_world.errors.size(), 1u);
    ASSERT_EQ(m_world.chat.size(), 1u);
    EXPECT_EQ(m_world.chat[0].second, Coded(1845, TEXT_PARAM_STR1, u"First"));
    EXPECT_EQ(m_world.sounds.size(), 1u);
}

// A guest accept sends no request: it hands the inviting guild's guid to the caller through the
// out parameter, and the caller does the travelling.
TEST_F(GuildTest, InvitationListGuestAcceptTravelsAndVanishedInvitationsStartNothing) {
    m_world.invites[4] = Invite(4, GUILD_INVITE_GUEST, u"Visit", 0x77);
    CGuildInvitationList list(GUILD_INVITE_GUEST);
    InContext([&] {
        GuildTransactionInit(0);
        list.Fill();
        list.Select(4);
        EXPECT_FALSE(list.Buttons().declineExists);
        const uint8_t* guid = nullptr;
        ASSERT_EQ(list.Accept(&guid), GUILD_ACCEPT_TRAVEL);
        ASSERT_NE(guid, nullptr);
        EXPECT_EQ(guid[0], 0x77);
        // The module dropped it without telling the list yet.
        m_world.invites.clear();
        // The list still has its row, but Accept looks the invitation up again in the module. When
        // that fails, it also resets guid to null, so the value of the earlier accept cannot be
        // used by mistake.
        EXPECT_EQ(list.Accept(&guid), GUILD_ACCEPT_NONE);
        EXPECT_EQ(guid, nullptr);
        // World and rank are read at each Buttons call, so a change takes effect without another
        // Fill.
        m_world.world = 1; // no accept in world 1
        EXPECT_FALSE(list.Buttons().acceptExists);
        list.OnAdded(nullptr);
    });
    EXPECT_TRUE(m_world.requests.empty());
    EXPECT_EQ(m_world.errors.size(), 2u);
}

// The rank is checked in Accept and Decline themselves and not just in the buttons' state, so
// calling them directly at rank 4 does nothing.
TEST_F(GuildTest, AllianceInvitationsCannotBeAnsweredBelowRank5) {
    m_world.invites[5] = Invite(5, GUILD_INVITE_ALLIANCE, u"Allies");
    m_world.rank = 4;
    CGuildInvitationList list(GUILD_INVITE_ALLIANCE);
    InContext([&] {
        GuildTransactionInit(0);
        list.Fill();
        list.Select(5);
        const uint8_t* guid = nullptr;
        EXPECT_FALSE(list.Buttons().acceptExists);
        EXPECT_EQ(list.Accept(&guid), GUILD_ACCEPT_NONE);
        EXPECT_FALSE(list.Decline());
        m_world.rank = 5;
        EXPECT_TRUE(list.Decline());
    });
    ASSERT_EQ(m_world.requests.size(), 1u);
    // The id is 1 although two answers were refused before: a refusal starts no transaction.
    EXPECT_EQ(m_world.requests[0], "183 5 1");
}
