// AvStreakTest.cpp: streaks on the recording back end, with the emitter's two points scripted: which
// streaks start, when the last segment comes and the streak goes, several segments along the curve in a
// slow frame, faded slots reused before the geometry grows, the capped duration and a vanished emitter.
#include "Vq/AgentView/AvStreak.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrGeoset.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct StreakTestVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class StreakTestModel : public CRefObject {};

class AvStreakTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_errors.clear();
        s_samples = 0;
        s_points = {0, 0, -10, 0, 0, 10};
        s_invalid = false;
        LogAddHandler(RecordError);
        AvStreakSetPointSourceForTest(Points);
        m_emitter = HandleCast<HModel>(HandleCreate(new StreakTestModel, "HModel", 0, nullptr, nullptr));
    }
    void TearDown() override {
        HandleClose(m_emitter);
        AvStreakSetPointSourceForTest(nullptr);
        LogRemoveHandler(RecordError);
        AvTestScene::TearDown();
    }

    // The emitter's points: edge A at s_points[0..2], edge B at s_points[3..5]; the x of the second is
    // +infinity while s_invalid.
    static unsigned Points(HModel, unsigned, MathVec3 points[2]) {
        ++s_samples;
        points[0] = {s_points[0], s_points[1], s_points[2]};
        points[1] = {s_invalid ? INFINITY : s_points[3], s_points[4], s_points[5]};
        return 1;
    }
    static void MoveEmitter(float dx) {
        s_points[0] += dx;
        s_points[3] += dx;
    }
    static bool Update(float elapsed) {
        TArray<HGrModel> drawn;
        return AvStreakUpdateAll(elapsed, &drawn);
    }
    // The streak's segments (slots of six vertices) as the geometry holds them.
    static std::vector<StreakTestVertex> Vertices(unsigned index) {
        const AvStreakInfo info = AvStreakGetInfo(index);
        std::vector<StreakTestVertex> out(info.slots * 6);
        if (info.slots) {
            const void* v = GrDynasetLockVertices(info.geometry, info.slots * 6);
            memcpy(out.data(), v, out.size() * sizeof(StreakTestVertex));
            const MathVec3 box = {0, 0, 0};
            GrDynasetUnlockVertices(info.geometry, &box, &box);
        }
        return out;
    }

    HModel m_emitter = nullptr;
    static inline unsigned s_samples;
    static inline std::vector<float> s_points;
    static inline bool s_invalid;
};

TEST_F(AvStreakTest, OnlyAPositiveDurationOfAClassWithSegmentsStartsOne) {
    struct Case {
        unsigned streakClass;
        float duration;
        bool nullEmitter;
        bool starts;
        bool error;
    } cases[] = {
        {3, 1, false, true, false},   {3, 0, false, false, false},
        {3, -1, false, false, false}, {3, NAN, false, false, false},
        {3, 1, true, false, false},   {0, 1, false, false, false}, // row 0: none
        {21, 1, false, true, false},  {22, 1, false, false, true},
        {200, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.streakClass) + " " + std::to_string(c.duration));
        s_errors.clear();
        HStreak streak = AvStreakCreate(c.streakClass, c.nullEmitter ? nullptr : m_emitter, c.duration, 0, 1);
        EXPECT_EQ(streak != nullptr, c.starts);
        EXPECT_EQ(AvStreakGetCount(), c.starts ? 1u : 0u);
        EXPECT_EQ(!s_errors.empty(), c.error);
        HandleCloseIfValid(streak);
        AvStreakShutdown();
    }
    // With noHandle it runs by itself.
    EXPECT_EQ(AvStreakCreate(3, m_emitter, 1, 1, 1), nullptr);
    EXPECT_EQ(AvStreakGetCount(), 1u);
}

TEST_F(AvStreakTest, LastSegmentAtTheDurationGoneOneFadeTimeLater) {
    // Class 3: 128 segments, alpha 128 faded in 0.3 s. Over 2 s at 64 frames a second: one segment a frame.
    const float frame = 1.0f / 64;
    HStreak streak = AvStreakCreate(3, m_emitter, 2, 0, 1);
    ASSERT_TRUE(streak);
    s_samples = 0;
    unsigned frames = 0, lastSample = 0;
    while (AvStreakGetCount() && frames < 1000) {
        const unsigned before = s_samples;
        MoveEmitter(4);
        EXPECT_EQ(Update(frame), AvStreakGetCount() == 1);
        ++frames;
        if (s_samples != before) lastSample = frames;
    }
    EXPECT_EQ(lastSample, 128u); // the 128th segment at 2 s
    EXPECT_EQ(AvStreakGetInfo(0).geometry, nullptr);
    // Gone within a frame of 0.3 s after the last segment.
    EXPECT_NEAR((frames - lastSample) * frame, 0.3f, frame);
    HandleClose(streak); // the handle outlived the streak's run
}

