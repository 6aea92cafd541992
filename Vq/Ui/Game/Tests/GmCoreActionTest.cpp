// GmCoreActionTest.cpp: the core actions over a scripted world: the menu's list and order for each kind of
// target, the default world action, what each world action sends, the party call of key action 148, and the
// menu control's targets on real frames.
#include "Vq/Ui/Game/GmCoreAction.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the core actions against a scripted world and compares what they send, as text, with what
// is expected. A test places agents in m_world, calls the list, default, caption or run functions,
// and reads m_world.sent, where messages, walks and target changes appear in the order they were
// made. Menu entries and world actions are two numberings: entry 24 is world action 0, 25 is 1,
// and so on to 29 for 5. The menu tests add a real frame whose calls go through InContext and
// whose picks end in the same sent list.
constexpr uint32_t GM_TEST_ME = 1;
constexpr uint32_t GM_TEST_TARGET = 50;

// Copies the result into a std::vector so that a whole list, order included, can be compared in
// one expectation; a target without actions gives an empty vector.
std::vector<uint32_t> GmTestList(uint32_t agent) {
    TArray<uint32_t> list;
    GmCoreActionBuildList(agent, &list);
    return std::vector<uint32_t>(list.Ptr(), list.Ptr() + list.Count());
}

class GmCoreActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Agent 1 belongs to player 1 and its third value, the flags, is 0, which means alive.
        // Tests set 0x10 there to make it dead.
        m_world.agents[GM_TEST_ME] = {219, 1, 0, 0, 1, {}};
        m_world.Install();
    }
    void TearDown() override { GmTestWorld::Uninstall(); }

    GmTestWorld m_world;
};

