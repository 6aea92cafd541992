// GuildAlliancePaneTest.cpp: the alliance pane over real frames and the scripted guild module: the guilds in
// categories by state, every button disabled without a selection, button 6 for the leader on a guild in
// state 1, a confirmed transaction disabling the buttons until its outcome, the invitation list coming and
// going with the alliance invitations, records without their data dropped, and the alliance leader's tabard.
#include "Vq/Ui/Game/Guild/GuildAlliancePane.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Guild/GuildAlliance.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/GuildInvites.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <memory>

namespace {

// Drives the alliance pane through real frame messages and checks what its frames show. SetUp
// prepares the transaction manager and three guilds in the scripted world, and each test adjusts
// m_world before Make creates the pane. Later changes are written to m_world first and then
// announced with Broadcast. Rows are looked up again by state and guild index through Row, because
// the pane may rebuild them. Frame calls that change or send something run inside InContext.
class GuildAlliancePaneTest : public GuildTest {
protected:
    // The manager comes first because the pane's confirmed requests go through it; parent 0 puts
    // failure boxes under the root. Guilds 1, 2 and 3 end up in alliance states 3, 2 and 1, so
    // each category has one candidate.
    void SetUp() override {
        GuildTest::SetUp();
        InContext([] { GuildTransactionInit(0); });
        m_world.allianceLeaderFlag = true;
        m_world.guilds[1].allianceState = 3;
        m_world.guilds[2] = {u"Second", u"SEC", 50, GUILD_UI_FACTION_NONE, 0, 2, false};
        m_world.guilds[3] = {u"Applicant", u"APP", 50, GUILD_UI_FACTION_NONE, 0, 1, false};
    }
    // The pane is destroyed before the base class takes its world down. The validity test covers a
    // pane that is already gone, and the zero test a test that didn't make one.
    void TearDown() override {
        InContext([this] {
            if (m_pane && FrameIsValid(m_pane)) FrameDestroy(m_pane);
        });
        GuildTest::TearDown();
    }
    // Makes an entry that lives as long as the fixture. Its rank is copied from the guild's state
    // at the time of the call, so a test that changes the state must do so before calling this.
    GuildAllianceEntry* Entry(uint32_t guildIndex) {
        m_entries.push_back(std::make_unique<GuildAllianceEntry>());
        GuildAllianceEntry* entry = m_entries.back().get();
        entry->guildIndex = guildIndex, entry->rank = m_world.guilds[guildIndex].allianceState;
        return entry;
    }
    void Make() {
        InContext([&] {
            m_pane = FrameCreate(0, 0, 70, GuildAlliancePaneProc, 0, nullptr);
            FrameSetRect(m_pane, {0, 0}, {500, 400});
        });
    }
    // Finds a guild's row inside the category whose child code is the state. A nonzero result
    // therefore shows that the guild is listed, and under which state; 0 means the category or the
    // row is missing.
    uint32_t Row(uint32_t state, uint32_t guildIndex) {
        const uint32_t category = FrameGetChild(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_LIST), state);
        return category ? FrameGetChild(category, GUILD_ALLIANCE_ROW_CODE_BASE + guildIndex) : 0;
    }
    // Sends the mouse press straight to the row's frame, so the selection doesn't depend on layout
    // or on a position on the screen.
    void Select(uint32_t state, uint32_t guildIndex) {
        InContext([&] {
            FrameMsgMouse mouse = {};
            FrameMsgSend(FrameFromId(Row(state, guildIndex)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    }
    // Both conditions are needed, since a button may be hidden in favour of another while the pane
    // shows the actions for the selected guild.
    bool Usable(uint32_t code) {
        const uint32_t button = FrameGetChild(m_pane, code);
        return FrameIsShown(button) && FrameIsEnabled(button);
    }
    // Covers the button codes from kick up to the end mark. Visibility isn't considered, so a
    // hidden button left enabled would count too.
    bool AnyEnabled() {
        for (uint32_t code = GUILD_ALLIANCE_BTN_KICK; code < GUILD_ALLIANCE_BTNS; ++code)
            if (FrameIsEnabled(FrameGetChild(m_pane, code))) return true;
        return false;
    }
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }

    uint32_t m_pane = 0;
    // Held through unique_ptr so that growing the vector doesn't move the entries: the world and
    // the broadcast records keep plain pointers to them.
    std::vector<std::unique_ptr<GuildAllianceEntry>> m_entries;
};

} // namespace

// The pane starts with an empty alliance, so there is nothing it could select by itself.
TEST_F(GuildAlliancePaneTest, WithoutAGuildSelectedEveryButtonIsDisabled) {
    Make();
    EXPECT_FALSE(AnyEnabled());
    // A guild arriving becomes a row of its state's category; a record without its entry is dropped.
    const GuildUiAllianceEntry record = {Entry(2)};
    Broadcast(UI_MSG_GUILD_ALLIANCE_ENTRY, &record);
    EXPECT_NE(Row(2, 2), 0u);
    const GuildUiAllianceEntry missing = {nullptr};
    Broadcast(UI_MSG_GUILD_ALLIANCE_ENTRY, &missing);
    // Exactly one error: the record with a null entry was logged, and the valid one before it was
    // not.
    EXPECT_EQ(m_world.errors.size(), 1u);
}

// Follows one request from selection to outcome. The button opens a confirmation, notice 7 from
// the confirmation sends the request, and the buttons stay disabled until the result with that
// request's id arrives. A second round answers the confirmation with notice 8 and must send
// nothing.
TEST_F(GuildAlliancePaneTest, TheLeaderConfirmsAGuildInState1AndThePendingTransactionDisablesTheButtons) {
    m_world.alliance = {Entry(1), Entry(2), Entry(3)};
    Make();
    for (auto [state, guild] : {std::pair{3u, 1u}, {2u, 2u}, {1u, 3u}}) EXPECT_NE(Row(state, guild), 0u) << guild;
    Select(1, 3);
    InContext([&] { EXPECT_EQ(CtlTextGetColor(FrameGetChild(Row(1, 3), GUILD_ALLIANCE_ROW_CHILD_TITLE)), GUILD_UI_COLOUR_SELECTED); });
    EXPECT_TRUE(Usable(GUILD_ALLIANCE_BTN_ACCEPT));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_pane, GUILD_ALLIANCE_BTN_KICK))) << "6 instead of 3";

    InContext([&] { FrameSendMsg(FrameGetChild(m_pane, GUILD_ALLIANCE_BTN_ACCEPT), 85, 0, nullptr); });
    ASSERT_EQ(m_world.confirms.size(), 1u);
    EXPECT_TRUE(m_world.requests.empty()) << "nothing before the confirmation";
    InContext([&] { FrameNotify(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_CONFIRM), 7, 0, 0); });
    ASSERT_EQ(m_world.requests.size(), 1u);
    EXPECT_FALSE(AnyEnabled()) << "a transaction pending";
    // The scripted module logs each request as text whose last word is the transaction id. The
    // text after the last space is converted, so a request ending in " 1" gives id 1.
    const uint32_t id = (uint32_t)std::stoul(m_world.requests[0].substr(m_world.requests[0].rfind(' ') + 1));
    // Result 7 is a failure, yet the button becomes usable again: GuildTransactionComplete forgets
    // the record for any result, and the pane waits just for the transaction to end.
    const GuildUiWords2 failed = {id, 7};
    Broadcast(UI_MSG_GUILD_RESULT, &failed);
    EXPECT_TRUE(Usable(GUILD_ALLIANCE_BTN_ACCEPT));

    // Kicking guild 2 is cancelled: nothing is sent.
    Select(2, 2);
    EXPECT_TRUE(Usable(GUILD_ALLIANCE_BTN_KICK));
    InContext([&] { FrameSendMsg(FrameGetChild(m_pane, GUILD_ALLIANCE_BTN_KICK), 85, 0, nullptr); });
    InContext([&] { FrameNotify(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_CONFIRM), 8, 0, 0); });
    // The single request is still the one confirmed above.
    EXPECT_EQ(m_world.requests.size(), 1u);
    EXPECT_TRUE(Usable(GUILD_ALLIANCE_BTN_KICK));
}

