// GmCamTest.cpp: the game camera over a scripted world: the controller kind from the modes, controllers kept
// while the kind stays, the target-agent lock, the fading of the focus agent and its freeze, the view of an
// eye straight above the target, the outputs after a reset, the effect set's bound and the pair mode, shakes.
#include "Vq/Ui/Game/GmCam.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Vq/Ui/Game/Tests/GmCamTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t GM_CAM_TEST_ME = 7;
constexpr uint32_t GM_CAM_TEST_OTHER = 9;

class GmCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmCamTestData().agents[GM_CAM_TEST_ME].position = {1500, 1500, 0};
        GmCamTestData().agents[GM_CAM_TEST_OTHER].position = {1800, 1500, 0};
        GmCamTestData().focus = GM_CAM_TEST_ME;
    }
    // Steps the camera with dt 1, which brings every smoothed value to its goal.
    void Step(MathVec3* eye, MathVec3* target) {
        float fov = 0;
        GmCamUpdate(1, eye, target, &fov);
    }
    GmCamTestScope m_scope;
};

TEST_F(GmCamTest, KindFromTheModes) {
    struct Case {
        std::vector<unsigned> modes;
        unsigned kind;
    };
    const Case cases[] = {
        {{}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_MODE_MOUSE_LOOK, GM_CAM_MODE_OUTPOST}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_MODE_FREE, GM_CAM_MODE_CROWD, GM_CAM_MODE_CINEMATIC}, GM_CAM_KIND_FREE},
        {{GM_CAM_MODE_CROWD, GM_CAM_MODE_OBSERVE}, GM_CAM_KIND_CROWD},
        {{GM_CAM_MODE_OBSERVE, GM_CAM_MODE_CINEMATIC}, GM_CAM_KIND_OBSERVE},
        {{GM_CAM_MODE_CINEMATIC, GM_CAM_MODE_DEATH}, GM_CAM_KIND_CINEMATIC},
        {{GM_CAM_MODE_DEATH, GM_CAM_MODE_PAIR}, GM_CAM_KIND_DEATH},
        {{GM_CAM_MODE_PAIR, GM_CAM_MODE_TRAIL}, GM_CAM_KIND_PAIR},
        {{GM_CAM_MODE_TRAIL, GM_CAM_MODE_WALK}, GM_CAM_KIND_TRAIL},
        {{GM_CAM_MODE_WALK, GM_CAM_MODE_BEHIND}, GM_CAM_KIND_WALK},
        {{GM_CAM_MODE_BEHIND}, GM_CAM_KIND_BEHIND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        GmCamReset();
        GmCamSetAgent(GM_CAM_TEST_ME);
        for (unsigned m : c.modes) GmCamSetMode(m, true);
        EXPECT_EQ(GmCamTestKind(), c.kind);
        for (unsigned m : c.modes) EXPECT_EQ(GmCamGetMode(m), 1u);
    }
    // Free and crowd together give the free camera; free off gives the crowd camera.
    GmCamReset();
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    GmCamSetMode(GM_CAM_MODE_CROWD, true);
    EXPECT_EQ(GmCamTestKind(), GM_CAM_KIND_FREE);
    GmCamSetMode(GM_CAM_MODE_FREE, false);
    EXPECT_EQ(GmCamTestKind(), GM_CAM_KIND_CROWD);
}

TEST_F(GmCamTest, AChangeThatKeepsTheKindKeepsTheController) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    GmCamController* death = GmCamTestController();
    ASSERT_NE(death, nullptr);
    GmCamSetMode(GM_CAM_MODE_DEATH, true);      // the value it has
    GmCamSetMode(GM_CAM_MODE_WALK, true);       // loses to death
    GmCamSetMode(GM_CAM_MODE_MOUSE_LOOK, true); // selects nothing
    EXPECT_EQ(GmCamTestController(), death);
    GmCamSetMode(GM_CAM_MODE_DEATH, false);
    EXPECT_EQ(GmCamTestKind(), GM_CAM_KIND_WALK);
    EXPECT_NE(GmCamTestController(), nullptr);
}

