// TrnMaterialTest.cpp: which material a chunk gets on the recording device, by display mode, device
// capabilities and what the device accepted before.
#include "Engine/Map/Terrain/TrnMaterial.h"
#include "Engine/Map/Terrain/Tests/TrnTestTerrain.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnMaterialData.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

enum Kind { PRECOMPILED, PROGRAMMABLE, LAYERED };
// Leaves out TRN_CAP_SHINE on purpose: with these bits a chunk in the shine band still gets the
// lit material, and the shine tests add the missing bit themselves.
constexpr uint32_t ALL_CAPS = TRN_CAP_PROGRAMMABLE | TRN_CAP_PIXEL_PROGRAMS | TRN_CAP_PROGRAMS_2;

struct TrnMaterialTest : ::testing::Test {
    TrnTestTerrain map{1, 1, [](unsigned, unsigned) { return 0.0f; }};
    TrnTexState* state = nullptr;
    HGrDevice device = nullptr;
    HGrTexture base = nullptr, lightMap = nullptr, overlay = nullptr;

    void SetUp() override {
        state = TrnTexRestart(map.terrain, 0);
        device = GrNullDeviceCreate();
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
        const uint32_t white = 0xFFFFFFFF, grey = 0x80808080, blue = 0xFF0000FF;
        base = GrTextureCreateColor(&white);
        lightMap = GrTextureCreateColor(&grey);
        overlay = GrTextureCreateColor(&blue);
    }
    // The validation status is set without naming a device, so it would outlive this one. A test
    // that ends while refusing, as TechniquesAreValidatedOncePerTerrain does, would make the next
    // test's shaders fail unless it is put back to OK here.
    void TearDown() override {
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, DDI_STATUS_OK);
        for (HGrTexture t : {base, lightMap, overlay}) HandleClose(t);
        HandleClose(device);
    }
    // The metric is stored per display mode, so the mode given here has to be the one SetUp
    // selected on the device.
    void SetCaps(uint32_t caps) { GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, TRN_METRIC_CAPS, caps); }
    // Makes the device's answer to shader validation fail or succeed. It affects only techniques
    // not yet tried on the current terrain, because the state keeps earlier answers.
    void Refuse(bool refuse) {
        DdiRecordSetStatus(DDI_CMD_VALIDATE_SHADER, refuse ? DDI_STATUS_NOT_POSSIBLE : DDI_STATUS_OK);
    }
    // What the material is: its kind and, for layered ones, the layer count and the first two ops.
    struct Seen {
        Kind kind;
        unsigned layers;
        uint32_t ops[2];
    };
    // Builds one material, copies out what the tests compare and closes the handle before
    // returning, so a Seen never refers to a live material. Without a chunk it uses a zeroed one,
    // whose heightMax is 0. No cube map is passed, which keeps these builds off the shine chain.
    Seen Build(bool detailed, const TrnChunk* chunk = nullptr) {
        TrnChunk flat{};
        HGrMaterial m = TrnTexBuildMaterial(state, device, chunk ? chunk : &flat, {detailed, base, lightMap});
        EXPECT_TRUE(m);
        CIGrMaterial* object = IGrMaterialFromHandle(m);
        EXPECT_TRUE(GrMaterialIsValid(object));
        Seen seen{LAYERED, 0, {}};
        // The binary test comes first, since a precompiled shader is recognised by that alone.
        // What is left counts as layered only if it has shader data of that kind; the null check
        // must precede the read of m_kind, and a shader without data counts as programmable.
        if (object->m_shader->IsBinary())
            seen.kind = PRECOMPILED;
        else if (!object->m_shader->m_data ||
                 object->m_shader->m_data->m_kind != CIGrShaderData::KIND_LAYERED)
            seen.kind = PROGRAMMABLE;
        GrNullMaterialInfo info;
        GrNullMaterialGetInfo(m, &info);
        seen.layers = info.layers;
        seen.ops[0] = info.operations[0];
        seen.ops[1] = info.operations[1];
        HandleClose(m);
        return seen;
    }
};