// Two invitations are needed to tell "goes with the last" from "goes with any": after slot 4 is
// removed the list must stay for slot 5.
TEST_F(GuildAlliancePaneTest, TheInvitationListComesWithTheFirstAllianceInvitationAndGoesWithTheLast) {
    Make();
    EXPECT_EQ(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_INVITES), 0u);
    for (uint32_t slot : {4u, 5u}) {
        GuildInviteEntry invite = {};
        // Six letters and the terminator are 7 characters of 2 bytes, hence 14.
        std::memcpy(invite.guildName, u"Allies", 14);
        invite.slot = slot, invite.kind = GUILD_INVITE_ALLIANCE;
        m_world.invites[slot] = invite;
        // The record points to the invitation stored in the world, which outlives this pass of the
        // loop; the local copy does not.
        const GuildUiInvite added = {&m_world.invites[slot]};
        Broadcast(UI_MSG_GUILD_INVITE_ADDED, &added);
        EXPECT_NE(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_INVITES), 0u);
    }
    for (uint32_t slot : {4u, 5u}) {
        // Removed from the world before the broadcast, so a pane that reads the invitations again
        // on the message already finds it gone.
        m_world.invites.erase(slot);
        const GuildUiWord removed = {slot};
        Broadcast(UI_MSG_GUILD_INVITE_REMOVED, &removed);
        // True is expected for slot 4, when slot 5 is still there, and false for slot 5.
        EXPECT_EQ(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_INVITES) != 0, slot == 4) << slot;
    }
}

