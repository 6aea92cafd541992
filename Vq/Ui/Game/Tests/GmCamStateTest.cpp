// GmCamStateTest.cpp: the orbit state over a scripted world: the rate's approach, the manual pitch's distance
// limit below the horizon, the -20 plane, snapping and gliding points, collision flags that keep the map
// unasked, the terrain-clear pitch (near samples, repeated distances, short lists) and the terrain sphere
// test against a brute-force test over every triangle of a generated grid.
#include "Vq/Ui/Game/GmCamState.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Vq/Ui/Game/Tests/GmCamTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t GM_CAM_TEST_FLAT = GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN;

class GmCamStateTest : public ::testing::Test {
protected:
    GmCamTestScope m_scope;
    GmCamState m_state;
};

TEST_F(GmCamStateTest, RateSixIsApproachedOtherRatesApplyAtOnce) {
    m_state.flags = GM_CAM_TEST_FLAT;
    m_state.rate = 0.7f;
    float expected = 0.7f;
    for (float dt : {0.1f, 0.25f, 0.5f}) {
        GmCamStateOrbit(&m_state, dt, 6, {100, 100, -100}, {1, 0}, 1.3f);
        expected += (6 - expected) * dt;
        EXPECT_NEAR(m_state.rate, expected, 1e-5);
    }
    GmCamStateOrbit(&m_state, 2.0f, 6, {100, 100, -100}, {1, 0}, 1.3f); // dt clamped to 1: reached
    EXPECT_FLOAT_EQ(m_state.rate, 6);
    GmCamStateOrbit(&m_state, 0.01f, 8, {100, 100, -100}, {1, 0}, 1.3f);
    EXPECT_EQ(m_state.rate, 8);
}

TEST_F(GmCamStateTest, ManualPitchBelowTheHorizonKeepsTheEyeWithin60Below) {
    struct Case {
        float pitch, distanceMin, expected;
    };
    const Case cases[] = {
        {-0.5f, 25, 60 / std::sin(0.5f)}, // about 125.1
        {-0.5f, 200, 200},                // never below distance min
        {0.3f, 25, 400},                  // above the horizon: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        GmCamState state;
        state.flags = GM_CAM_TEST_FLAT;
        state.pitchMode = 1;
        state.pitch = state.pitchTarget = c.pitch;
        state.distanceMin = c.distanceMin;
        GmCamStateOrbit(&state, 0.1f, 6, {500, 500, -300}, {1, 0}, 1.3f);
        EXPECT_NEAR(state.distance, c.expected, 0.01);
    }
    EXPECT_NEAR(60 / std::sin(0.5f), 125.1f, 0.05);
}

TEST_F(GmCamStateTest, TheViewNeverLiesBelowTheMinus20Plane) {
    // A target on the ground (z 0) is lifted to -20 first.
    m_state.flags = GM_CAM_TEST_FLAT;
    m_state.pitch = m_state.pitchTarget = 0.224f;
    GmCamStateOrbit(&m_state, 0.1f, 6, {1000, 1000, 0}, {1, 0}, 1.3f);
    EXPECT_EQ(m_state.target.current.z, -20);
    EXPECT_NEAR(m_state.eye.current.z, -20 - 400 * std::sin(0.224f), 0.01);

    // An eye that would sink below the plane lifts eye, back eye and target by the same amount.
    GmCamState low;
    low.flags = GM_CAM_TEST_FLAT;
    low.pitch = low.pitchTarget = -0.5f;
    GmCamStateOrbit(&low, 0.1f, 6, {1000, 1000, 0}, {1, 0}, 1.3f);
    const float sunk = -20 + low.distance * std::sin(0.5f); // 40: 60 below the target
    EXPECT_NEAR(sunk, 40, 0.01);
    EXPECT_NEAR(low.eye.current.z, -20, 0.01);
    EXPECT_NEAR(low.backEye.current.z, -20, 0.01);
    EXPECT_NEAR(low.target.current.z, -20 - (sunk + 20), 0.01);
}