// Runs the detailed and the decimated build through the lit fallbacks. The two can part ways on
// the same device: with programmable stages but no pixel programs the detailed chunk falls to four
// layers while the decimated one stays programmable.
TEST_F(TrnMaterialTest, LitTechniqueByCapabilityAndValidation) {
    struct Case {
        const char* name;
        uint32_t caps;
        bool refuse;
        Kind hi, lo;
        unsigned hiLayers, loLayers; // layered materials only
    };
    // Layer counts left out are zero and are not compared, because that side is not layered. With
    // everything refused the detailed material drops to 3 layers, not the 4 it gets when pixel
    // programs are merely missing, and the decimated one to a single layer.
    const Case cases[] = {
        {"no programmable stages", TRN_CAP_PIXEL_PROGRAMS | TRN_CAP_PROGRAMS_2, false, PRECOMPILED,
         PRECOMPILED},
        {"programs accepted", ALL_CAPS, false, PROGRAMMABLE, PROGRAMMABLE},
        {"stages without programs", TRN_CAP_PROGRAMMABLE, false, LAYERED, PROGRAMMABLE, 4},
        {"everything refused", ALL_CAPS, true, LAYERED, LAYERED, 3, 1},
    };
    for (const Case& c : cases) {
        TrnTexDestroy(map.terrain); // a new terrain tries every technique again
        // The restart returns the state to use from here on; the pointer from before the destroy
        // must not be kept.
        state = TrnTexRestart(map.terrain, 0);
        SetCaps(c.caps);
        Refuse(c.refuse);
        const Seen hi = Build(true), lo = Build(false);
        EXPECT_EQ(hi.kind, c.hi) << c.name;
        EXPECT_EQ(lo.kind, c.lo) << c.name;
        if (c.hi == LAYERED) EXPECT_EQ(hi.layers, c.hiLayers) << c.name;
        if (c.lo == LAYERED) EXPECT_EQ(lo.layers, c.loLayers) << c.name;
    }
}

// Each technique is tried once per terrain: a refusal sticks, and so does an acceptance.
TEST_F(TrnMaterialTest, TechniquesAreValidatedOncePerTerrain) {
    SetCaps(ALL_CAPS);
    Refuse(true);
    EXPECT_EQ(Build(true).kind, LAYERED);
    EXPECT_EQ(state->techniques[0], TRN_TECH_REJECTED);
    EXPECT_EQ(state->techniques[1], TRN_TECH_REJECTED);
    // Entry 2 has not been tried yet, as only detailed materials were built while the device
    // refused. That is why the decimated build below can still be accepted.
    Refuse(false);
    EXPECT_EQ(Build(true).kind, LAYERED); // never back
    // Three layers again, the same as under refusal: the 4-layer form seen when pixel programs are
    // missing does not come back either.
    EXPECT_EQ(Build(true).layers, 3u);
    EXPECT_EQ(Build(false).kind, PROGRAMMABLE);
    EXPECT_EQ(state->techniques[2], TRN_TECH_ACCEPTED);
    Refuse(true);
    EXPECT_EQ(Build(false).kind, PROGRAMMABLE); // accepted once: not asked again
}