// The context is created before the pane, so the collapsed state has a place to be kept. The steps
// check the bit in the context, the visibility of the rows and the header's own state, because
// each could get out of step with the others.
TEST_F(GuildAlliancePaneTest, CategoryHeadersCollapseTheirGuildsAndTheContextKeepsIt) {
    InContext([] { GuildContextCreate(); });
    Make();
    for (uint32_t guildIndex : {2u, 3u}) {
        const GuildUiAllianceEntry record = {Entry(guildIndex)};
        Broadcast(UI_MSG_GUILD_ALLIANCE_ENTRY, &record);
    }
    Select(2, 2);
    auto header = [&](uint32_t state) {
        return FrameGetChild(FrameGetChild(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_LIST), state),
                             GUILD_ALLIANCE_CATEGORY_CHILD_HEADER);
    };
    // Runs a frame pass before asking, so that changes the pane has left for the next pass are
    // included in the answer.
    auto rowShown = [&](uint32_t state, uint32_t guildIndex) {
        RunPass(16);
        return FrameIsShown(Row(state, guildIndex)) != 0;
    };
    EXPECT_TRUE(rowShown(2, 2));

    // State 2 closed from its header: its bit in the context, its guild hidden, state 1 untouched; the
    // header's own notices select nothing.
    InContext([&] { CtlBtnClick(UiCtlGroupHeaderGetExpandButton(header(2))); });
    // One bit per state: closing state 2 alone gives 1 << 2 = 4.
    InContext([&] { EXPECT_EQ(GuildContextGet()->collapsedAlliance, 1u << 2); });
    EXPECT_FALSE(rowShown(2, 2));
    EXPECT_TRUE(rowShown(1, 3));
    // Guild 2 is hidden but still has the selected colour, so the click on the header didn't clear
    // the selection.
    InContext([&] { EXPECT_EQ(CtlTextGetColor(FrameGetChild(Row(2, 2), GUILD_ALLIANCE_ROW_CHILD_TITLE)), GUILD_UI_COLOUR_SELECTED); });

    // The rows made again by the next record stay closed, and the header shows it.
    Select(1, 3);
    EXPECT_FALSE(rowShown(2, 2));
    // Starts at 2, which is neither expected answer, so reading 0 afterwards shows that the header
    // really wrote its state.
    uint32_t open = 2;
    InContext([&] { FrameSendMsg(header(2), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, (uintptr_t)&open, nullptr); });
    EXPECT_EQ(open, 0u);

    InContext([&] { CtlBtnClick(UiCtlGroupHeaderGetExpandButton(header(2))); });
    InContext([&] { EXPECT_EQ(GuildContextGet()->collapsedAlliance, 0u); });
    EXPECT_TRUE(rowShown(2, 2));
    InContext([] { GuildContextDestroy(); });
}