TEST_F(GmCamStateTest, PointsSnapAtFiveHundredUnitsAndGlideBelow) {
    GmCamPoint point = {{0, 0, 0}, {0, 0, 0}};
    GmCamSmoothPoint(&point, 0.01f, INFINITY, 10, {600, 0, 0}, true);
    EXPECT_EQ(point.current.x, 600);
    EXPECT_EQ(point.goal.x, 600);
    point = {{0, 0, 0}, {0, 0, 0}};
    GmCamSmoothPoint(&point, 0.01f, INFINITY, 10, {400, 0, 0}, true);
    EXPECT_NEAR(point.current.x, 40, 1e-4); // a tenth of the way at rate 10 for 0.01 s
    EXPECT_EQ(point.goal.x, 400);
    point = {{0, 0, 0}, {0, 0, 0}};
    GmCamSmoothPoint(&point, 0.01f, 1000, 10, {400, 0, 0}, true);
    EXPECT_NEAR(point.current.x, 10, 1e-4); // a step longer than dt x max speed is shortened
}

TEST_F(GmCamStateTest, CollisionFlagsKeepTheMapUnasked) {
    GmCamTestData().heights.assign(GmCamTestData().heights.size(), -5000); // terrain far above everything
    m_state.flags = GM_CAM_TEST_FLAT;
    for (int i = 0; i < 3; ++i) GmCamStateOrbit(&m_state, 0.1f, 6, {1500, 1500, -100}, {0, 1}, 1.3f);
    EXPECT_EQ(GmCamTestData().mapQueries, 0u);

    GmCamState asking;
    GmCamStateOrbit(&asking, 0.1f, 6, {1500, 1500, -100}, {0, 1}, 1.3f);
    EXPECT_GT(GmCamTestData().mapQueries, 0u);
}

TEST_F(GmCamStateTest, SightSolidsPullTheEyeIn) {
    m_state.flags = GM_CAM_FLAG_NO_TERRAIN;
    GmCamTestData().heights.assign(GmCamTestData().heights.size(), 10000); // terrain far below: no lift
    GmCamTestData().sightFraction = 0.25f;
    GmCamStateOrbit(&m_state, 0.1f, 6, {1500, 1500, -100}, {1, 0}, 1.3f);
    const MathVec3 e = m_state.eye.current, t = m_state.target.current;
    const float d = std::sqrt((e.x - t.x) * (e.x - t.x) + (e.y - t.y) * (e.y - t.y) + (e.z - t.z) * (e.z - t.z));
    EXPECT_NEAR(d, 100, 0.01);
}

// The terrain-clear pitch over a hand-made line of samples {x, y, terrain z}; the target is at (0, 0, 0), the
// camera 400 away on the -x side, pitch 0 (a level sight line); the ground far below (z 500) unless a case
// raises it. Level ground at the target's own height raises the line too: the margin grows to 40 at the eye.
struct ClearCase {
    const char* name;
    std::vector<MathVec3> line;
    bool raised;
};

