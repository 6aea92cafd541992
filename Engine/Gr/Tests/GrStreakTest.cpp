// GrStreakTest.cpp: streaks: the ring of drops, dropping along the eased path, ageing and the skipped periods
// of a long step, time by distance, the ribbon's colours, texture and indices, the bound, and the model-file
// values refused.
#include "Engine/Gr/Tests/GrEffectFixture.h"

#include "Engine/Gr/Tests/GrLogCapture.h"

#include <cmath>

namespace {

const MathVec3 ORIGIN = {0, 0, 0};

class GrStreakTest : public GrEffectFixture {
protected:
    void SetUp() override {
        GrEffectFixture::SetUp();
        m_streak = GrStreakCreate(0);
        ASSERT_TRUE(m_streak);
        m_object = IGrStreakFromHandle(m_streak);
    }
    void TearDown() override {
        HandleClose(m_streak);
        GrEffectFixture::TearDown();
    }
    unsigned Add(float lifeTime, float period, float repeat = 1, uint32_t flags = 0) {
        const int index = GrStreakAddEmitter(m_streak, lifeTime, period, repeat, flags);
        EXPECT_GE(index, 0);
        return (unsigned)index;
    }
    // The edge from (x, 0, 0) to (x, 1, 0), at rest.
    void Update(unsigned emitter, float dt, float x = 0) {
        const MathVec3 a = {x, 0, 0}, b = {x, 1, 0};
        GrStreakUpdate(m_streak, emitter, dt, &a, &ORIGIN, &b, &ORIGIN);
    }
    StreakEmitter& Emitter(unsigned i) { return *m_object->m_emitters[i]; }

    HGrStreak m_streak = nullptr;
    CGrStreak* m_object = nullptr;
};

TEST_F(GrStreakTest, RingCapacity) {
    struct Case {
        float life, period;
        uint32_t capacity;
    };
    static const Case cases[] = {{1, 0.25f, 7}, {1, 0.3f, 7}, {1, 1, 4}, {0.1f, 1, 4}};
    for (const Case& c : cases) EXPECT_EQ(Emitter(Add(c.life, c.period)).capacity, c.capacity) << c.period;
}

TEST_F(GrStreakTest, FirstUpdatesBuildTheTrail) {
    const unsigned e = Add(1, 0.5f);
    Update(e, 0.1f);
    EXPECT_EQ(m_object->GetVertexCount(), 2u);
    EXPECT_EQ(m_object->GetIndexCount(), 0u);
    Update(e, 0.1f, 1);
    ASSERT_EQ(m_object->GetVertexCount(), 4u);
    EffectOutput out = Draw(m_object);
    EXPECT_EQ(out.written, 0u);
    static const uint16_t indices[6] = {0, 2, 3, 0, 3, 1};
    ASSERT_EQ(out.indices.size(), 6u);
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(out.indices[i], indices[i]);
    // The tail stays where the first edge was; the edge drop follows the edge.
    EXPECT_EQ(out.vertices[0].x, 0.0f);
    EXPECT_EQ(out.vertices[1].y, 1.0f);
    EXPECT_EQ(out.vertices[2].x, 1.0f);
    EXPECT_EQ(out.vertices[3].v, 1.0f);
}

TEST_F(GrStreakTest, LongStepSkipsDeadPeriods) {
    const unsigned e = Add(1, 0.25f);
    Update(e, 10);
    StreakEmitter& em = Emitter(e);
    ASSERT_EQ(em.m_count, 5u);
    static const float lives[5] = {0.25f, 0.5f, 0.75f, 1, 1};
    static const float stamps[5] = {0.25f, 0.5f, 0.75f, 1, 1};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(em.At(i).life, lives[i]) << i;
        EXPECT_FLOAT_EQ(em.At(i).stamp, stamps[i]) << i;
    }
    EXPECT_EQ(em.time, 0.0f);
    // A quarter of the life later the oldest (life 0.25) reaches 0 and stays as the tail; the next step
    // removes it, since the drop after it reaches 0 in turn.
    Update(e, 0.25f);
    EXPECT_EQ(em.m_count, 6u);
    EXPECT_EQ(em.At(0).life, 0.0f);
    EXPECT_EQ(em.At(0).stamp, 0.25f);
    Update(e, 0.25f);
    EXPECT_EQ(em.m_count, 6u);
    EXPECT_EQ(em.At(0).life, 0.0f);
    EXPECT_EQ(em.At(0).stamp, 0.5f);
}

TEST_F(GrStreakTest, DropsFollowTheEasedPath) {
    const unsigned e = Add(1, 0.1f);
    std::vector<float> xs;
    for (float x : {0.0f, 1.0f, 2.0f}) {
        const unsigned before = Emitter(e).m_count;
        Update(e, 0.25f, x);
        const StreakEmitter& em = Emitter(e);
        // The drops of this update sit between the ones kept and the edge drop.
        const unsigned kept = before > 1 ? before - 1 : before;
        for (unsigned i = kept; i + 1 < em.m_count; ++i) xs.push_back(em.At(i).a.x);
    }
    static const float expected[] = {0, 0, 0.128f, 0.516f, 1, 1.4f, 1.8f};
    ASSERT_EQ(xs.size(), 7u);
    for (unsigned i = 0; i < 7; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-5) << i;
}

