// The per-frame effects of a model: visibility tracks and their targets, particle clouds stepping every 500
// ticks, the particle time with hiding, lights carried by nodes and animated by their tracks, lightnings
// fed from their action points.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrEffectLocal.h"
#include "Engine/Gr/GrLightLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlAttach.h"
#include "Engine/Model/MdlEffectFrame.h"

namespace {

using MdlEffectFrameTest = MdlModelFixture;

void ExpectVec(const MathVec3& got, const MathVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// One update with slot A held at time t.
void UpdateAt(HModel model, int32_t t) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "model");
    instance->m_seqSlot.time = t;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
}

const CIGrModel* GraphicsModelOf(HModel model) {
    return IGrModelFromHandle(MdlInstanceFromHandle(model, "model")->m_grModel);
}

const CIGrLight* LightOf(HModel model, unsigned index) {
    return IGrLightFromHandle(MdlInstanceFromHandle(model, "model")->m_iLights[index]);
}

MdlDescCloud LivingCloud() {
    MdlDescCloud cloud;
    cloud.bone = -1;
    cloud.lifetime[0] = 1;
    cloud.lifetime[1] = 2;
    return cloud;
}

// A particle placed in a cloud by hand: the model's clouds have no emitters of their own.
CloudParticle& AddParticle(HGrCloud cloud, float lifetime) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    CloudParticle p = {};
    p.invMass = 1;
    p.lifetime = lifetime;
    c->m_particleArray.push_back(p);
    return c->m_particleArray.back();
}

} // namespace

TEST_F(MdlEffectFrameTest, VisibilityTrackSwitchesItsTargetsOnItsOddKeys) {
    // Start state 0, keys at 1000, 2000 and 3000: off before 2000 (the first key changes nothing), on from
    // 2000, off again from 3000. Its list holds geoset 1, the light and action point 2. Its gate is bit 31,
    // which no track of the model owns, so it stays set.
    MdlDesc desc = MdlFixtureModel();
    desc.visTracks = {{31, 0, {1000, 2000, 3000}}};
    desc.visTargets = {{{MDL_VIS_GEOSET, 1}, {MDL_VIS_LIGHT, 0}, {MDL_VIS_POINT, 2}}};
    HModel model = Create(700, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const MdlInstance* instance = Instance(model);
    struct Case {
        int32_t t;
        bool on;
    };
    const Case cases[] = {{500, false}, {1000, false}, {1999, false},  {2000, true},
                          {2999, true}, {3000, false}, {40000, false}, {2500, true}};
    for (const Case& c : cases) {
        UpdateAt(model, c.t);
        EXPECT_EQ(GraphicsModelOf(model)->m_submodel[1].visible, c.on ? 1u : 0u) << c.t;
        EXPECT_EQ(GraphicsModelOf(model)->m_submodel[0].visible, 1u) << c.t; // not on the list
        EXPECT_EQ(LightOf(model, 0)->m_enabled, c.on ? 1u : 0u) << c.t;
        EXPECT_EQ(instance->m_actionPoints[2].word, c.on ? 1u : 0u) << c.t;
        EXPECT_EQ(instance->m_visBits & 1, c.on ? 1u : 0u) << c.t;
    }
}

TEST_F(MdlEffectFrameTest, VisibilityGateIsAnotherTracksBit) {
    // Track 1 is gated by track 0's bit, which this update has already set or cleared: while track 0 is
    // off, track 1 is not evaluated and goes off though its own keys say on (index 0 against start 1).
    MdlDesc desc = MdlFixtureModel();
    desc.visTracks = {{31, 1, {1000, 2000}}, {0, 1, {0, 40000}}};
    desc.visTargets = {{}, {{MDL_VIS_GEOSET, 0}}};
    HModel model = Create(701, desc);
    struct Case {
        int32_t t;
        uint32_t bits;
    };
    const Case cases[] = {{500, 0x3}, {2500, 0x0}, {500, 0x3}};
    for (const Case& c : cases) {
        UpdateAt(model, c.t);
        EXPECT_EQ(Instance(model)->m_visBits & 3, c.bits) << c.t;
        EXPECT_EQ(GraphicsModelOf(model)->m_submodel[0].visible, c.bits >> 1) << c.t;
    }
}

TEST_F(MdlEffectFrameTest, CloudsAdvanceEveryFifthUpdateOfAHundredTicks) {
    MdlDesc desc = MdlFixtureModel();
    desc.clouds = {LivingCloud()};
    HModel model = Create(702, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    MdlInstance* instance = Instance(model);
    CloudParticle& particle = AddParticle(instance->m_iClouds[0].cloud, 10);
    TArray<HGrModel> list;
    for (unsigned update = 1; update <= 10; ++update) {
        ModelAnimate(model, 0.001f, &list, 0); // 100 ticks
        const bool stepped = update % 5 == 0;
        EXPECT_EQ(instance->m_emitterTicks, stepped ? 0 : 100 * (int32_t)(update % 5)) << update;
        EXPECT_FLOAT_EQ(particle.age, 0.005f * (float)(update / 5)) << update;
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_PARTICLES) << update; // alive, or waiting
    }
    // Once the particle is gone the step reports the clouds dead.
    particle.age = 10;
    for (unsigned update = 0; update < 5; ++update) ModelAnimate(model, 0.001f, &list, 0);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_PARTICLES);
}