TEST_F(GmCamStateTest, ClearPitchRaisesOnlyForTerrainBeyond25) {
    const ClearCase cases[] = {
        {"low ground", {{0, 0, 500}, {-100, 0, 500}, {-400, 0, 500}}, false},
        {"level ground", {{0, 0, 0}, {-100, 0, 0}, {-400, 0, 0}}, true},
        {"hill nearer than 25", {{0, 0, 500}, {-20, 0, -300}, {-400, 0, 500}}, false},
        {"hill at 100", {{0, 0, 500}, {-100, 0, -100}, {-400, 0, 500}}, true},
        {"repeated distance", {{0, 0, 500}, {-100, 0, -10}, {-100, 0, -10}, {-400, 0, 500}}, true},
        {"one sample", {{0, 0, 0}}, false},
        {"no sample", {}, false},
        {"repeated where the walk stops", {{0, 0, 500}, {-300, 0, -200}, {-300, 0, -300}, {-400, 0, 500}}, true},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        GmCamTestData().useForcedLine = true;
        GmCamTestData().forcedLine = c.line;
        const float pitch = GmCamClearPitch(&m_state, {1, 0}, 0, 400, {0, 0, 0});
        EXPECT_TRUE(std::isfinite(pitch));
        if (c.raised)
            EXPECT_GT(pitch, 0);
        else
            EXPECT_EQ(pitch, 0);
    }
    // A hill of 100 at 100 (with the margin of 10 there) sets the slope through it.
    GmCamTestData().forcedLine = {{0, 0, 0}, {-100, 0, -100}, {-200, 0, 0}, {-400, 0, 0}};
    EXPECT_NEAR(GmCamClearPitch(&m_state, {1, 0}, 0, 400, {0, 0, 0}), std::atan(1.1f), 1e-4);
    // No query without a direction or with the no-terrain flag.
    GmCamTestData().mapQueries = 0;
    EXPECT_EQ(GmCamClearPitch(&m_state, {0, 0}, 0.1f, 400, {0, 0, 0}), 0.1f);
    m_state.flags = GM_CAM_FLAG_NO_TERRAIN;
    EXPECT_EQ(GmCamClearPitch(&m_state, {1, 0}, 0.1f, 400, {0, 0, 0}), 0.1f);
    EXPECT_EQ(GmCamTestData().mapQueries, 0u);
}

TEST_F(GmCamStateTest, BadTargetsKeepTheState) {
    m_state.flags = GM_CAM_TEST_FLAT;
    GmCamStateOrbit(&m_state, 0.1f, 6, {100, 100, -100}, {1, 0}, 1.3f);
    const MathVec3 eye = m_state.eye.current;
    const float nan = std::nanf("");
    CLogRecorder log;
    GmCamStateOrbit(&m_state, 0.1f, 6, {nan, 100, -100}, {1, 0}, 1.3f);
    GmCamStateOrbit(&m_state, 0.1f, 6, {100, INFINITY, -100}, {1, 0}, 1.3f);
    GmCamStateOrbit(&m_state, 0.1f, 6, {100, 100, -100}, {nan, 0}, 1.3f);
    EXPECT_EQ(m_state.eye.current.x, eye.x);
    EXPECT_EQ(m_state.eye.current.z, eye.z);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmCamStateOrbit"), 3u);
}

TEST_F(GmCamStateTest, InputOperationsClampAndPersist) {
    m_state.flags = GM_CAM_FLAG_PERSIST;
    m_state.yaw = m_state.yawTarget = 3.0f;
    GmCamStateTurnBy(&m_state, 0.5f, false); // 3.5 wraps to 3.5 - 2 pi
    EXPECT_NEAR(m_state.yawTarget, 3.5f - GM_CAM_TWO_PI, 1e-5);
    EXPECT_NEAR(m_state.persistentYaw, m_state.yawTarget, 1e-6);
    EXPECT_NEAR(m_state.yaw, 3.0f - GM_CAM_TWO_PI, 1e-5); // unwrapped next to its target
    GmCamStatePitchBy(&m_state, 5, true);
    EXPECT_FLOAT_EQ(m_state.pitch, 0.9424779f);
    GmCamStateZoomBy(&m_state, -1000, true);
    EXPECT_EQ(m_state.distance, 25);
    EXPECT_EQ(m_state.persistentDistance, 25);
}

TEST(GmCamSmooth, AnglesTakeTheShortWay) {
    EXPECT_NEAR(GmCamSmoothAngle(3.0f, -3.0f, 1, 0.5f), 3.0f + (GM_CAM_TWO_PI - 6.0f) / 2, 1e-5);
    EXPECT_NEAR(GmCamWrapAngle(10.0f), 10.0f - 2 * GM_CAM_TWO_PI, 1e-5); // past 3 pi: the remainder, then wrapped
    EXPECT_NEAR(GmCamSmoothValue(0, 10, 6, 0.1f), 6, 1e-5);
    GmCamState state;
    EXPECT_FLOAT_EQ(GmCamPitchForDistance(state, 25), state.pitchNear);
    EXPECT_FLOAT_EQ(GmCamPitchForDistance(state, 900), state.pitchFar);
    EXPECT_GT(GmCamPitchForDistance(state, 100), state.pitchNear);
}

