// MdlMaterialTest.cpp: which builder wins for the device's capabilities and verdicts, how render-mode effects
// add layers, what the pass and stage builders keep, and the texture mode's adjustment; on the recording
// back end with scripted metric 19 and shader validation.
#include "Engine/Model/MdlMaterial.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Model/Tests/AmetWriter.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds materials through the ModelMtl functions on the recording device and reads the result
// back from the objects behind the handles. The helpers just below sort a material into one of
// three kinds by its shader data and count its layers. The fixture fills a geometry, a texture
// list and an effect table, and the context points at those members, so a test edits them and the
// next build sees the change. Capabilities and the shader verdict have to be set on the device
// before the build they are meant for. A derived fixture adds an effect file in the archive for
// binary materials.
enum EKind { FIXED, PASSES, PROGRAM };

// A shader without data yields null and a count of 0, so a caller may loop up to the count without
// testing the pointer.
const GrStageDef* Records(HGrMaterial material, unsigned* count) {
    CIGrShaderData* data = IGrMaterialFromHandle(material)->m_shader->m_data;
    *count = data ? data->m_records.Count() : 0;
    return data ? data->m_records.Ptr() : nullptr;
}

// Layered data means FIXED. Otherwise a single record with a pixel program other than -1 makes it
// PROGRAM, and data without such a record is PASSES. A shader with no data at all also counts as
// PROGRAM, which is what the last line decides after the loop has run zero times.
EKind KindOf(HGrMaterial material) {
    CIGrShaderData* data = IGrMaterialFromHandle(material)->m_shader->m_data;
    if (data && data->m_kind == CIGrShaderData::KIND_LAYERED) return FIXED;
    unsigned count = 0;
    const GrStageDef* records = Records(material, &count);
    for (unsigned i = 0; i < count; ++i)
        if (records[i].pixelProgramId != -1) return PROGRAM;
    return data ? PASSES : PROGRAM;
}

// Counts the texture operations, one for each layer. It reads the shader data without testing it,
// so it is for materials whose shader has some.
unsigned LayerCount(HGrMaterial material) {
    return IGrMaterialFromHandle(material)->m_shader->m_data->m_texOp.Count();
}

class MdlMaterialTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        ModelTexStartup();
        // Material gives layer i texture i, so twenty entries cover the longest material here, 14
        // layers. The colours differ in the low byte alone: i * 10 reaches 190 at most and does
        // not spill into the next byte.
        for (unsigned i = 0; i < 20; ++i) {
            const uint32_t color = 0xFF000000u | (i * 10);
            m_geometry.m_textureNames.push_back(u"t.dds");
            m_textures.base.push_back(GrTextureCreateColor(&color));
        }
        // The context takes addresses of the members, so they can still be changed after this
        // line. The binary tests put a model name in place of the empty one.
        m_ctx = {&m_geometry, u"", &m_textures, m_blit, &m_table, 5, 0};
    }
    // The verdict and the texture mode are set through free functions and would carry over into
    // the next test, so both go back to their defaults before the base takes the device down.
    void TearDown() override {
        for (HGrTexture t : m_table.colors) HandleClose(t);
        m_table.colors.clear();
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
        ModelSetTexMode(0);
        MdlModelFixture::TearDown();
    }
    void SetCaps(uint32_t caps) { GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, MDL_METRIC_CAPS, caps); }
    void Refuse(bool refuse) {
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, refuse ? DDI_STATUS_NOT_POSSIBLE : DDI_STATUS_OK);
    }
    // A material of ops (one layer each, texture i), flags and sort order.
    MdlLayeredMtl Material(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags = {},
                           uint32_t sort = 1, uint8_t shader = 0) {
        MdlLayeredMtl mtl{};
        // Stages are appended to the geometry's shared list, so the count before the append is
        // where this material begins: after a first material of 2 stages the next one starts at 2,
        // and the earlier range stays valid.
        mtl.firstStage = (unsigned)m_geometry.m_layeredStages.size();
        mtl.stageCount = (unsigned)ops.size();
        mtl.blendOp = sort;
        mtl.pixelShader = shader;
        // The flags list may be shorter than the ops; layers beyond its end get 0.
        for (size_t i = 0; i < ops.size(); ++i)
            m_geometry.m_layeredStages.push_back(
                {i < flags.size() ? flags[i] : 0u, 0, 0, ops[i], (uint8_t)i, 6});
        return mtl;
    }
    // Replaces the table's file with one holding a single key and effect, but appends its colour.
    // After three calls in one test the table therefore holds three colours, which matters to
    // tests that expect a colour index to be out of range.
    void LoadEffect(const AmetEffect& effect, uint32_t key) {
        auto file = std::make_shared<AmetFile>();
        file->keys = {key};
        file->effects = {effect};
        m_table.file = file;
        const uint32_t color = 0xFFABCDEF;
        m_table.colors.push_back(GrTextureCreateColor(&color));
    }
    // Fills the five per-layer lists to the same length, because they are read by layer number.
    // Each layer refers to colour 0, which one call of LoadEffect is enough to supply.
    static AmetEffect Effect(unsigned layers, uint32_t flags = 0) {
        AmetEffect e;
        e.flags = flags;
        for (unsigned i = 0; i < layers; ++i) {
            e.texOp.push_back(13);
            e.texType.push_back(AMET_TEX_COLOR);
            e.texIndex.push_back(0);
            e.layerFlags.push_back(0);
            e.texArray.push_back(0);
        }
        return e;
    }

    MdlGeometry m_geometry;
    MdlFileTextures m_textures;
    // Stays empty in these tests, so a layer that reads a blit slot finds no texture there.
    HGrTexture m_blit[MODEL_NUM_TEX_SLOTS] = {};
    ModelEffectTable m_table;
    MdlMtlContext m_ctx{};
};

