// PtButtonsTest.cpp: the party buttons, the invite panel on the fake clock, the join panel, the mode panel and
// the ready choice of the player's own entry.
#include "Vq/Ui/Game/Party/PtButtons.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include "Base/Services/ClipboardLocal.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLocal.h"
#include "Platform/Clipboard/PlatClipboardFake.h"

namespace {

using Requests = std::vector<std::string>;

// Drives the party's buttons and panels against a fake world and checks what they send and how
// they look. A test fills m_world, makes a frame, then works it with clicks, notifications, UI
// messages or a selection. What the frame sends lands in m_world.requests as a number and its
// arguments, and its notifications land in m_notes. Requests pile up through a test, so later
// expectations repeat the earlier ones. RunPass moves the clock that limits how often an
// invitation goes out.
class PtButtonsTest : public PtTest {
protected:
    void Click(uint32_t frame) {
        InContext([&] { CtlBtnClick(frame); });
    }
    void Type(uint32_t invite, const wchar* text) {
        InContext([&] {
            const uint32_t edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
};

} // namespace

TEST_F(PtButtonsTest, TwoInviteClicksWithinASecondSendOneRequest) {
    const uint32_t invite = MakeUnderParent(PtInviteProc, 0);
    // The kind picks the request: 2 sends 160 with the id, while 1, used in the next test, sends
    // 159.
    InContext([&] { PtInviteSetTarget(invite, 2, 33); });
    const uint32_t button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    struct Step {
        uint32_t afterMs;
        Requests requests;
    };
    // The waits add up, so the clicks fall at 0, 999, 1000 and 1500 ms. The one at 1000 passes
    // because a full second since the last sent request is enough, and the dropped click at 999
    // did not restart the wait. The one at 1500 comes only 500 ms after the second request.
    const Step steps[] = {
        {0, {"160 33"}},
        {999, {"160 33"}}, // within the second: dropped
        {1, {"160 33", "160 33"}},
        {500, {"160 33", "160 33"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.afterMs);
        RunPass(step.afterMs);
        Click(button);
        EXPECT_EQ(m_world.requests, step.requests);
    }
}

TEST_F(PtButtonsTest, TypedNameWinsOverTheTargetAndAnEmptyPanelSendsNothing) {
    const uint32_t invite = MakeUnderParent(PtInviteProc, 0);
    const uint32_t button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button)); // no text, no target
    InContext([&] { PtInviteSetTarget(invite, 1, 66); });
    EXPECT_TRUE(FrameIsEnabled(button));
    Type(invite, u"Bryn Hale");
    Click(button);
    EXPECT_EQ(m_world.requests, Requests{"161 Bryn Hale"});
    // Steps over the one-second limit; otherwise the next click would be dropped and the fallback
    // to the target never seen.
    RunPass(1000);
    Type(invite, u"");
    Click(button);
    EXPECT_EQ(m_world.requests, (Requests{"161 Bryn Hale", "159 66"}));
    // The target forgotten: the button goes off and nothing is sent.
    RunPass(1000);
    InContext([&] { PtInviteSetTarget(invite, 0, 66); });
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(std::u16string(PtInviteGetHint(invite)), u"");
    InContext([&] { PtInviteSetEnabled(invite, false, true); });
    EXPECT_EQ(CtlSendMsg85Get(invite), 0u);
}

TEST_F(PtButtonsTest, TheTargetsNameIsTheEmptyEditsHint) {
    CPlatClipboardFake clipboard;
    ClipboardSetPlatform(&clipboard);
    const uint32_t invite = MakeUnderParent(PtInviteProc, 0);
    const uint32_t edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
    // What the edit shows while empty, read as its copy (which takes the hint while it shows), with the text
    // system's decoding of the coded hint stood in by a decoded text.
    auto shown = [&] {
        // Cleared first, so that a copy which writes nothing reads as empty and not as the
        // previous call's text.
        clipboard.text.clear();
        InContext([&] {
            // Sent on both calls, so the second check also covers a name decoded after the target
            // is gone: it must not appear as the hint.
            const FrameMsgTextDecoded decoded = {0, u"Nameless One"};
            FrameMsgSend(FrameArg(edit), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, nullptr);
            constexpr uint32_t KEY_C = 67;
            const FrameMsgKey copy = {KEY_C, 0, EVENT_MOD_CTRL};
            FrameMsgSend(FrameArg(edit), FRAME_MSG_KEY_DOWN, (uintptr_t)&copy, nullptr);
        });
        return clipboard.text;
    };
    InContext([&] { PtInviteSetTarget(invite, 2, 33); });
    EXPECT_EQ(shown(), u"Nameless One");
    InContext([&] { PtInviteSetTarget(invite, 0, 0); });
    EXPECT_EQ(shown(), u"");
    // The fake lives on this test's stack, so the clipboard service has to let go of it before the
    // test returns. An ASSERT above that returned early would skip this line.
    ClipboardSetPlatform(nullptr);
}

TEST_F(PtButtonsTest, LeaveButtonShowsOnlyInAPartyOfTwoOrMore) {
    m_world.parties[0].players = {{1, 0, 1}};
    const uint32_t leave = MakeUnderParent(PtButtonsProc, PARTY_BUTTON_LEAVE);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
    };
    // The steps build on one another: the henchman joins a party that is back to one member, and
    // the last step hides the button although two remain.
    const Step steps[] = {
        {"alone", [] {}, false},
        {"a hero joins", [&] { AddHero(0, 1, 40, 7); }, true},
        {"the hero leaves", [&] { RemoveHero(0, 1, 40); }, false},
        {"a henchman joins", [&] { AddNpc(0, 300); }, true},
        {"the party is busy", [&] {
             m_world.busy = true;
             const PartyUiWord lock = {1};
             Send(UI_MSG_PARTY_LOCK, &lock);
         }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        InContext([&] { EXPECT_EQ(FrameIsShown(leave) != 0, step.shown); });
    }
    m_world.busy = false;
    // Leaving also gives up the player's own heroes: agent 40 of player 1 is hero 7, so 162 is
    // followed by 38 with the hero's number, not the agent's.
    m_world.parties[0].owned = {{40, 1, 7, {0, 0}, 0}};
    InContext([&] { FrameSendMsg(leave, PT_BUTTONS_MSG_CLICK, 0, nullptr); });
    EXPECT_EQ(m_world.requests, (Requests{"162", "38 7"}));
}

TEST_F(PtButtonsTest, RemoveButtonFollowsTheSelectionAndWhoLeads) {
    const uint32_t remove = MakeUnderParent(PtButtonsProc, PARTY_BUTTON_REMOVE);
    struct Case {
        const char* what;
        bool leader;
        PartySelection selection;
        bool enabled;
        uint32_t tooltip;
    };
    // A hero's id packs the owner above the agent: 1 << 16 | 40 is 65576, agent 40 of player 1. An
    // own hero can be removed without leading, another player's hero not even by the leader
    // (51805). Other players and henchmen need the leader (51806 otherwise), and the leader cannot
    // remove himself. A sent invitation has a tooltip of its own, 1211.
    const Case cases[] = {
        {"own hero, not leading", false, {3, 1, 1 << 16 | 40}, true, 1209},
        {"another's hero", true, {3, 1, 2 << 16 | 41}, false, 51805},
        {"a player, not leading", false, {9, 1, 2}, false, 51806},
        {"a player, leading", true, {9, 1, 2}, true, 1209},
        {"the leader himself", true, {9, 1, 1}, false, 1209},
        {"a henchman, not leading", false, {2, 1, 300}, false, 51806},
        {"a sent invitation", true, {5, 1, 77}, true, 1211},
        {"nothing", true, {0, 0, 0}, false, 1209},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No leader message is sent, so the selection message alone has to make the button weigh
        // both the leader and the selection.
        m_world.leader = c.leader;
        InContext([&] { FrameSendMsg(remove, PT_BUTTONS_MSG_SET_SELECTION, (uintptr_t)&c.selection, nullptr); });
        EXPECT_EQ(FrameIsEnabled(remove) != 0, c.enabled);
        EXPECT_EQ(PtButtonsGetTooltip(remove), c.tooltip);
    }
    m_world.heroOfAgent[40] = 7;
    const PartySelection hero = {3, 1, 1 << 16 | 40};
    m_world.leader = false;
    InContext([&] { FrameSendMsg(remove, PT_BUTTONS_MSG_SET_SELECTION, (uintptr_t)&hero, nullptr); });
    m_notes.clear();
    Click(remove);
    EXPECT_EQ(m_world.requests, Requests{"38 7"});
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.front().first, (unsigned)PT_BUTTONS_NOTIFY_CLICKED);
    EXPECT_FALSE(FrameIsEnabled(remove)); // the selection was spent
}

TEST_F(PtButtonsTest, JoinAndDeclineAppearOnlyForALeaderAndActOnTheSelectedInvitation) {
    m_world.invitesIn = {21, 22};
    m_world.leader = false;
    const uint32_t join = MakeUnderParent(PtJoinProc, 0);
    EXPECT_FALSE(Shown(join, PT_JOIN_CHILD_JOIN));
    EXPECT_FALSE(Shown(join, PT_JOIN_CHILD_DECLINE));
    m_world.leader = true;
    Send(UI_MSG_PARTY_LEADER, nullptr);
    EXPECT_TRUE(Shown(join, PT_JOIN_CHILD_JOIN));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(join, PT_JOIN_CHILD_JOIN))); // the first invitation is selected
    Click(FrameGetChild(join, PT_JOIN_CHILD_DECLINE));
    EXPECT_EQ(m_world.requests, Requests{"158 21"});
    // The declined invitation keeps its place until it ends, so join stays off although 22 is
    // waiting.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(join, PT_JOIN_CHILD_JOIN)));
    InviteEnded(21, 2);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(join, PT_JOIN_CHILD_JOIN))); // 22 took its place
    Click(FrameGetChild(join, PT_JOIN_CHILD_JOIN));
    EXPECT_EQ(m_world.requests, (Requests{"158 21", "156 22"}));
    m_notes.clear();
    InviteEnded(22, 0);
    ASSERT_FALSE(m_notes.empty());
    EXPECT_EQ(m_notes.front(), (std::pair<unsigned, uintptr_t>{7, 0})); // no invitation left
}