TEST_F(GmCamTest, TargetAgentLock) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamSetTargetAgent(GM_CAM_TEST_ME); // the followed agent
    EXPECT_EQ(GmCamTestTargetAgent(), 0u);
    GmCamSetTargetAgent(0);
    EXPECT_EQ(GmCamTestTargetAgent(), 0u);
    GmCamSetTargetAgent(GM_CAM_TEST_OTHER);
    EXPECT_EQ(GmCamTestTargetAgent(), GM_CAM_TEST_OTHER);
    GmCamSetTargetAgent(GM_CAM_TEST_OTHER); // twice toggles off
    EXPECT_EQ(GmCamTestTargetAgent(), 0u);
    GmCamSetTargetAgent(GM_CAM_TEST_OTHER);
    GmCamSetTargetAgent(0);
    EXPECT_EQ(GmCamTestTargetAgent(), 0u);
    // While locked, the follow camera looks along the line to the target at rate 3.
    GmCamSetTargetAgent(GM_CAM_TEST_OTHER);
    GmCamTestState().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    MathVec3 eye, target;
    Step(&eye, &target);
    EXPECT_EQ(GmCamTestState().rate, 3);
    EXPECT_NEAR(GmCamTestState().yawTarget, 0, 1e-6); // the target lies along +x
}

TEST_F(GmCamTest, TheFocusAgentFadesBetween65And55Units) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamState& state = GmCamTestState();
    state.flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    struct Case {
        float distance;
        int opacity; // -1: never set
        int hidden;
    };
    const Case cases[] = {
        {400, -1, -1}, {55, 0, 1}, {61, 153, 0}, {65, 255, 0}, {30, 0, 1}, {300, 255, 0},
    };
    MathVec3 eye, target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        state.distanceMin = 1;
        state.distanceTarget = c.distance;
        Step(&eye, &target);
        const auto it = GmCamTestData().opacity.find(GM_CAM_TEST_ME);
        EXPECT_EQ(it == GmCamTestData().opacity.end() ? -1 : it->second, c.opacity);
        EXPECT_EQ(GmCamTestData().hidden, c.hidden);
    }
    // Skill 2504 on the character freezes whatever fade is in place.
    state.distanceTarget = 55;
    Step(&eye, &target);
    ASSERT_EQ(GmCamTestData().opacity[GM_CAM_TEST_ME], 0);
    GmCamEffectAdd({2504, 0, 77});
    state.distanceTarget = 300;
    Step(&eye, &target);
    EXPECT_EQ(GmCamTestData().opacity[GM_CAM_TEST_ME], 0);
    GmCamEffectRemove(77);
    Step(&eye, &target);
    EXPECT_EQ(GmCamTestData().opacity[GM_CAM_TEST_ME], 255);
}

TEST_F(GmCamTest, AnEyeStraightAboveTheTargetGivesThePreviousView) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamTestState().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    MathVec3 eye, target;
    Step(&eye, &target);
    GmCamState& state = GmCamTestState();
    state.eye.current.x = state.target.current.x;
    state.eye.current.y = state.target.current.y;
    MathVec3 e2, t2;
    float fov = 0;
    GmCamGetView(&e2, &t2, &fov);
    EXPECT_EQ(e2.x, eye.x);
    EXPECT_EQ(e2.z, eye.z);
    EXPECT_EQ(t2.z, target.z);
    EXPECT_NEAR(fov, 1.3089970f, 1e-5);
    state.eye.current.x = NAN; // a spoiled point too
    GmCamGetView(&e2, &t2, &fov);
    EXPECT_EQ(e2.x, eye.x);
}

TEST_F(GmCamTest, AfterAResetTheOutputsStayUntilAnAgentIsApplied) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    MathVec3 eye, target;
    Step(&eye, &target);
    GmCamReset();
    EXPECT_EQ(GmCamTestController(), nullptr);
    MathVec3 e = {-1, -2, -3}, t = {-4, -5, -6};
    float fov = -7;
    GmCamUpdate(0.1f, &e, &t, &fov);
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(t.z, -6);
    EXPECT_EQ(fov, -7);
    // The default view before any orbit step: the last good view of a reset.
    GmCamGetView(&e, &t, &fov);
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(t.x, 0);
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamUpdate(0.1f, &e, &t, &fov);
    EXPECT_NEAR(t.x, 1500, 1e-3);
    // An agent that goes leaves the view where it was.
    GmCamAgentRemoved(GM_CAM_TEST_ME);
    e = {-1, -2, -3};
    GmCamUpdate(0.1f, &e, &t, &fov);
    EXPECT_EQ(e.x, -1);
}

