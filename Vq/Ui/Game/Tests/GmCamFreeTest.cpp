// GmCamFreeTest.cpp: the free camera over a scripted world and fixed time steps: its keys' bits and the speed
// scale, the speed ramps, the flight along the view, the view print, the flags and terrain budget it sets and
// restores, and the missing character that holds it.
#include "Vq/Ui/Game/GmCamFree.h"

#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Tests/GmCamTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the free camera through the public key, mode and update calls, then reads back its
// position and move speed through a test hook. Key bits and the speed scale are held outside the
// controller: keys pressed before the mode is switched on still count, and tests must reset them.
// The fixture first lets the follow camera produce a view, since the flight starts from that eye.
// Calls the camera makes to the world land in one file-level log that the tests compare.
constexpr uint32_t GM_CAM_FREE_TEST_ME = 3;

struct GmCamFreeTestLog {
    std::vector<unsigned> budgets;
    std::vector<std::u16string> lines;
};
// File-level because the lambdas that fill it capture nothing; SetUp empties it so that no test
// sees another's entries.
GmCamFreeTestLog s_gmCamFreeLog;

class GmCamFreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmCamFreeTestReset();
        s_gmCamFreeLog = {};
        // A copy of the scripted table with two entries replaced. It is a member, so the table
        // passed by address below lasts for the whole test.
        m_world = GmCamTestWorldTable();
        m_world.terrainBudget = [](unsigned level) { s_gmCamFreeLog.budgets.push_back(level); };
        m_world.chatLine = [](uint32_t channel, const wchar* coded) {
            EXPECT_EQ(channel, 10u);
            s_gmCamFreeLog.lines.emplace_back(coded);
        };
        GmCamTestSetWorld(&m_world);
        GmCamTestAgent& me = GmCamTestData().agents[GM_CAM_FREE_TEST_ME];
        me.position = {1500, 1500, 0};
        GmCamSetAgent(GM_CAM_FREE_TEST_ME);
        Step(1); // the follow camera sets a view first
    }
    void TearDown() override {
        GmCamReset();
        // Needed besides GmCamReset, because key bits outlive the controller and a key left down
        // would steer the next test.
        GmCamFreeTestReset();
    }
    void Step(float dt) {
        float fov = 0;
        GmCamUpdate(dt, &m_eye, &m_target, &fov);
    }
    static void Down(uint32_t key) {
        bool handled = false;
        GmCamKeyDown(key, &handled);
    }
    static void Up(uint32_t key) {
        bool handled = false;
        GmCamKeyUp(key, &handled);
    }
    static float MoveSpeed() {
        MathVec3 position;
        // Starts at -1, which is no valid speed, so a failed read cannot pass for a real one;
        // EXPECT_TRUE reports the failure but does not stop the test.
        float move = -1, turn = -1;
        EXPECT_TRUE(GmCamFreeTestRead(GmCamTestController(), &position, &move, &turn));
        return move;
    }
    static MathVec3 Position() {
        MathVec3 position = {};
        float move, turn;
        EXPECT_TRUE(GmCamFreeTestRead(GmCamTestController(), &position, &move, &turn));
        return position;
    }
    GmCamTestScope m_scope;
    GmCamWorld m_world;
    MathVec3 m_eye = {}, m_target = {};
};

