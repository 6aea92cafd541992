// PtRosterTest.cpp: the party roster over a scripted party module: counts and their notifications, entries in
// the module's order, duplicates and removals of unknown members, the selection of received invitations, the
// team agents' lists and the minion panel.
#include "Vq/Ui/Game/Party/PtRoster.h"

#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/PtMinionRoster.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

namespace {

using Notes = std::vector<std::pair<unsigned, uintptr_t>>;

// Drives a roster frame through a scripted party module: a test prepares m_world, creates the
// roster so that it starts from that state, then changes members through the fixture's helpers or
// sends the messages itself. Results are read back from three sides: the codes of the child lists,
// the answers to queries run in context, and the notifications gathered in m_notes. State carries
// over within a test, so the steps of a table depend on their order, and m_notes or the error log
// is cleared wherever a check must cover one step alone.
class PtRosterTest : public PtTest {
protected:
    PtRosterCounts Counts(uint32_t roster) {
        PtRosterCounts counts;
        InContext([&] { EXPECT_TRUE(PtRosterGetCounts(roster, &counts)); });
        return counts;
    }
    PartySelection Selection(uint32_t roster) {
        // The selection starts zeroed, so a roster that writes no answer reads as having nothing
        // selected.
        PartySelection selection = {};
        InContext([&] { FrameSendMsg(roster, PT_ROSTER_MSG_GET_SELECTION, 0, &selection); });
        return selection;
    }
    // Only the count notifications.
    Notes CountNotes() {
        // Copies the matching notes in their order and leaves m_notes whole, so selection notes
        // cannot upset a count check.
        Notes notes;
        for (auto& note : m_notes)
            if (note.first == PT_ROSTER_NOTIFY_COUNT) notes.push_back(note);
        return notes;
    }
};

} // namespace

TEST_F(PtRosterTest, FirstCountedMemberNotifiesOneAndTheLastLeavingZeroTeamAgentsNever) {
    m_world.mapKind = 1;
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    AddMinion(0, 900); // team agents are not counted
    EXPECT_TRUE(CountNotes().empty());
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_AGENTS), std::vector<uint32_t>{900});

    struct Step {
        const char* what;
        std::function<void()> change;
        Notes notes;
        uint32_t total;
    };
    // Each step builds on the one before, so the total runs 1, 2, 1, 0, 1, 1. A note is expected
    // just when it leaves or reaches zero, carrying 1 or 0; going from 1 to 2 is silent.
    const Step steps[] = {
        {"a henchman arrives first", [&] { AddNpc(0, 300); }, {{7, 1}}, 1},
        {"a player", [&] { AddPlayer(0, 5); }, {}, 2},
        {"the henchman leaves", [&] { RemoveNpc(0, 300); }, {}, 1},
        {"the last player leaves", [&] { RemovePlayer(0, 5); }, {{7, 0}}, 0},
        {"a player again", [&] { AddPlayer(0, 6); }, {{7, 1}}, 1},
        {"henchmen cleared", [&] {
             AddNpc(0, 301);
             AddNpc(0, 302);
             // The module's list is emptied before the message goes out, so module and message
             // agree when the roster handles it. Two henchmen had raised the total to 3; player 6
             // remains, hence 1 and no note.
             m_world.parties[0].npcs.clear();
             const PartyUiWord record = {0};
             Send(UI_MSG_PARTY_NPCS_CLEARED, &record);
         }, {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        m_notes.clear();
        step.change();
        EXPECT_EQ(CountNotes(), step.notes);
        EXPECT_EQ(Counts(roster).total, step.total);
    }
    // Player 6 is still counted here, so the agent leaves a roster that is not empty.
    m_notes.clear();
    RemoveMinion(0, 900);
    EXPECT_TRUE(CountNotes().empty());
    EXPECT_TRUE(Codes(roster, PT_ROSTER_CHILD_AGENTS).empty());
}

TEST_F(PtRosterTest, RosterMirrorsTheModuleInItsOrderAndIgnoresOtherParties) {
    m_world.mapKind = 1;
    PtTestParty& party = m_world.parties[0];
    // The ids are deliberately out of numeric order: a roster that sorted them would give 1, 2, 4
    // and fail.
    party.players = {{1, 0, 1}, {4, 0, 1}, {2, 0, 1}};
    party.npcs = {{300, {}, 0, 0}};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_PLAYERS), (std::vector<uint32_t>{1, 4, 2}));
    AddPlayer(0, 3);
    AddPlayer(12, 8); // another party's player
    AddNpc(12, 301);
    // Id 1 is also in this roster's own party, so matching by id without checking the party would
    // drop the wrong entry.
    RemovePlayer(12, 1);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_PLAYERS), (std::vector<uint32_t>{1, 4, 2, 3}));
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_HENCHMEN), (std::vector<uint32_t>{300}));
    EXPECT_EQ(Counts(roster).count[PT_MEMBER_PLAYER], 4u);
    EXPECT_EQ(Counts(roster).count[PT_MEMBER_HENCHMAN], 1u);
    // Changes in another party are passed over without an error, unlike those for unknown members
    // of the roster's own party.
    EXPECT_TRUE(m_world.errors.empty()) << PtNarrow(m_world.errors.empty() ? u"" : m_world.errors[0].c_str());
}