// Walks modes 0 to 4 on one terrain, each with a chunk inside or outside the shine band. Only mode
// 2 changes its result with the band here: programmable outside it, layered inside it.
TEST_F(TrnMaterialTest, DisplayModes) {
    SetCaps(ALL_CAPS);
    TrnSetOverlayTexture(map.terrain, overlay);
    TrnChunk shiny{};
    shiny.heightMax = 5;
    struct Case {
        unsigned mode;
        bool shine; // the chunk reaches the shine band
        Kind kind;
        unsigned hiLayers, loLayers;
        uint32_t loOps[2];
    };
    // Rows that are not layered leave the counts and operations at zero, and the loop skips those
    // checks. The detailed layered materials share second operation 7, so the decimated one tells
    // the modes apart: 3 in mode 1, 13 in mode 3 and in mode 2 within the band.
    const Case cases[] = {
        {0, false, PROGRAMMABLE},           {0, true, PROGRAMMABLE}, // no shine capability: lit
        {1, false, LAYERED, 4, 2, {0, 3}},  {2, false, PROGRAMMABLE},
        {2, true, LAYERED, 4, 2, {0, 13}}, // unlit where shine would apply
        {3, false, LAYERED, 4, 2, {0, 13}}, {4, false, PRECOMPILED},
    };
    TrnTexSetShine(state, nullptr, nullptr, 1.0f, 1.0f, 1.0f, -5.0f); // reaches chunks up to height 5
    for (const Case& c : cases) {
        TrnSetDisplayMode(map.terrain, c.mode);
        TrnChunk low{};
        low.heightMax = 4; // shine height -5 is below -4
        const TrnChunk* chunk = c.shine ? &shiny : &low;
        // Checks the premise of the row before the result: heightMax 5 sits exactly on the edge of
        // the band and counts as inside, 4 does not.
        EXPECT_EQ(TrnTexShineApplies(state, chunk), c.shine);
        const Seen hi = Build(true, chunk), lo = Build(false, chunk);
        EXPECT_EQ(hi.kind, c.kind) << c.mode;
        EXPECT_EQ(lo.kind, c.kind) << c.mode;
        if (c.kind != LAYERED) continue;
        EXPECT_EQ(hi.layers, c.hiLayers) << c.mode;
        EXPECT_EQ(hi.ops[1], 7u) << c.mode;
        EXPECT_EQ(lo.layers, c.loLayers) << c.mode;
        EXPECT_EQ(lo.ops[1], c.loOps[1]) << c.mode;
    }
}

// The last step: budget, the textures made from the bits (which the state then forgets), the chunk's
// material and light map.
TEST_F(TrnMaterialTest, CreateStepsChargeBudgetAndSetTheChunk) {
    SetCaps(ALL_CAPS);
    struct Case {
        bool detailed;
        int level;
        int cost;
    };
    // A detailed chunk costs 500 at level 0. A decimated one gets cheaper as its texture shrinks:
    // 1000 for side 1024, 900 for 512, 90 for 256 and 50 for 128.
    const Case cases[] = {{true, 0, 500}, {false, 0, 1000}, {false, 1, 900}, {false, 2, 90}, {false, 3, 50}};
    for (const Case& c : cases) {
        TrnChunk* chunk = TrnChunkGetOrCreate(map.terrain, {0, 0});
        chunk->flags = c.detailed ? CHUNK_FLAG_DETAILED : 0;
        chunk->textureLevel = c.level;
        const unsigned side = 1024u >> c.level;
        // Stands in for the earlier steps that fill the buffers. The light map has a quarter of
        // the texture's side, so level 0 gives 256 and level 2 gives 64. The colour buffer is
        // filled only for decimated chunks, since the detailed step is handed its base texture.
        state->m_lightMap.SetCount(0, TrnTexBlockChainBytes(side / 4, 16));
        if (!c.detailed) state->m_loResBuffer.SetCount(0, TrnTexBlockChainBytes(side, 8));
        auto step = [&](int* budget) {
            return c.detailed ? TrnTexCreateHiMaterial(map.terrain, chunk, device, base, budget)
                              : TrnTexCreateLoMaterial(map.terrain, chunk, device, budget);
        };
        // One unit short, for example 499 of 500: the step returns 0, leaves the budget alone and
        // keeps the light map bits for a later try.
        int budget = c.cost - 1;
        EXPECT_EQ(step(&budget), 0u) << c.level;
        EXPECT_EQ(budget, c.cost - 1);
        EXPECT_FALSE(chunk->pendingMaterial);
        EXPECT_NE(state->m_lightMap.Count(), 0u);
        // The 7 extra units show that the exact cost is subtracted rather than the whole budget
        // being used up.
        budget = c.cost + 7;
        EXPECT_EQ(step(&budget), 1u) << c.level;
        EXPECT_EQ(budget, 7);
        EXPECT_EQ(state->m_lightMap.Count(), 0u);
        EXPECT_EQ(state->m_loResBuffer.Count(), 0u);
        ASSERT_TRUE(chunk->pendingMaterial);
        ASSERT_TRUE(chunk->lightMap);
        EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED), c.detailed);
        // The next row needs a chunk without a pending material, or its check after the refused
        // step would fail.
        TrnChunkDestroy(map.terrain, {0, 0});
    }
}