TEST_F(PtButtonsTest, ModeButtonsDrawThePartysModeAndTheNonLeadersState) {
    const uint32_t panel = Make(PtModePanelProc, 0);
    const uint32_t on = FrameGetChild(panel, PT_MODE_CHILD_ON), off = FrameGetChild(panel, PT_MODE_CHILD_OFF);
    struct Case {
        bool mode, leader, busy;
        uint32_t onState, offState;
    };
    // State 1 marks the mode in force and 0 the one that can be chosen. The one not in force turns
    // to 2 when the player does not lead or the party is busy, while the one in force keeps 1.
    const Case cases[] = {
        {false, true, false, 0, 1},
        {true, true, false, 1, 0},
        {true, false, false, 1, 2},
        {false, true, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.leader << c.busy);
        m_world.mode = c.mode, m_world.leader = c.leader, m_world.busy = c.busy;
        InContext([&] {
            EXPECT_EQ(PtModeButtonState(on), c.onState);
            EXPECT_EQ(PtModeButtonState(off), c.offState);
            EXPECT_EQ(PtModeButtonImage(on), c.onState + 3);
            EXPECT_EQ(PtModeButtonImage(off), c.offState);
        });
    }
    // The world still holds the last row, mode off and party busy. Neither keeps a press from
    // sending its button's own value, 1 for on and 0 for off.
    Press(on);
    Press(off);
    EXPECT_EQ(m_world.requests, (Requests{"155 1", "155 0"}));
}