TEST_F(AvStreakTest, SlowFrameLaysSegmentsAlongTheCurve) {
    HStreak streak = AvStreakCreate(3, m_emitter, 2, 0, 1); // 64 segments a second
    const MathVec3 p0 = {0, 0, -10};
    MoveEmitter(64);
    Update(1.0f / 64); // one segment, to (64, 0, -10)
    const MathVec3 p1 = {64, 0, -10};
    MoveEmitter(0);
    s_points[1] = 64;  // the emitter turns: edge A at (64, 64, -10)
    Update(4.0f / 64); // one slow frame: four segments
    const MathVec3 p2 = {64, 64, -10};
    ASSERT_EQ(AvStreakGetInfo(0).count, 5u);
    const std::vector<StreakTestVertex> v = Vertices(0);
    ASSERT_EQ(v.size(), 5u * 6);
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        MathVec3 expected;
        MathCurvePoint((float)k / 4, p0, p1, p2, &expected);
        const StreakTestVertex& newA = v[k * 6 + 2];
        EXPECT_NEAR(newA.x, expected.x, 1e-3);
        EXPECT_NEAR(newA.y, expected.y, 1e-3);
        EXPECT_NEAR(newA.z, expected.z, 1e-3);
        EXPECT_FLOAT_EQ(newA.v, 1);
        EXPECT_FLOAT_EQ(v[k * 6 + 5].v, 0);
        EXPECT_NEAR(newA.u, 0.1f * (float)(k + 1), 1e-5); // the texture repeats every ten segments
        // The old edge continues the segment before.
        EXPECT_EQ(v[k * 6 + 1].x, v[(k - 1) * 6 + 2].x);
        EXPECT_EQ(v[k * 6 + 1].y, v[(k - 1) * 6 + 2].y);
    }
    // The curve ends on the new sample, at the class alpha.
    EXPECT_FLOAT_EQ(v[4 * 6 + 2].x, 64);
    EXPECT_FLOAT_EQ(v[4 * 6 + 2].y, 64);
    EXPECT_EQ(v[4 * 6 + 2].colour >> 24, 128u);
    HandleClose(streak);
}

TEST_F(AvStreakTest, FadedSlotsAreReusedBeforeTheGeometryGrows) {
    // Class 1 fades its alpha of 32 in 0.1 s: every segment of a quarter-second frame fades by the next.
    HStreak streak = AvStreakCreate(1, m_emitter, 10, 0, 1); // 12.8 segments a second
    for (unsigned i = 0; i < 16; ++i) {
        MoveEmitter(10);
        Update(0.25f);
    }
    const AvStreakInfo info = AvStreakGetInfo(0);
    EXPECT_EQ(info.count, 51u); // 12.8 x 4 s
    EXPECT_LE(info.slots, 4u);  // no frame makes more than four
    HandleClose(streak);
}

TEST_F(AvStreakTest, DurationOf60sOrMoreIsCapped) {
    HStreak streak = AvStreakCreate(3, m_emitter, 75, 0, 1);
    ASSERT_TRUE(streak);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("AvStreakCreate"), std::string::npos);
    Update(60); // uncapped, 75 s would have made 102 segments by now
    EXPECT_EQ(AvStreakGetInfo(0).count, 128u);
    HandleClose(streak);
}

TEST_F(AvStreakTest, EmitterWithoutPositionEndsTheStreakAtOnce) {
    HStreak streak = AvStreakCreate(9, m_emitter, 2, 0, 1); // fades over 1.5 s
    for (unsigned i = 0; i < 8; ++i) {
        MoveEmitter(5);
        EXPECT_TRUE(Update(1.0f / 64));
    }
    s_invalid = true;
    EXPECT_FALSE(Update(1.0f / 64)); // visible segments and all
    EXPECT_EQ(AvStreakGetCount(), 0u);
    HandleClose(streak);
}

} // namespace
