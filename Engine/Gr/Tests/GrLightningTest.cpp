// GrLightningTest.cpp: lightning: the ribbon a bolt becomes, its texture scroll and colour, strikes from
// sources to allowed targets, ageing, flicker, moved endpoints, and the model-file values refused.
#include "Engine/Gr/Tests/GrEffectFixture.h"

#include "Engine/Gr/Tests/GrLogCapture.h"

namespace {

const GrMinMax ZERO_RANGE = {0, 0};

class GrLightningTest : public GrEffectFixture {
protected:
    void SetUp() override {
        GrEffectFixture::SetUp();
        // The eye at +10 y of the lightning's space: the model transform moves the lightning down by 10.
        GrMatrixIdentity(&m_model);
        m_model.m[1][3] = -10;
    }
    void TearDown() override {
        for (HGrLightning l : m_lightnings) HandleClose(l);
        GrEffectFixture::TearDown();
    }
    CGrLightning* Make(unsigned segments = 3, float frequency = 0, float scroll = 0,
                       GrMinMax lifetime = {1, 1}, float halfWidth = 0.5f, float textureLength = 10) {
        HGrLightning l =
            GrLightningCreate(0, &lifetime, frequency, segments, scroll, textureLength, halfWidth, 0.2f, 0);
        EXPECT_TRUE(l);
        m_lightnings.push_back(l);
        return IGrLightningFromHandle(l);
    }
    HGrLightning Handle() const { return m_lightnings.back(); }
    // A bolt from start to end with straight offsets, as a strike would add it.
    LightningBolt& AddBolt(CGrLightning* l, MathVec3 start, MathVec3 end, float age = 0) {
        LightningBolt bolt = {start, end, age, 1, new MathVec2[l->m_params.numSegments + 2](), 0, 0, 0};
        l->m_bolts.push_back(bolt);
        return l->m_bolts.back();
    }
    EffectOutput DrawBolts(CGrLightning* l, uint32_t flags = 0) { return Draw(l, flags, &m_model); }