TEST_F(PtButtonsTest, ReadyMenuSendsOnlyAChange) {
    m_world.controlled = 500;
    m_world.playerAgents[1] = 500;
    m_world.parties[0].players = {{1, 0, 1}};
    PartyUiEntry record = {0, &m_world.parties[0].players[0]};
    const uint32_t entry = Make(PtPlayerProc, (uintptr_t)&record);
    const uint32_t menu = FrameGetChild(entry, PT_PLAYER_CHILD_READY);
    ASSERT_TRUE(menu);
    // Item 1 asks for ready, item 2 for not ready. Sending 175 does not mark the player ready
    // here, so the test adds him to the ready set itself between the two pairs of picks.
    auto pick = [&](uint32_t item) { InContext([&] { FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_PICKED, item, 0); }); };
    pick(1);
    pick(2); // not ready yet: nothing to clear
    m_world.ready.insert(1);
    pick(1);
    pick(2);
    EXPECT_EQ(m_world.requests, (Requests{"175 1", "175 0"}));
    // Another player's entry, an observer and a game map have no ready button.
    m_world.observer = true;
    PartyUiEntry again = {0, &m_world.parties[0].players[0]};
    const uint32_t observed = Make(PtPlayerProc, (uintptr_t)&again, 0x300, 2);
    EXPECT_FALSE(FrameGetChild(observed, PT_PLAYER_CHILD_READY));
    // Without a controlled character, a player whose agent is not known is not taken for the local player.
    m_world.observer = false;
    // Player 2 has no entry in playerAgents. Should his agent read as 0, it would equal the
    // controlled 0, so a bare comparison is not enough.
    m_world.controlled = 0;
    m_world.parties[0].players.push_back({2, 0, 1});
    PartyUiEntry agentless = {0, &m_world.parties[0].players[1]};
    const uint32_t other = Make(PtPlayerProc, (uintptr_t)&agentless, 0x300, 3);
    EXPECT_FALSE(FrameGetChild(other, PT_PLAYER_CHILD_READY));
}