// Strength 0 has to switch shine off whatever the height test says, so it is tried at zero and at
// large heights of both signs.
TEST(TrnMaterialShine, StrengthZeroNeverShines) {
    TrnTestTerrain map{1, 1, [](unsigned, unsigned) { return 0.0f; }};
    TrnTexState* state = TrnTexRestart(map.terrain, 0);
    TrnChunk chunk{};
    for (float height : {-1e6f, 0.0f, 1e6f}) {
        chunk.heightMax = height;
        TrnTexSetShine(state, nullptr, nullptr, 0, 1, 1, height);
        EXPECT_FALSE(TrnTexShineApplies(state, &chunk)) << height;
    }
}

// Checks the headers of the built-in data. Each program starts with a little-endian version token:
// the low half is 0x0200, and the high half is 0xFFFE for a vertex program or 0xFFFF for a pixel
// program.
TEST(TrnMaterialData, ProgramsAndImagesAreBuilt) {
    for (unsigned i = 0; i < TRN_PROGRAMS; ++i) {
        const TrnProgramData& p = g_trnPrograms[i];
        const bool vertex = i == TRN_PROGRAM_SHINE_VS || i == TRN_PROGRAM_SHINE_PLAIN_VS;
        // The size is asserted before the first four bytes are read, so a truncated program stops
        // the test instead of being read past its end.
        ASSERT_GE(p.tokenBytes, 8u);
        EXPECT_EQ(p.tokens[0] | p.tokens[1] << 8, 0x0200) << i; // version 2.0
        EXPECT_EQ(p.tokens[2] | p.tokens[3] << 8, vertex ? 0xFFFE : 0xFFFF) << i;
    }
    for (const TrnImageData& m : g_trnImages) {
        ASSERT_GE(m.bytes, 4u);
        EXPECT_EQ(memcmp(m.image, "AMAT", 4), 0);
    }
}

// The shine chain on a chunk in the shine band, in display mode 0.
struct TrnShineTest : TrnMaterialTest {
    HGrTexture cube = nullptr;
    TrnChunk shiny{};

    // The base fixture goes first because the shine setting is written into the state it creates.
    // Height -5 puts the member chunk, with heightMax 5, just inside the band.
    void SetUp() override {
        TrnMaterialTest::SetUp();
        const uint32_t sky = 0xFF8090A0;
        cube = HandleCast<HGrTexture>(GrTextureCubeCreateColor(&sky, 0));
        shiny.heightMax = 5;
        TrnTexSetShine(state, nullptr, nullptr, 0.5f, 8.0f, 1.0f, -5.0f);
    }
    // The cube map source is set without naming a terrain, so one installed by a test would still
    // be in place for the next. The base teardown runs last because it closes the device.
    void TearDown() override {
        HandleClose(cube);
        TrnSetCubeMapSource(nullptr);
        TrnMaterialTest::TearDown();
    }
    // The material's kind, its texture count and cube textures, and per pass its texture count.
    struct Shape {
        Kind kind;
        unsigned textures;
        uint32_t cubeMask;
        std::vector<uint32_t> passTextures; // programmable materials only
    };
    // Like Build, but defaults to the chunk in the shine band, takes a cube map and records
    // texture counts. The mask has one bit per texture slot: 8 textures with mask 0x80 means the
    // cube map sits in slot 7, the last one.
    Shape BuildShape(bool detailed, HGrTexture cubeMap, const TrnChunk* chunk = nullptr) {
        TrnChunkTextures t{detailed, base, lightMap};
        t.cubeMap = cubeMap;
        HGrMaterial m = TrnTexBuildMaterial(state, device, chunk ? chunk : &shiny, t);
        EXPECT_TRUE(m);
        // A failed build returns an empty shape, so the caller's comparisons report it and the
        // handle is not dereferenced.
        if (!m) return {LAYERED, 0, 0, {}};
        CIGrMaterial* object = IGrMaterialFromHandle(m);
        EXPECT_TRUE(GrMaterialIsValid(object));
        Shape shape{LAYERED, object->m_textures->m_texture.Count(), object->m_textures->m_cubeMask, {}};
        if (object->m_shader->IsBinary()) {
            shape.kind = PRECOMPILED;
        } else if (!object->m_shader->m_data ||
                   object->m_shader->m_data->m_kind != CIGrShaderData::KIND_LAYERED) {
            shape.kind = PROGRAMMABLE;
            // The cast relies on the two tests above having ruled out precompiled and layered
            // shaders.
            const auto* programmable = static_cast<const CIGrShaderProgrammable*>(object->m_shader);
            for (unsigned i = 0; i < programmable->m_textureCount.Count(); ++i)
                shape.passTextures.push_back(programmable->m_textureCount[i]);
        }
        HandleClose(m);
        return shape;
    }
};