    GrMatrix m_model = {};
    std::vector<HGrLightning> m_lightnings;
};

TEST_F(GrLightningTest, StraightBoltRibbon) {
    CGrLightning* l = Make();
    AddBolt(l, {0, 0, 0}, {10, 0, 0});
    EffectOutput out = DrawBolts(l);
    EXPECT_EQ(out.written, 0u);
    ASSERT_EQ(out.vertices.size(), 8u);
    static const float x[8] = {0, 2.5f, 2.5f, 5, 5, 7.5f, 7.5f, 10};
    static const float z[8] = {0, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0};
    static const float v[8] = {0.5f, 0, 1, 0, 1, 0, 1, 0.5f};
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(out.vertices[i].x, x[i]);
        EXPECT_EQ(out.vertices[i].y, 0.0f);
        EXPECT_NEAR(out.vertices[i].z, z[i], 0.005); // the side is made unit by the fast reciprocal root
        EXPECT_EQ(out.vertices[i].v, v[i]);
        EXPECT_EQ(out.vertices[i].color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(out.vertices[7].u, 1.0f); // one texture length of 10
    static const uint16_t indices[18] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
    ASSERT_EQ(out.indices.size(), 18u);
    for (unsigned i = 0; i < 18; ++i) EXPECT_EQ(out.indices[i], indices[i]) << i;
}

TEST_F(GrLightningTest, OffsetsBendTheBolt) {
    struct Case {
        MathVec2 offset;
        MathVec3 centre; // point 1, between its two side vertices
    };
    // Along x: offset x moves by -L along z, offset y by -L along y.
    static const Case cases[] = {{{1, 0}, {2.5f, 0, -10}}, {{0, 1}, {2.5f, -10, 0}}};
    for (const Case& c : cases) {
        CGrLightning* l = Make();
        LightningBolt& bolt = AddBolt(l, {0, 0, 0}, {10, 0, 0});
        bolt.offsets[1] = c.offset;
        EffectOutput out = DrawBolts(l);
        EXPECT_FLOAT_EQ((out.vertices[1].x + out.vertices[2].x) / 2, c.centre.x);
        EXPECT_FLOAT_EQ((out.vertices[1].y + out.vertices[2].y) / 2, c.centre.y);
        EXPECT_FLOAT_EQ((out.vertices[1].z + out.vertices[2].z) / 2, c.centre.z);
    }
    // Parallel to z: no zigzag, whatever the offsets.
    CGrLightning* l = Make();
    LightningBolt& bolt = AddBolt(l, {0, 0, 0}, {0, 0, 10});
    bolt.offsets[1] = {1, 1};
    bolt.offsets[2] = {-1, 0.5f};
    EffectOutput out = DrawBolts(l);
    for (unsigned i = 1; i < 7; i += 2) {
        EXPECT_FLOAT_EQ((out.vertices[i].x + out.vertices[i + 1].x) / 2, 0);
        EXPECT_FLOAT_EQ((out.vertices[i].y + out.vertices[i + 1].y) / 2, 0);
    }
}

TEST_F(GrLightningTest, DegenerateBoltsDrawNothing) {
    // Ends that coincide, or the eye on the bolt's line: every vertex collapses onto the start.
    CGrLightning* l = Make();
    AddBolt(l, {1, 2, 3}, {1, 2, 3});
    AddBolt(l, {0, 10, 0}, {0, 20, 0}); // the eye (0, 10, 0) is its start
    EffectOutput out = DrawBolts(l);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(out.vertices[i].x, 1.0f);
    for (unsigned i = 8; i < 16; ++i) EXPECT_EQ(out.vertices[i].y, 10.0f);
}

TEST_F(GrLightningTest, TextureScrollAndColourRamp) {
    CGrLightning* l = Make(3, 0, 2);
    AddBolt(l, {0, 0, 0}, {10, 0, 0}, 0.3f);
    EffectOutput out = DrawBolts(l);
    EXPECT_FLOAT_EQ(out.vertices[0].u, -0.6f);
    EXPECT_FLOAT_EQ(out.vertices[7].u, 0.4f);
    // Sample rate 4, age 1.3: entry 5.
    l->m_colorRamp = {0, 1, 2, 3, 4, 0xFF102030, 6, 7};
    l->m_rampRate = 4;
    l->m_bolts[0].age = 1.3f;
    out = DrawBolts(l);
    EXPECT_EQ(out.vertices[3].color, 0xFF102030u);
    out = DrawBolts(l, GR_EFFECT_HALF_COLOR);
    EXPECT_EQ(out.vertices[3].color, 0x7F081018u);

    // One key: every bolt has its colour. Two keys over a 0.1 s lifetime: 7 samples at 60 a second.
    const float times[2] = {0, 0.1f};
    const uint32_t colors[2] = {0xFF0000FF, 0xFFFF0000};
    GrLightningSetColorRamp(Handle(), 1, times, colors);
    EXPECT_EQ(l->m_colorRamp.size(), 1u);
    EXPECT_EQ(DrawBolts(l).vertices[0].color, 0xFF0000FFu);
    CGrLightning* shortLived = Make(3, 0, 0, {0.05f, 0.1f});
    GrLightningSetColorRamp(Handle(), 2, times, colors);
    ASSERT_EQ(shortLived->m_colorRamp.size(), 7u);
    EXPECT_FLOAT_EQ(shortLived->m_rampRate, 60);
    EXPECT_EQ(shortLived->m_colorRamp[0], 0xFF0000FFu);
    EXPECT_EQ(shortLived->m_colorRamp[6], 0xFFFF0000u);
    // A long lifetime caps the ramp at 16 samples.
    CGrLightning* longLived = Make(3, 0, 0, {1, 10});
    GrLightningSetColorRamp(Handle(), 2, times, colors);
    EXPECT_EQ(longLived->m_colorRamp.size(), 16u);
}

TEST_F(GrLightningTest, StrikesReachAllowedTargets) {
    CGrLightning* l = Make(4, 0, 0, {0.5f, 0.5f});
    const MathVec3 source = {-100, 0, 0};
    const MathVec3 targets[3] = {{100, 0, 0}, {100, 50, 0}, {100, -50, 0}};
    EXPECT_EQ(GrLightningAddSource(Handle(), GR_LIGHTNING_SPHERE, 0.1f, &ZERO_RANGE, &source, 0x5), 0);
    for (const MathVec3& t : targets) GrLightningAddTarget(Handle(), GR_LIGHTNING_SPHERE, &ZERO_RANGE, &t);
    EXPECT_EQ(l->m_targetMask, 0x7u);
    EXPECT_LE(l->m_sources[0].timer, 0.1f);
    for (int i = 0; i < 10; ++i) GrLightningUpdate(Handle(), 0.05f, ~0u, ~0u);
    ASSERT_FALSE(l->m_bolts.empty());
    for (const LightningBolt& bolt : l->m_bolts) {
        EXPECT_NE(bolt.target, 1u); // bits 0x5: targets 0 and 2 only
        EXPECT_EQ(bolt.start.x, -100.0f);
        EXPECT_EQ(bolt.end.x, 100.0f);
        EXPECT_LE(bolt.age, 0.5f);
        EXPECT_EQ(bolt.offsets[0].x, 0.0f);
        EXPECT_EQ(bolt.offsets[5].y, 0.0f);
    }
    // Bolts of this update are not in its bound; those of earlier ones are.
    EXPECT_GT(l->m_bound.m_boxExtent.x, 99.0f);
    // A target mask without the allowed targets: no new bolts, and the old ones die.
    for (int i = 0; i < 20; ++i) GrLightningUpdate(Handle(), 0.05f, ~0u, 0x2);
    EXPECT_TRUE(l->m_bolts.empty());
    GrLightningUpdate(Handle(), 0.05f, ~0u, ~0u);
    EXPECT_EQ(GrLightningUpdate(Handle(), 0.05f, ~0u, ~0u), 1u); // a period has passed: a strike
}

TEST_F(GrLightningTest, EndpointShapes) {
    CGrLightning* l = Make(1, 0, 0, {10, 10});
    const MathVec3 source = {0, 0, 5}, target = {100, 0, 0};
    const GrMinMax ring = {2, 2}, ball = {0, 3};
    GrLightningAddSource(Handle(), GR_LIGHTNING_RING, 0.01f, &ring, &source, 1);
    GrLightningAddTarget(Handle(), GR_LIGHTNING_HEMISPHERE, &ball, &target);
    GrLightningUpdate(Handle(), 0.5f, 1, 1);
    ASSERT_GT(l->m_bolts.size(), 10u);
    for (const LightningBolt& bolt : l->m_bolts) {
        EXPECT_EQ(bolt.start.z, 5.0f);
        EXPECT_NEAR(bolt.start.x * bolt.start.x + bolt.start.y * bolt.start.y, 4, 1e-4);
        EXPECT_LE(bolt.end.x, 100.2f); // turned towards the source (the normal leans by 5 in 100)
        EXPECT_LE(MathVec3LengthSq({bolt.end.x - 100, bolt.end.y, bolt.end.z}), 9.0f);
    }
}

TEST_F(GrLightningTest, AgeingRemovalAndFlicker) {
    CGrLightning* l = Make(3, 4);
    AddBolt(l, {1, 0, 0}, {2, 0, 0}, 0.9f);
    AddBolt(l, {3, 0, 0}, {4, 0, 0}, 0.1f);
    AddBolt(l, {5, 0, 0}, {6, 0, 0}, 0.2f);
    GrLightningUpdate(Handle(), 0.2f, 0, 0); // the first dies; the third takes its slot
    ASSERT_EQ(l->m_bolts.size(), 2u);
    EXPECT_EQ(l->m_bolts[0].start.x, 5.0f);
    EXPECT_EQ(l->m_offsetPool.size(), 1u);
    // 0.25 s of flicker period reached: new zigzags and texture offset.
    EXPECT_EQ(l->m_bolts[0].offsets[2].x, 0.0f);
    GrLightningUpdate(Handle(), 0.1f, 0, 0);
    EXPECT_NE(l->m_bolts[0].offsets[2].x, 0.0f);
    EXPECT_EQ(l->m_bolts[0].offsets[4].x, 0.0f);
    EXPECT_FLOAT_EQ(l->m_flickerTimer, 0.25f);
    // Frequency 0: the zigzag stays as struck.
    CGrLightning* steady = Make(3, 0);
    AddBolt(steady, {0, 0, 0}, {1, 0, 0}, 0);
    for (int i = 0; i < 5; ++i) GrLightningUpdate(Handle(), 0.1f, 0, 0);
    EXPECT_EQ(steady->m_bolts[0].offsets[2].x, 0.0f);
    // A long frame counts as 1 s.
    GrLightningUpdate(Handle(), 30, 0, 0);
    EXPECT_TRUE(steady->m_bolts.empty());
}

TEST_F(GrLightningTest, MovedEndpointsCarryTheirBolts) {
    CGrLightning* l = Make(1, 0, 0, {10, 10});
    const MathVec3 source = {-100, 0, 0}, target = {100, 0, 0};
    GrLightningAddSource(Handle(), GR_LIGHTNING_SPHERE, 0.01f, &ZERO_RANGE, &source, 1);
    GrLightningAddTarget(Handle(), GR_LIGHTNING_SPHERE, &ZERO_RANGE, &target);
    GrLightningUpdate(Handle(), 0.05f, 1, 1);
    ASSERT_FALSE(l->m_bolts.empty());
    const float timer = l->m_sources[0].timer;
    const MathVec3 source2 = {-90, 5, 0}, target2 = {100, 0, 7};
    GrLightningSetSource(Handle(), 0, GR_LIGHTNING_SPHERE, 0.001f, &ZERO_RANGE, &source2, 1);
    GrLightningSetTarget(Handle(), 0, GR_LIGHTNING_SPHERE, &ZERO_RANGE, &target2);
    EXPECT_EQ(l->m_sources[0].timer, timer);
    EXPECT_EQ(l->m_sources[0].period, 0.01f);
    for (const LightningBolt& bolt : l->m_bolts) {
        EXPECT_EQ(bolt.start.x, -90.0f);
        EXPECT_EQ(bolt.start.y, 5.0f);
        EXPECT_EQ(bolt.end.z, 7.0f);
    }
}

TEST_F(GrLightningTest, RefusedModelFileValues) {
    GrLogCapture log;
    const GrMinMax backwards = {2, 1}, fine = {1, 1};
    EXPECT_FALSE(GrLightningCreate(0, &backwards, 1, 3, 0, 1, 1, 0, 0));
    EXPECT_FALSE(GrLightningCreate(0, &fine, 1, 0xFFFFFFFF, 0, 1, 1, 0, 0)); // -1 segments
    EXPECT_EQ(log.Count(LOG_ERROR, "GrLightningCreate"), 2u);

    // Zero segments draw one interior point (not 6 indices into an empty buffer).
    CGrLightning* l = Make(0);
    EXPECT_EQ(l->m_params.numSegments, 1u);
    AddBolt(l, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(l->GetVertexCount(), 4u);
    EXPECT_EQ(l->GetIndexCount(), 6u);
    EffectOutput out = DrawBolts(l);
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(out.indices[i], indices[i]);

    const MathVec3 at = {0, 0, 0};
    const GrMinMax badRadius = {3, 1};
    EXPECT_EQ(GrLightningAddSource(Handle(), 3, 1, &ZERO_RANGE, &at, 1), -1);
    EXPECT_EQ(GrLightningAddSource(Handle(), 0, 1, &badRadius, &at, 1), -1);
    EXPECT_EQ(GrLightningAddTarget(Handle(), 7, &ZERO_RANGE, &at), -1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(GrLightningAddTarget(Handle(), 0, &ZERO_RANGE, &at), i);
    EXPECT_EQ(GrLightningAddTarget(Handle(), 0, &ZERO_RANGE, &at), -1);
    EXPECT_EQ(l->m_targetMask, 0xFFFFFFFFu);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrLightningAdd"), 4u);
    // A bad shape in a replacement leaves the target as it was.
    GrLightningSetTarget(Handle(), 0, 9, &ZERO_RANGE, &at);
    EXPECT_EQ(l->m_targets[0].shape, 0u);
    const float time = 0;
    const uint32_t color = 0xFF00FF00;
    GrLightningSetColorRamp(Handle(), 0, &time, &color);
    EXPECT_EQ(l->m_colorRamp[0], 0xFFFFFFFFu);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrLightningSet"), 2u);

    // A timer kept from a huge period that a record then shortened: the update ends after the strikes one
    // update can owe.
    CGrLightning* stale = Make(1, 0, 0, {10, 10});
    const MathVec3 far = {50, 0, 0};
    GrLightningAddSource(Handle(), GR_LIGHTNING_SPHERE, 1e30f, &ZERO_RANGE, &at, 1);
    GrLightningAddTarget(Handle(), GR_LIGHTNING_SPHERE, &ZERO_RANGE, &far);
    stale->m_sources[0].timer = 1e30f;
    GrLightningSetSource(Handle(), 0, GR_LIGHTNING_SPHERE, 0.01f, &ZERO_RANGE, &at, 1);
    GrLightningUpdate(Handle(), 0.5f, 1, 1);
    EXPECT_EQ(stale->m_bolts.size(), 101u);
    EXPECT_LE(stale->m_sources[0].timer, 0.01f);
}

} // namespace
