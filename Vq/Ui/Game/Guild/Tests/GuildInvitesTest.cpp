// GuildInvitesTest.cpp: the incoming invitations over real frames and the scripted guild module (fake
// clock): a guest invitation's time left and its refresh, the accept and decline buttons by list type, rank
// and selection, an accept pending until a failure frees it, a guest invitation's accept travelling, rows
// added and removed with the module's messages, and the page without a guild.
#include "Vq/Ui/Game/Guild/GuildInvites.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// Drives the list as the game would, through frame messages and broadcasts, and reads the results
// back from child frames. The helpers enter the context themselves where they need it, and the one
// list under test is kept in m_list.
class GuildInvitesTest : public GuildTest {
protected:
    // A coded text made in the context (the text module's scratch), as a string.
    std::u16string InContextText(const std::function<const wchar*()>& make) {
        std::u16string text;
        // The copy is made inside the context, because the pointer from make leads to scratch
        // memory that later texts may reuse.
        InContext([&] { text = make(); });
        return text;
    }
    // The base sets up the world and the context first; the transaction state can only be made
    // inside them.
    void SetUp() override {
        GuildTest::SetUp();
        InContext([] { GuildTransactionInit(0); });
    }
    // The list must go while the context still exists, so before the base's TearDown. Some tests
    // destroy the list themselves and leave the old id in m_list, hence the validity check.
    void TearDown() override {
        InContext([this] {
            if (m_list && FrameIsValid(m_list)) FrameDestroy(m_list);
        });
        GuildTest::TearDown();
    }
    // Puts an invitation into the scripted module only. A list made afterwards picks it up; one
    // that already exists needs the ADDED broadcast.
    void Invite(uint32_t slot, uint32_t kind, uint32_t elapsedMinutes = 0) {
        GuildInviteEntry invite = {};
        // The sizes are in bytes and include the terminator: "Hosts" is 6 characters of 2 bytes,
        // so 12. A longer name needs its size changed with it.
        std::memcpy(invite.guildName, u"Hosts", 12), std::memcpy(invite.tag, u"HST", 8);
        std::memcpy(invite.name, u"Inviter", 16);
        invite.slot = slot, invite.kind = kind, invite.valueB = elapsedMinutes, invite.valueA = 45000;
        // Stamped with the fake clock inside the context, so that the age grows only with the
        // passes a test runs.
        InContext([&] { invite.receiveTime = TimeGetMs(); });
        invite.guid[3] = 0x33;
        m_world.invites[slot] = invite;
    }
    // The list type travels as the frame's creation parameter. m_list is overwritten, so a test
    // making several lists destroys each one before the next.
    void MakeList(uint32_t type) {
        InContext([&] {
            m_list = FrameCreate(0, 0, 60, GuildInvitationListProc, type, nullptr);
            FrameSetRect(m_list, {0, 0}, {400, 300});
        });
    }
    // Rows are children keyed by the invitation's slot, and 0 means that no such row exists. Tests
    // use this to see whether a row was made or removed.
    uint32_t Row(uint32_t slot) { return FrameGetChild(FrameGetChild(m_list, GUILD_INVITE_LIST_CHILD_ROWS), slot); }
    uint32_t Button(uint32_t code) { return FrameGetChild(m_list, code); }
    // Goes straight to the row's frame without a hit test, so no coordinates are needed, but the
    // row has to exist.
    void Press(uint32_t slot, bool doubleClick = false) {
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.flags = doubleClick ? FRAME_MOUSE_DOUBLE_CLICK : 0;
            FrameMsgSend(FrameFromId(Row(slot)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    }
    // The click is sent without asking whether the button is usable, which lets a test click a
    // disabled one on purpose.
    void Click(uint32_t code) {
        InContext([&] { FrameSendMsg(Button(code), CTL_BTN_MSG_CLICK, 0, nullptr); });
    }
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    // Gives the coded text, not the displayed one, to be compared with Coded; a frame without text
    // gives an empty string.
    std::u16string Text(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string((const wchar*)coded.Ptr()) : std::u16string();
    }
    // Shown and enabled together: a false result does not tell which of the two is missing, so
    // tests that care ask the frame directly.
    bool Usable(uint32_t code) { return FrameIsShown(Button(code)) && FrameIsEnabled(Button(code)); }

    uint32_t m_list = 0;
};

} // namespace

TEST_F(GuildInvitesTest, GuestInvitationShowsTheTimeLeftAndTheClockRefreshesIt) {
    const struct {
        // Ages in minutes out of 480: 301 leaves 179, shown as 3 hours; 450 leaves 30 minutes; 480
        // leaves 0, and 600 stays at 0 as well.
        uint32_t elapsed, text, count;
    } cases[] = {{301, 519, 3}, {450, 520, 30}, {480, 520, 0}, {600, 520, 0}};
    for (const auto& c : cases) {
        m_world.invites.clear();
        Invite(4, GUILD_INVITE_GUEST, c.elapsed);
        MakeList(GUILD_INVITE_GUEST);
        EXPECT_EQ(Text(FrameGetChild(Row(4), GUILD_INVITE_ROW_CHILD_TIME)), Coded(c.text, TEXT_PARAM_NUM1, c.count))
            << c.elapsed;
        InContext([this] { FrameDestroy(m_list); });
    }
    // Received just now, 7 h 30 min pass: the 30-second timer shows 30 minutes.
    m_world.invites.clear();
    Invite(4, GUILD_INVITE_GUEST, 0);
    MakeList(GUILD_INVITE_GUEST);
    EXPECT_EQ(Text(FrameGetChild(Row(4), GUILD_INVITE_ROW_CHILD_TIME)), Coded(519, TEXT_PARAM_NUM1, 8u));
    // 45 passes of 10 minutes make 450 minutes, leaving 480 - 450 = 30. Each pass is far longer
    // than the timer's 30 seconds, so the row is refreshed along the way without any message from
    // the module.
    for (int pass = 0; pass < 45; ++pass) RunPass(10 * 60000);
    EXPECT_EQ(Text(FrameGetChild(Row(4), GUILD_INVITE_ROW_CHILD_TIME)), Coded(520, TEXT_PARAM_NUM1, 30u));
    EXPECT_EQ(Text(FrameGetChild(Row(4), GUILD_INVITE_ROW_CHILD_GUILD)),
              Coded(510, TEXT_PARAM_STR1, u"Hosts", TEXT_PARAM_STR1 + 1, u"HST"));
    // The inviter's line: the name first, the date as the second string (one place for both shows the name only).
    std::u16string inviter;
    // The expected text is built from the same packed date, 45000, that Invite stores in valueA;
    // the two have to be changed together.
    InContext([&] {
        inviter = TextFormat(522, TEXT_PARAM_STR1, u"Inviter", TEXT_PARAM_SEGMENT1 + 1,
                             ConstTimeFormatDate(OsTimeFromPacked(45000)));
    });
    EXPECT_EQ(Text(FrameGetChild(Row(4), GUILD_INVITE_ROW_CHILD_INVITER)), inviter);
}

// The accept's whole round is followed through frames: selecting, sending, waiting, failing and
// accepting again.
TEST_F(GuildInvitesTest, AcceptWaitsForItsOutcomeAndAFailureEnablesItAgain) {
    m_world.ownIndex = 0;
    Invite(5, GUILD_INVITE_MEMBER);
    Invite(6, GUILD_INVITE_GUEST);
    MakeList(GUILD_INVITE_MEMBER);
    EXPECT_NE(Row(5), 0u);
    EXPECT_EQ(Row(6), 0u) << "another list's kind";
    EXPECT_FALSE(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT)) << "nothing selected";
    Press(5);
    EXPECT_TRUE(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT));
    EXPECT_TRUE(Usable(GUILD_INVITE_LIST_CHILD_DECLINE));
    InContext([&] {
        EXPECT_EQ(CtlTextGetColor(FrameGetChild(Row(5), GUILD_INVITE_ROW_CHILD_GUILD)), GUILD_UI_COLOUR_SELECTED);
    });
    Click(GUILD_INVITE_LIST_CHILD_ACCEPT);
    ASSERT_EQ(m_world.requests.size(), 1u);
    // Only the start is compared, as the transaction's id follows it.
    EXPECT_EQ(m_world.requests[0].rfind("182 5 ", 0), 0u) << m_world.requests[0];
    EXPECT_FALSE(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT));
    EXPECT_FALSE(Usable(GUILD_INVITE_LIST_CHILD_DECLINE)) << "the row waits";
    Click(GUILD_INVITE_LIST_CHILD_ACCEPT);
    EXPECT_EQ(m_world.requests.size(), 1u) << "a second accept starts nothing";
    // "182 5 " is six characters long, so the id begins at index 6. The broadcast must carry this
    // very id, or the list would not take the outcome for its own.
    const uint32_t id = (uint32_t)std::stoul(m_world.requests[0].substr(6));
    const GuildUiWords2 failed = {id, 7};
    Broadcast(UI_MSG_GUILD_RESULT, &failed);
    // Row 5 is still selected after the failure, so the button comes back without another press.
    EXPECT_TRUE(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT));
    // A double click presses accept.
    Press(5, true);
    EXPECT_EQ(m_world.requests.size(), 2u);
}