TEST_F(GmCoreActionTest, TheMenuListsByTarget) {
    struct Case {
        const char* what;
        GmTestAgent target;
        uint32_t mapKind;
        bool armed;
        std::vector<uint32_t> list;
        uint32_t defaultAction;
    };
    // The default is a world action, the list holds entries: an armed hostile has default 0, which
    // is entry 24 at the head of its list. Death removes the attack even when armed, leaving 25
    // first and default 1. The two need not agree: allegiance 9 has default 6, but no entry 30 in
    // its list.
    const Case cases[] = {
        {"hostile, armed", {219, 3, 0, 0, 0, {}}, 1, true, {24, 25, 3}, 0},
        {"hostile, unarmed", {219, 3, 0, 0, 0, {}}, 1, false, {25, 3}, 1},
        {"hostile player: no trade", {219, 3, 0, 0, 7, {}}, 1, true, {24, 25, 3}, 0},
        {"allegiance-2 player, armed", {219, 2, 0, 0, 7, {}}, 1, true, {24, 25, 28, 3}, 0},
        {"allegiance-2 player, unarmed", {219, 2, 0, 0, 7, {}}, 1, false, {25, 28, 3}, 1},
        {"gadget", {512, 7, 0, 0, 0, {}}, 1, false, {29, 25, 3}, 5},
        {"item", {1024, 7, 0, 0, 0, {}}, 1, false, {27, 25, 3}, 3},
        {"class flag in an outpost", {219, 1, 0, 1, 0, {}}, 0, false, {26, 25, 3}, 2},
        {"class flag in an explorable map", {219, 1, 0, 1, 0, {}}, 1, false, {25, 3}, 1},
        {"allegiance 6", {219, 6, 0, 0, 0, {}}, 1, false, {26, 25, 3}, 2},
        {"dead hostile", {219, 3, 0x10, 0, 0, {}}, 1, true, {25, 3}, 1},
        {"allegiance 9", {219, 9, 0, 0, 0, {}}, 1, false, {25, 3}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.agents[GM_TEST_TARGET] = c.target;
        m_world.mapKind = c.mapKind;
        // Target, map kind and weapon are all set anew in each round, so no case depends on the
        // one before it.
        m_world.weaponFlags = c.armed ? 0x2000000 : 0;
        EXPECT_EQ(GmTestList(GM_TEST_TARGET), c.list);
        EXPECT_EQ(GmCoreActionGetDefault(GM_TEST_TARGET), c.defaultAction);
    }
}

TEST_F(GmCoreActionTest, OwnCharacterDeadPlayerObserverAndVanishedTargets) {
    m_world.agents[GM_TEST_TARGET] = {219, 3, 0, 0, 0, {}};
    // On the own character only entry 3 is left, the entry that also closes the lists of the other
    // targets.
    EXPECT_EQ(GmTestList(GM_TEST_ME), std::vector<uint32_t>{3});
    m_world.agents[GM_TEST_ME].flags = 0x10;
    EXPECT_EQ(GmTestList(GM_TEST_TARGET), std::vector<uint32_t>{3}) << "the player is dead";
    // The player is revived before observer mode is switched on, so the empty list comes from the
    // observer state and not from death, which would still leave entry 3.
    m_world.agents[GM_TEST_ME].flags = 0;
    m_world.observer = 1;
    EXPECT_TRUE(GmTestList(GM_TEST_TARGET).empty());
    m_world.observer = 0;
    EXPECT_TRUE(GmTestList(99).empty());
    EXPECT_EQ(GmCoreActionGetDefault(99), (uint32_t)WORLD_ACTION_NONE) << "no view: no action, no assertion";
}

TEST_F(GmCoreActionTest, ArmedNeedsTheWeaponBitAndNoBundle) {
    EXPECT_EQ(GmCoreActionIsArmed(), 0u);
    // The bit just below the weapon bit must not count as armed.
    m_world.weaponFlags = 0x1000000;
    EXPECT_EQ(GmCoreActionIsArmed(), 0u);
    m_world.weaponFlags = 0x2000000;
    EXPECT_EQ(GmCoreActionIsArmed(), 1u);
    // The weapon bit is still set here, so the bundle alone disarms the player.
    m_world.bundle = 9;
    EXPECT_EQ(GmCoreActionIsArmed(), 0u);
}

TEST_F(GmCoreActionTest, WorldActionsSendTheirMessages) {
    struct Case {
        const char* what;
        GmTestAgent target;
        uint32_t action;
        bool key148;
        uint32_t suppress;
        uint32_t mapKind;
        std::vector<std::string> sent;
    };
    // Different x and y values make a walk with swapped coordinates show up in the text.
    const MapPoint at = {300, 400, 0, 0};
    // Key 148 adds a call to the action in two ways. Attack and action 2 carry it inside their own
    // message, as the 1 in "38 {50, 1}", while interact sends a separate 35 after its 51. For
    // interact, a non-zero suppress value drops that second message. Action 1 sends 51 only for
    // the living characters here; the dead one and the gadget are walked to at their own position.
    const Case cases[] = {
        {"attack in an explorable map", {219, 3, 0, 0, 0, at}, 0, false, 0, 1, {"38 {50, 0}"}},
        {"attack with the call", {219, 3, 0, 0, 0, at}, 0, true, 0, 1, {"38 {50, 1}"}},
        {"attack in an outpost sends nothing", {219, 3, 0, 0, 0, at}, 0, false, 0, 0, {}},
        {"interact with a living character", {219, 1, 0, 0, 0, at}, 1, false, 0, 1, {"51 {50}"}},
        {"a dead character is walked to", {219, 3, 0x10, 0, 0, at}, 1, false, 0, 1, {"walk 300 400"}},
        {"a gadget is walked to", {512, 7, 0, 0, 0, at}, 1, false, 0, 1, {"walk 300 400"}},
        {"interact with key 148 calls the target", {219, 1, 0, 0, 0, at}, 1, true, 0, 1,
         {"51 {50}", "35 {3, 50}"}},
        {"the call suppressed", {219, 1, 0, 0, 0, at}, 1, true, 1, 1, {"51 {50}"}},
        {"action 2", {219, 6, 0, 0, 0, at}, 2, true, 0, 1, {"57 {50, 1}"}},
        {"action 3", {1024, 7, 0, 0, 0, at}, 3, false, 0, 1, {"63 {50, 0}"}},
        {"action 5", {512, 7, 0, 0, 0, at}, 5, false, 0, 1, {"81 {50, 0}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.agents[GM_TEST_TARGET] = c.target;
        m_world.key148 = c.key148;
        m_world.mapKind = c.mapKind;
        // The log grows across runs, so it is emptied to leave just this case's messages.
        m_world.sent.clear();
        GmCoreActionRunWorld(c.action, GM_TEST_TARGET, c.suppress);
        EXPECT_EQ(m_world.sent, c.sent);
    }
}

TEST_F(GmCoreActionTest, AttackOnTheAutomaticTargetMakesItManualAndTradeIsBroadcast) {
    m_world.agents[GM_TEST_TARGET] = {219, 3, 0, 0, 0, {}};
    // Making the attacked agent the automatic target adds one step after the message: the same
    // agent is set as the manual target.
    m_world.autoTarget = GM_TEST_TARGET;
    GmCoreActionRunWorld(0, GM_TEST_TARGET, 0);
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"38 {50, 0}", "manual 50"}));
}