TEST_F(PtRosterTest, DuplicatesAndRemovalsOfUnknownMembersAreLoggedAndDropped) {
    m_world.mapKind = 1;
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    AddPlayer(0, 5);
    struct Case {
        const char* what;
        std::function<void()> bad;
    };
    const Case cases[] = {
        {"the same player twice", [&] { AddPlayer(0, 5); }},
        {"the same henchman twice", [&] {
             // The first arrival is valid and logs nothing; only the second is the duplicate, so
             // the case still yields one error. Henchman 300 stays for the checks after the loop.
             AddNpc(0, 300);
             AddNpc(0, 300);
         }},
        {"a player not listed leaves", [&] { RemovePlayer(0, 44); }},
        {"a henchman not listed leaves", [&] { RemoveNpc(0, 45); }},
        {"a player of id 0", [&] { AddPlayer(0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.errors.clear();
        c.bad();
        EXPECT_EQ(m_world.errors.size(), 1u);
    }
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_PLAYERS), std::vector<uint32_t>{5});
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_HENCHMEN), std::vector<uint32_t>{300});
    // The counts must match the lists: player 5 and henchman 300 once each, with no rejected
    // change having moved a number.
    const PtRosterCounts counts = Counts(roster);
    EXPECT_EQ(counts.count[PT_MEMBER_PLAYER], 1u);
    EXPECT_EQ(counts.count[PT_MEMBER_HENCHMAN], 1u);
    EXPECT_EQ(counts.total, 2u);
}