// A list is made anew for each rank, and row 7 is selected each time, so that a missing button
// comes from the rank and not from an empty selection.
TEST_F(GuildInvitesTest, ButtonsByListTypeAndRank) {
    Invite(7, GUILD_INVITE_ALLIANCE);
    const struct {
        uint32_t rank;
        bool buttons;
    } cases[] = {{4, false}, {5, true}};
    for (const auto& c : cases) {
        m_world.rank = c.rank;
        MakeList(GUILD_INVITE_ALLIANCE);
        Press(7);
        EXPECT_EQ(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT), c.buttons) << c.rank;
        EXPECT_EQ(Usable(GUILD_INVITE_LIST_CHILD_DECLINE), c.buttons) << c.rank;
        InContext([this] { FrameDestroy(m_list); });
    }
    // Guest invitations have no decline; accepting one travels to the inviting guild.
    m_world.invites.clear();
    Invite(8, GUILD_INVITE_GUEST);
    MakeList(GUILD_INVITE_GUEST);
    Press(8);
    // Checked with FrameIsShown rather than Usable, because decline has to be hidden here, not
    // merely disabled.
    EXPECT_FALSE(FrameIsShown(Button(GUILD_INVITE_LIST_CHILD_DECLINE)));
    Click(GUILD_INVITE_LIST_CHILD_ACCEPT);
    EXPECT_TRUE(m_world.requests.empty()) << "a visit, no answer to the module";
}

