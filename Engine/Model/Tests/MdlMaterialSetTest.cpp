// MdlMaterialSetTest.cpp: instances share counted material sets that linger unused for 1,000,000 ticks,
// render modes order their ids into the set key, effects change the instance flags, debug modes pick the
// mip-view and flat sets, and textures, render modes and the debug colour reach the graphics model.
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/Tests/AmetWriter.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sets outlive their instances here because unused files are kept, and each test starts with the
// model clock at 0 so that ages can be counted exactly. Make records models through the base
// fixture, and TearDown closes those that a test did not drop.
class MdlMaterialSetTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        // With this off, closing the last instance would free the sets at once and leave nothing
        // to linger.
        ModelSetKeepUnusedFiles(1);
        // A sweep advances the clock by its argument, so the negated clock brings it back to 0.
        ModelMtlSetSweep(-ModelMtlSetClock()); // other tests move the model clock far
        m_desc.layered = {{0, 1, 0, {MdlDescStage{}}}};
    }
    void TearDown() override {
        // Models close first, while unused files are still kept; the setting is then turned off
        // and the base fixture torn down before the count of sets has to be 0.
        for (HModel model : m_models) HandleClose(model);
        m_models.clear();
        ModelSetKeepUnusedFiles(0);
        MdlModelFixture::TearDown();
        EXPECT_EQ(ModelMtlSetCount(), 0u);
    }
    HModel Make(uint32_t fileId = 700) { return Create(fileId, m_desc); }
    void Drop(HModel model) {
        HandleClose(model);
        // The handle leaves the list too, or TearDown would close it a second time.
        m_models.erase(std::find(m_models.begin(), m_models.end(), model));
    }
    void LoadEffects(const AmetDesc& desc) {
        const std::vector<uint8_t> bytes = AmetWrite(desc);
        WriteStream(MODEL_EFFECT_FILE_ID, 0, bytes);
        ModelEffectsLoadAll(MODEL_EFFECT_FILE_ID, nullptr);
    }
    // Tests look at the graphics model behind the handle to see what really reached it.
    static const CIGrModel* GrModelOf(HModel model) { return IGrModelFromHandle(Instance(model)->m_grModel); }
    static std::vector<uint8_t> Modes(HModel model) {
        const uint8_t* m = Instance(model)->m_renderModes;
        return {m[0], m[1], m[2], m[3]};
    }
    MdlDesc m_desc;
};

TEST_F(MdlMaterialSetTest, InstancesShareOneSetThatLingersUnused) {
    HModel a = Make(), b = Make();
    MdlMtlSet* set = Instance(a)->m_iOpaqueMtls;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Instance(b)->m_iOpaqueMtls, set);
    EXPECT_EQ(set->refCount, 2u);
    EXPECT_EQ(ModelMtlSetCount(), 2u); // the opaque and the alpha set
    Drop(a);
    Drop(b);
    EXPECT_EQ(ModelMtlSetFreeCount(), 2u);

    // The sets fell unused at clock 0, so their age is now 999,999, one tick short of being freed.
    ModelMtlSetSweep(999999);
    HModel c = Make();
    EXPECT_EQ(Instance(c)->m_iOpaqueMtls, set); // found again within the time
    EXPECT_EQ(ModelMtlSetCount(), 2u);
    Drop(c);
    // Reuse restarts the wait: the sets fell unused again at 999,999, and at clock 1,999,998 their
    // age is once more 999,999. The single tick after that makes it 1,000,000 and frees them.
    ModelMtlSetSweep(999999);
    EXPECT_EQ(ModelMtlSetFreeCount(), 2u);
    ModelMtlSetSweep(1);
    EXPECT_EQ(ModelMtlSetCount(), 0u);
}

TEST_F(MdlMaterialSetTest, TheClockTurningNegativeFreesEverything) {
    Drop(Make());
    ModelMtlSetSweep(0x7FFFFFFF);
    // From 0, two steps of 0x7FFFFFFF add up to 0xFFFFFFFE, which is -2 as a signed 32-bit value.
    ModelMtlSetSweep(0x7FFFFFFF);
    EXPECT_EQ(ModelMtlSetCount(), 0u);
}