TEST_F(MdlEffectFrameTest, ParticleTimeTakesChildrenAndHidesGeosets) {
    // Without clouds: 0, and with hide the geosets are hidden from the next update on.
    HModel plain = Create(703, MdlFixtureModel());
    EXPECT_EQ(ModelGetParticleTime(plain, false), 0.0f);
    EXPECT_FALSE(Instance(plain)->m_flags & 0x100000);
    EXPECT_EQ(ModelGetParticleTime(plain, true), 0.0f);
    EXPECT_EQ(GraphicsModelOf(plain)->m_submodel[0].visible, 1u);
    UpdateAt(plain, 0);
    EXPECT_EQ(GraphicsModelOf(plain)->m_submodel[0].visible, 0u);
    EXPECT_EQ(GraphicsModelOf(plain)->m_submodel[1].visible, 0u);

    // A parent without clouds reports its child's longest particle life, and hides the child too.
    MdlDesc withCloud = MdlFixtureModel();
    withCloud.clouds = {LivingCloud()};
    HModel parent = Create(704, MdlFixtureModel());
    HModel child = Create(705, withCloud);
    AddParticle(Instance(child)->m_iClouds[0].cloud, 1.5f).age = 0.5f;
    AddParticle(Instance(child)->m_iClouds[0].cloud, 0.5f);
    ModelLink(parent, 0x1001, child, 0);
    EXPECT_FLOAT_EQ(ModelGetParticleTime(parent, true), 1.0f);
    EXPECT_TRUE(Instance(child)->m_flags & 0x100000);
}

