// PtMinionRosterTest.cpp: the minion roster's groups by creature flags, its headings, other parties'
// messages, the selection, and the "PartyMinions" window's size as groups fold.
#include "Vq/Ui/Game/Party/PtMinionRoster.h"

#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

// Drives the minion roster and the window around it with party messages and frame notifications,
// then reads back child lists, headings, recorded notes and sizes. Each test fills the fake
// world's creature flags and party minions first, because the roster is built from them when it is
// created. Later changes go through the fixture's add, remove and send helpers, so the checks see
// how a live roster reacts.
TEST_F(PtTest, MinionFlagsDecideTheGroupAndTheLastAgentHidesItsHeading) {
    m_world.monsterFlags = {{1, 0x100}, {2, 0x4000}, {3, 0}, {4, 0x4100}, {5, 0x400}};
    m_world.parties[0].minions = {1, 3};
    const uint32_t roster = MakeUnderParent(PtMinionRosterProc, 0);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> first, second;
        bool firstHeading, secondHeading;
    };
    // The steps share one roster and build on each other, so their order matters: agent 2 from the
    // second step is still expected in the last. Agent 3, in the party from the start with flags
    // 0, is never expected in either list.
    const Step steps[] = {
        {"created", [] {}, {1}, {}, true, false},
        {"a second-group creature", [&] { AddMinion(0, 2); }, {1}, {2}, true, true},
        {"neither flag: not listed", [&] { AddMinion(0, 5); }, {1}, {2}, true, true},
        {"both flags: the second group", [&] { AddMinion(0, 4); }, {1}, {2, 4}, true, true},
        {"another party's", [&] { AddMinion(12, 6); }, {1}, {2, 4}, true, true},
        {"another party's removal", [&] {
             // Agent 1 is listed for party 0 at this point, so a roster that matched the agent and
             // ignored party 12 would lose it here.
             const PartyUiWords2 record = {12, 1};
             Send(UI_MSG_PARTY_MINION_REMOVED, &record);
         }, {1}, {2, 4}, true, true},
        {"the last of the first group leaves", [&] { RemoveMinion(0, 1); }, {}, {2, 4}, false, true},
        {"and comes back", [&] { AddMinion(0, 1); }, {1}, {2, 4}, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Codes(roster, PT_MINION_CHILD_FIRST_LIST), step.first);
        EXPECT_EQ(Codes(roster, PT_MINION_CHILD_SECOND_LIST), step.second);
        EXPECT_EQ(Shown(roster, PT_MINION_CHILD_FIRST_HEADING), step.firstHeading);
        EXPECT_EQ(Shown(roster, PT_MINION_CHILD_SECOND_HEADING), step.secondHeading);
    }
    // Emptied so that the count of one below belongs to the duplicate add alone.
    m_world.errors.clear();
    AddMinion(0, 2); // listed already
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(Codes(roster, PT_MINION_CHILD_SECOND_LIST), (std::vector<uint32_t>{2, 4}));
}

TEST_F(PtTest, MinionSelectionComesFromItsEntriesAndClearsOnlyForTheCurrentOne) {
    m_world.monsterFlags = {{1, 0x100}, {2, 0x100}};
    m_world.parties[0].minions = {1, 2};
    const uint32_t roster = MakeUnderParent(PtMinionRosterProc, 0);
    auto choose = [&](uint32_t agent, PartySelection selection) {
        InContext([&] { FrameNotify(Item(roster, PT_MINION_CHILD_FIRST_LIST, agent), PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&selection, 0); });
    };
    m_notes.clear();
    choose(1, {2, 1, 1});
    choose(2, {2, 0, 2}); // clearing another's: nothing
    choose(1, {2, 0, 1});
    // Three calls give two notes: agent 2's clear is dropped because agent 1 is current, and agent
    // 1's own clear arrives as all zeros, not as {2, 0, 1}.
    EXPECT_EQ(m_notes, (std::vector<std::pair<unsigned, uintptr_t>>{{8, Sel(2, 1, 1)}, {8, Sel(0, 0, 0)}}));
    // Party 0 still has two minions here, so the missing list comes from the style and not from an
    // empty party.
    const uint32_t empty = Make(PtMinionRosterProc, 0, 0x300 | PT_MINION_STYLE_EMPTY, 3);
    EXPECT_FALSE(FrameGetChild(empty, PT_MINION_CHILD_FIRST_LIST));
}

TEST_F(PtTest, FoldingAGroupShrinksTheWindowNeverBelowTwoHundredWide) {
    // Three of the four agents fall in the first group, the one folded below.
    m_world.monsterFlags = {{1, 0x100}, {2, 0x100}, {3, 0x100}, {4, 0x4000}};
    m_world.parties[0].minions = {1, 2, 3, 4};
    const uint32_t window = Make(PtPartyMinionsProc, 0);
    // The starting width of 120 lies under the minimum, so the width check on the open window
    // proves that it grew.
    InContext([&] { FrameSetRect(window, {100, 100}, {120, 50}); });
    RunPass(16);
    auto height = [&] {
        MathVec2 size;
        InContext([&] {
            FrameSendMsg(window, FRAME_MSG_EX, 0, nullptr); // no-op for the window: its size stands
            FrameGetGeometry(window, nullptr, &size, nullptr, nullptr);
        });
        return size;
    };
    // A party message makes the window take its roster's size.
    AddNpc(0, 300);
    RunPass(16);
    const MathVec2 open = height();
    EXPECT_GE(open.x, PT_MINIONS_MIN_WIDTH);
    uint32_t roster = 0;
    InContext([&] { roster = CtlViewGetPage(FrameGetChild(window, PT_MINIONS_CHILD_VIEW)); });
    ASSERT_TRUE(roster);
    InContext([&] {
        const uint32_t heading = FrameGetChild(roster, PT_MINION_CHILD_FIRST_HEADING);
        FrameNotify(heading, 7, 0, 0); // folded
    });
    RunPass(16);
    // A second party message has the window take its size again, now with the group folded.
    AddNpc(0, 301);
    RunPass(16);
    const MathVec2 folded = height();
    EXPECT_LT(folded.y, open.y);
    EXPECT_GE(folded.x, PT_MINIONS_MIN_WIDTH);
    EXPECT_FALSE(Shown(roster, PT_MINION_CHILD_FIRST_LIST));
}