// The invitation is already in the module before the broadcast, yet the list makes its row only on
// the message. In the same way the row goes on the REMOVED message, although the entry is still in
// the module.
TEST_F(GuildInvitesTest, RowsFollowTheModulesMessagesAndBadRecordsAreDropped) {
    MakeList(GUILD_INVITE_MEMBER);
    EXPECT_EQ(Row(9), 0u);
    Invite(9, GUILD_INVITE_MEMBER);
    const GuildUiInvite added = {&m_world.invites[9]};
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, &added);
    EXPECT_NE(Row(9), 0u);
    Press(9);
    const GuildUiWord removed = {9};
    Broadcast(UI_MSG_GUILD_INVITE_REMOVED, &removed);
    EXPECT_EQ(Row(9), 0u);
    EXPECT_FALSE(Usable(GUILD_INVITE_LIST_CHILD_ACCEPT)) << "the selection went with the row";
    // Two kinds of bad record: one whose invitation pointer is null, and no record at all. Each is
    // dropped with one error line, which gives the two counted below.
    const GuildUiInvite missing = {nullptr};
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, &missing);
    Broadcast(UI_MSG_GUILD_INVITE_REMOVED, nullptr);
    EXPECT_EQ(m_world.errors.size(), 2u);
}

// An ownIndex of 0 stands for having no guild: only then are the title and the member list made,
// while the guest list is there in both cases.
TEST_F(GuildInvitesTest, PageWithoutAGuildHoldsTheTitleAndBothLists) {
    for (uint32_t own : {0u, 1u}) {
        m_world.ownIndex = own;
        uint32_t page = 0;
        InContext([&] { page = FrameCreate(0, 0, 61, GuildInvitesPageProc, 0, nullptr); });
        EXPECT_EQ(FrameGetChild(page, GUILD_INVITES_CHILD_CREATE_TITLE) != 0, own == 0);
        EXPECT_EQ(FrameGetChild(page, GUILD_INVITES_CHILD_MEMBER) != 0, own == 0);
        EXPECT_NE(FrameGetChild(page, GUILD_INVITES_CHILD_GUEST), 0u);
        if (!own) EXPECT_EQ(Text(FrameGetChild(page, GUILD_INVITES_CHILD_CREATE_TITLE)), Coded(526));
        InContext([&] { FrameDestroy(page); });
    }
}