TEST_F(GmCamTest, RemovingTheAgentDuringACutSceneKeepsItsController) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    GmCamController* cinematic = GmCamTestController();
    GmCamAgentRemoved(GM_CAM_TEST_ME);
    EXPECT_EQ(GmCamTestController(), cinematic);
}

TEST_F(GmCamTest, EffectsAreBoundedAndSwitchThePairCamera) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    CLogRecorder log;
    for (uint32_t id = 1; id <= 66; ++id) GmCamEffectAdd({100, 0, id});
    EXPECT_EQ(GmCamTestEffectCount(), 64u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCamEffectAdd"), 2u);
    GmCamEffectAdd({200, 0, 5}); // a known id is updated, not added
    EXPECT_EQ(GmCamTestEffectCount(), 64u);
    GmCamEffectRemove(999); // unknown
    EXPECT_EQ(GmCamTestEffectCount(), 64u);
    GmCamReset();
    EXPECT_EQ(GmCamTestEffectCount(), 0u);

    // The pair skills switch mode 10 in the pair missions only.
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamEffectAdd({2310, 0, 1});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_PAIR), 0u);
    GmCamTestData().mission = 687;
    GmCamEffectAdd({2410, 0, 2});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_PAIR), 1u);
    EXPECT_EQ(GmCamTestKind(), GM_CAM_KIND_PAIR);
    GmCamEffectRemove(2);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_PAIR), 0u);
    EXPECT_EQ(GmCamTestKind(), GM_CAM_KIND_FOLLOW);
}

TEST_F(GmCamTest, ShakesOffsetEyeAndTargetAlikeAndEnd) {
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamTestState().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    MathVec3 eye, target;
    Step(&eye, &target);
    const MathVec3 still = eye, stillTarget = target;
    GmCamTestData().randomValue = 0.75f; // every offset axis (0.75 - 0.5) x size
    GmCamShakeJitter(8, 1.5f);
    Step(&eye, &target);
    EXPECT_NEAR(eye.x - still.x, 2, 1e-3);
    EXPECT_NEAR(target.z - stillTarget.z, 2, 1e-3);
    Step(&eye, &target); // 0.5 s left before this step, none after
    EXPECT_NEAR(eye.x, still.x, 1e-3);
    // The smooth shake blends three equal points: their offset.
    GmCamShake(4, 0.5f, 3);
    Step(&eye, &target);
    EXPECT_NEAR(eye.y - still.y, 1, 1e-3);
    Step(&eye, &target);
    Step(&eye, &target);
    Step(&eye, &target); // the time is out: the shake is cleared
    EXPECT_NEAR(eye.y, still.y, 1e-3);
}

TEST_F(GmCamTest, SettingsAndLookBack) {
    GmCamSetFov(90);
    EXPECT_FLOAT_EQ(GmCamGetFov(), 3.1415927f / 2);
    CLogRecorder log;
    GmCamSetFov(0);
    GmCamSetFov(NAN);
    EXPECT_FLOAT_EQ(GmCamGetFov(), 3.1415927f / 2);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCamSetFov"), 2u);
    GmCamSetLookSensitivity(0);
    EXPECT_FLOAT_EQ(GmCamGetLookSensitivity(), 0.001f);
    // Look back shows the back eye, except that the free camera ignores turning it on.
    GmCamSetAgent(GM_CAM_TEST_ME);
    GmCamTestState().flags |= GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;
    MathVec3 eye, target;
    Step(&eye, &target);
    GmCamSetLookBack(true);
    Step(&eye, &target);
    EXPECT_NEAR(eye.x, GmCamTestState().backEye.current.x, 1e-3);
    MathVec3 dir;
    GmCamGetViewDir(&dir, false);
    EXPECT_NEAR(dir.x, target.x - GmCamTestState().eye.current.x, 1e-3);
    GmCamSetLookBack(false);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    GmCamSetLookBack(true);
    GmCamGetView(&eye, &target, &dir.x);
    EXPECT_NEAR(eye.x, GmCamTestState().eye.current.x, 1e-3);
    // Inverted look negates vertical input; camera-only look is a state flag.
    GmCamSetCameraOnlyLook(true);
    EXPECT_TRUE(GmCamGetCameraOnlyLook());
    GmCamSetCameraOnlyLook(false);
    EXPECT_FALSE(GmCamGetCameraOnlyLook());
}

} // namespace