// Zeros fill the free places at the end. Adding 3 twice changes nothing; adding 4 to 9, 7, 5, 3
// pushes out the smallest, 3; adding 2 to the full list is ignored because it is smaller than all
// four. Removing 7 closes the gap, and removing the absent 8 does nothing.
TEST_F(MdlMaterialSetTest, RenderModesKeepFourIdsInDescendingOrder) {
    HModel model = Make();
    const struct {
        int id; // negative: remove
        std::vector<uint8_t> modes;
    } steps[] = {
        {9, {9, 0, 0, 0}}, {3, {9, 3, 0, 0}}, {7, {9, 7, 3, 0}},  {3, {9, 7, 3, 0}},  {5, {9, 7, 5, 3}},
        {4, {9, 7, 5, 4}}, {2, {9, 7, 5, 4}}, {-7, {9, 5, 4, 0}}, {-8, {9, 5, 4, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.id);
        if (s.id > 0)
            ModelAddRenderMode(model, (unsigned)s.id);
        else
            ModelRemoveRenderMode(model, (unsigned)-s.id);
        EXPECT_EQ(Modes(model), s.modes);
        // Each change has to pick the set again, so the key of the current set must match the ids
        // just stored.
        EXPECT_EQ(Instance(model)->m_iOpaqueMtls->key, MdlRenderModeKey(Instance(model)->m_renderModes));
    }
}

// The id is not put aside for a later build: the four places stay 0 and no set is chosen.
TEST_F(MdlMaterialSetTest, ARenderModeBeforeTheModelIsBuiltIsLost) {
    m_desc.sequences = 0; // not loadable: a placeholder
    m_desc.sequenceRecords.clear();
    HModel model = Make();
    ASSERT_FALSE(ModelIsLoaded(model));
    ModelAddRenderMode(model, 9);
    EXPECT_EQ(Modes(model), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Instance(model)->m_iOpaqueMtls, nullptr);
}

TEST_F(MdlMaterialSetTest, EffectFlagsFollowTheSet) {
    AmetDesc effects;
    // Id 5 is the render mode added below; its colour flag is what appears as 0x1000 on the
    // instance.
    effects.effects = {{5, AMET_EFFECT_COLOR_SUBMODELS, {{0, 2, 0, 0, 0}}}};
    LoadEffects(effects);
    HModel model = Make();
    ModelAddRenderMode(model, 5);
    EXPECT_TRUE(Instance(model)->m_flags & 0x1000);
    ModelRemoveRenderMode(model, 5); // the cached key-0 set has no such effect
    EXPECT_FALSE(Instance(model)->m_flags & 0x1000);
}

TEST_F(MdlMaterialSetTest, AnEffectThatMovesItsTextureProjectsItFromTheView) {
    AmetDesc effects;
    effects.effects = {{5, AMET_EFFECT_TEX_TRANSFORM, {{0, 2, 0, 0, 0}}}};
    LoadEffects(effects);
    struct Case {
        const char* name;
        uint32_t classFlags;
        unsigned before, after; // texture transforms of the graphics model around adding the mode
    };
    // The projection is appended after what is there: at index 0 for a plain model, at index 1
    // behind an existing identity. With generated coordinates one projection exists already and is
    // used again, so the count stays 1.
    const Case cases[] = {
        {"plain", 0, 0, 1},
        {"behind the reserved identity", 0x8000, 1, 2},
        {"generated coordinates already project", 0x10000, 1, 1},
    };
    uint32_t fileId = 710;
    for (const Case& c : cases) {
        m_desc.classFlags = c.classFlags;
        // Earlier models stay open until TearDown, so each case needs a new file id; the same id
        // could be answered with the cached geometry of other class flags.
        HModel model = Make(fileId++);
        const CIGrModel* grModel = GrModelOf(model);
        ASSERT_EQ(grModel->m_texTransform.Count(), c.before) << c.name;
        ModelAddRenderMode(model, 5);
        EXPECT_TRUE(Instance(model)->m_flags & MDL_RESULT_TEX_TRANSFORM) << c.name;
        ASSERT_EQ(grModel->m_texTransform.Count(), c.after) << c.name;
        // The matrix maps view coordinates from -1..1 to texture coordinates 0..1 and turns y
        // over: (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
        const GrMatrix& projection = grModel->m_texTransform[c.after - 1];
        EXPECT_FLOAT_EQ(projection.m[0][0], 0.5f) << c.name;
        EXPECT_FLOAT_EQ(projection.m[1][1], -0.5f) << c.name;
        EXPECT_FLOAT_EQ(projection.m[0][3], 0.5f) << c.name;
        EXPECT_FLOAT_EQ(projection.m[1][3], 0.5f) << c.name;
        ModelRemoveRenderMode(model, 5);
        EXPECT_FALSE(Instance(model)->m_flags & MDL_RESULT_TEX_TRANSFORM) << c.name;
    }
}

TEST_F(MdlMaterialSetTest, WithoutEffectsARenderModeDrawsTheFallback) {
    HModel model = Make();
    GrLogCapture log;
    ModelAddRenderMode(model, 6);
    const MdlMtlSet* set = Instance(model)->m_iOpaqueMtls;
    // The materials behind the handles are compared, since two handles may stand for one material.
    EXPECT_EQ(IGrMaterialFromHandle(set->mtls[0]), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
    EXPECT_EQ(log.Count(LOG_PERF, "no effect found for 0x6"), 1u);
}

TEST_F(MdlMaterialSetTest, DebugModes) {
    // Seven geosets give the model seven parts, the count whose colour is checked below.
    m_desc.geosets.assign(7, MdlDescGeoset{});
    HModel model = Make();
    // Mode 3 is refused with 0; modes 0 to 2 are accepted with 1.
    EXPECT_EQ(ModelSetDebugMode(model, 3), 0u);
    ASSERT_EQ(ModelSetDebugMode(model, 2), 1u);
    EXPECT_EQ(Instance(model)->m_iOpaqueMtls->key, MDL_SET_FLAT);
    EXPECT_TRUE(Instance(model)->m_flags & 0x1000);
    EXPECT_EQ(MdlDebugColor(7), 0xFF66FF00u); // A 255, R 102, G 255, B 0
    ASSERT_EQ(ModelSetDebugMode(model, 1), 1u);
    EXPECT_EQ(Instance(model)->m_iOpaqueMtls->key, MDL_SET_MIP_VIEW);
    EXPECT_TRUE(Instance(model)->m_flags & 0x1000); // leaving mode 2 keeps the flag
    ASSERT_EQ(ModelSetDebugMode(model, 0), 1u);
    EXPECT_EQ(Instance(model)->m_iOpaqueMtls->key, 0u);
}

// No parts give white and 5 give green. From 5 to 10 red rises, so 7 has 255 * 2 / 5 = 102 (0x66);
// from 10 to 15 green falls, so 11 has 255 * 4 / 5 = 204 (0xCC). From 15 on the colour stays red.
TEST(MdlDebugColor, Table) {
    const struct {
        unsigned parts;
        uint32_t color;
    } cases[] = {{0, 0xFFFFFFFF},  {5, 0xFF00FF00},  {7, 0xFF66FF00}, {10, 0xFFFFFF00},
                 {11, 0xFFFFCC00}, {15, 0xFFFF0000}, {40, 0xFFFF0000}};
    for (const auto& c : cases) EXPECT_EQ(MdlDebugColor(c.parts), c.color) << c.parts;
}

TEST_F(MdlMaterialSetTest, BlitTexturesMakeTheirOwnSet) {
    HModel a = Make(), b = Make();
    const uint32_t red = 0xFFFF0000;
    HGrTexture texture = GrTextureCreateColor(&red);
    // The texture is part of what tells sets apart, so b leaves the shared set and its count drops
    // from 2 to 1.
    ModelSetBlitTexture(b, 2, texture);
    EXPECT_NE(Instance(a)->m_iOpaqueMtls, Instance(b)->m_iOpaqueMtls);
    EXPECT_EQ(Instance(a)->m_iOpaqueMtls->refCount, 1u);
    // With the slot empty again, b matches a once more and returns to the same set.
    ModelSetBlitTexture(b, 2, nullptr);
    EXPECT_EQ(Instance(a)->m_iOpaqueMtls, Instance(b)->m_iOpaqueMtls);
    HandleClose(texture);
}

TEST_F(MdlMaterialSetTest, BlitsOnlyInstancesLeaveTheFileSlotTexturesUnloaded) {
    m_desc.modeWord = 1;
    // This stage makes the file supply blit slot 2, the slot read below.
    m_desc.layered[0].stages[0].mode = 2;
    for (const uint32_t flags : {0u, (uint32_t)MODEL_CREATE_BLITS_ONLY}) {
        SCOPED_TRACE(flags);
        // Adding the flags to the id gives the two runs separate files.
        HModel model = Create(700 + flags, m_desc, flags);
        const bool loaded = Instance(model)->m_blitTexs[2] != nullptr;
        EXPECT_EQ(loaded, flags == 0);
    }
}

TEST_F(MdlMaterialSetTest, GeosetsDrawTheirFileMaterial) {
    // Material 1 has two layers and material 0 one, so the layer count tells which of them a
    // geoset draws.
    m_desc.layered.push_back({0, 1, 0, {MdlDescStage{0x1, 0, 0, 0, 0, 0}, MdlDescStage{0x1, 0, 0, 6, 0, 0}}});
    m_desc.geosets.assign(2, MdlDescGeoset{});
    m_desc.geosets[1].material = 1;
    HModel model = Make();
    const MdlInstance* instance = Instance(model);
    for (unsigned i = 0; i < 2; ++i) {
        GrNullMaterialInfo drawn, own;
        // One count comes from what the graphics model was given, the other from the set; geoset i
        // uses material i, so the same index serves both.
        GrNullModelGetMaterial(instance->m_grModel, i, &drawn);
        GrNullMaterialGetInfo(instance->m_iOpaqueMtls->mtls[i], &own);
        EXPECT_EQ(drawn.layers, own.layers) << i;
    }
}

TEST_F(MdlMaterialSetTest, CloudsAndLightningsDrawTheirFileMaterial) {
    // Material 1 has two layers, material 0 one. Parts: the geoset, a cloud and two lightnings, the second
    // naming a material the file does not have (the fallback, with an Error line).
    m_desc.layered.push_back({0, 1, 0, {MdlDescStage{0x1, 0, 0, 0, 0, 0}, MdlDescStage{0x1, 0, 0, 6, 0, 0}}});
    m_desc.geosets.assign(1, MdlDescGeoset{});
    MdlDescCloud cloud;
    cloud.lifetime[0] = cloud.lifetime[1] = 1;
    cloud.material = 1;
    m_desc.clouds = {cloud};
    MdlDescLightning lightning;
    lightning.material = 1;
    MdlDescLightning broken;
    broken.material = 9;
    m_desc.lightnings = {lightning, broken};
    GrLogCapture log;
    HModel model = Make();
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const MdlInstance* instance = Instance(model);
    // Submodels are numbered geosets first, then clouds, then lightnings: 0 is the geoset, 1 the
    // cloud, 2 and 3 the lightnings.
    ASSERT_EQ(MdlInstanceSubmodelCount(instance), 4u);
    EXPECT_GE(log.Count(LOG_ERROR, "names material 9 of 2"), 1u);
    auto layers = [&](unsigned submodel) {
        GrNullMaterialInfo info;
        GrNullModelGetMaterial(instance->m_grModel, submodel, &info);
        return info.layers;
    };
    EXPECT_EQ(layers(0), 1u);
    EXPECT_EQ(layers(1), 2u);
    EXPECT_EQ(layers(2), 2u);
    // Index 9 has no place in a set of two materials, so the lookup yields null and not a handle
    // to the fallback.
    EXPECT_EQ(MdlInstanceSubmodelMaterial(instance, 3), nullptr);
    // A render mode reaches them too: without effects every layered material becomes the fallback.
    ModelAddRenderMode(model, 6);
    GrNullMaterialInfo fallback;
    GrNullMaterialGetInfo(ModelTexFallback(MDL_MTL_FALLBACK), &fallback);
    // If the fallback had two layers as well, the layer check below could not show that the
    // material was replaced.
    ASSERT_NE(fallback.layers, 2u);
    for (unsigned submodel : {1u, 2u}) {
        EXPECT_EQ(IGrMaterialFromHandle(MdlInstanceSubmodelMaterial(instance, submodel)),
                  IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)))
            << submodel;
        EXPECT_EQ(layers(submodel), fallback.layers) << submodel;
    }
}