// Of two opposite keys the later press wins and clears the other's bit, so S, W, then S released
// leaves forward alone. Bits of different axes add up.
TEST(GmCamFreeKeys, BitsOppositesAndHandling) {
    struct KeyCase {
        const char* what;
        std::vector<uint32_t> downs, ups;
        uint32_t bits;
        bool lastDownHandled;
    };
    const KeyCase cases[] = {
        {"W", {87}, {}, GM_CAM_FREE_FORWARD, true},
        {"S then W cancels S", {83, 87}, {}, GM_CAM_FREE_FORWARD, true},
        {"W while S held, S released", {83, 87}, {83}, GM_CAM_FREE_FORWARD, true},
        {"A then D", {65, 68}, {}, GM_CAM_FREE_RIGHT, true},
        {"up then down", {27, 26}, {}, GM_CAM_FREE_DOWN, true},
        {"Q, E and back to Q", {81, 69, 81}, {}, GM_CAM_FREE_TURN_LEFT, true},
        {"pitch up and W", {50, 87}, {}, GM_CAM_FREE_PITCH_UP | GM_CAM_FREE_FORWARD, true},
        {"Z released", {90}, {90}, 0, true},
        {"print key sets its bit but leaves the key", {0}, {}, GM_CAM_FREE_PRINT, false},
        {"print released", {0}, {0}, 0, false},
        {"a key of no movement", {91}, {}, 0, false},
        {"a key above 90", {300}, {}, 0, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        GmCamFreeTestReset();
        bool handled = false;
        for (uint32_t key : c.downs) GmCamKeyDown(key, &handled);
        // Checked before the releases, because GmCamKeyUp writes to the same variable.
        EXPECT_EQ(handled, c.lastDownHandled);
        for (uint32_t key : c.ups) GmCamKeyUp(key, &handled);
        EXPECT_EQ(GmCamFreeKeyBits(), c.bits);
    }
    GmCamFreeTestReset();
}

// Key 7 multiplies the scale by 0.75: three presses give 0.75 x 0.75 x 0.75 = 0.421875. Key 8
// multiplies by 4/3, which undoes one press: 0.5625.
TEST(GmCamFreeKeys, ScaleKeysMultiplyAndReleasesChangeNothing) {
    GmCamFreeTestReset();
    bool handled = false;
    for (int i = 0; i < 3; ++i) GmCamKeyDown(7, &handled);
    EXPECT_TRUE(handled);
    EXPECT_FLOAT_EQ(GmCamFreeSpeedScale(), 0.421875f);
    GmCamKeyUp(7, &handled);
    EXPECT_FALSE(handled);
    EXPECT_FLOAT_EQ(GmCamFreeSpeedScale(), 0.421875f);
    GmCamKeyDown(8, &handled);
    EXPECT_FLOAT_EQ(GmCamFreeSpeedScale(), 0.5625f);
    GmCamFreeTestReset();
}

TEST_F(GmCamFreeTest, OnAndOffSetAndRestoreFlagsAndTerrainBudget) {
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    EXPECT_EQ(GmCamTestKind(), (unsigned)GM_CAM_KIND_FREE);
    const uint32_t both = GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    EXPECT_EQ(GmCamTestState().flags & both, both);
    EXPECT_TRUE(GmCamTestState().flags & GM_CAM_FLAG_PERSIST);
    const MathVec3 start = Position();
    EXPECT_EQ(start.x, GmCamTestState().eye.current.x) << "the flight starts at the smoothed eye";
    GmCamSetMode(GM_CAM_MODE_FREE, false);
    EXPECT_EQ(GmCamTestState().flags & both, 0u);
    // One budget call per switch: 1 on entry, 0 on leaving.
    EXPECT_EQ(s_gmCamFreeLog.budgets, (std::vector<unsigned>{1, 0}));
}

TEST_F(GmCamFreeTest, HoldingWRampsToTheCapAndReleasingSlowsTwiceAsFast) {
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    EXPECT_EQ(MoveSpeed(), 50);
    Down(87);
    const MathVec3 before = Position();
    Step(0.1f);
    const MathVec3 after = Position();
    const float dx = after.x - before.x, dy = after.y - before.y, dz = after.z - before.z;
    // The move uses the speed from before the ramp: 50 x 0.1 = 5. Ramping first would give 225 x
    // 0.1 = 22.5.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 5, 1e-3) << "the speed at the start of the step: 50";
    // Counts from 1 because one step has already run, making 28. The speed gains 1750 a second: 50
    // + 2.8 x 1750 = 4950; the next step would reach 5125 and is cut to 5000.
    for (int i = 1; i < 28; ++i) Step(0.1f);
    EXPECT_NEAR(MoveSpeed(), 4950, 0.5f) << "2.8 s in: just below the cap";
    Step(0.1f);
    EXPECT_EQ(MoveSpeed(), 5000);
    Step(0.1f);
    EXPECT_EQ(MoveSpeed(), 5000) << "held at the cap";
    Up(87);
    // Slowing takes 3500 a second: 5000 - 1.4 x 3500 = 100. The next step would pass below 50 and
    // stops there.
    for (int i = 0; i < 14; ++i) Step(0.1f);
    EXPECT_NEAR(MoveSpeed(), 100, 0.5f) << "1.4 s after release";
    Step(0.1f);
    EXPECT_EQ(MoveSpeed(), 50);
    // The speed rests at 50, not 0, so it is the empty key bits that keep the camera still.
    const MathVec3 still = Position();
    Step(0.1f);
    EXPECT_EQ(Position().x, still.x) << "no key, no movement";
}

TEST_F(GmCamFreeTest, TheScaledCapAndTheUpKeyMoveInTheWorldsUpDirection) {
    // Pressed before the mode is on, to show that a new controller takes up the existing scale.
    // The cap becomes 5000 x 0.421875 = 2109.375, and ten seconds of steps are ample to reach it.
    for (int i = 0; i < 3; ++i) Down(7);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    Down(27);
    const float z = Position().z;
    for (int i = 0; i < 100; ++i) Step(0.1f);
    EXPECT_NEAR(MoveSpeed(), 5000 * 0.421875f, 0.1f);
    EXPECT_LT(Position().z, z) << "up is towards smaller z";
}

TEST_F(GmCamFreeTest, HoldingThePrintKeyPrintsTheViewOnceAndAgainAfterARelease) {
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    Down(0);
    Step(0.1f);
    Step(0.1f);
    ASSERT_EQ(s_gmCamFreeLog.lines.size(), 1u);
    EXPECT_NE(s_gmCamFreeLog.lines[0].find(u"TargetPos: ("), std::u16string::npos);
    EXPECT_NE(s_gmCamFreeLog.lines[0].find(u"Fov: (75)"), std::u16string::npos);
    Up(0);
    // This step gives the camera a frame with the print bit clear before the key goes down again.
    Step(0.1f);
    Down(0);
    Step(0.1f);
    EXPECT_EQ(s_gmCamFreeLog.lines.size(), 2u);
}

TEST_F(GmCamFreeTest, WithoutAValidFollowedAgentNothingMoves) {
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    Down(87);
    Down(81);
    // Erased while a move key and a turn key are held, so a step that still ran would change the
    // position, the yaw or the speed.
    GmCamTestData().agents.erase(GM_CAM_FREE_TEST_ME);
    const MathVec3 position = Position(), eye = m_eye;
    const float yaw = GmCamTestState().yaw;
    for (int i = 0; i < 5; ++i) Step(0.1f);
    EXPECT_EQ(Position().x, position.x);
    EXPECT_EQ(MoveSpeed(), 50);
    EXPECT_EQ(m_eye.x, eye.x);
    EXPECT_EQ(GmCamTestState().yaw, yaw);
}

// The bits survive the switch but the speeds do not: with W still down, the new controller begins
// at 50. A release after the switch still clears the bit.
TEST_F(GmCamFreeTest, KeysHeldWhenTheModeGoesOffStaySetUntilReleased) {
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    Down(87);
    GmCamSetMode(GM_CAM_MODE_FREE, false);
    EXPECT_EQ(GmCamFreeKeyBits(), GM_CAM_FREE_FORWARD);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    EXPECT_EQ(MoveSpeed(), 50) << "speeds start afresh";
    Up(87);
    EXPECT_EQ(GmCamFreeKeyBits(), 0u);
}

} // namespace
