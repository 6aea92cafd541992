// GmCamControllerTest.cpp: the controllers that follow the character, through the camera over a scripted
// world: the follow camera's zoom steps and first person, the death camera's orbit and height, the behind
// camera's creep after 60 idle seconds, the pair camera's partner, the walk camera's frozen view, the wide
// view of skill 2504.
#include "Vq/Ui/Game/GmCamController.h"

#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Tests/GmCamTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t GM_CAM_CTL_TEST_ME = 3;

class GmCamControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmCamTestAgent& me = GmCamTestData().agents[GM_CAM_CTL_TEST_ME];
        me.position = {1500, 1500, 0};
        me.height = 100;
    }
    GmCamState& State() { return GmCamTestState(); }
    void Step(float dt) {
        float fov = 0;
        GmCamUpdate(dt, &m_eye, &m_target, &fov);
    }
    GmCamTestScope m_scope;
    MathVec3 m_eye = {}, m_target = {};
};

TEST_F(GmCamControllerTest, FollowZoomsBySteppingIntoAndOutOfFirstPerson) {
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    Step(0.1f);
    ASSERT_EQ(State().distanceTarget, 400);
    GmCamZoomInput(1);
    EXPECT_FLOAT_EQ(State().distanceTarget, 400 - 93.75f);
    EXPECT_FLOAT_EQ(State().distance, 400 - 93.75f); // at once
    EXPECT_FALSE(GmCamTestData().facingDirs.empty()); // the character turns with the camera
    for (int i = 0; i < 2; ++i) GmCamZoomInput(1);
    EXPECT_FALSE(GmCamFirstPerson());
    GmCamZoomInput(1); // 400 - 4 x 93.75 = 25
    EXPECT_EQ(State().distanceTarget, 25);
    EXPECT_TRUE(GmCamFirstPerson());
    Step(1);
    EXPECT_EQ(State().distanceMin, 1);
    EXPECT_EQ(State().distanceMax, 2);
    EXPECT_LE(State().distance, 2);
    // Two steps out stay in first person, and the amount drains at 0.5 a second.
    GmCamZoomInput(-1);
    GmCamZoomInput(-1);
    GmCamZoomInput(3); // in: ignored
    Step(1);
    EXPECT_TRUE(GmCamFirstPerson());
    EXPECT_FLOAT_EQ(GmCamFirstPersonZoomOut(), 1.5f);
    GmCamZoomInput(-1);
    GmCamZoomInput(-1); // 3.5 > 2
    Step(0.1f);
    EXPECT_FALSE(GmCamFirstPerson());
    EXPECT_EQ(GmCamFirstPersonZoomOut(), 0);
    // It backs out one step from where first person held it.
    EXPECT_FLOAT_EQ(State().distanceTarget, 2 + 93.75f);
    Step(0.1f);
    EXPECT_EQ(State().distanceMin, 25);
}

TEST_F(GmCamControllerTest, FollowLooksAtTwoThirdsOrAThirdOfTheHeight) {
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    State().heightOffsetTarget = State().heightOffset = 0;
    GmCamTestData().agents[GM_CAM_CTL_TEST_ME].position.z = -500;
    Step(1);
    EXPECT_NEAR(m_target.z, -500 - 92, 1e-3);
    GmCamTestData().agents[GM_CAM_CTL_TEST_ME].charFlags = 0x2000;
    Step(1);
    EXPECT_NEAR(m_target.z, -500 - 33, 1e-3);
    // Skill 2504: 150 ahead and 180 up, 400 to 550 away; removing it restores 25 to 900.
    GmCamEffectAdd({2504, 0, 1});
    Step(1);
    EXPECT_NEAR(m_target.x, 1500 + 150, 1e-3);
    EXPECT_NEAR(m_target.z, -500 - 180, 1e-3);
    EXPECT_EQ(State().distanceMin, 400);
    EXPECT_EQ(State().distanceMax, 550);
    GmCamEffectRemove(1);
    Step(1);
    EXPECT_EQ(State().distanceMin, 25);
    EXPECT_EQ(State().distanceMax, 900);
}

TEST_F(GmCamControllerTest, DeathCameraOrbitsSlowlyAndLowersItsPoint) {
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    Step(0.1f); // a view to orbit from
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    EXPECT_EQ(State().pitchMode, 0u);
    EXPECT_EQ(State().distanceTarget, 700);
    EXPECT_EQ(State().distanceMin, 150);
    const float start = State().yawTarget;
    Step(0.5f);
    const float turned = State().yawTarget - start;
    EXPECT_NEAR(std::fabs(turned), 0.02f, 1e-5); // 0.04 a second
    EXPECT_NEAR(State().heightOffsetTarget, -50, 1e-3); // at most 100 a second towards -92
    Step(0.5f);
    EXPECT_NEAR(State().heightOffsetTarget, -92, 1e-3);
    EXPECT_NEAR(State().yawTarget - start, 2 * turned, 1e-5);
    // Once dead the point moves back down to the feet.
    GmCamTestData().agents[GM_CAM_CTL_TEST_ME].health = 0x10;
    Step(0.5f);
    EXPECT_NEAR(State().heightOffsetTarget, -42, 1e-3);
    // Looking stops the orbit and makes the pitch manual.
    GmCamLookInput(GM_CAM_LOOK_TURN, {0, 0});
    EXPECT_EQ(State().pitchMode, 1u);
    const float held = State().yawTarget;
    Step(0.5f);
    EXPECT_EQ(State().yawTarget, held);
    GmCamSetMode(GM_CAM_MODE_DEATH, false);
    EXPECT_EQ(State().distanceMin, 25);
}