// Covers the shine chain and each way of falling back to lit: no shine capability, no pixel
// programs or no cube map. The fallbacks show up as a zero cube mask and the lit texture counts.
TEST_F(TrnShineTest, ChainByCapabilityAndQuality) {
    constexpr uint32_t SHINE_CAPS = ALL_CAPS | TRN_CAP_SHINE;
    constexpr uint32_t NO_STAGES = TRN_CAP_PIXEL_PROGRAMS | TRN_CAP_PROGRAMS_2 | TRN_CAP_SHINE;
    struct Case {
        const char* name;
        uint32_t caps;
        unsigned quality;
        bool cube;
        Shape hi, lo;
    };
    // Shine adds a second pass to the lit one. In programmable form that pass holds 4 textures
    // when normal-mapped, giving 4 + 4 = 8 detailed and 2 + 4 = 6 decimated, but 1 when plain,
    // giving 5 and 3. In every shine row the cube map is the last texture.
    const Case cases[] = {
        {"normal-mapped, programmable",
         SHINE_CAPS,
         3,
         true,
         {PROGRAMMABLE, 8, 0x80, {4, 4}},
         {PROGRAMMABLE, 6, 0x20, {2, 4}}},
        {"plain below quality 3",
         SHINE_CAPS,
         2,
         true,
         {PROGRAMMABLE, 5, 0x10, {4, 1}},
         {PROGRAMMABLE, 3, 0x4, {2, 1}}},
        {"normal-mapped, precompiled",
         NO_STAGES,
         3,
         true,
         {PRECOMPILED, 6, 0x20, {}},
         {PRECOMPILED, 4, 0x8, {}}},
        {"plain, precompiled", NO_STAGES, 0, true, {PRECOMPILED, 5, 0x10, {}}, {PRECOMPILED, 3, 0x4, {}}},
        {"no shine capability: lit", ALL_CAPS, 3, true, {PROGRAMMABLE, 4, 0, {4}}, {PROGRAMMABLE, 2, 0, {2}}},
        {"no pixel programs: lit",
         TRN_CAP_PROGRAMMABLE | TRN_CAP_SHINE,
         3,
         true,
         {LAYERED, 4, 0, {}},
         {PROGRAMMABLE, 2, 0, {2}}},
        {"no cube map: lit", SHINE_CAPS, 3, false, {PROGRAMMABLE, 4, 0, {4}}, {PROGRAMMABLE, 2, 0, {2}}},
    };
    // The terrain is not restarted between rows, so techniques accepted early stay accepted. Later
    // rows still change kind when bits are taken away, which shows that capabilities are consulted
    // on every build.
    for (const Case& c : cases) {
        TrnTexSetQuality(state, c.quality);
        SetCaps(c.caps);
        for (bool detailed : {true, false}) {
            const Shape seen = BuildShape(detailed, c.cube ? cube : nullptr);
            const Shape& want = detailed ? c.hi : c.lo;
            EXPECT_EQ(seen.kind, want.kind) << c.name << " detailed " << detailed;
            EXPECT_EQ(seen.textures, want.textures) << c.name << " detailed " << detailed;
            EXPECT_EQ(seen.cubeMask, want.cubeMask) << c.name << " detailed " << detailed;
            if (want.kind == PROGRAMMABLE) EXPECT_EQ(seen.passTextures, want.passTextures) << c.name;
        }
    }
    TrnTexSetQuality(state, 0);
}