TEST_F(MdlMaterialTest, WinnerByCapabilitiesAndVerdict) {
    // With the 0x200 bit the program wins whatever the verdict. Without it the verdict decides:
    // passes when validation succeeds, the fixed layers when it is refused. The 0x8000 bit alone
    // gives the same answers as no bits.
    const struct {
        uint32_t caps;
        bool refuse;
        EKind kind;
    } cases[] = {
        {0x8200, false, PROGRAM}, {0x8200, true, PROGRAM}, {0x8000, false, PASSES},
        {0x8000, true, FIXED},    {0, false, PASSES},      {0, true, FIXED},
    };
    // Two layers, because the pass builder returns null for a single one and PASSES could then not
    // win.
    const MdlLayeredMtl mtl = Material({0, 13}, {}, 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " refuse " << c.refuse);
        SetCaps(c.caps);
        Refuse(c.refuse);
        uint32_t result = 0;
        HGrMaterial material = ModelMtlBuildLayered(m_ctx, mtl, 0, &result);
        EXPECT_EQ(KindOf(material), c.kind);
        HandleClose(material);
    }
}

TEST_F(MdlMaterialTest, EffectLayersStopAtSixteen) {
    LoadEffect(Effect(4, AMET_EFFECT_COLOR_SUBMODELS | AMET_EFFECT_TEX_TRANSFORM), 7);
    // 14 layers of the material and 4 of the effect would make 18; the build stops at 16, so two
    // of them are cut. The effect's flags must still arrive in the result.
    std::vector<uint32_t> ops(14, 13);
    ops[0] = 0;
    const MdlLayeredMtl mtl = Material(ops);
    uint32_t result = 0;
    HGrMaterial material = ModelMtlBuildLayered(m_ctx, mtl, 7, &result);
    EXPECT_EQ(LayerCount(material), 16u);
    EXPECT_EQ(result, MDL_RESULT_COLOR_SUBMODELS | MDL_RESULT_TEX_TRANSFORM);
    HandleClose(material);
}