TEST_F(GmCamControllerTest, BehindCreepsTo275OnlyAfterSixtyIdleSeconds) {
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_BEHIND, true);
    ASSERT_EQ(GmCamTestKind(), GM_CAM_KIND_BEHIND);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    State().sinceZoom = State().sinceHint = INFINITY;
    State().sinceSelect = 59;
    State().distanceTarget = 400;
    Step(0.5f); // 59.5 since select: nothing yet
    EXPECT_EQ(State().distanceTarget, 400);
    Step(0.5f);
    Step(1); // 60: 5 a second
    EXPECT_NEAR(State().distanceTarget, 395, 1e-3);
    for (int i = 0; i < 40; ++i) Step(1);
    EXPECT_EQ(State().distanceTarget, 275);
    // A zoom stops the creep for good.
    GmCamZoomInput(-1);
    const float zoomed = State().distanceTarget;
    EXPECT_FLOAT_EQ(zoomed, 275 + 93.75f);
    Step(1);
    EXPECT_EQ(State().distanceTarget, zoomed);
}

TEST_F(GmCamControllerTest, PairCameraFindsThePartnerByTeamToken) {
    GmCamTestData().mission = 686;
    GmCamTestAgent other;
    other.position = {1700, 1500, 0};
    other.team = 1;
    GmCamTestData().agents[4] = other;
    other.position = {1500, 1900, 0};
    other.team = 0x6E6F6E63;
    GmCamTestData().agents[5] = other;
    other.position = {1100, 1500, 0};
    other.team = 0;
    GmCamTestData().agents[6] = other;
    GmCamTestData().enum128 = {GM_CAM_CTL_TEST_ME, 4, 5};
    GmCamTestData().enum8 = {GM_CAM_CTL_TEST_ME, 6};
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    GmCamEffectAdd({2320, 0, 1});
    ASSERT_EQ(GmCamTestKind(), GM_CAM_KIND_PAIR);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    Step(1);
    EXPECT_NEAR(m_target.x, 1500, 1e-3); // the middle between (1500, 1500) and (1500, 1900)
    EXPECT_NEAR(m_target.y, 1700, 1e-3);
    EXPECT_EQ(State().distanceMin, 600);
    EXPECT_EQ(State().distanceMax, 800);
    // Without the token the first agent of filter 8 other than the character.
    GmCamTestData().agents[5].team = 0;
    Step(1);
    EXPECT_NEAR(m_target.x, 1300, 1e-3);
    EXPECT_NEAR(m_target.y, 1500, 1e-3);
    // Nobody: the character alone, 25 to 900.
    GmCamTestData().enum8 = {GM_CAM_CTL_TEST_ME};
    Step(1);
    EXPECT_NEAR(m_target.x, 1500, 1e-3);
    EXPECT_EQ(State().distanceMax, 900);
}

TEST_F(GmCamControllerTest, WalkFreezesTheViewWhileTheStickPullsBack) {
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    State().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    Step(1);
    GmCamSetMode(GM_CAM_MODE_WALK, true);
    ASSERT_EQ(GmCamTestKind(), GM_CAM_KIND_WALK);
    State().sinceLook = State().sinceReset = 5;
    GmCamTestData().agents[GM_CAM_CTL_TEST_ME].facing = {0, 1};
    Step(0.1f); // the stick at rest: the camera faces the agent, slowly
    EXPECT_NEAR(State().yawTarget, 3.1415927f / 2, 1e-5);
    EXPECT_NEAR(State().rate, 0.7f, 1e-6);
    const float yawBefore = State().yaw;
    GmCamStickInput({0, -5}); // pulled straight back: beyond -cos 30
    GmCamTestData().agents[GM_CAM_CTL_TEST_ME].facing = {-1, 0};
    Step(0.1f);
    EXPECT_EQ(State().rate, 8);
    // The yaw is frozen at the direction the player saw, not the agent's facing.
    EXPECT_LT(std::fabs(State().yawTarget - yawBefore), 0.2f);
    GmCamZoomInput(1); // ignored
    EXPECT_EQ(State().distanceTarget, 400);
}

TEST_F(GmCamControllerTest, EffectsAreReplayedToANewControllerAndLocksHoldInEveryKind) {
    GmCamTestData().agents[8].position = {1500, 1800, 0}; // north of the character
    GmCamSetAgent(GM_CAM_CTL_TEST_ME);
    GmCamEffectAdd({2504, 0, 1});
    for (const unsigned mode : {GM_CAM_MODE_BEHIND, GM_CAM_MODE_TRAIL, GM_CAM_MODE_WALK}) {
        SCOPED_TRACE(mode);
        GmCamSetMode(mode, true);
        Step(0.1f);
        EXPECT_EQ(State().distanceMin, 400); // the wide view, replayed
        EXPECT_EQ(State().distanceMax, 550);
        GmCamSetMode(mode, false);
    }
    // The walk camera locks onto a target agent as the follow camera does, and drops look input meanwhile.
    GmCamSetTargetAgent(8);
    GmCamSetMode(GM_CAM_MODE_WALK, true);
    Step(0.1f);
    EXPECT_EQ(State().rate, 3);
    EXPECT_NEAR(State().yawTarget, 3.1415927f / 2, 1e-5);
    GmCamLookInput(GM_CAM_LOOK_TURN, {100, 100});
    EXPECT_NEAR(State().yawTarget, 3.1415927f / 2, 1e-5);
    // A locked agent that leaves the world releases the lock's effect: the camera follows the agent again.
    GmCamTestData().agents.erase(8);
    Step(0.1f);
    EXPECT_NE(State().rate, 3);
}

} // namespace