TEST_F(MdlEffectFrameTest, StoppingEmittersReachesChildrenAndHidesNothing) {
    MdlDesc withCloud = MdlFixtureModel();
    withCloud.clouds = {LivingCloud()};
    HModel parent = Create(709, withCloud);
    HModel child = Create(710, withCloud);
    ModelLink(parent, 0x1001, child, 0);
    const GrMinMax none = {0, 0}, mass = {1, 1};
    const MathVec3 still = {0, 0, 0};
    std::vector<CGrCloud*> clouds;
    for (HModel model : {parent, child}) {
        const HGrCloud cloud = Instance(model)->m_iClouds[0].cloud;
        ASSERT_EQ(
            GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 1, &none, &still, &none, &none, &none, &mass), 0);
        clouds.push_back(IGrCloudFromHandle(cloud));
    }
    AddParticle(Instance(parent)->m_iClouds[0].cloud, 0.5f);
    AddParticle(Instance(child)->m_iClouds[0].cloud, 2).age = 0.5f;
    // Without stop it only measures: the longest life left, the child's.
    EXPECT_FLOAT_EQ(ModelStopEmitters(parent, false), 1.5f);
    EXPECT_EQ(clouds[0]->m_emitters.size(), 1u);
    EXPECT_EQ(clouds[1]->m_emitters.size(), 1u);
    // With stop every cloud down the links loses its emitters; the particles and the geosets stay.
    EXPECT_FLOAT_EQ(ModelStopEmitters(parent, true), 1.5f);
    EXPECT_TRUE(clouds[0]->m_emitters.empty());
    EXPECT_TRUE(clouds[1]->m_emitters.empty());
    EXPECT_EQ(clouds[1]->m_particleArray.size(), 1u);
    EXPECT_FALSE(Instance(parent)->m_flags & 0x100000);
    EXPECT_FALSE(Instance(child)->m_flags & 0x100000);
    // A model without particles has nothing to wait for.
    EXPECT_EQ(ModelStopEmitters(Create(711, MdlFixtureModel()), true), 0.0f);
}

TEST_F(MdlEffectFrameTest, FinishedChildStaysUntilItsParticlesAreGone) {
    MdlDesc withCloud = MdlFixtureModel();
    withCloud.clouds = {LivingCloud()};
    withCloud.sequenceRecords = {{100, 0, 1000}};
    HModel parent = Create(706, MdlFixtureModel());
    HModel child = Create(707, withCloud);
    MdlInstance* instance = Instance(child);
    instance->m_seqSlot.playFlags = 0x4; // plays once
    CloudParticle& particle = AddParticle(instance->m_iClouds[0].cloud, 1);
    ModelLink(parent, 0x1001, child, MODEL_LINK_MUST_BE_BUILT);
    TArray<HGrModel> list;
    ModelAnimate(parent, 0.02f, &list, 0); // the child's sequence ends
    ModelAnimate(parent, 0.001f, &list, 0);
    EXPECT_EQ(Instance(parent)->m_childCount, 1u); // particles left: kept, geosets hidden
    EXPECT_TRUE(instance->m_flags & 0x100000);
    particle.age = 1;
    ModelAnimate(parent, 0.001f, &list, 0);
    EXPECT_EQ(Instance(parent)->m_childCount, 0u);
}

TEST_F(MdlEffectFrameTest, NodesCarryTheirLights) {
    // Node 0 carries the positioned light, node 1 the directional one, node 2 a light of type 2, which the
    // build made a positioned one too (a direction would be refused); the model stands at (10, 0, 0).
    MdlDesc desc = MdlFixtureModel();
    desc.tracks = 3;
    desc.nodeFlags = {MDL_NODE_LIGHT, MDL_NODE_LIGHT, MDL_NODE_LIGHT};
    MdlDescLight omni, directional, other;
    omni.place = {1, 2, 3};
    directional.type = 1;
    directional.place = {0, 0, -2};
    other.type = 2;
    other.place = {0, 5, 0};
    desc.lightRecords = {omni, directional, other};
    HModel model = Create(708, desc, 0, {10, 0, 0});
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    UpdateAt(model, 0);
    ExpectVec(LightOf(model, 0)->m_vector, {11, 2, 3}, "position");
    ExpectVec(LightOf(model, 2)->m_vector, {10, 5, 0}, "type 2 position");
    // The core normalises with its fast reciprocal square root.
    const MathVec3 direction = LightOf(model, 1)->m_vector;
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(direction.y, 0.0f);
    EXPECT_NEAR(direction.z, -1, 0.01f);
}