// The help text and the invite edit of category 1 depend on the leading guild's status, here guild
// 1. The test passes from status 10 to 20 and then checks that a later selection leaves the edit
// alone.
TEST_F(GuildAlliancePaneTest, Category1HelpTextAndInviteEditFollowTheStatusAndKeepWhatIsTyped) {
    m_world.alliance = {Entry(3)};
    m_world.guilds[1].status = 10;
    Make();
    auto child = [&](uint32_t code) {
        return FrameGetChild(FrameGetChild(FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_LIST), 1), code);
    };
    // Returns the help control's coded text as a string. An empty array gives an empty string, so
    // its pointer isn't read in that case.
    auto help = [&] {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(child(GUILD_ALLIANCE_CATEGORY_CHILD_HELP), &coded); });
        return coded.Count() ? std::u16string((const wchar*)coded.Ptr()) : std::u16string();
    };
    // The expected text goes through the same lookup as the pane's, so the comparison doesn't
    // depend on the wording.
    auto coded = [&](uint32_t textId) {
        std::u16string text;
        InContext([&] { text = TextGet(textId); });
        return text;
    };
    // The leading guild below status 20: 33165, no invite edit.
    EXPECT_EQ(help(), coded(33165));
    EXPECT_EQ(child(GUILD_ALLIANCE_CATEGORY_CHILD_INVITE), 0u);

    // Status 20 with a faction: 514 and the alliance invite edit.
    m_world.guilds[1].status = 20;
    m_world.guilds[1].faction = 1;
    // The message carries just the guild index and the status. The faction was set in the world
    // beforehand, since the pane has no other way to learn of it from this record.
    const GuildUiWords2 status = {1, 20};
    Broadcast(UI_MSG_GUILD_STATUS, &status);
    EXPECT_EQ(help(), coded(514));
    const uint32_t invite = child(GUILD_ALLIANCE_CATEGORY_CHILD_INVITE);
    ASSERT_NE(invite, 0u);
    const uint32_t field = FrameGetChild(invite, GUILD_INVITE_EDIT_CHILD_EDIT);
    InContext([&] { CtlEditSetText(field, u"Allies"); });

    // A selection rebuilds the rows, not the edit: the typed name stays.
    Select(1, 3);
    // The same frame id shows that the edit was not made anew, and the length 6 that "Allies" is
    // still in it.
    EXPECT_EQ(child(GUILD_ALLIANCE_CATEGORY_CHILD_INVITE), invite);
    InContext([&] { EXPECT_EQ(CtlEditGetTextLength(field), 6u); });
}

TEST_F(GuildAlliancePaneTest, TheAllianceLeadersTabardShowsWhileItsGuildHasACape) {
    // The own guild leads and has a cape: its tabard behind the list.
    m_world.allianceLeader = 1;
    m_world.guilds[1].hasCape = true;
    m_world.guilds[1].cape[0] = 3;
    Make();
    // The frame is looked up once and the same id is used to the end, so the test also expects the
    // pane to show and hide one tabard frame and not to replace it.
    uint32_t tabard = 0;
    InContext([&] { tabard = FrameGetChild(m_pane, GUILD_ALLIANCE_CHILD_TABARD); });
    ASSERT_NE(tabard, 0u);
    EXPECT_TRUE(FrameIsShown(tabard));
    // Guild 2 takes the lead (its entry of state 3) without a cape: no tabard; its record brings one.
    m_world.guilds[2].allianceState = 3;
    m_world.allianceLeader = 2;
    GuildAllianceEntry* lead = Entry(2);
    const GuildUiAllianceEntry entry = {lead};
    Broadcast(UI_MSG_GUILD_ALLIANCE_ENTRY, &entry);
    EXPECT_FALSE(FrameIsShown(tabard));
    m_world.guilds[2].hasCape = true;
    // Both records carry an index and no data. Guild 2 already has its cape in the world when the
    // record of guild 3 arrives, so the tabard staying hidden shows that the pane looks at the
    // index.
    const GuildUiRecord other = {3, nullptr}, leader = {2, nullptr};
    Broadcast(UI_MSG_GUILD_RECORD_SET, &other);
    EXPECT_FALSE(FrameIsShown(tabard)) << "another guild's record";
    Broadcast(UI_MSG_GUILD_RECORD_ADDED, &leader);
    EXPECT_TRUE(FrameIsShown(tabard));
}