TEST_F(MdlMaterialTest, SortElevenOrFirstOpThreeIgnoreTheEffect) {
    const struct {
        const char* what;
        std::vector<uint32_t> ops;
        uint32_t sort;
    } cases[] = {{"sort 11", {0, 13}, 11}, {"first op 3", {3, 13}, 1}};
    // For an ordinary material a key without an effect brings the fallback and a log line, as the
    // next test shows. These two kinds must keep their own two layers and log nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MdlLayeredMtl mtl = Material(c.ops, {}, c.sort);
        GrLogCapture log;
        uint32_t result = 0;
        HGrMaterial material = ModelMtlBuildLayered(m_ctx, mtl, 9, &result); // no table at all
        EXPECT_EQ(LayerCount(material), 2u);
        EXPECT_EQ(log.Count(LOG_PERF, "no effect found"), 0u);
        HandleClose(material);
    }
}

TEST_F(MdlMaterialTest, AKeyWithoutEffectGivesTheFallback) {
    const MdlLayeredMtl mtl = Material({0, 13});
    GrLogCapture log;
    uint32_t result = 0;
    HGrMaterial material = ModelMtlBuildLayered(m_ctx, mtl, 0x0903, &result);
    // The objects behind the handles are compared, not the handles. The caller closes what the
    // build returned even when it is the fallback.
    EXPECT_EQ(IGrMaterialFromHandle(material), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
    EXPECT_EQ(log.Count(LOG_PERF, "no effect found for 0x903"), 1u);
    HandleClose(material);
    // Key 0 needs no effect.
    material = ModelMtlBuildLayered(m_ctx, mtl, 0, &result);
    EXPECT_EQ(LayerCount(material), 2u);
    HandleClose(material);
}

TEST_F(MdlMaterialTest, EffectLayersOutOfRangeGiveTheFallback) {
    // The colour case has to stay first: the table then holds one colour, so index 1 is just past
    // its end. Each later round adds another colour through LoadEffect, and index 1 would become
    // valid.
    const struct {
        const char* what;
        uint32_t type, index;
        int32_t texArray;
    } cases[] = {
        {"colour index", AMET_TEX_COLOR, 1, 0},
        {"texture index", AMET_TEX_EFFECT, 0, 0},
        {"type", 3, 0, 0},
        {"coordinate source", AMET_TEX_NONE, 0, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AmetEffect effect = Effect(1);
        effect.texType[0] = c.type;
        effect.texIndex[0] = c.index;
        effect.texArray[0] = c.texArray;
        LoadEffect(effect, 4);
        GrLogCapture log;
        uint32_t result = 0;
        HGrMaterial material = ModelMtlBuildLayered(m_ctx, Material({0}), 4, &result);
        EXPECT_EQ(IGrMaterialFromHandle(material), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
        EXPECT_EQ(log.Count(LOG_ERROR, "out of range"), 1u);
        HandleClose(material);
    }
}

TEST_F(MdlMaterialTest, TwoLayerPassesDrawTheSecondLayerOnly) {
    MdlMtlLayers layers;
    layers.count = 2;
    layers.textures[0] = m_textures.base[0];
    layers.textures[1] = m_textures.base[1];
    layers.ops[1] = 13;
    HGrMaterial material = ModelMtlCreatePasses(layers, 0, 1, nullptr, false);
    ASSERT_NE(material, nullptr);
    GrNullMaterialInfo info;
    GrNullMaterialGetInfo(material, &info);
    // The texture bound first is the one of layer 1, and the count below shows that layer 0 brings
    // no texture of its own.
    EXPECT_EQ(info.textureIds[0], GrTextureGetDdiId(m_textures.base[1]));
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_texture.Count(), 1u);
    HandleClose(material);
    layers.count = 1;
    EXPECT_EQ(ModelMtlCreatePasses(layers, 0, 1, nullptr, false), nullptr);
}

TEST_F(MdlMaterialTest, StagesDropFullIdentityLayersOnly) {
    MdlMtlLayers layers;
    layers.count = 3;
    // Layers 1 and 2 share the operation and differ only in the 0x200000 bit. The layer with the
    // bit is dropped, so three layers leave two textures.
    const uint32_t ops[3] = {0, 13, 13}, flags[3] = {0, 0x200022, 0x22};
    for (unsigned i = 0; i < 3; ++i) {
        layers.textures[i] = m_textures.base[i];
        layers.ops[i] = ops[i];
        layers.flags[i] = flags[i];
    }
    HGrMaterial material = ModelMtlCreateStages(layers, 0, 1);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_texture.Count(), 2u);
    HandleClose(material);
    layers.ops[1] = 5; // a later layer that does not modulate
    EXPECT_EQ(ModelMtlCreateStages(layers, 0, 1), nullptr);
}

TEST_F(MdlMaterialTest, LayersLeavingACoordinateSetOutMakeNoMaterial) {
    MdlMtlLayers layers;
    layers.count = 3;
    const uint32_t ops[3] = {0, 13, 13}, flags[3] = {0, 0x200022, 0x22};
    for (unsigned i = 0; i < 3; ++i) {
        layers.textures[i] = m_textures.base[i];
        layers.ops[i] = ops[i];
        layers.flags[i] = flags[i];
        // Each layer reads the coordinate set of its own number, so dropping layer 1 leaves a gap.
        // The sets in use have to run from 0 upwards without one.
        layers.texArray[i] = (int32_t)i;
    }
    GrLogCapture log;
    // The identity layer is dropped with its set 1: sets 0 and 2 are left.
    EXPECT_EQ(ModelMtlCreateStages(layers, 0, 1), nullptr);
    // One layer on set 1 alone.
    const int32_t set1 = 1;
    EXPECT_EQ(ModelMtlCreateFixed(1, &layers.textures[0], &ops[0], &flags[0], &set1, nullptr, 0, 0), nullptr);
    // The capture spans both refused builds, so the message is expected twice.
    EXPECT_EQ(log.Count(LOG_ERROR, "leave one out"), 2u);
    // Generated coordinates (negative sets) take no set.
    const int32_t generated = -2;
    HGrMaterial material = ModelMtlCreateFixed(1, &layers.textures[0], &ops[0], &flags[0], &generated, nullptr, 0, 0);
    EXPECT_NE(material, nullptr);
    HandleClose(material);
}

TEST_F(MdlMaterialTest, TextureModeOneAdjustsVertexColourLayers) {
    const HGrTexture texture = m_textures.base[0];
    const uint32_t op = 0, flags = 0x22;
    for (unsigned mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ModelSetTexMode(mode);
        HGrMaterial material = ModelMtlCreateFixed(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
        const CIGrMaterial* object = IGrMaterialFromHandle(material);
        // Mode 1 turns 0x22 into 0x24: the 0x02 bit goes, 0x04 comes and 0x20 stays. The mask 0x26
        // covers just these three bits, and the material's own flags gain 0x2000 at the same time.
        EXPECT_EQ(object->m_shader->m_data->m_texFlags[0] & 0x26, mode ? 0x24u : 0x22u);
        EXPECT_EQ(object->m_flags & 0x2000, mode ? 0x2000u : 0u);
        HandleClose(material);
    }
}

TEST(MdlMtlPickSort, Table) {
    // Sort 11 gives 15 even with operation 0. With sort 1, operations 1, 2, 7 and 8 give 15 while
    // 0 gives 11, and operation 3 with sort 2 gives 11 as well.
    const struct {
        uint32_t sort, op, result;
    } cases[] = {{11, 0, 15}, {1, 1, 15}, {1, 2, 15}, {1, 7, 15}, {1, 8, 15}, {1, 0, 11}, {2, 3, 11}};
    for (const auto& c : cases) EXPECT_EQ(ModelMtlPickSort(c.sort, c.op), c.result) << c.sort << " " << c.op;
}

} // namespace

namespace {

// Binary materials of a disk model under the texture root, replaced through a path-keyed effect table.
class MdlBinaryEffectTest : public MdlMaterialTest {
protected:
    void SetUp() override {
        MdlMaterialTest::SetUp();
        m_geometry.m_textureNames2 = {u"fx.amat"};
        m_geometry.m_binaryMtls.push_back(MdlBinaryMtl{});
        m_ctx.modelName = u"\\art\\models\\m.mdl";
        setenv("ArtRoot", "\\art\\", 1);
    }
    // Undoes the set-up in reverse: the effect tables and the variable first, then the base with
    // its archive and device.
    void TearDown() override {
        ModelEffectsLoadAll(0, nullptr);
        unsetenv("ArtRoot");
        MdlMaterialTest::TearDown();
    }
    HGrMaterial Build(const AmetDescEntry& entry, const AmetBinaryEntry** found) {
        AmetDesc desc;
        // The 5 here and the 5 passed to the build below are the same key and must stay equal.
        desc.effects = {{5, 0, {}}};
        desc.binaryPaths = {u"models\\fx.amat"};
        desc.entries = {{entry}};
        WriteStream(900, 0, AmetWrite(desc));
        ModelEffectsInitialize(1, IdPath(900).c_str());
        // From here the context reads the loaded table and no longer m_table, so LoadEffect would
        // not change what this fixture builds.
        m_ctx.effects = &ModelEffectsGet(1);
        return ModelMtlBuildBinary(m_ctx, 0, 5, found);
    }
};

TEST_F(MdlBinaryEffectTest, AnEntryUnderTheRootReplacesTheMaterial) {
    const AmetBinaryEntry* found = nullptr;
    HGrMaterial material = Build({0, u"fx\\glow.amat", {}, {}, {}, {}, {}}, &found);
    ASSERT_NE(found, nullptr);
    // The entry's path comes back as the file spells it, without the root in front.
    EXPECT_EQ(found->path, u"fx\\glow.amat");
    EXPECT_NE(IGrMaterialFromHandle(material), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
    HandleClose(material);
}

TEST_F(MdlBinaryEffectTest, EntriesThatLeaveTheRootOrTheirTablesGiveTheFallback) {
    // The first two paths leave the root, one by stepping up and one by starting with a backslash.
    // The others point past their tables or use an unknown type. Each must leave the entry null,
    // return the fallback and log one error.
    const struct {
        const char* what;
        AmetDescEntry entry;
        const char* message;
    } cases[] = {
        {"a step out of the root",
         {0, u"..\\evil.amat", {}, {}, {}, {}, {}},
         "is not under the texture root"},
        {"an absolute path", {0, u"\\evil.amat", {}, {}, {}, {}, {}}, "is not under the texture root"},
        {"an effect texture the file lacks",
         {0, u"fx\\a.amat", {AMET_TEX_EFFECT}, {5}, {}, {}, {}},
         "out of range"},
        {"a reference the material lacks",
         {0, u"fx\\a.amat", {AMET_TEX_OWN}, {0}, {}, {}, {}},
         "out of range"},
        {"a texture type", {0, u"fx\\a.amat", {7}, {0}, {}, {}, {}}, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GrLogCapture log;
        const AmetBinaryEntry* found = nullptr;
        HGrMaterial material = Build(c.entry, &found);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(IGrMaterialFromHandle(material), IGrMaterialFromHandle(ModelTexFallback(MDL_MTL_FALLBACK)));
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        HandleClose(material);
    }
}

TEST_F(MdlMaterialTest, ASlotLayerWithoutItsTextureShowsTheMissingTexture) {
    MdlLayeredMtl mtl = Material({0});
    m_geometry.m_layeredStages[mtl.firstStage].mode = 2; // blit slot 2, empty; the base never loaded
    // Closed first, because the next line overwrites the handle and nothing could close it
    // afterwards.
    HandleClose(m_textures.base[0]);
    m_textures.base[0] = nullptr;
    uint32_t result = 0;
    HGrMaterial material = ModelMtlBuildLayered(m_ctx, mtl, 0, &result);
    GrNullMaterialInfo info;
    GrNullMaterialGetInfo(material, &info);
    EXPECT_EQ(info.textureIds[0], GrTextureGetDdiId(ModelTexColor(MDL_COLOR_MISSING)));
    HandleClose(material);
}

} // namespace