TEST_F(MdlEffectFrameTest, LightAnimationSamplesItsTracksOverTheLightsValues) {
    MdlDesc desc = MdlFixtureModel();
    MdlDescLight light;
    light.rgb[0] = light.rgb[1] = light.rgb[2] = 255;
    light.intensity = 1;
    light.nearDist = 5;
    light.farDist = 50;
    desc.lightRecords = {light, light};
    MdlDescLightAnim colour; // colour and intensity of light 1
    colour.colorTimes = {0, 0.2f};
    colour.colors = {{0, 0, 0}, {200, 101, 50}};
    colour.times[0] = {0, 0.2f};
    colour.values[0] = {1, 3};
    MdlDescLightAnim range; // the range of light 2
    range.light = 2;
    range.times[1] = range.times[2] = {0, 0.2f};
    range.values[1] = {10, 30};
    range.values[2] = {100, 300};
    desc.lightAnims = {colour, range};
    HModel model = Create(709, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    UpdateAt(model, 10000);                                                        // halfway
    const float diffuse[3] = {100 * 2 / 255.0f, 50 * 2 / 255.0f, 25 * 2 / 255.0f}; // bytes truncated
    for (unsigned c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(LightOf(model, 0)->m_diffuse[c], diffuse[c]) << c;
    EXPECT_EQ(LightOf(model, 0)->m_near, 5.0f); // its own range stays
    EXPECT_EQ(LightOf(model, 0)->m_far, 50.0f);
    EXPECT_FLOAT_EQ(LightOf(model, 1)->m_diffuse[0], 1); // its own colour stays
    EXPECT_FLOAT_EQ(LightOf(model, 1)->m_near, 20);
    EXPECT_FLOAT_EQ(LightOf(model, 1)->m_far, 200);
}

TEST_F(MdlEffectFrameTest, LightningEndsSitAtTheirPoints) {
    // Source at point 0, targets at points 1 and 2; point 2 is switched off. The model stands at (0, 5, 0).
    MdlDesc desc = MdlFixtureModel();
    desc.pointOffsets = {{1, 0, 0}, {0, 0, 7}, {0, 3, 0}};
    desc.nodeFlags = {3u << 8}; // the node carries all three points
    MdlDescLightning lightning;
    MdlDescLightningPoint first, second;
    first.slot = 1;
    second.slot = 2;
    lightning.targets = {first, second};
    lightning.sources[0].targets = 0x3; // the source may strike either
    desc.lightnings = {lightning};
    HModel model = Create(710, desc, 0, {0, 5, 0});
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    Instance(model)->m_actionPoints[2].word = 0;
    UpdateAt(model, 0);
    const CGrLightning* grLightning = IGrLightningFromHandle(Instance(model)->m_iLightnings[0]);
    ExpectVec(grLightning->m_sources[0].position, {1, 5, 0}, "source");
    ExpectVec(grLightning->m_targets[0].position, {0, 5, 7}, "target 0");
    ExpectVec(grLightning->m_targets[1].position, {0, 8, 0}, "target 1");
    // Bolts strike only the target whose point is on.
    TArray<HGrModel> list;
    for (unsigned second = 0; second < 3; ++second) ModelAnimate(model, 1.0f, &list, 0);
    ASSERT_FALSE(grLightning->m_bolts.empty());
    for (const LightningBolt& bolt : grLightning->m_bolts) EXPECT_EQ(bolt.target, 0u);

    // With flag 0x2 the ends take the instance's lightning points (material parameters 1 and 2), brought
    // into the model's space; with flag 0x1 the targets take only the height of the target point.
    struct Case {
        uint32_t flags;
        MathVec3 source, target0;
    };
    const Case cases[] = {
        {0x2, {4, -5, 6}, {-1, -5, 9}},
        {0x1, {1, 5, 0}, {0, 5, 9}},
    };
    for (const Case& c : cases) {
        MdlDesc flagged = desc;
        flagged.lightnings[0].flags = c.flags;
        HModel other = Create(711 + c.flags, flagged, 0, {0, 5, 0});
        const float source[4] = {4, 0, 6, 0}, target[4] = {-1, 0, 9, 0};
        uint32_t words[4];
        memcpy(words, source, sizeof words);
        ModelSetMaterialParam(other, 1, words);
        memcpy(words, target, sizeof words);
        ModelSetMaterialParam(other, 2, words);
        UpdateAt(other, 0);
        const CGrLightning* l = IGrLightningFromHandle(Instance(other)->m_iLightnings[0]);
        ExpectVec(l->m_sources[0].position, c.source, "source");
        ExpectVec(l->m_targets[0].position, c.target0, "target 0");
    }
}

TEST_F(MdlEffectFrameTest, ColourTracksColourThePartsTheirMaterialsName) {
    // Material 0 names colour track 77 and runs it on the sequence (flags byte 0x10); geoset 1's material
    // names none and keeps the base colour. Keys: (0, 0, 0, 255) at 0, (100, 200, 50, 255) at 20000.
    MdlDesc desc = MdlFixtureModel();
    desc.layered[0].flags = 0x10;
    desc.layered[0].animKey = 77;
    desc.colorTracks = {{77, {0, 20000}, {0, 0, 0, 255, 100, 200, 50, 255}}};
    desc.geosets[1].material = 1;
    HModel model = Create(720, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    ASSERT_TRUE(Instance(model)->m_flags & MODEL_FLAG_COLOR_TRACKS);
    const uint32_t base = MdlInstanceBaseColor(*Instance(model));
    UpdateAt(model, 10000);
    EXPECT_EQ(GraphicsModelOf(model)->m_submodel[0].colour, 0xFF196432u); // bytes 50, 100, 25, 255
    EXPECT_EQ(GraphicsModelOf(model)->m_submodel[1].colour, base);

    // A pixel shader on the geoset's layered material, or a key the skeleton lacks: no track, base colour.
    struct Case {
        const char* name;
        uint8_t pixelShader;
        uint32_t key;
    };
    const Case cases[] = {{"pixel shader", 1, 77}, {"unknown key", 0, 78}};
    uint32_t id = 721;
    for (const Case& c : cases) {
        MdlDesc other = desc;
        other.layered[0].pixelShader = c.pixelShader;
        other.layered[0].animKey = c.key;
        HModel plain = Create(id++, other);
        UpdateAt(plain, 10000);
        EXPECT_EQ(GraphicsModelOf(plain)->m_submodel[0].colour, base) << c.name;
    }
}

TEST_F(MdlEffectFrameTest, MaterialTracksSetTheConstantsOfTheMaterialsInUse) {
    // A binary material with two constants: a scalar track (flags 0x2) on the sequence (0x1), and a key no
    // track has (0).
    MdlDesc desc = MdlFixtureModel();
    desc.layered.resize(1);
    desc.geosets[1].material = 1;
    desc.binary = {{0, {}, {"Alpha", "Beta"}, 0, {0x3, 0x3}, {91, 92}}};
    desc.scalarTracks = {{91, {0, 20000}, {}}};
    for (float v : {2.0f, 4.0f}) {
        uint8_t bytes[4];
        memcpy(bytes, &v, 4);
        desc.scalarTracks[0].values.insert(desc.scalarTracks[0].values.end(), bytes, bytes + 4);
    }
    HModel model = Create(730, desc);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    UpdateAt(model, 10000);
    const GrSubmodel& part = GraphicsModelOf(model)->m_submodel[1];
    const MdlGeometry& geometry = Instance(model)->m_geom->m_geometry;
    for (unsigned c = 0; c < 2; ++c) {
        const GrSubmodelConstant* found = nullptr;
        for (unsigned i = 0; i < part.constantCount; ++i)
            if (part.constants[i].key == geometry.m_constants[c].id) found = &part.constants[i];
        ASSERT_NE(found, nullptr) << c;
        float value[4];
        memcpy(value, found->value, sizeof value);
        for (float v : value) EXPECT_FLOAT_EQ(v, c == 0 ? 3.0f : 0.0f) << c;
    }
    EXPECT_EQ(GraphicsModelOf(model)->m_submodel[0].constantCount, 0u); // the layered material has none
}
