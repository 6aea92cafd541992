// GrCloudTest.cpp: clouds: when emitters give birth, how particles age, move and meet obstacles, the ramps
// and frames, the quads and triangles drawn, the back-to-front order, and the model-file values refused.
#include "Engine/Gr/Tests/GrEffectFixture.h"

#include "Engine/Gr/Tests/GrLogCapture.h"

#include <cmath>
#include <cstring>

namespace {

const MathVec3 ZERO = {0, 0, 0};
const GrMinMax NONE = {0, 0};
const GrMinMax UNIT_MASS = {1, 1};

class GrCloudTest : public GrEffectFixture {
protected:
    void TearDown() override {
        for (HGrCloud cloud : m_clouds) HandleClose(cloud);
        GrEffectFixture::TearDown();
    }
    CGrCloud* Make(GrMinMax lifetime = {1, 1}, uint32_t flags = 0, float scale = 1, MathVec3 force = ZERO,
                   float drag = 0) {
        HGrCloud cloud = GrCloudCreate(0, scale, &force, &ZERO, drag, &lifetime, 0, nullptr, flags);
        EXPECT_TRUE(cloud);
        m_clouds.push_back(cloud);
        return IGrCloudFromHandle(cloud);
    }
    HGrCloud Handle() const { return m_clouds.back(); }
    // A point emitter (a sphere of no size) at the origin.
    int AddEmitter(float period, MathVec3 velocity = ZERO, unsigned shape = GR_CLOUD_SHAPE_SPHERE,
                   GrMinMax size = NONE) {
        return GrCloudAddEmitter(Handle(), shape, period, &size, &velocity, &NONE, &NONE, &NONE, &UNIT_MASS);
    }
    unsigned Update(float dt, uint32_t enabled = 1) {
        return GrCloudUpdate(Handle(), dt, nullptr, 1, &enabled);
    }
    static CloudParticle Particle(MathVec3 position, MathVec3 velocity, float lifetime = 10) {
        return {position, velocity, ZERO, 1, 0, lifetime, 0};
    }

    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloudTest, BirthsFollowThePeriod) {
    struct Case {
        float period, dt;
        unsigned updates;
        size_t expected;
    };
    static const Case cases[] = {
        {0.5f, 0.125f, 1, 1}, // the first update gives birth at once
        {0.5f, 0.125f, 3, 1}, // 0.375 s later the next birth is still due
        {0.5f, 0.125f, 4, 2}, // at 0.5 s it comes
        {0.25f, 0.5f, 1, 3},  // several births in one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.dt << " " << c.updates);
        CGrCloud* cloud = Make();
        ASSERT_EQ(AddEmitter(c.period), 0);
        for (unsigned i = 0; i < c.updates; ++i) EXPECT_EQ(Update(c.dt), 1u);
        EXPECT_EQ(cloud->m_particleArray.size(), c.expected);
    }
}

TEST_F(GrCloudTest, LongFrameSkipsBirthsThatWouldBeDead) {
    CGrCloud* cloud = Make({1, 1});
    AddEmitter(0.25f);
    Update(10);
    // 10.25 s accumulated: 37 periods skipped, 4 births 0.75, 0.5, 0.25 and 0 s old (not 5 with one at 1 s).
    ASSERT_EQ(cloud->m_particleArray.size(), 4u);
    float ages[4];
    for (unsigned i = 0; i < 4; ++i) ages[i] = cloud->m_particleArray[i].age;
    std::sort(ages, ages + 4);
    EXPECT_EQ(ages[0], 0.0f);
    EXPECT_EQ(ages[1], 0.25f);
    EXPECT_EQ(ages[2], 0.5f);
    EXPECT_EQ(ages[3], 0.75f);
    EXPECT_EQ(cloud->m_emitters[0].accumulator, 0.0f);
}

TEST_F(GrCloudTest, ParticlesDieOnlyPastTheirLifetime) {
    CGrCloud* cloud = Make({1, 1});
    AddEmitter(0.5f);
    Update(0.5f); // births 0.5 and 0 s old
    ASSERT_EQ(cloud->m_particleArray.size(), 2u);
    Update(0.5f, 0); // 1 s (equal to its lifetime: kept) and 0.5 s
    EXPECT_EQ(cloud->m_particleArray.size(), 2u);
    Update(0.5f, 0);
    ASSERT_EQ(cloud->m_particleArray.size(), 1u);
    EXPECT_EQ(cloud->m_particleArray[0].age, 1.0f);
    EXPECT_EQ(Update(0.5f, 0), 0u);
    // dt 0 changes nothing but the flag and answers whether particles exist.
    cloud->m_updated = 0;
    EXPECT_EQ(Update(0), 0u);
    EXPECT_EQ(cloud->m_updated, 1u);
}

TEST_F(GrCloudTest, MotionUnderForceAndDrag) {
    CGrCloud* cloud = Make({10, 10}, 0, 1, {0, 0, -4}, 0.5f);
    const GrMinMax mass = {2, 2};
    const MathVec3 velocity = {1, 0, 0};
    GrCloudAddEmitter(Handle(), GR_CLOUD_SHAPE_SPHERE, 2, &NONE, &velocity, &NONE, &NONE, &NONE, &mass);
    Update(0.5f); // born at the frame's start, then moved for the 0.5 s left
    ASSERT_EQ(cloud->m_particleArray.size(), 1u);
    const CloudParticle& p = cloud->m_particleArray[0];
    EXPECT_EQ(p.acceleration.z, -2.0f); // force / mass
    EXPECT_EQ(p.invMass, 0.5f);
    EXPECT_EQ(p.age, 0.5f);
    // dv = t (a - k v) = (-0.25, 0, -1); position = t (v + dv / 2)
    EXPECT_FLOAT_EQ(p.velocity.x, 0.75f);
    EXPECT_FLOAT_EQ(p.velocity.z, -1);
    EXPECT_FLOAT_EQ(p.position.x, 0.4375f);
    EXPECT_FLOAT_EQ(p.position.z, -0.25f);
}

TEST_F(GrCloudTest, Obstacles) {
    struct Case {
        const char* name;
        uint32_t type;
        MathVec3 start;
        bool alive;
        MathVec3 position, velocity;
    };
    // Plane z = 0 (outside above); a particle from (0, 0, 1) at (1, 0, -4) for 0.5 s reaches (0.5, 0, -1)
    // and crosses at half the step, at (0.25, 0, 0).
    static const Case cases[] = {
        {"bounce", GR_CLOUD_OBSTACLE_BOUNCE, {0, 0, 1}, true, {0.5f, 0, 1}, {1, 0, 4}},
        {"stick", GR_CLOUD_OBSTACLE_STICK, {0, 0, 1}, true, {0.25f, 0, 0}, {0, 0, 0}},
        {"kill", GR_CLOUD_OBSTACLE_KILL, {0, 0, 1}, false, {}, {}},
        // Resting on the plane: not crossed, so it passes through.
        {"resting", GR_CLOUD_OBSTACLE_KILL, {0, 0, 0}, true, {0.5f, 0, -2}, {1, 0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGrCloud* cloud = Make();
        const float plane[4] = {0, 0, 1, 0};
        const float friction = 0;
        GrCloudSetObstacles(Handle(), 1, plane, &c.type, &friction);
        cloud->m_particleArray.push_back(Particle(c.start, {1, 0, -4}));
        cloud->m_particleArray.back().acceleration = {0, 0, -1};
        if (c.type == GR_CLOUD_OBSTACLE_STICK || c.type == GR_CLOUD_OBSTACLE_BOUNCE)
            cloud->m_particleArray.back().acceleration = ZERO;
        Update(0.5f, 0);
        ASSERT_EQ(cloud->m_particleArray.size(), c.alive ? 1u : 0u);
        if (!c.alive) continue;
        const CloudParticle& p = cloud->m_particleArray[0];
        if (c.type != GR_CLOUD_OBSTACLE_KILL) {
            EXPECT_FLOAT_EQ(p.position.x, c.position.x);
            EXPECT_FLOAT_EQ(p.position.z, c.position.z);
            EXPECT_FLOAT_EQ(p.velocity.x, c.velocity.x);
            EXPECT_FLOAT_EQ(p.velocity.z, c.velocity.z);
        } else {
            EXPECT_LT(p.position.z, 0.0f);
        }
        if (c.type == GR_CLOUD_OBSTACLE_STICK) {
            // Stuck: no motion left, and it stays where it stuck.
            EXPECT_EQ(p.acceleration.z, 0.0f);
            Update(0.5f, 0);
            EXPECT_FLOAT_EQ(cloud->m_particleArray[0].position.x, 0.25f);
        }
    }
}

TEST_F(GrCloudTest, RefusedModelFileValues) {
    GrLogCapture log;
    const GrMinMax badLifetimes[] = {{0, 1}, {-1, 1}, {2, 1}, {NAN, 1}};
    for (const GrMinMax& lifetime : badLifetimes)
        EXPECT_FALSE(GrCloudCreate(0, 1, &ZERO, &ZERO, 0, &lifetime, 0, nullptr, 0));
    const GrMinMax one = {1, 1};
    EXPECT_FALSE(GrCloudCreate(0, 1, &ZERO, &ZERO, 0, &one, 0.5f, nullptr, 0)); // rebirth without a cloud
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCloudCreate"), 5u);

    CGrCloud* cloud = Make();
    struct Case {
        unsigned shape;
        float period;
        GrMinMax mass;
    };
    static const Case bad[] = {
        {5, 0.1f, {1, 1}},
        {GR_CLOUD_SHAPE_RING, 0, {1, 1}},
        {GR_CLOUD_SHAPE_RING, -1, {1, 1}},
        {GR_CLOUD_SHAPE_RING, NAN, {1, 1}},
        {GR_CLOUD_SHAPE_RING, 0.1f, {0, 1}},
        {GR_CLOUD_SHAPE_RING, 0.1f, {1, -1}},
        {GR_CLOUD_SHAPE_RING, 1e-6f, {1, 1}}, // millions alive at once
    };
    for (const Case& c : bad)
        EXPECT_EQ(GrCloudAddEmitter(Handle(), c.shape, c.period, &NONE, &ZERO, &NONE, &NONE, &NONE, &c.mass),
                  -1);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCloudAddEmitter"), 7u);
    EXPECT_TRUE(cloud->m_emitters.empty());

    // An unknown obstacle type refuses the whole set.
    const float planes[8] = {0, 0, 1, 0, 1, 0, 0, 0};
    const uint32_t types[2] = {GR_CLOUD_OBSTACLE_BOUNCE, 4};
    const float frictions[2] = {0, 0};
    GrCloudSetObstacles(Handle(), 1, planes, types, frictions);
    GrCloudSetObstacles(Handle(), 2, planes, types, frictions);
    EXPECT_EQ(cloud->m_obstacles.size(), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCloudSetObstacles"), 1u);
}

TEST_F(GrCloudTest, StopEmittersReportsTheLongestLifeLeft) {
    CGrCloud* cloud = Make({1, 1});
    AddEmitter(0.25f);
    EXPECT_EQ(GrCloudStopEmitters(Handle()), 0.0f);
    AddEmitter(0.25f);
    Update(0.5f);
    // Asking for the life left stops nothing.
    EXPECT_EQ(GrCloudGetParticleTime(Handle()), 1.0f);
    EXPECT_EQ(cloud->m_emitters.size(), 1u);
    EXPECT_EQ(GrCloudStopEmitters(Handle()), 1.0f); // the newest is 0 s old
    EXPECT_TRUE(cloud->m_emitters.empty());
    Update(0.5f);
    EXPECT_EQ(cloud->m_particleArray.size(), 3u); // no births any more
}

TEST_F(GrCloudTest, BoundWidenedByTheScale) {
    CGrCloud* cloud = Make({10, 10}, 0, 2);
    cloud->m_particleArray.push_back(Particle({1, 2, 3}, ZERO));
    cloud->m_particleArray.push_back(Particle({-1, 0, 5}, ZERO));
    Update(0.1f, 0);
    EXPECT_FLOAT_EQ(cloud->m_bound.m_center.z, 4);
    EXPECT_FLOAT_EQ(cloud->m_bound.m_boxExtent.x, 1 + 3);
    EXPECT_FLOAT_EQ(cloud->m_bound.m_boxExtent.z, 1 + 3);
    cloud->m_particleArray[0].position.x = 2e6f;
    Update(0.1f, 0);
    EXPECT_EQ(cloud->m_bound.m_sphereRadius, 0.0f); // cleared
    // A scale from a model file that widens the box out of range, or to NaN, clears it too.
    cloud->m_particleArray[0].position.x = 1;
    for (float scale : {1e7f, NAN}) {
        cloud->m_particleScale = 2;
        Update(0.1f, 0);
        EXPECT_GT(cloud->m_bound.m_sphereRadius, 0.0f);
        cloud->m_particleScale = scale;
        Update(0.1f, 0);
        EXPECT_EQ(cloud->m_bound.m_sphereRadius, 0.0f) << scale;
    }
}

TEST_F(GrCloudTest, EmitterShapesAndPath) {
    // A line emitter moved along x by its transform: births spread along the path between the two places.
    CGrCloud* cloud = Make({10, 10});
    const GrMinMax length = {0, 2};
    ASSERT_EQ(AddEmitter(0.1f, ZERO, GR_CLOUD_SHAPE_LINE, length), 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrCloudSetEmitterTransform(Handle(), 0);
    Update(0.1f);
    const MathVec3 to = {10, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &to);
    GrCloudSetEmitterTransform(Handle(), 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrCloudSetEmitterTransform(Handle(), 7); // past the end: ignored
    Update(0.5f);
    ASSERT_GE(cloud->m_particleArray.size(), 6u);
    for (const CloudParticle& p : cloud->m_particleArray) {
        EXPECT_GE(p.position.x, 0.0f);
        EXPECT_LE(p.position.x, 12.0f);
        EXPECT_EQ(p.position.y, 0.0f);
    }
    // A ring of radius 1 in the emitter's first two axes.
    CGrCloud* ring = Make({10, 10});
    const GrMinMax radius = {1, 1};
    AddEmitter(0.1f, ZERO, GR_CLOUD_SHAPE_RING, radius);
    Update(0.5f);
    for (const CloudParticle& p : ring->m_particleArray) {
        EXPECT_NEAR(p.position.x * p.position.x + p.position.y * p.position.y, 1, 1e-5);
        EXPECT_EQ(p.position.z, 0.0f);
    }
}

TEST_F(GrCloudTest, MeshEmitterUsesTheModelVertices) {
    CGrCloud* cloud = Make({10, 10});
    ASSERT_EQ(AddEmitter(0.1f, ZERO, GR_CLOUD_SHAPE_MESH), 0);
    HGrModel model = Model(Triangle(1), Material(0, 0), {5, 0, 0});
    const unsigned submodels[2] = {0, 9}; // 9: a submodel the model lacks emits at the emitter
    GrLogCapture log;
    GrCloudSetEmitterModel(Handle(), 0, model, 0, submodels);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCloudSetEmitterModel"), 1u);
    GrCloudSetEmitterModel(Handle(), 0, model, 2, submodels);
    for (int frame = 0; frame < 20; ++frame) Update(0.1f); // each emitting frame picks one submodel
    unsigned onMesh = 0, atEmitter = 0;
    for (const CloudParticle& p : cloud->m_particleArray) {
        const bool vertex =
            (p.position.x == 4 || p.position.x == 6 || p.position.x == 5) && p.position.z == 0;
        onMesh += vertex && p.position.x != 0;
        atEmitter += p.position.x == 0 && p.position.y == 0;
    }
    EXPECT_GT(onMesh, 0u);
    EXPECT_GT(atEmitter, 0u);
    EXPECT_EQ(onMesh + atEmitter, cloud->m_particleArray.size());
}

TEST_F(GrCloudTest, RampSampling) {
    struct Case {
        float lifetime;
        size_t samples;
    };
    static const Case cases[] = {{10, 256}, {2, 121}, {0.5f, 31}};
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0xFF000000, 0x00FF00FF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        CGrCloud* cloud = Make({c.lifetime, c.lifetime});
        GrCloudSetColorRamp(Handle(), 2, times, colors);
        EXPECT_EQ(cloud->m_colorRamp.size(), c.samples);
        EXPECT_FLOAT_EQ(cloud->m_rampRate, (c.samples - 1) / c.lifetime);
    }
    // 2 s: 60 samples a second; the keys mix linearly and hold the last key past it.
    CGrCloud* cloud = Make({2, 2});
    GrCloudSetColorRamp(Handle(), 2, times, colors);
    EXPECT_EQ(cloud->m_colorRamp[0], 0xFF000000u);
    EXPECT_EQ(cloud->m_colorRamp[30], 0x7F7F007Fu); // trunc(127.5)
    EXPECT_EQ(cloud->m_colorRamp[60], 0x00FF00FFu);
    EXPECT_EQ(cloud->m_colorRamp[120], 0x00FF00FFu);
}

TEST_F(GrCloudTest, ScaleRampKeepsAOneKeyColour) {
    CGrCloud* cloud = Make({2, 2});
    const float time = 0;
    const uint32_t red = 0xFFFF0000;
    GrCloudSetColorRamp(Handle(), 1, &time, &red);
    ASSERT_EQ(cloud->m_colorRamp.size(), 1u);
    const float times[2] = {0, 2};
    const float scales[2] = {1, 3};
    GrCloudSetScaleRamp(Handle(), 2, times, scales);
    ASSERT_EQ(cloud->m_colorRamp.size(), 121u);
    for (uint32_t c : cloud->m_colorRamp) EXPECT_EQ(c, red);
    EXPECT_EQ(cloud->m_particleScale, 3.0f);
    EXPECT_FLOAT_EQ(cloud->m_scaleRamp[60], 2.0f);
    // One scale key: no ramp, the key is the scale.
    GrCloudSetScaleRamp(Handle(), 1, times, scales);
    EXPECT_TRUE(cloud->m_scaleRamp.empty());
    EXPECT_EQ(cloud->m_particleScale, 1.0f);
}

TEST_F(GrCloudTest, QuadsColoursAndIndices) {
    CGrCloud* cloud = Make({10, 10}, GR_CLOUD_QUAD_GEOMETRY, 2);
    cloud->m_particleArray.push_back(Particle({0, 0, 5}, ZERO));
    cloud->m_particleArray.push_back(Particle({1, 0, 5}, ZERO));
    const float time = 0;
    const uint32_t color = 0xFF808080;
    GrCloudSetColorRamp(Handle(), 1, &time, &color);
    EffectOutput out = Draw(cloud);
    EXPECT_EQ(out.written, 1u);
    ASSERT_EQ(out.vertices.size(), 8u);
    ASSERT_EQ(out.indices.size(), 12u);
    static const uint16_t indices[12] = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(out.indices[i], indices[i]) << i;
    // Camera-facing corners of size 2 around the particle, plain texture coordinates.
    static const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    for (unsigned k = 0; k < 4; ++k) {
        const CloudVertex& v = out.vertices[4 + k];
        // The model's scale comes from the fast square root (within 0.4%).
        EXPECT_NEAR(v.x, 1 + corners[k][0], 0.01);
        EXPECT_NEAR(v.y, corners[k][1], 0.01);
        EXPECT_FLOAT_EQ(v.z, 5);
        EXPECT_EQ(v.u, corners[k][2]);
        EXPECT_EQ(v.v, corners[k][3]);
        EXPECT_EQ(v.color, color);
    }
    // Halved colours: (255, 128, 128, 128) -> (127, 64, 64, 64).
    out = Draw(cloud, GR_EFFECT_HALF_COLOR);
    EXPECT_EQ(out.vertices[0].color, 0x7F404040u);
}

TEST_F(GrCloudTest, TrianglesAndDefaults) {
    // No ramps: white particles of the creation scale as one triangle each, no indices.
    CGrCloud* cloud = Make({10, 10}, 0, 2);
    cloud->m_particleArray.push_back(Particle({0, 0, 5}, ZERO));
    EffectOutput out = Draw(cloud);
    ASSERT_EQ(out.vertices.size(), 3u);
    EXPECT_TRUE(out.indices.empty());
    static const float expected[3][4] = {{0, 3, 0.5f, -1}, {2, -1, 1.5f, 1}, {-2, -1, -0.5f, 1}};
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.vertices[k].x, expected[k][0], 0.02);
        EXPECT_NEAR(out.vertices[k].y, expected[k][1], 0.02);
        EXPECT_EQ(out.vertices[k].u, expected[k][2]);
        EXPECT_EQ(out.vertices[k].v, expected[k][3]);
        EXPECT_EQ(out.vertices[k].color, 0xFFFFFFFFu);
    }
    // Texture frames switch it to quads.
    GrCloudSetTextureFrames(Handle(), 4, 2, 1, 3, 2);
    EXPECT_TRUE(cloud->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    EXPECT_EQ(cloud->GetVertexCount(), 4u);
}

TEST_F(GrCloudTest, TextureFrames) {
    CGrCloud* cloud = Make({10, 10}, GR_CLOUD_QUAD_GEOMETRY);
    GrCloudSetTextureFrames(Handle(), 4, 2, 2, 4, 2); // cells 2, 3, 4, 5 of a 4 x 2 atlas
    cloud->m_particleArray.push_back(Particle({0, 0, 5}, ZERO));
    struct Case {
        float age;
        float u, v; // the frame's top-left pair
    };
    // Frame i of the table shows cell 2 + i; the drawn frame is (round(fps x age) + first cell) mod the
    // frame count, so age 0 shows frame 2 (cell 4).
    static const Case cases[] = {
        {0, 0, 0.5f}, {0.5f, 0.25f, 0.5f}, {1, 0.5f, 0}, {1.5f, 0.75f, 0}, {2, 0, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        cloud->m_particleArray[0].age = c.age;
        EffectOutput out = Draw(cloud);
        EXPECT_EQ(out.vertices[0].u, c.u);
        EXPECT_EQ(out.vertices[0].v, c.v);
        EXPECT_EQ(out.vertices[2].u, c.u + 0.25f);
        EXPECT_EQ(out.vertices[2].v, c.v + 0.5f);
    }
    // No columns, rows or frames: no table (it would divide by zero), logged.
    GrLogCapture log;
    GrCloudSetTextureFrames(Handle(), 0, 2, 0, 4, 2);
    GrCloudSetTextureFrames(Handle(), 4, 2, 0, 0, 2);
    EXPECT_FALSE(cloud->m_frames);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCloudSetTextureFrames"), 2u);
    EXPECT_EQ(Draw(cloud).vertices[2].u, 1.0f);
}

TEST_F(GrCloudTest, FlatQuadsTurnByVariant) {
    CGrCloud* cloud = Make({10, 10}, GR_CLOUD_FLAT_QUADS, 1);
    EXPECT_TRUE(cloud->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    cloud->m_particleArray.push_back(Particle({0, 0, 0}, ZERO));
    cloud->m_particleArray[0].variant = 4; // corners at 90, 180, 270 and 0 degrees
    EffectOutput out = Draw(cloud);
    static const float expected[4][2] = {{0, -0.5f}, {-0.5f, 0}, {0, 0.5f}, {0.5f, 0}};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_NEAR(out.vertices[k].x, expected[k][0], 0.005);
        EXPECT_NEAR(out.vertices[k].y, expected[k][1], 0.005);
        EXPECT_EQ(out.vertices[k].z, 0.0f);
    }
}

TEST_F(GrCloudTest, TranslucentDrawingSortsFarthestFirst) {
    CGrCloud* cloud = Make({10, 10}, GR_CLOUD_QUAD_GEOMETRY);
    const float depths[] = {3, 9, 1, 7, 7, 2, 8, 5, 4, 6, 0, 11, 10, 12, 14, 13, 15, 16, 18, 17, 19};
    for (float z : depths) cloud->m_particleArray.push_back(Particle({0, 0, z}, ZERO));
    Draw(cloud); // opaque: order kept
    EXPECT_EQ(cloud->m_particleArray[0].position.z, 3.0f);
    for (uint32_t flag : {0x20000u, 0x40000u, 0x80000u}) {
        std::reverse(cloud->m_particleArray.begin(), cloud->m_particleArray.end());
        Draw(cloud, flag);
        for (size_t i = 1; i < cloud->m_particleArray.size(); ++i)
            EXPECT_GE(cloud->m_particleArray[i - 1].position.z, cloud->m_particleArray[i].position.z);
    }
    // The model's rotation counts: turned half round about y, the nearest comes first.
    GrMatrix turned = {};
    turned.m[0][0] = -1, turned.m[1][1] = 1, turned.m[2][2] = -1;
    Draw(cloud, 0x20000, &turned);
    EXPECT_EQ(cloud->m_particleArray[0].position.z, 0.0f);
}

TEST_F(GrCloudTest, QuadsPastSixteenBitIndicesAreCapped) {
    CGrCloud* cloud = Make({10, 10}, GR_CLOUD_QUAD_GEOMETRY);
    cloud->m_particleArray.assign(GR_CLOUD_MAX_QUADS + 5, Particle({0, 0, 5}, ZERO));
    EXPECT_EQ(cloud->GetVertexCount(), 4 * GR_CLOUD_MAX_QUADS);
    EXPECT_EQ(cloud->GetIndexCount(), 6 * GR_CLOUD_MAX_QUADS);
    GrLogCapture log;
    EffectOutput out = Draw(cloud);
    EXPECT_EQ(out.indices.back(), 65534);
    EXPECT_EQ(log.Count(LOG_ERROR, "only the first 16384 drawn"), 1u);
}

// A fixed-seed run of two emitters with ramps and frames: the drawn vertices hash to a recorded value, so a
// change in the order of random draws, births or motion shows.
TEST_F(GrCloudTest, FixedSeedRunMatchesGoldenHash) {
    CGrCloud* cloud = Make({0.5f, 1.5f}, GR_CLOUD_QUAD_GEOMETRY, 0.5f, {0, 0, -2}, 0.1f);
    const GrMinMax size = {0.5f, 1}, inherit = {0, 1}, radial = {1, 2}, random = {0, 0.5f}, mass = {1, 2};
    const MathVec3 velocity = {0, 0, 1};
    GrCloudAddEmitter(Handle(), GR_CLOUD_SHAPE_RING, 0.05f, &size, &velocity, &inherit, &radial, &random,
                      &mass);
    GrCloudAddEmitter(Handle(), GR_CLOUD_SHAPE_RECT, 0.08f, &size, &velocity, &NONE, &NONE, &random, &mass);
    const float times[3] = {0, 0.5f, 1.5f};
    const uint32_t colors[3] = {0xFFFF0000, 0x8000FF00, 0x000000FF};
    const float scales[3] = {0.5f, 1, 2};
    GrCloudSetColorRamp(Handle(), 3, times, colors);
    GrCloudSetScaleRamp(Handle(), 3, times, scales);
    GrCloudSetTextureFrames(Handle(), 4, 4, 0, 16, 12);
    const uint32_t enabled[2] = {1, 1};
    for (unsigned frame = 0; frame < 60; ++frame) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 at = {frame * 0.1f, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrCloudSetEmitterTransform(Handle(), 0);
        GrCloudSetEmitterTransform(Handle(), 1);
        GrCloudUpdate(Handle(), 1.0f / 30, nullptr, 2, enabled);
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    EffectOutput out = Draw(cloud, 0x80000);
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) hash = (hash ^ ((const uint8_t*)data)[i]) * 1099511628211ull;
    };
    mix(out.vertices.data(), out.vertices.size() * sizeof(CloudVertex));
    mix(out.indices.data(), out.indices.size() * sizeof(uint16_t));
    EXPECT_GT(out.vertices.size(), 100u);
    EXPECT_EQ(hash, 3796301588980676705ull) << out.vertices.size();
}

} // namespace