TEST_F(MdlMaterialSetTest, FadingDrawsTheAlphaSetAndHeldTexturesAreReady) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    EXPECT_EQ(MdlInstanceSubmodelMaterial(instance, 0), instance->m_iOpaqueMtls->mtls[0]);
    // Setting the field directly is enough, because the lookup chooses between the two sets by the
    // draw alpha each time it is called.
    instance->m_drawAlpha = 100;
    EXPECT_EQ(MdlInstanceSubmodelMaterial(instance, 0), instance->m_alphaMtls->mtls[0]);
    ModelHoldTextures(1);
    EXPECT_EQ(ModelMtlAreLoaded(instance), 1u);
    // Holding applies to all models, so it is turned off before the test ends.
    ModelHoldTextures(0);
}

TEST_F(MdlMaterialSetTest, TheLastInstanceGoneShutsTexturesDown) {
    // This undoes the fixture's setting, so that closing the only instance leaves no reason to
    // keep textures or sets.
    ModelSetKeepUnusedFiles(0);
    HModel model = Make();
    EXPECT_TRUE(ModelTexIsStarted());
    Drop(model);
    EXPECT_FALSE(ModelTexIsStarted());
    EXPECT_EQ(ModelMtlSetCount(), 0u);
}

} // namespace

namespace {

TEST_F(MdlMaterialSetTest, AModelWhoseOpacityChangedGoesIdleAgain) {
    // Without a check of its own the test would run with the one the fixture installed; that one
    // is put back at the end, as the setting is shared by all tests.
    MdlSetMaterialsReadyCheck(nullptr);
    HModel model = Make();
    TArray<HGrModel> list;
    // One frame passes before the opacity changes, so the change meets a model that has already
    // been animated.
    ModelAnimate(model, 0.01f, &list, 0);
    ModelSetAlpha(model, 100);
    uint32_t flags = 0;
    // The change may take some frames to settle, so only the flags of the third one are checked.
    // The list is emptied before each frame.
    for (int frame = 0; frame < 3; ++frame) {
        list.Trim(0);
        flags = ModelAnimate(model, 0.01f, &list, 0);
    }
    EXPECT_FALSE(flags & MODEL_FLAG_MATERIALS_DIRTY);
    EXPECT_FALSE(flags & MODEL_FLAG_DIRTY);
    EXPECT_EQ(Instance(model)->m_drawAlpha, 100u);
    MdlSetMaterialsReadyCheck(MdlMaterialsLoadedCheck);
}

} // namespace

