// GmPosseRosterTest.cpp: the posse roster over a scripted character module and party messages: the pictures
// it lists and its empty places, the choice by message and by a press on a picture with the owner told only
// of a move from one agent to another, agents it does not list refused, a chosen hero leaving, the choice
// shared between rosters and started again after the last one closed.
#include "Vq/Ui/Game/GmPosseRoster.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives rosters that are children of one owner frame, with the controlled agent, the heroes and
// the player id coming from fakes. The tests change s_rosterHeroes, broadcast the matching
// message, and then read the result back from the child frames, the get-agent message, the
// notifications the owner collected and the count of error lines. The choice is shared by the
// rosters alive at one time, so a test that makes a second roster sees it move in both. Heroes and
// errors live outside the fixture object and are set afresh in SetUp.
constexpr uint32_t ROSTER_OWN = 7, ROSTER_PLAYER = 3;
std::vector<CharCliHeroActive> s_rosterHeroes;

// Stands in for the doll's own frame procedure and answers 0 to each message, so the pictures
// exist as frames without doing a doll's work.
int32_t RosterQuietDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

class GmPosseRosterTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // Agents 21 and 22 are the heroes. With the controlled agent 7 they make three pictures at
        // the start.
        s_rosterHeroes = {{21, 1, 201, 0, 0, 0, 0}, {22, 2, 202, 0, 0, 0, 0}};
        GmPosseRosterCalls calls = {};
        calls.controlledAgent = [] { return ROSTER_OWN; };
        // The index is the caller's cursor: 0 gives agent 21 and moves it to 1, 1 gives agent 22,
        // and 2 gives null, which ends the list. The pointer goes into the vector, so it holds
        // only until the list changes.
        calls.heroEnum = [](unsigned* index) -> const CharCliHeroActive* {
            return *index < s_rosterHeroes.size() ? &s_rosterHeroes[(*index)++] : nullptr;
        };
        calls.playerId = [] { return ROSTER_PLAYER; };
        GmPosseRosterSetCallsForTest(&calls);
        m_dollCalls = GmAgentDollDefaultCalls();
        m_dollCalls.dollProc = RosterQuietDoll;
        m_dollCalls.controlled = [] { return ROSTER_OWN; };
        m_dollCalls.controlledAppearance = [] { return 0u; };
        m_dollCalls.charRecord = [](uint32_t) { return 0u; };
        m_dollCalls.heroModel = [](uint32_t, uint32_t* hero) {
            *hero = 0;
            return (HComposite) nullptr;
        };
        m_dollCalls.petModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.viewModel = [](uint32_t) { return (HComposite) nullptr; };
        m_dollCalls.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
        m_dollCalls.displayFlags = [] { return 0u; };
        m_dollCalls.inventory = [](uint32_t) { return 0u; };
        m_dollCalls.mapKind = [] { return 1u; };
        m_dollCalls.missionFlags = [] { return 0u; };
        m_dollCalls.agentName = [](uint32_t) { return (const wchar*)nullptr; };
        GmAgentDollSetCallsForTest(&m_dollCalls);
        LogAddHandler(CountErrors);
        // The counter is static and would otherwise carry errors over from the test before.
        s_errors = 0;
        InContext([this] {
            m_owner = Create();
            // Keeps the agent of each choice notification in order and passes over other
            // notifications, so m_chosen is exactly what the owner was told.
            On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
                if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_CHOSEN) m_chosen.push_back((uint32_t)n.wparam);
                return 0;
            });
            // Code 9 under the owner. Further rosters take 10 and up, so no two share a code.
            m_roster = FrameCreate(m_owner, 768, 9, GmPosseRosterProc, 0, nullptr);
        });
    }
    void TearDown() override {
        // Destroying the owner takes its rosters along, while the fake calls are still installed.
        InContext([this] { FrameDestroy(m_owner); });
        LogRemoveHandler(CountErrors);
        GmAgentDollSetCallsForTest(nullptr);
        GmPosseRosterSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // Counts error lines from any source, not just the roster's, so a check for zero also covers
    // the dolls.
    static unsigned CountErrors(unsigned severity, const wchar*) {
        if (severity == LOG_ERROR) ++s_errors;
        return 0;
    }
    uint32_t Chosen() {
        // 99 is an agent no roster here lists, so a message left unanswered shows up as a wrong
        // choice.
        uint32_t agent = 99;
        InContext([&] { FrameSendMsg(m_roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent); });
        return agent;
    }
    void Choose(uint32_t agent) {
        InContext([&] { FrameSendMsg(m_roster, GM_POSSE_ROSTER_MSG_SET_AGENT, agent, nullptr); });
    }
    // A picture's child code is the first agent code plus the agent id. The result is 0 when the
    // roster has no such picture.
    uint32_t Picture(uint32_t agent, uint32_t roster = 0) {
        return FrameGetChild(roster ? roster : m_roster, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent);
    }
    uint32_t ChosenIn(uint32_t roster) {
        uint32_t agent = 99;
        InContext([&] { FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent); });
        return agent;
    }
    uint32_t MakeRoster() {
        uint32_t roster = 0;
        InContext([&] { roster = FrameCreate(m_owner, 768, 10 + (uint32_t)m_more++, GmPosseRosterProc, 0, nullptr); });
        return roster;
    }
    // Empty places use the codes from 0 up and pictures start at a separate first code, so this
    // finds the empty places only. Pictures and empty places add up to eight in these tests.
    std::vector<uint32_t> Places(uint32_t roster) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < GM_POSSE_ROSTER_PLACES; ++code)
            if (FrameGetChild(roster, code)) codes.push_back(code);
        return codes;
    }
    void HeroRemoved(uint32_t party, uint32_t agent, uint32_t owner) {
        const PartyUiWords4 record = {party, agent, owner, 0};
        InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVED, (uintptr_t)&record, nullptr); });
    }
    // The party is in the entry, while the agent and its owner are in the member it points to. The
    // roster has to check both the party and the owner.
    void HeroAdded(uint32_t party, uint32_t agent, uint32_t owner) {
        const PartyOwnedMember member = {agent, owner, 1, {0, 0}, 0};
        const PartyUiEntry record = {party, &member};
        InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_HERO_ADDED, (uintptr_t)&record, nullptr); });
    }
    unsigned m_more = 0;

    static unsigned s_errors;
    GmAgentDollCalls m_dollCalls;
    uint32_t m_owner = 0, m_roster = 0;
    std::vector<uint32_t> m_chosen;
};
unsigned GmPosseRosterTest::s_errors;

} // namespace