// Checks one row's parts in turn: tabard, faction points, name, layout, selection and highlight.
// Guild 2 has a cape and guild 3 has none, so each tabard check has its counterpart.
TEST_F(GuildAlliancePaneTest, AGuildRowShowsItsTabardFactionPointsAndNameAndTheSelection) {
    m_world.guilds[2].points = 1234;
    m_world.guilds[2].hasCape = true;
    GuildAllianceEntry* second = Entry(2);
    GuildAllianceEntry* applicant = Entry(3);
    // The order matters: guild 2 comes first and is the one expected to be selected before any
    // press.
    m_world.alliance = {second, applicant};
    Make();
    const auto child = [&](uint32_t state, uint32_t guild, uint32_t code) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameGetChild(Row(state, guild), code); });
        return frame;
    };
    // Asks the row's selection control for its state bits. They start at 0, so a control that
    // doesn't answer reads as not selected.
    const auto selected = [&](uint32_t state, uint32_t guild) {
        uint32_t bits = 0;
        InContext([&] {
            FrameSendMsg(child(state, guild, GUILD_ALLIANCE_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_GET_STATE, 0,
                         &bits);
        });
        return (bits & GM_CTL_SELECTION_SELECTED) != 0;
    };
    ASSERT_NE(Row(2, 2), 0u);
    EXPECT_TRUE(FrameIsShown(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_TABARD))) << "a guild with a cape";
    EXPECT_FALSE(FrameIsShown(child(1, 3, GUILD_ALLIANCE_ROW_CHILD_TABARD))) << "none without";
    InContext([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_FACTION), &coded);
        EXPECT_EQ(std::u16string((const wchar*)coded.Ptr()), std::u16string(TextFormat(34456, TEXT_PARAM_NUM1, 1234u)));
        // The array is used for a second text, so the first one is cleared out.
        coded.Clear();
        CtlTextGetCodedText(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_TITLE), &coded);
        EXPECT_EQ(std::u16string((const wchar*)coded.Ptr()),
                  std::u16string(TextFormat(510, TEXT_PARAM_STR1, u"Second", TEXT_PARAM_STR1 + 1, u"SEC")));
    });
    // The guild's record without a cape any more: its row's tabard goes. Then, laid out in one line: the
    // tabard's place at the left, the name beside it, the faction points at the right.
    m_world.guilds[2].hasCape = false;
    const GuildUiRecord record = {2, nullptr};
    Broadcast(UI_MSG_GUILD_RECORD_SET, &record);
    EXPECT_FALSE(FrameIsShown(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_TABARD)));
    // The pass lets the layout run; the positions compared below come from it.
    RunPass(16);
    InContext([&] {
        MathVec2 tabard = {}, title = {}, titleSize = {}, faction = {};
        FrameGetGeometry(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_TABARD), &tabard, nullptr, nullptr, nullptr);
        FrameGetGeometry(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_TITLE), &title, &titleSize, nullptr, nullptr);
        FrameGetGeometry(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_FACTION), &faction, nullptr, nullptr, nullptr);
        EXPECT_LT(tabard.x, title.x);
        EXPECT_GT(titleSize.x, 0.f);
        // The faction points start at or beyond the right end of the name, so the two don't
        // overlap.
        EXPECT_GE(faction.x, title.x + titleSize.x);
    });
    // The first guild is selected; a press on another row moves the selection border with it.
    EXPECT_TRUE(selected(2, 2));
    EXPECT_FALSE(selected(1, 3));
    Select(1, 3);
    EXPECT_TRUE(selected(1, 3));
    EXPECT_FALSE(selected(2, 2));
    // The mouse over a row lights its border, and leaving puts it out.
    const auto lit = [&](uintptr_t over) {
        uint32_t bits = 0;
        InContext([&] {
            FrameMsgSend(FrameFromId(Row(2, 2)), FRAME_MSG_MOUSE_HOVER, over, nullptr);
            FrameSendMsg(child(2, 2, GUILD_ALLIANCE_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_GET_STATE, 0, &bits);
        });
        return (bits & GM_CTL_SELECTION_HIGHLIGHTED) != 0;
    };
    EXPECT_TRUE(lit(1));
    EXPECT_FALSE(lit(0));
}