namespace {

TEST_F(MdlMaterialSetTest, WithAnEmptyTableBinaryMaterialsComeFromTheirOwnFiles) {
    m_desc.binary = {{0, {0x1}, {}, 0}};
    m_desc.binaryNames = {u"fx.amat"};
    m_desc.geosets.assign(2, MdlDescGeoset{});
    // Binary materials are numbered after the layered ones: with one layered material at 0, the
    // first binary one is 1.
    m_desc.geosets[1].material = 1;
    HModel model = Make();
    ModelAddRenderMode(model, 6);
    const MdlMtlSet* set = Instance(model)->m_iOpaqueMtls;
    ASSERT_EQ(set->mtls.size(), 2u);
    const CIGrMaterial* fallback = IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK));
    // Without effects the render mode turns the layered material into the fallback, while the
    // binary one keeps the material made from its own file.
    EXPECT_EQ(IGrMaterialFromHandle(set->mtls[0]), fallback);
    EXPECT_NE(IGrMaterialFromHandle(set->mtls[1]), fallback);
    EXPECT_EQ(set->entries[1], nullptr);
    // No effect entry was used, so the material has an empty range of animated constants.
    EXPECT_EQ(set->ranges[1], (std::pair<unsigned, unsigned>{0, 0}));
}

TEST_F(MdlMaterialSetTest, BinaryMaterialsNamingMissingTablesGetTheFallback) {
    m_desc.binary = {{0, {0x1}, {}, 3}}; // no name 3
    m_desc.binaryNames = {u"fx.amat"};
    GrLogCapture log;
    HModel model = Make();
    const MdlMtlSet* set = Instance(model)->m_iOpaqueMtls;
    // Index 1 is the binary material, behind the layered one; its name index 3 is past the single
    // name in the file.
    EXPECT_EQ(IGrMaterialFromHandle(set->mtls[1]), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
    EXPECT_GE(log.Count(LOG_ERROR, "binary material 0 names references past the file's tables"), 1u);
}

} // namespace