TEST_F(GmPosseRosterTest, TheCharacterAndItsHeroesAndTheChoice) {
    EXPECT_NE(Picture(ROSTER_OWN), 0u);
    EXPECT_NE(Picture(21), 0u);
    EXPECT_NE(Picture(22), 0u);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
    struct Step {
        const char* name;
        uint32_t agent;
        bool press; // a press on the agent's picture instead of message 86
        uint32_t chosen;
        std::vector<uint32_t> told;
        unsigned errors;
    };
    // The choice carries over from row to row, so the order counts: the two refused rows expect 22
    // because the press before them chose it. The first row picks the agent already chosen, so the
    // owner hears nothing.
    const Step steps[] = {
        {"the character again", ROSTER_OWN, false, ROSTER_OWN, {}, 0},
        {"a hero", 21, false, 21, {21}, 0},
        {"the other hero by a press", 22, true, 22, {22}, 0},
        {"an agent the roster does not list", 99, false, 22, {}, 1},
        {"no agent", 0, false, 22, {}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_chosen.clear();
        s_errors = 0;
        // The notification comes from the picture frame, as the doll would send it. Only a listed
        // agent can be pressed, since Picture gives 0 for others.
        if (s.press)
            InContext([&] { FrameNotify(Picture(s.agent), AGENT_DOLL_NOTIFY_MOUSE_DOWN, 0, 0); });
        else
            Choose(s.agent);
        EXPECT_EQ(Chosen(), s.chosen);
        EXPECT_EQ(m_chosen, s.told);
        EXPECT_EQ(s_errors, s.errors);
    }
}

TEST_F(GmPosseRosterTest, AChosenHeroLeavingGivesTheChoiceBackToTheCharacter) {
    Choose(22);
    m_chosen.clear();
    // The list loses the hero before the message goes out, so a roster that reads it again does
    // not find agent 22.
    s_rosterHeroes.pop_back();
    InContext([&] {
        const CharCliHeroActive gone = {22, 2, 202, 0, 0, 0, 0};
        FrameBroadcastMsg(CHAR_UI_HERO_DEACTIVATED, (uintptr_t)&gone, nullptr);
    });
    EXPECT_EQ(Picture(22), 0u);
    EXPECT_NE(Picture(21), 0u);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
    // Losing the chosen hero is a move from 22 to 7, so the owner is told once.
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{ROSTER_OWN});
    // A hero coming keeps the choice.
    s_rosterHeroes.push_back({23, 3, 203, 0, 0, 0, 0});
    InContext([&] { FrameBroadcastMsg(CHAR_UI_HERO_ACTIVATED, (uintptr_t)&s_rosterHeroes.back(), nullptr); });
    EXPECT_NE(Picture(23), 0u);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
}