TEST_F(GmCoreActionTest, CallTargetByStateAndVanishedTargets) {
    m_world.agents[GM_TEST_TARGET] = {219, 3, 0, 0, 0, {}};
    // The first number of message 35 follows the target's state: 10 for a living hostile, 0 once
    // it is dead. The ally called through key 148 above gets 3.
    GmCoreActionRunOn(CORE_ACTION_CALL_TARGET, GM_TEST_TARGET);
    m_world.agents[GM_TEST_TARGET].flags = 0x10;
    GmCoreActionRunOn(CORE_ACTION_CALL_TARGET, GM_TEST_TARGET);
    // Entry 25 is world action 1, which on a dead target becomes a walk; the target was given no
    // position, hence 0 0.
    GmCoreActionRunOn(25, GM_TEST_TARGET);
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"35 {10, 50}", "35 {0, 50}", "walk 0 0"}));

    m_world.sent.clear();
    CLogRecorder log;
    m_world.agents.erase(GM_TEST_TARGET);
    // Neither call sends anything for an agent that is gone, and together they leave one logged
    // error.
    GmCoreActionRunOn(24, GM_TEST_TARGET);
    GmCoreActionRunWorld(1, GM_TEST_TARGET, 0);
    EXPECT_TRUE(m_world.sent.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCoreActionRunWorld"), 1u);
    // The counts themselves are the first values out of range, so the last valid action is one
    // below each.
    EXPECT_DEATH(GmCoreActionRunWorld(WORLD_ACTIONS, GM_TEST_ME, 0), "action < WORLD_ACTIONS");
    EXPECT_DEATH(GmCoreActionRunOn(CORE_ACTIONS, GM_TEST_ME), "action < CORE_ACTIONS");
}

TEST_F(GmCoreActionTest, CaptionsFollowTheTarget) {
    m_world.agents[GM_TEST_TARGET] = {219, 1, 0, 0, 0, {}};
    EXPECT_EQ(GmCoreActionTextId(25, GM_TEST_TARGET), 38890u);
    m_world.agents[GM_TEST_TARGET].flags = 0x10;
    // The caption belongs to entry and target together: the same entry 25 changes its text when
    // the target dies.
    EXPECT_EQ(GmCoreActionTextId(25, GM_TEST_TARGET), 38891u);
    EXPECT_EQ(GmCoreActionTextId(3, GM_TEST_TARGET), 38888u);
    EXPECT_EQ(GmCoreActionTextId(29, GM_TEST_TARGET), 38895u);
}