TEST_F(GuildInvitesTest, InviteEditChecksTheGoldAsksItsConfirmationThenSendsAndEmpties) {
    uint32_t edit = 0, unknown = 0;
    InContext([&] {
        // The creation parameter is the invitation's kind: 1 has a definition, 7 has none.
        edit = FrameCreate(0, 0, 71, GuildInviteEditProc, 1, nullptr);
        unknown = FrameCreate(0, 0, 72, GuildInviteEditProc, 7, nullptr);
    });
    const size_t errors = m_world.errors.size();
    EXPECT_GE(errors, 1u) << "an unknown kind is logged";
    EXPECT_EQ(FrameGetChild(unknown, GUILD_INVITE_EDIT_CHILD_BUTTON), 0u) << "and its edit not made";
    const uint32_t button = FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_BUTTON);
    const uint32_t field = FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_EDIT);
    ASSERT_NE(button, 0u);
    ASSERT_NE(field, 0u);
    EXPECT_NE(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_GOLD), 0u) << "a kind with a cost shows it";
    // With nothing typed the button stays disabled; the changed notification below is what makes
    // the edit look again.
    EXPECT_FALSE(FrameIsEnabled(button));
    // Setting the text is followed by the notification that a user's typing would cause, so the
    // button's state is brought up to date.
    auto type = [&](const char16_t* name) {
        InContext([&] {
            CtlEditSetText(field, name);
            FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    };
    auto press = [&] { InContext([&] { FrameSendMsg(button, 85, 0, nullptr); }); };
    type(u"Guest");
    EXPECT_TRUE(FrameIsEnabled(button));

    // 99 gold: the short-of-gold box with the missing amount, nothing sent.
    m_world.gold = 99;
    press();
    ASSERT_EQ(m_world.boxes.size(), 1u);
    // The box must hold the same text that GuildInviteEditText gives for 99 gold, whose own
    // wording is tested with the invitation rules.
    EXPECT_EQ(m_world.boxes[0], InContextText([] {
                  return GuildInviteEditText(*GuildInviteDefGet(1), GUILD_INVITE_SHORT, 99, u"Guest");
              }));
    EXPECT_TRUE(m_world.confirms.empty());
    EXPECT_TRUE(m_world.requests.empty());

    // 100 gold: confirmation 524 first; cancelled sends nothing, confirmed sends and empties the edit.
    m_world.gold = 100;
    press();
    ASSERT_EQ(m_world.confirms.size(), 1u);
    EXPECT_EQ(m_world.confirms[0], InContextText([] {
                  return GuildInviteEditText(*GuildInviteDefGet(1), GUILD_INVITE_CONFIRM, 100, u"Guest");
              }));
    // The confirmation's child is looked up at each answer and not kept, since every press asks
    // anew. Notification 7 confirms and 8 cancels.
    auto answer = [&](unsigned notifyId) {
        InContext([&] { FrameNotify(FrameGetChild(edit, GUILD_INVITE_EDIT_CHILD_CONFIRM), notifyId, 0, 0); });
    };
    answer(8);
    EXPECT_TRUE(m_world.requests.empty());
    // The cancelled confirmation is spent, so a new press is needed before there is anything to
    // confirm.
    press();
    answer(7);
    ASSERT_EQ(m_world.requests.size(), 1u);
    EXPECT_EQ(m_world.requests[0].rfind("181/1 Guest ", 0), 0u) << m_world.requests[0];
    InContext([&] { EXPECT_EQ(CtlEditGetTextLength(field), 0u); });
    EXPECT_FALSE(FrameIsEnabled(button));
    // These frames are not in m_list, so TearDown would not destroy them.
    InContext([&] {
        FrameDestroy(edit);
        FrameDestroy(unknown);
    });
}