// The coordinate set each texture layer of a chunk's material reads, over every pass: the chunk's vertices
// must carry it. A set the format lacks reads a constant, so the layer shows one texel over the chunk.
std::vector<int32_t> LayerSets(HGrMaterial m) {
    std::vector<int32_t> sets;
    const CIGrMaterialShader* shader = IGrMaterialFromHandle(m)->m_shader;
    if (shader->m_data && shader->m_data->m_kind == CIGrShaderData::KIND_LAYERED) {
        const TArray<int32_t>& array = shader->m_data->m_texArray;
        sets.assign(array.Ptr(), array.Ptr() + array.Count());
        return sets;
    }
    const auto* programmable = static_cast<const CIGrShaderProgrammable*>(shader);
    for (unsigned i = 0; i < programmable->m_records.Count(); ++i)
        if (programmable->m_records[i].alphaOp != GR_TEXOPS)
            sets.push_back(programmable->m_records[i].texArray);
    return sets;
}

// Detailed lit layers read sets 0 to 3, while decimated layers and those added by shine read set
// 0. The rows stay with modes and capabilities that give programmable or layered materials, as
// LayerSets requires.
TEST_F(TrnShineTest, LayersReadOnlyTheSetsTheChunksVerticesCarry) {
    constexpr uint32_t SHINE_CAPS = ALL_CAPS | TRN_CAP_SHINE;
    struct Case {
        const char* name;
        uint32_t caps;
        unsigned mode, quality;
        std::vector<int32_t> hi, lo;
    };
    const Case cases[] = {
        {"lit program", ALL_CAPS, 0, 0, {0, 1, 2, 3}, {0, 0}},
        {"normal-mapped shine", SHINE_CAPS, 0, 3, {0, 1, 2, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"plain shine", SHINE_CAPS, 0, 2, {0, 1, 2, 3, 0}, {0, 0, 0}},
        {"overlay", ALL_CAPS, 1, 0, {0, 1, 2, 3}, {0, 0}},
        {"unlit", ALL_CAPS, 3, 0, {0, 1, 2, 3}, {0, 0}},
    };
    TrnSetOverlayTexture(map.terrain, overlay);
    for (const Case& c : cases) {
        SetCaps(c.caps);
        TrnTexSetQuality(state, c.quality);
        TrnSetDisplayMode(map.terrain, c.mode);
        for (bool detailed : {true, false}) {
            TrnChunkTextures t{detailed, base, lightMap};
            t.cubeMap = cube;
            HGrMaterial m = TrnTexBuildMaterial(state, device, &shiny, t);
            ASSERT_TRUE(m) << c.name;
            EXPECT_EQ(LayerSets(m), detailed ? c.hi : c.lo) << c.name << " detailed " << detailed;
            const uint32_t fvf = detailed ? TRN_DETAILED_FVF : TRN_DECIMATED_FVF;
            // Ties the table to the real vertex formats: the expected sets could match and still
            // be wrong if the format of that kind of chunk carried fewer of them.
            EXPECT_LE(GrMaterialGetTexArrayRange(IGrMaterialFromHandle(m)), GR_FVF_TEXCOORD_COUNT(fvf))
                << c.name << " detailed " << detailed;
            HandleClose(m);
        }
    }
    TrnSetDisplayMode(map.terrain, 0);
    TrnTexSetQuality(state, 0);
}

// Modes other than 0 never shine, and a chunk out of the band or a terrain with strength 0 gets the lit
// material without the shine chain ever running (no stand-in normal map is made).
TEST_F(TrnShineTest, OnlyMode0InTheBandWithStrength) {
    SetCaps(ALL_CAPS | TRN_CAP_SHINE);
    TrnTexSetQuality(state, 3);
    TrnChunk low{};
    low.heightMax = 4;
    struct Case {
        unsigned mode;
        float strength;
        const TrnChunk* chunk;
        Kind kind;
        unsigned textures;
    };
    const Case cases[] = {
        {0, 0.0f, &shiny, PROGRAMMABLE, 4}, {0, 0.5f, &low, PROGRAMMABLE, 4},
        {2, 0.5f, &shiny, LAYERED, 4},      {3, 0.5f, &shiny, LAYERED, 4},
        {4, 0.5f, &shiny, PRECOMPILED, 4},  {0, 0.5f, &shiny, PROGRAMMABLE, 8},
    };
    for (const Case& c : cases) {
        TrnSetDisplayMode(map.terrain, c.mode);
        TrnTexSetShine(state, nullptr, nullptr, c.strength, 8.0f, 1.0f, -5.0f);
        const Shape seen = BuildShape(true, cube, c.chunk);
        EXPECT_EQ(seen.kind, c.kind) << c.mode << " " << c.strength;
        EXPECT_EQ(seen.textures, c.textures) << c.mode << " " << c.strength;
        EXPECT_EQ(state->shineTexture != nullptr, c.textures == 8) << c.mode << " " << c.strength;
    }
    TrnTexSetQuality(state, 0);
}

// The stand-in normal map: made by whichever chain runs first, then kept for the terrain; a named map that
// does not load leaves the same stand-in path.
TEST_F(TrnShineTest, StandInNormalMapIsMadeOnce) {
    SetCaps(ALL_CAPS | TRN_CAP_SHINE);
    TrnTexSetQuality(state, 3);
    EXPECT_EQ(state->shineTexture, nullptr);
    EXPECT_EQ(BuildShape(false, cube).textures, 6u);
    const HGrTexture first = state->shineTexture;
    ASSERT_TRUE(first);
    EXPECT_EQ(BuildShape(true, cube).textures, 8u);
    EXPECT_EQ(state->shineTexture, first);
    TrnTexSetQuality(state, 0);
}

// The texturing step asks the map's cube-map source at the chunk's left, top corner and largest height,
// and closes the reference it gets once the material holds its own.
TEST_F(TrnShineTest, CreateStepAsksTheCubeMapSource) {
    SetCaps(ALL_CAPS | TRN_CAP_SHINE);
    // The callback captures nothing, so it can reach only variables with static storage. Those
    // outlive the test, which is why the cube and the call count are assigned afresh below.
    static MathVec3 s_asked;
    static HGrTexture s_cube;
    static unsigned s_calls;
    s_cube = cube;
    s_calls = 0;
    TrnSetCubeMapSource([](const MathVec3& point) {
        s_asked = point;
        ++s_calls;
        // Hands out a duplicate because the step closes what it receives. Returning the fixture's
        // own handle would have it closed again in TearDown.
        return HandleCast<HGrTexture>(HandleDuplicate(s_cube));
    });
    TrnChunk* chunk = TrnChunkGetOrCreate(map.terrain, {0, 0});
    chunk->flags = CHUNK_FLAG_DETAILED;
    chunk->textureLevel = 0;
    chunk->heightMax = 5;
    // Side 256 is the light map for texture level 0, a quarter of 1024, and 500 is the exact price
    // of a detailed step.
    state->m_lightMap.SetCount(0, TrnTexBlockChainBytes(256, 16));
    int budget = 500;
    ASSERT_EQ(TrnTexCreateHiMaterial(map.terrain, chunk, device, base, &budget), 1u);
    EXPECT_EQ(s_calls, 1u);
    EXPECT_EQ(s_asked.x, map.terrain->mapRect.x0);
    EXPECT_EQ(s_asked.y, map.terrain->mapRect.y1);
    EXPECT_EQ(s_asked.z, 5.0f);
    ASSERT_TRUE(chunk->pendingMaterial);
    CIGrMaterial* object = IGrMaterialFromHandle(chunk->pendingMaterial);
    EXPECT_EQ(object->m_textures->m_cubeMask, 0x10u); // quality 0: the plain reflection
    TrnChunkDestroy(map.terrain, {0, 0});
    // Out of the band the source is not asked.
    chunk = TrnChunkGetOrCreate(map.terrain, {0, 0});
    chunk->flags = CHUNK_FLAG_DETAILED;
    chunk->textureLevel = 0;
    chunk->heightMax = 4;
    state->m_lightMap.SetCount(0, TrnTexBlockChainBytes(256, 16));
    // The first step spent the budget down to 0, so it has to be refilled or this step would
    // return 0 without reaching the band check.
    budget = 500;
    ASSERT_EQ(TrnTexCreateHiMaterial(map.terrain, chunk, device, base, &budget), 1u);
    EXPECT_EQ(s_calls, 1u);
    TrnChunkDestroy(map.terrain, {0, 0});
}

} // namespace
