// GmCamCinematicTest.cpp: the cameras that do not follow the player's character, through the camera over a
// scripted world: the cut-scene camera placing or gliding after the script and handing over when it ends, a
// bad field of view or point from the script, the observe camera on a marker, and the crowd camera's aim and
// its pause after a look.
#include "Vq/Ui/Game/GmCamController.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Tests/GmCamTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t GM_CAM_CINE_TEST_ME = 4;

unsigned s_gmCamCineErrors = 0;
unsigned GmCamCineCountErrors(unsigned severity, const wchar*) {
    if (severity == LOG_ERROR) ++s_gmCamCineErrors;
    return 0;
}

float GmCamCineDistance(const MathVec3& a, const MathVec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class GmCamCinematicTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmCamTestData().agents[GM_CAM_CINE_TEST_ME].position = {1500, 1500, 0};
        GmCamTestData().agents[GM_CAM_CINE_TEST_ME].team = 1;
        s_gmCamCineErrors = 0;
        LogAddHandler(GmCamCineCountErrors);
    }
    void TearDown() override { LogRemoveHandler(GmCamCineCountErrors); }
    GmCamState& State() { return GmCamTestState(); }
    void Step(float dt) { GmCamUpdate(dt, &m_eye, &m_target, &m_fov); }
    void Script(const MathVec3& eye, const MathVec3& target, float fov, uint32_t flags) {
        GmCamTestWorldData::Cinematic& c = GmCamTestData().cinematic;
        c.playing = true;
        c.eye = eye;
        c.target = target;
        c.fov = fov;
        c.flags = flags;
    }
    GmCamTestScope m_scope;
    MathVec3 m_eye = {}, m_target = {};
    float m_fov = 0;
};