TEST_F(GmPosseRosterTest, APlayerWithoutHeroesSeesHisCharacterAndSevenEmptyPlaces) {
    // Three pictures leave five of the eight places empty.
    EXPECT_EQ(Places(m_roster), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    s_rosterHeroes.clear();
    // This message carries no record, so the roster can learn that the heroes are gone only from
    // the list.
    InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_OWN, 0, nullptr); });
    EXPECT_NE(Picture(ROSTER_OWN), 0u);
    EXPECT_EQ(Picture(21), 0u);
    EXPECT_EQ(Places(m_roster), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    // A hero of the player joins the party: a picture in place of an empty one.
    HeroAdded(0, 31, ROSTER_PLAYER);
    EXPECT_NE(Picture(31), 0u);
    // Agent 31 is not in s_rosterHeroes: its picture comes from the message alone. Two pictures
    // leave six empty places.
    EXPECT_EQ(Places(m_roster).size(), 6u);
    // Another player's hero, or one of another party: nothing.
    HeroAdded(0, 32, ROSTER_PLAYER + 1);
    HeroAdded(1, 33, ROSTER_PLAYER);
    EXPECT_EQ(Picture(32), 0u);
    EXPECT_EQ(Picture(33), 0u);
    // A hero of someone else is ignored quietly; it does not count as an error.
    EXPECT_EQ(s_errors, 0u);
}

TEST_F(GmPosseRosterTest, BadAgentIdsAndRemovalsWithoutPictureAreErrorLinesOnly) {
    struct Case {
        const char* name;
        bool add;
        uint32_t agent;
    };
    // Agent 21 already has a picture and 44 never had one. Each row must log once and leave the
    // five empty places and the choice as they were.
    const Case cases[] = {
        {"agent 0", true, 0},
        {"at the agent-id bound", true, GM_POSSE_ROSTER_AGENT_BOUND},
        {"a second picture", true, 21},
        {"removal without picture", false, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_errors = 0;
        if (c.add)
            HeroAdded(0, c.agent, ROSTER_PLAYER);
        else
            HeroRemoved(0, c.agent, ROSTER_PLAYER);
        EXPECT_EQ(s_errors, 1u);
        EXPECT_EQ(Places(m_roster).size(), 5u);
        EXPECT_EQ(Chosen(), ROSTER_OWN);
    }
}

TEST_F(GmPosseRosterTest, TheChoiceIsSharedAndRemovingTheChosenHeroReturnsItToTheCharacter) {
    const uint32_t other = MakeRoster();
    EXPECT_EQ(ChosenIn(other), ROSTER_OWN);
    Choose(21);
    // The choice went to m_roster only, yet the other roster answers with it.
    EXPECT_EQ(ChosenIn(other), 21u);
    // The other roster's own owner was told as well as this one's.
    EXPECT_EQ(m_chosen, (std::vector<uint32_t>{21, 21}));
    m_chosen.clear();
    // Agent 21 stands first in the list, and it leaves the list before the removal is broadcast.
    s_rosterHeroes.erase(s_rosterHeroes.begin());
    HeroRemoved(0, 21, ROSTER_PLAYER);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
    EXPECT_EQ(ChosenIn(other), ROSTER_OWN);
    EXPECT_EQ(Picture(21), 0u);
    EXPECT_EQ(Picture(21, other), 0u);
    // The other roster now shows agents 7 and 22, so six of eight places are empty.
    EXPECT_EQ(Places(other), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s_errors, 0u);
}

TEST_F(GmPosseRosterTest, AfterTheLastRosterClosedANewOneStartsAtTheControlledAgent) {
    Choose(22);
    // With its only roster gone, the shared choice of 22 must go too. Agent 22 is still listed, so
    // a choice that survived would show below.
    InContext([&] { FrameDestroy(m_roster); });
    const uint32_t again = MakeRoster();
    EXPECT_EQ(ChosenIn(again), ROSTER_OWN);
    // While one roster lives, a new one takes the shared choice.
    InContext([&] { FrameSendMsg(again, GM_POSSE_ROSTER_MSG_SET_AGENT, 22, nullptr); });
    // The roster made here finds another one alive and takes over 22 instead of starting at agent
    // 7.
    EXPECT_EQ(ChosenIn(MakeRoster()), 22u);
}