// ---- The terrain sphere test

float BruteForceLift(const GmCamTestWorldData& d, MathVec3 eye, float radius) {
    if (!(eye.x >= d.rect.x0 && eye.x <= d.rect.x1 && eye.y >= d.rect.y0 && eye.y <= d.rect.y1)) return eye.z;
    const MathVec3 start = {eye.x, eye.y, eye.z - 10000};
    float best = 10000;
    bool hit = false;
    for (unsigned j = 0; j + 1 < d.height; ++j)
        for (unsigned i = 0; i + 1 < d.width; ++i) {
            const float x0 = d.rect.x0 + 96.0f * (float)i, y0 = d.rect.y1 - 96.0f * (float)j; // rows from north
            const MathVec3 p00 = {x0, y0, d.heights[j * d.width + i]};
            const MathVec3 p10 = {x0 + 96, y0, d.heights[j * d.width + i + 1]};
            const MathVec3 p01 = {x0, y0 - 96, d.heights[(j + 1) * d.width + i]};
            const MathVec3 p11 = {x0 + 96, y0 - 96, d.heights[(j + 1) * d.width + i + 1]};
            hit |= GmCamSphereTriangle(start, radius, p00, p10, p01, &best);
            hit |= GmCamSphereTriangle(start, radius, p10, p11, p01, &best);
        }
    return hit ? eye.z - 10000 + best : eye.z;
}

TEST_F(GmCamStateTest, SphereTestEqualsBruteForceOverEveryTriangle) {
    GmCamTestWorldData& d = GmCamTestData();
    d.width = d.height = 17;
    d.rect = {-500, 300, -500 + 96 * 16, 300 + 96 * 16};
    d.heights.resize(17 * 17);
    uint32_t seed = 12345;
    for (unsigned j = 0; j < 17; ++j)
        for (unsigned i = 0; i < 17; ++i) {
            seed = seed * 1664525u + 1013904223u;
            d.heights[j * 17 + i] = -150.0f * std::sin(0.7f * (float)i) * std::cos(0.5f * (float)j) -
                                    (float)(seed >> 24); // hills with noise, z down
        }
    unsigned lifted = 0;
    for (unsigned n = 0; n < 400; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float x = -600 + (float)(seed % 1800);
        seed = seed * 1664525u + 1013904223u;
        const float y = 200 + (float)(seed % 1800);
        seed = seed * 1664525u + 1013904223u;
        const float z = -300 + (float)(seed % 500);
        SCOPED_TRACE(::testing::Message() << x << ", " << y << ", " << z);
        MathVec3 eye = {x, y, z};
        const float expected = BruteForceLift(d, eye, 50);
        const unsigned hit = GmCamTerrainLift(&eye, 50);
        EXPECT_FLOAT_EQ(eye.z, expected);
        EXPECT_EQ(hit != 0, expected != z);
        lifted += hit;
    }
    EXPECT_GT(lifted, 50u); // the points really meet the terrain
    EXPECT_LT(lifted, 400u);
}

TEST_F(GmCamStateTest, SphereRestsOnFlatGround) {
    GmCamTestData().heights.assign(GmCamTestData().heights.size(), -200);
    struct Case {
        MathVec3 eye;
        float expected;
    };
    const Case cases[] = {
        {{1000, 1000, -230}, -250},  // 30 above the ground: lifted to a radius above it
        {{1000, 1000, -300}, -300},  // clear of the ground
        {{1000, 1000, 500}, -250},   // under the ground
        {{-10, 1000, -230}, -230},   // off the map: unchanged
        {{0, 0, -230}, -250},        // the map's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eye.x);
        MathVec3 eye = c.eye;
        GmCamTerrainLift(&eye, 50);
        EXPECT_NEAR(eye.z, c.expected, 0.01);
    }
}

} // namespace