namespace {

TEST_F(MdlMaterialSetTest, AnEffectEntryReplacesABinaryMaterial) {
    m_desc.binary = {{0, {0x1}, {"c0", "c1"}, 0}};
    // This path names file 900, the id listed in the effect table's binaryIds; that match leads
    // from the model's material to its entry.
    m_desc.binaryNames = {IdPath(900)};
    m_desc.geosets.assign(2, MdlDescGeoset{});
    m_desc.geosets[1].material = 1;
    AmetDesc effects;
    effects.flags = AMET_FLAG_FILE_IDS;
    // Entries are grouped by effect in this order, with one entry for each binary id: the first
    // group belongs to 6, the second to 7.
    effects.effects = {{6, 0, {{0, 2, 0, 0, 0}}}, {7, 0, {}}};
    effects.binaryIds = {900};
    // Key 6: file 901 with the material's own texture, a fixed constant and the animated constant 1.
    effects.entries = {{{901, {}, {AMET_TEX_OWN}, {0}, {0, 0}, {3, 4}, {0, 1}}},
                       {{0, {}, {}, {}, {}, {}, {}}}};
    effects.constNames = {"mdlGlowColor"};
    effects.constValues = {{1, 2, 3, 4}};
    LoadEffects(effects);
    HModel model = Make();
    GrLogCapture log;
    ModelAddRenderMode(model, 6);
    const MdlMtlSet* set = Instance(model)->m_iOpaqueMtls;
    ASSERT_NE(set->entries[1], nullptr);
    EXPECT_EQ(set->entries[1]->fileId, 901u);
    // The material has one animated constant, stored at place 0 of the list that the whole set
    // shares.
    ASSERT_EQ(set->ranges[1], (std::pair<unsigned, unsigned>{0, 1}));
    EXPECT_EQ(set->animConstants[0], 1u);

    // Mode 6 goes first so that 7 alone decides the set.
    ModelRemoveRenderMode(model, 6);
    ModelAddRenderMode(model, 7); // an entry without a file: the fallback
    // Changing the modes moves the instance to another set, so the pointer has to be read again.
    set = Instance(model)->m_iOpaqueMtls;
    EXPECT_EQ(IGrMaterialFromHandle(set->mtls[1]), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
    EXPECT_EQ(log.Count(LOG_PERF, "lacks effect entry for for 0x7"), 1u);
}

} // namespace
