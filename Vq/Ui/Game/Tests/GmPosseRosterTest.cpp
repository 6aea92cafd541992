// GmPosseRosterTest.cpp: the roster stand-in over a scripted character module: the pictures it lists, the
// choice by message and by a press on a picture with the owner told only of a move from one agent to
// another, agents it does not list refused, and a chosen hero leaving.
#include "Vq/Ui/Game/GmPosseRoster.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t ROSTER_OWN = 7;
std::vector<CharCliHeroActive> s_rosterHeroes;

int32_t RosterQuietDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

class GmPosseRosterTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_rosterHeroes = {{21, 1, 201, 0, 0, 0, 0}, {22, 2, 202, 0, 0, 0, 0}};
        GmPosseRosterCalls calls = {};
        calls.controlledAgent = [] { return ROSTER_OWN; };
        calls.heroEnum = [](unsigned* index) -> const CharCliHeroActive* {
            return *index < s_rosterHeroes.size() ? &s_rosterHeroes[(*index)++] : nullptr;
        };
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
        s_errors = 0;
        InContext([this] {
            m_owner = Create();
            On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
                if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_CHOSEN) m_chosen.push_back((uint32_t)n.wparam);
                return 0;
            });
            m_roster = FrameCreate(m_owner, 768, 9, GmPosseRosterProc, 0, nullptr);
        });
    }
    void TearDown() override {
        InContext([this] { FrameDestroy(m_owner); });
        LogRemoveHandler(CountErrors);
        GmAgentDollSetCallsForTest(nullptr);
        GmPosseRosterSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    static unsigned CountErrors(unsigned severity, const wchar*) {
        if (severity == LOG_ERROR) ++s_errors;
        return 0;
    }
    uint32_t Chosen() {
        uint32_t agent = 99;
        InContext([&] { FrameSendMsg(m_roster, GM_POSSE_ROSTER_MSG_GET_AGENT, 0, &agent); });
        return agent;
    }
    void Choose(uint32_t agent) {
        InContext([&] { FrameSendMsg(m_roster, GM_POSSE_ROSTER_MSG_SET_AGENT, agent, nullptr); });
    }
    uint32_t Picture(uint32_t agent) { return FrameGetChild(m_roster, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent); }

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
    s_rosterHeroes.pop_back();
    InContext([&] {
        const CharCliHeroActive gone = {22, 2, 202, 0, 0, 0, 0};
        FrameBroadcastMsg(CHAR_UI_HERO_DEACTIVATED, (uintptr_t)&gone, nullptr);
    });
    EXPECT_EQ(Picture(22), 0u);
    EXPECT_NE(Picture(21), 0u);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{ROSTER_OWN});
    // A hero coming keeps the choice.
    s_rosterHeroes.push_back({23, 3, 203, 0, 0, 0, 0});
    InContext([&] { FrameBroadcastMsg(CHAR_UI_HERO_ACTIVATED, (uintptr_t)&s_rosterHeroes.back(), nullptr); });
    EXPECT_NE(Picture(23), 0u);
    EXPECT_EQ(Chosen(), ROSTER_OWN);
}