TEST_F(GrStreakTest, DropsFlyOnAndAccelerate) {
    const unsigned e = Add(1, 0.25f);
    m_object->m_acceleration = {0, 0, -2};
    const MathVec3 a = {0, 0, 0}, b = {0, 1, 0}, v = {4, 0, 0};
    GrStreakUpdate(m_streak, e, 0.3f, &a, &v, &b, &v);
    const StreakDrop& dropped = Emitter(e).At(0);
    EXPECT_EQ(dropped.stamp, 0.25f);
    // Dropped 0.05 s before the step's end, then moved on by that age: 0.5 a t^2 + v t.
    EXPECT_NEAR(dropped.a.x, 0.2f, 1e-6);
    EXPECT_NEAR(dropped.a.z, -0.0025f, 1e-7);
    EXPECT_NEAR(dropped.velocityA.z, -0.1f, 1e-6);
}

TEST_F(GrStreakTest, ColoursAndTexture) {
    struct Case {
        uint32_t flags, outputFlags, color;
    };
    static const Case cases[] = {
        {0, 0, 0x40FF0000},
        {GR_STREAK_OPAQUE, 0, 0xFFFF0000},
        {GR_STREAK_OPAQUE, GR_EFFECT_HALF_COLOR, 0x7F7F0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        const unsigned e = Add(1, 0.25f, 2, c.flags);
        const uint32_t color = 0x80FF0000;
        GrStreakSetEmitterColor(m_streak, e, &color);
        Update(e, 0.01f);
        Emitter(e).At(0).life = 0.5f;
        EffectOutput out = Draw(m_object, c.outputFlags);
        EXPECT_EQ(out.vertices.back().color, c.color);
    }
    // Texture repeat 2 over a life of 1: a drop 0.25 s old at u 0.5, the edge drop at 1; fixed to the drops,
    // u follows the emission time instead.
    for (uint32_t flags : {0u, (uint32_t)GR_STREAK_FIXED_TEXTURE}) {
        HGrStreak streak = GrStreakCreate(0);
        GrStreakAddEmitter(streak, 1, 0.25f, 2, flags);
        const MathVec3 a = {0, 0, 0}, b = {0, 1, 0};
        GrStreakUpdate(streak, 0, 0.5f, &a, &ORIGIN, &b, &ORIGIN); // drops stamped 0.25 and 0.5, edge at 0.5
        EffectOutput out = Draw(IGrStreakFromHandle(streak));
        ASSERT_EQ(out.vertices.size(), 6u);
        if (flags) {
            EXPECT_FLOAT_EQ(out.vertices[0].u, 0.5f);
            EXPECT_FLOAT_EQ(out.vertices[4].u, 1);
        } else {
            EXPECT_FLOAT_EQ(out.vertices[0].u, 0.5f);
            EXPECT_FLOAT_EQ(out.vertices[2].u, 1);
            EXPECT_FLOAT_EQ(out.vertices[4].u, 1);
        }
        HandleClose(streak);
    }
}

TEST_F(GrStreakTest, TimeByDistance) {
    const unsigned e = Add(1, 0.25f, 1, GR_STREAK_BY_DISTANCE);
    for (int i = 0; i < 5; ++i) Update(e, 1);
    // At rest: the first drop as the tail and the edge drop, replaced each time; nothing aged.
    EXPECT_EQ(Emitter(e).m_count, 2u);
    EXPECT_EQ(Emitter(e).At(0).life, 1.0f);
    EXPECT_EQ(Emitter(e).time, 0.0f);
    Update(e, 0, 0.5f); // A moved 0.5: half the life aged, two periods' worth of drops
    EXPECT_EQ(Emitter(e).m_count, 4u);
    EXPECT_EQ(Emitter(e).At(0).life, 0.5f);
}

TEST_F(GrStreakTest, SeveralEmittersAndTheBound) {
    GrStreakUpdateBound(m_streak); // no emitter: cleared
    EXPECT_EQ(m_object->m_bound.m_sphereRadius, 0.0f);
    const unsigned first = Add(1, 0.1f), second = Add(1, 0.5f);
    Update(first, 0.1f, 0);
    Update(first, 0.1f, 1);
    Update(first, 0.05f, 2);
    ASSERT_EQ(Emitter(first).m_count, 3u);
    Update(second, 0.01f, 5);
    EXPECT_EQ(m_object->m_totalSegments, 4u);
    EffectOutput out = Draw(m_object);
    ASSERT_EQ(out.vertices.size(), 8u);
    ASSERT_EQ(out.indices.size(), 12u);
    EXPECT_EQ(out.vertices[6].x, 5.0f); // the second emitter's vertices start at 6
    static const uint16_t indices[12] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(out.indices[i], indices[i]) << i;
    GrStreakFinish(m_streak);
    EXPECT_FLOAT_EQ(m_object->m_bound.m_center.x, 2.5f); // the first's drops from 0, the second's edge at 5
    EXPECT_FLOAT_EQ(m_object->m_bound.m_boxExtent.x, 2.5f);
    // A colour given as bytes (blue, green, red, alpha) is the emitter's ARGB word.
    const uint8_t bgra[4] = {0x11, 0x22, 0x33, 0x44};
    GrStreakSetColor(m_streak, second, bgra);
    EXPECT_EQ(Emitter(second).color, 0x44332211u);
}

TEST_F(GrStreakTest, RefusedModelFileValues) {
    GrLogCapture log;
    const float bad[][2] = {{1, 0}, {1, -1}, {0, 1}, {-1, 1}, {NAN, 1}, {1, NAN}, {1e9f, 1e-3f}};
    for (const auto& c : bad) EXPECT_EQ(GrStreakAddEmitter(m_streak, c[0], c[1], 1, 0), -1);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrStreakAddEmitter"), 7u);
    EXPECT_TRUE(m_object->m_emitters.empty());
}

} // namespace