TEST_F(GmCamCinematicTest, WithoutFlagsTheScriptPlacesTheCameraExactlyEveryFrame) {
    GmCamSetAgent(GM_CAM_CINE_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    ASSERT_EQ(GmCamTestKind(), (unsigned)GM_CAM_KIND_CINEMATIC);
    const MathVec3 targets[] = {{1000, 1000, -100}, {1200, 800, -300}};
    for (const MathVec3& t : targets) {
        Script({t.x - 300, t.y, t.z - 200}, t, 0.7f, 0);
        Step(0.01f);
        EXPECT_EQ(m_eye.x, t.x - 300);
        EXPECT_EQ(m_eye.z, t.z - 200);
        EXPECT_EQ(m_target.y, t.y);
        EXPECT_FLOAT_EQ(m_fov, 0.7f);
        // The back eye mirrors the eye through the target horizontally.
        EXPECT_EQ(State().backEye.current.x, t.x + 300);
        EXPECT_EQ(State().backEye.current.z, t.z - 200);
    }
}

TEST_F(GmCamCinematicTest, Flag2GlidesRoundTheTargetKeepingTheDistance) {
    GmCamSetAgent(GM_CAM_CINE_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    const MathVec3 t = {1000, 1000, -100};
    Script({1300, 1000, -100}, t, 0.7f, 0);
    Step(0.01f);
    Script({1000, 1300, -100}, t, 1.1f, 0x2); // a quarter turn round the target
    Step(0.05f);                               // half the way
    EXPECT_NEAR(GmCamCineDistance(m_eye, t), 300, 0.01f);
    EXPECT_NEAR(std::atan2(m_eye.y - t.y, m_eye.x - t.x), GM_CAM_PI / 4, 1e-4f);
    EXPECT_NEAR(m_fov, 0.9f, 1e-5f);
    // A jump of 500 or more is not glided.
    Script({1000, 2000, -100}, t, 1.1f, 0x2);
    Step(0.05f);
    EXPECT_EQ(m_eye.y, 2000);
}

TEST_F(GmCamCinematicTest, TheScriptsEndHandsOverToTheNextModesController) {
    GmCamSetAgent(GM_CAM_CINE_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    Script({1300, 1000, -100}, {1000, 1000, -100}, 0.7f, 0x1);
    Step(0.01f);
    EXPECT_EQ(m_eye.x, 1300); // the last frame still shows the script's camera
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 0u);
    EXPECT_EQ(GmCamTestKind(), (unsigned)GM_CAM_KIND_DEATH);
    const unsigned steps = GmCamTestData().cinematic.steps;
    Step(0.01f);
    EXPECT_EQ(GmCamTestData().cinematic.steps, steps);
}

TEST_F(GmCamCinematicTest, BadScriptValuesKeepThePreviousViewAndLogOnce) {
    GmCamSetAgent(GM_CAM_CINE_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    Script({1300, 1000, -100}, {1000, 1000, -100}, 0.7f, 0);
    Step(0.01f);
    struct Case {
        MathVec3 eye;
        float fov;
        MathVec3 wantEye;
    };
    const Case cases[] = {
        {{1400, 1000, -100}, 0.0f, {1400, 1000, -100}},      // zero field of view: only the fov stays
        {{1400, 1000, -100}, NAN, {1400, 1000, -100}},       // nor a fov that is not a number
        {{1400, 1000, -100}, 3.5f, {1400, 1000, -100}},      // nor one of half a turn or more
        {{INFINITY, 1000, -100}, 0.9f, {1400, 1000, -100}},  // a point that is not finite: all stays
    };
    for (const Case& c : cases) {
        for (int frame = 0; frame < 2; ++frame) {
            Script(c.eye, {1000, 1000, -100}, c.fov, frame ? 0x2 : 0);
            Step(0.01f);
            EXPECT_EQ(m_eye.x, c.wantEye.x);
            EXPECT_FLOAT_EQ(m_fov, 0.7f);
            EXPECT_TRUE(std::isfinite(m_eye.x) && std::isfinite(m_target.x));
        }
    }
    EXPECT_EQ(s_gmCamCineErrors, 2u); // one line for the field of view, one for the point
    // Without a script the mode ends.
    GmCamTestData().cinematic.playing = false;
    Step(0.01f);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 0u);
}

TEST_F(GmCamCinematicTest, AGlideToATinyFieldOfViewNeverCancelsToZero) {
    GmCamSetAgent(GM_CAM_CINE_TEST_ME);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    Script({1300, 1000, -100}, {1000, 1000, -100}, 1.3f, 0);
    Step(0.01f);
    Script({1300, 1000, -100}, {1000, 1000, -100}, 1e-12f, 0x2);
    Step(0.2f); // the whole way in one step
    EXPECT_GT(m_fov, 0);
    EXPECT_EQ(s_gmCamCineErrors, 0u);
}

TEST_F(GmCamCinematicTest, ObserveCameraLooksAtAMarkerOnTheGroundAndLeavesItsLimits) {
    GmCamTestData().heights.assign(33 * 33, -40.0f);
    GmCamTestData().markers[12] = {800, 900};
    GmCamSetMarker(12);
    GmCamSetMode(GM_CAM_MODE_OBSERVE, true);
    ASSERT_EQ(GmCamTestKind(), (unsigned)GM_CAM_KIND_OBSERVE);
    EXPECT_EQ(State().distanceMax, 1400);
    EXPECT_EQ(State().distanceMin, 150);
    EXPECT_TRUE(State().flags & GM_CAM_FLAG_NO_COLLISION);
    Step(0.1f);
    EXPECT_EQ(m_target.x, 800);
    EXPECT_EQ(m_target.y, 900);
    EXPECT_EQ(m_target.z, -140);
    GmCamSetMode(GM_CAM_MODE_OBSERVE, false);
    EXPECT_EQ(State().distanceMax, 900);
    EXPECT_EQ(State().distanceMin, 25);
    EXPECT_FALSE(State().flags & (GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_ABOVE_GROUND));

    // A marker that does not exist holds the current target.
    GmCamSetMarker(13);
    const MathVec3 before = State().target.current;
    GmCamSetMode(GM_CAM_MODE_OBSERVE, true);
    EXPECT_EQ(s_gmCamCineErrors, 1u);
    Step(0.1f);
    EXPECT_NEAR(m_target.x, before.x, 0.01f);
    EXPECT_NEAR(m_target.y, before.y, 0.01f);
}

// The crowd camera at full strength with one long step turns its yaw target fully towards its aim point.
class GmCamCrowdTest : public GmCamCinematicTest {
protected:
    void Start() {
        GmCamSetAgent(GM_CAM_CINE_TEST_ME);
        GmCamSetMode(GM_CAM_MODE_CROWD, true);
        ASSERT_EQ(GmCamTestKind(), (unsigned)GM_CAM_KIND_CROWD);
        State().flags |= GM_CAM_FLAG_NO_TERRAIN;
        State().eye.current = m_from;
        State().yawTarget = 0;
    }
    void AddOpponents(float degrees) {
        const float a = degrees * GM_CAM_PI / 180;
        for (uint32_t id : {20u, 21u}) {
            GmCamTestAgent& o = GmCamTestData().agents[id];
            const float side = id == 20 ? 50.0f : -50.0f; // either side of the bearing, averaging onto it
            o.position = {1500 + 1500 * std::cos(a) - side * std::sin(a), 1500 + 1500 * std::sin(a) + side * std::cos(a), 0};
            o.team = 2;
        }
    }
    float YawTowards(float x, float y) const { return std::atan2(y - m_from.y, x - m_from.x); }
    MathVec3 m_from = {1500, 0, -500};
};

TEST_F(GmCamCrowdTest, AimsSixHundredOffTheGroupTowardsOpponentsSnappedTo45Degrees) {
    AddOpponents(30);
    Start();
    Step(1);
    const float q = GM_CAM_PI / 4;
    EXPECT_NEAR(State().yawTarget, YawTowards(1500 + 600 * std::cos(q), 1500 + 600 * std::sin(q)), 1e-4f);
}

TEST_F(GmCamCrowdTest, WithoutOpponentsInRangeItAimsAtTheGroupItself) {
    GmCamTestData().agents[30] = {{1600, 1500, 0}, {1, 0}, 100, 0, 0, 2}; // an opponent too close to count
    Start();
    Step(1);
    // The group: the agent and its neighbour within 168 units, averaged.
    EXPECT_NEAR(State().yawTarget, YawTowards(1550, 1500), 1e-4f);
}

TEST_F(GmCamCrowdTest, KeepsStillTwoSecondsAfterALookAndTakesOverFullyAtSeven) {
    AddOpponents(30);
    struct Case {
        float sinceLook, share; // the share of the yaw delta one 0.1-s step applies
    };
    const Case cases[] = {{0, 0}, {1.9f, 0}, {4.5f, 0.5f * 1.1f * 0.1f}, {7, 1.1f * 0.1f}, {30, 1.1f * 0.1f}};
    for (const Case& c : cases) {
        Start();
        State().sinceLook = c.sinceLook;
        const float q = GM_CAM_PI / 4;
        const float wanted = YawTowards(1500 + 600 * std::cos(q), 1500 + 600 * std::sin(q));
        const float distance = State().distanceTarget;
        Step(0.1f);
        EXPECT_NEAR(State().yawTarget, c.share * wanted, 1e-4f) << c.sinceLook;
        if (c.share == 0) {
            EXPECT_EQ(State().distanceTarget, distance) << c.sinceLook;
        }
        GmCamSetMode(GM_CAM_MODE_CROWD, false);
    }
}

} // namespace