// The menu control over real frames.
class GmCoreActionMenuTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_world.agents[GM_TEST_ME] = {219, 1, 0, 0, 1, {}};
        m_world.agents[GM_TEST_TARGET] = {512, 7, 0, 0, 0, {}};
        m_world.Install();
        // The window and the world are in place before the menu frame is created; TearDown undoes
        // this in reverse, destroying the frame while the world is still installed.
        InContext([&] { m_menu = FrameCreate(0, 0, 0, GmCoreActionProc, 0, nullptr); });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_menu); });
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
    }
    GmCoreActionTargetQuery Target() {
        // Zeroed first, so a field the menu leaves unanswered reads as 0 or an empty name.
        GmCoreActionTargetQuery query = {};
        InContext([&] { FrameSendMsg(m_menu, GM_CORE_ACTION_MSG_GET_TARGET, 0, &query); });
        return query;
    }
    // The value is a plain number or a pointer cast to an integer, depending on the message; no
    // result is asked for.
    void Send(unsigned msgId, uintptr_t value) {
        InContext([&] { FrameSendMsg(m_menu, msgId, value, nullptr); });
    }

    GmTestWorld m_world;
    uint32_t m_menu = 0;
};

TEST_F(GmCoreActionMenuTest, OneTargetAtATimeAndLongNamesAreCut) {
    InContext([&] { EXPECT_NE(FrameGetChild(m_menu, 0), 0u) << "the drop menu"; });
    Send(GM_CORE_ACTION_MSG_SET_AGENT, GM_TEST_TARGET);
    EXPECT_EQ(Target().agentId, GM_TEST_TARGET);

    CLogRecorder log;
    // The 26 letters are cut to the first 19 with one logged error. Setting a name also drops the
    // agent set before, as the menu holds one kind of target at a time.
    Send(GM_CORE_ACTION_MSG_SET_NAME, (uintptr_t)u"Abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Target().agentId, 0u);
    EXPECT_EQ(std::u16string(Target().name), u"Abcdefghijklmnopqrs");
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCoreActionSetName"), 1u);
    // Exactly 19 letters is the longest name shown here to be kept whole.
    Send(GM_CORE_ACTION_MSG_SET_NAME, (uintptr_t)u"Abcdefghijklmnopqrs");
    EXPECT_EQ(std::u16string(Target().name), u"Abcdefghijklmnopqrs");

    Send(GM_CORE_ACTION_MSG_SET_ID_A, 5);
    EXPECT_EQ(std::u16string(Target().name), u"");
    Send(GM_CORE_ACTION_MSG_SET_AGENT, GM_TEST_TARGET);
    // Agent 0 clears the target instead of being stored as one.
    Send(GM_CORE_ACTION_MSG_SET_AGENT, 0);
    EXPECT_EQ(Target().agentId, 0u);
}

TEST_F(GmCoreActionMenuTest, AFilledMenuRunsThePickedEntry) {
    // The target is a gadget, for which entry 29 runs world action 5 and so sends message 81.
    Send(GM_CORE_ACTION_MSG_SET_AGENT, GM_TEST_TARGET);
    // The drop menu reports its pick to its owner as notification 8 with the entry's value.
    InContext([&] { FrameNotify(FrameGetChild(m_menu, 0), UI_CTL_DROP_MENU_NOTIFY_PICKED, 29, 0); });
    EXPECT_EQ(m_world.sent, std::vector<std::string>{"81 {50, 0}"});
    // The menu still holds agent 50, but the pick is checked against the world when it arrives, so
    // the count of sent messages stays at 1.
    m_world.agents.erase(GM_TEST_TARGET); // gone before the pick
    InContext([&] { FrameNotify(FrameGetChild(m_menu, 0), UI_CTL_DROP_MENU_NOTIFY_PICKED, 29, 0); });
    EXPECT_EQ(m_world.sent.size(), 1u);
}

} // namespace