TEST_F(PtRosterTest, RemovingTheSelectedReceivedInvitationSelectsTheNextOrThePrevious) {
    m_world.invitesIn = {21, 22, 23};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0, 0x300 | ROSTER_STYLE_INCOMING_INVITES_ONLY);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_INVITES_IN), (std::vector<uint32_t>{21, 22, 23}));
    EXPECT_EQ(Selection(roster).id, 21u); // the first is selected at once
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS));

    struct Step {
        const char* what;
        uint32_t arrives; // an invitation that arrives first; 0 none
        uint32_t select;  // the entry pressed first; 0 none
        uint32_t ended;
        uint32_t selected; // 0: nothing
    };
    // The list shrinks from step to step: 21, 22, 23 loses 22 and selects 23; 21, 23 loses 23,
    // which has no next, and falls back to 21; 24 comes and goes beside it; then 21 goes and the
    // list is empty.
    const Step steps[] = {
        {"the middle one: the next", 0, 22, 22, 23},
        {"the last one: the previous", 0, 23, 23, 21},
        {"one not selected: the selection stays", 24, 0, 24, 21},
        {"the only one: nothing", 0, 21, 21, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.arrives) InviteIn(step.arrives);
        if (step.select) Press(Item(roster, PT_ROSTER_CHILD_INVITES_IN, step.select));
        if (step.select) EXPECT_EQ(Selection(roster).id, step.select);
        m_notes.clear();
        InviteEnded(step.ended, 0);
        const PartySelection selection = Selection(roster);
        EXPECT_EQ(selection.valid ? selection.id : 0u, step.selected);
        // Only the last note is compared, since pressing and ending may each add some. The step
        // without a press leaves the selection alone, so no note is required there.
        if (step.select) {
            ASSERT_FALSE(m_notes.empty());
            EXPECT_EQ(m_notes.back(), (std::pair<unsigned, uintptr_t>{8, step.selected ? Sel(4, 1, step.selected) : Sel(0, 0, 0)}));
        }
    }
    EXPECT_EQ(Counts(roster).total, 0u);
    InviteEnded(99, 2); // one the roster never listed
    // The error log is not cleared in this test, so a total of one also shows that the four steps
    // logged nothing.
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(PtRosterTest, SentInvitationsGoToTheirOwnListAndKindsDecideWhichEnds) {
    m_world.invitesOut = {31};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_INVITES_OUT), std::vector<uint32_t>{31});
    const PartyUiWord sent = {32};
    // Invitation 32 is not added to invitesOut, so its entry can come only from the message.
    Send(UI_MSG_PARTY_INVITE_SENT, &sent);
    InviteIn(40); // a received one: not this roster's
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_INVITES_OUT), (std::vector<uint32_t>{31, 32}));
    InviteEnded(31, 3);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_INVITES_OUT), std::vector<uint32_t>{32});
    EXPECT_EQ(Counts(roster).count[PT_MEMBER_INVITE_OUT], 1u);
}

TEST_F(PtRosterTest, CreatureListedAmongTeamAgentsMovesToThePetsWhenItBecomesAPet) {
    m_world.mapKind = 1;
    m_world.parties[0].minions = {700, 701};
    m_world.monsterFlags = {{700, 0}, {701, 0x4000}, {702, 0x100}};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    // 701 carries a flag the minion panel lists instead.
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_AGENTS), std::vector<uint32_t>{700});
    // A heading is shown only while its list has entries; the pair swaps once 700 moves.
    EXPECT_TRUE(Shown(roster, PT_ROSTER_CHILD_AGENTS_HEADING));
    EXPECT_FALSE(Shown(roster, PT_ROSTER_CHILD_PETS_HEADING));

    // Pets and hero count are set before the message, so the module already reports 700 as a pet
    // when the roster reacts. No removal is sent: the roster itself must take 700 off the agents'
    // list.
    m_world.pets = {700};
    m_world.heroCount = 3;
    const CharUiPetWords pet = {700, 0};
    Send(CHAR_UI_PET_ADDED, &pet);
    EXPECT_TRUE(Codes(roster, PT_ROSTER_CHILD_AGENTS).empty());
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_PETS), std::vector<uint32_t>{700});
    EXPECT_FALSE(Shown(roster, PT_ROSTER_CHILD_AGENTS_HEADING));
    EXPECT_TRUE(Shown(roster, PT_ROSTER_CHILD_PETS_HEADING));
    // Its commander number follows the three heroes.
    PtMemberState state;
    InContext([&] { EXPECT_TRUE(PtMemberGetState(Item(roster, PT_ROSTER_CHILD_PETS, 700), &state)); });
    EXPECT_EQ(state.number, 4u);
    EXPECT_TRUE(state.commanderShown);
}

TEST_F(PtRosterTest, CompactRosterHidesCreaturesWithoutTheCompactFlag) {
    m_world.mapKind = 1;
    m_world.monsterFlags = {{800, 0}, {801, 0x400}, {802, 0x400 | 0x100}};
    m_world.pets = {803};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0, 0x300 | ROSTER_STYLE_COMPACT);
    // Of the four only 801 is listed: 800 and 803 lack 0x400, and 802 has it but also carries
    // 0x100, which keeps it out.
    for (uint32_t agent : {800u, 801u, 802u, 803u}) AddMinion(0, agent);
    EXPECT_EQ(Codes(roster, PT_ROSTER_CHILD_AGENTS), std::vector<uint32_t>{801});
    EXPECT_TRUE(Codes(roster, PT_ROSTER_CHILD_PETS).empty()); // a pet without the flag too
}

TEST_F(PtRosterTest, SelectionFollowsEntriesAndClearsWhenTheMemberLeaves) {
    m_world.mapKind = 1;
    m_world.parties[0].players = {{1, 0, 1}, {2, 0, 1}};
    m_world.parties[0].npcs = {{300, {}, 0, 0}};
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    auto choose = [&](uint32_t listCode, uint32_t code, const PartySelection& selection) {
        // The entry's notification passes a pointer to the caller's temporary, which is gone once
        // choose returns, so the roster must take the values during the call.
        InContext([&] { FrameNotify(Item(roster, listCode, code), PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&selection, 0); });
    };
    m_notes.clear();
    choose(PT_ROSTER_CHILD_PLAYERS, 2, {9, 1, 2});
    choose(PT_ROSTER_CHILD_HENCHMEN, 300, {2, 0, 300}); // not the current one: ignored
    choose(PT_ROSTER_CHILD_HENCHMEN, 300, {2, 1, 300});
    RemoveNpc(0, 300);
    // Four actions give three notes, as the second choice is ignored. The exact match also shows
    // that losing the henchman sends no count note, the total going from 3 to 2.
    EXPECT_EQ(m_notes, (Notes{{8, Sel(9, 1, 2)}, {8, Sel(2, 1, 300)}, {8, Sel(0, 0, 0)}}));
    EXPECT_FALSE(Selection(roster).valid);
    choose(PT_ROSTER_CHILD_PLAYERS, 1, {9, 1, 1});
    // Player 2 is still listed, yet the selection clears instead of moving on as it does for
    // received invitations.
    RemovePlayer(0, 1);
    EXPECT_FALSE(Selection(roster).valid);
}

TEST_F(PtRosterTest, MinionPanelExistsOnlyOnRequestInAGameMapForTheOwnParty) {
    m_world.mapKind = 1;
    const uint32_t roster = MakeUnderParent(PtRosterProc, 0);
    InContext([&] { FrameSendMsg(roster, PT_ROSTER_MSG_SHOW_MINIONS, 1, nullptr); });
    EXPECT_TRUE(FrameGetChild(roster, PT_ROSTER_CHILD_MINIONS));
    // The flag is set before the creature arrives, because it decides which list takes it.
    m_world.monsterFlags[900] = 0x4000;
    AddMinion(0, 900);
    uint32_t changed = 0;
    InContext([&] { FrameSendMsg(roster, PT_ROSTER_MSG_GET_CHANGED, 0, &changed); });
    EXPECT_EQ(changed, 1u);
    // Reading the change mark also resets it, so a second reader would miss the change. The
    // variable still holds 1 here, so the 0 must have been written by the roster.
    InContext([&] { FrameSendMsg(roster, PT_ROSTER_MSG_GET_CHANGED, 0, &changed); });
    EXPECT_EQ(changed, 0u);
    InContext([&] { FrameSendMsg(roster, PT_ROSTER_MSG_SHOW_MINIONS, 0, nullptr); });
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_CHILD_MINIONS));

    // The map is the same as before; only the party differs, so that alone makes the request go
    // unanswered.
    const uint32_t other = Make(PtRosterProc, 12, 0x300, 2);
    InContext([&] { FrameSendMsg(other, PT_ROSTER_MSG_SHOW_MINIONS, 1, nullptr); });
    EXPECT_FALSE(FrameGetChild(other, PT_ROSTER_CHILD_MINIONS));
}
