// GrMaterialTest.cpp: materials are shared by their texture sets and shaders, trim hidden layers, resolve
// their sort order, normalise layer flags and hand their passes and texture ids to a back end.
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Real textures: sides powers of two, at least 4.
const uint32_t TEXELS[16] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
                             0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
                             0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
const GrImageDims DIMS = {4, 4};

// The fixture owns three textures for the length of one test, while each test closes the materials
// it makes. gtest builds a new fixture object for every test, so nothing in m_tex carries over.
class GrMaterialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (HGrTexture& t : m_tex) t = GrTextureCreate(TEXELS, GR_FORMAT_ARGB8888, &DIMS, 1, 0);
    }
    void TearDown() override {
        for (HGrTexture t : m_tex) HandleClose(t);
    }
    // A material of the given ops over textures 0, 1, 2 ...
    HGrMaterial Layers(std::vector<uint32_t> ops, std::vector<uint32_t> flags = {},
                       std::vector<int32_t> arrays = {}, uint32_t sortOrder = 0, uint32_t materialFlags = 0) {
        // Creation gets the flags as a bare pointer with only ops.size() as the count, so an
        // omitted list must become one zero per layer. A list that is given must be as long as
        // ops.
        if (flags.empty()) flags.assign(ops.size(), 0);
        // Layer i samples m_tex[i], so ops may hold three entries at most. An omitted arrays list
        // goes in as null, and so do the transforms, which a test that needs them passes to
        // GrMaterialCreate itself.
        return GrMaterialCreate((unsigned)ops.size(), m_tex, ops.data(), flags.data(),
                                arrays.empty() ? nullptr : arrays.data(), nullptr, materialFlags, sortOrder);
    }
    static CIGrMaterial* Object(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    // The records of pass 0 as a back end offered capacity records gets them.
    static std::vector<GrStageDef> Pass0(HGrMaterial material, uint32_t capacity, uint32_t* result) {
        uint32_t shaderId, shaderFlags, texturesId, flags, sortOrder;
        GrMaterialGetDrawInfo(Object(material), &shaderId, &shaderFlags, &texturesId, &flags, &sortOrder);
        // counts[0] goes in as the number of records on offer and comes back as the number stored:
        // offered 8, a one-layer material brings back 2, its stage and the terminator.
        uint32_t counts[4] = {capacity, 0, 0, 0};
        // Even a smaller capacity gets room for two records, because the fallback for a pass that
        // does not fit is itself two records long.
        std::vector<GrStageDef> stages(capacity > 2 ? capacity : 2);
        uint32_t outFlags = 0, targetMask = 0, lastPass = 0;
        *result = DdiShaderGetPass(shaderId, 0, counts, stages.data(), &outFlags, &targetMask, &lastPass);
        // An ASSERT would not compile here, as it returns without a value from a function that has
        // to return a vector.
        EXPECT_EQ(outFlags, shaderFlags);
        stages.resize(counts[0]);
        return stages;
    }
    HGrTexture m_tex[3] = {};
};

} // namespace

TEST_F(GrMaterialFixture, EqualCreationsShareOneObjectThatOutlivesEitherHandle) {
    const unsigned before = IGrMaterialLiveCount();
    HGrMaterial a = Layers({7}, {0x12});
    HGrMaterial b = Layers({7}, {0x12});
    HGrMaterial other = Layers({7}, {0x12}, {}, 0, 0x302);
    EXPECT_NE(a, b);
    EXPECT_EQ(Object(a), Object(b));
    EXPECT_NE(Object(a), Object(other));
    EXPECT_EQ(Object(a)->m_shader, Object(other)->m_shader); // no material flag here reaches the shader
    EXPECT_EQ(IGrMaterialLiveCount(), before + 2);
    uint32_t shaderId, shaderFlags, texturesId, flags, sortOrder;
    // The ids are copied out while a is still open, because they are checked after the last close,
    // when no object is left to ask.
    GrMaterialGetDrawInfo(Object(a), &shaderId, &shaderFlags, &texturesId, &flags, &sortOrder);
    HandleClose(a);
    EXPECT_EQ(GrMaterialIsLoaded(b), 1u);
    EXPECT_TRUE(DdiIdIsValid(DDI_SHADER, shaderId));
    HandleClose(b);
    HandleClose(other);
    EXPECT_EQ(IGrMaterialLiveCount(), before);
    // The last material gave the shader's and the texture set's ids back.
    EXPECT_FALSE(DdiIdIsValid(DDI_SHADER, shaderId));
    EXPECT_FALSE(DdiIdIsValid(DDI_MATERIAL_TEXTURES, texturesId));
}

// Op 0 replaces what lies under it, so of the ops 7, 0, 7 the first can never show. Layers 1 and 2
// stay and move down to positions 0 and 1, in the texture set and in the shader's ops alike.
TEST_F(GrMaterialFixture, ALoadingLayerHidesTheLayersBelowIt) {
    HGrMaterial material = Layers({7, 0, 7});
    const CIGrMaterial* object = Object(material);
    ASSERT_EQ(object->m_textures->m_texture.Count(), 2u);
    EXPECT_EQ(object->m_textures->m_texture[0], IGrTextureFromHandle(m_tex[1]));
    EXPECT_EQ(object->m_shader->m_data->m_texOp[0], 0u);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextures(object->m_textures->m_id, &count, &ids);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], GrTextureGetDdiId(m_tex[1]));
    EXPECT_EQ(ids[1], GrTextureGetDdiId(m_tex[2]));
    HandleClose(material);
}

// The clone starts out on the data of its source, so both textures report one id. The same set is
// asked again after the clone has changed, which shows that its ids are not frozen at creation.
TEST_F(GrMaterialFixture, ATextureSetFollowsATextureToDataOfItsOwn) {
    HGrTexture shared = GrTextureCreate(TEXELS, GR_FORMAT_ARGB8888, &DIMS, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture copy = GrTextureClone(shared);
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &copy, &op, nullptr, nullptr, nullptr, 0, 0);
    const uint32_t setId = Object(material)->m_textures->m_id;
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextures(setId, &count, &ids);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], GrTextureGetDdiId(shared));
    // The first change gives the copy data of its own under a new id; the set must hand out that one.
    GrTextureAdjustColor(copy, 0.25f, 1, 0, 1, 1);
    // An ASSERT, because with equal ids the final comparison would pass without proving anything.
    ASSERT_NE(GrTextureGetDdiId(copy), GrTextureGetDdiId(shared));
    DdiMaterialGetTextures(setId, &count, &ids);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], GrTextureGetDdiId(copy));
    HandleClose(material);
    HandleClose(copy);
    HandleClose(shared);
}

TEST_F(GrMaterialFixture, SortOrdersFollowTranslucency) {
    struct SortCase {
        const char* name;
        uint32_t op, layerFlags, materialFlags, requested, expected;
        const char* message; // null: none
    };
    // The default is 2 for an opaque material and 11 for a translucent one. A request of the wrong
    // kind is logged and replaced by that default: op 7 with order 2 ends at 11, op 0 with order
    // 10 ends at 2. Orders 10 and 13 on op 7 are kept. Material flags 0x100000, 0x200000 and
    // 0x400000 pick 12, 13 and 14 when no order is requested.
    const SortCase cases[] = {
        {"opaque chooses 2", 0, 0, 0, 0, 2, nullptr},
        {"translucent chooses 11", 7, 0, 0, 0, 11, nullptr},
        {"an opaque order on a translucent material", 7, 0, 0, 2, 11,
         "Sort order 2 not valid for translucent"},
        {"op 7 keeping 0x40000 is opaque", 7, GR_TEXFLAG_OPAQUE_BLEND, 0, 2, 2, nullptr},
        {"a translucent order on an opaque material", 0, 0, 0, 10, 2, "Sort order 10 not valid for opaque"},
        {"a translucent material keeps a translucent order", 7, 0, 0, 10, 10, nullptr},
        {"12 to 14 suit both", 7, 0, 0, 13, 13, nullptr},
        {"material flag 0x100000 chooses 12", 7, 0, 0x100000, 0, 12, nullptr},
        {"material flag 0x200000 chooses 13", 0, 0, 0x200000, 0, 13, nullptr},
        {"material flag 0x400000 chooses 14", 0, 0, 0x400000, 0, 14, nullptr},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        HGrMaterial material = Layers({c.op}, {c.layerFlags}, {}, c.requested, c.materialFlags);
        EXPECT_EQ(Object(material)->m_sortOrder, c.expected);
        EXPECT_EQ(log.Count(LOG_ERROR, "Sort order"), c.message ? 1u : 0u);
        if (c.message) EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        HandleClose(material);
    }
}

TEST_F(GrMaterialFixture, OrderIndependentMaterialsDropTheOrderFlags) {
    // Two adds blend in any order; a blend by alpha depends on the order.
    HGrMaterial add = Layers({3, 3}, {}, {}, 0, 0xE0000);
    // 0xE0000 is three flags, 0x20000, 0x40000 and 0x80000, which stay on a material whose shader
    // depends on the order. The adds end with flags 0, the alpha blend with all three.
    HGrMaterial blend = Layers({7}, {}, {}, 0, 0xE0000);
    const CIGrMaterial* a = Object(add);
    const CIGrMaterial* b = Object(blend);
    EXPECT_TRUE(a->m_shader->m_flags & GR_SHADER_TRANSLUCENT);
    EXPECT_FALSE(a->m_shader->m_flags & GR_SHADER_ORDER_DEPENDENT);
    EXPECT_EQ(a->m_flags, 0u);
    EXPECT_TRUE(b->m_shader->m_flags & GR_SHADER_ORDER_DEPENDENT);
    EXPECT_EQ(b->m_flags, 0xE0000u);
    EXPECT_TRUE(a->m_shader->m_flags & GR_SHADER_READS_FRAME_BUFFER);
    HandleClose(add);
    HandleClose(blend);
}

TEST_F(GrMaterialFixture, LayerFlagsAreNormalised) {
    // A texArray of -1 stands for a layer without a coordinate array, while 0 names a real one.
    struct FlagCase {
        uint32_t op, flags;
        int32_t texArray;
        uint32_t expected;
    };
    const FlagCase cases[] = {
        {7, GR_TEXFLAG_OPAQUE_BLEND, 0, GR_TEXFLAG_OPAQUE_BLEND}, // op 7 keeps it
        {3, GR_TEXFLAG_OPAQUE_BLEND, 0, 0},                       // op 3 does not
        {0, GR_TEXFLAG_GENERATED_3D, 0, 0},                       // real coordinates drop it
        {0, GR_TEXFLAG_GENERATED_3D, -1, GR_TEXFLAG_GENERATED_3D | DDI_TEXFLAG_PROCEDURAL_3D},
        {0, 0, -1, DDI_TEXFLAG_PROCEDURAL_3D},
    };
    for (const FlagCase& c : cases) {
        // Only a label for failures. The int32_t array joins an unsigned sum, so -1 wraps: the
        // last case prints 4294967295.
        SCOPED_TRACE(c.flags + c.op * 1000 + c.texArray);
        HGrMaterial material = Layers({c.op}, {c.flags}, {c.texArray});
        uint32_t result = 0;
        const std::vector<GrStageDef> pass = Pass0(material, 8, &result);
        EXPECT_EQ(result, 1u);
        ASSERT_EQ(pass.size(), 2u);
        EXPECT_EQ(pass[0].texFlags, c.expected);
        EXPECT_EQ(pass[0].texArray, c.texArray);
        HandleClose(material);
    }
}

TEST_F(GrMaterialFixture, LayeredPassesCarryArgumentsArraysAndTransforms) {
    // A load of layer 0 with the vertex colour, then an add of layer 1 through transform 2.
    const uint32_t ops[2] = {0, 3}, flags[2] = {0x1 | 0x20, GR_TEXFLAG_TRANSFORM};
    // Layer 0 names transform 5 but has no GR_TEXFLAG_TRANSFORM, so the 5 must vanish from the
    // records and from the transform range.
    const int32_t arrays[2] = {0, 1}, transforms[2] = {5, 2};
    HGrMaterial material = GrMaterialCreate(2, m_tex, ops, flags, arrays, transforms, 0, 0);
    uint32_t result = 0;
    const std::vector<GrStageDef> pass = Pass0(material, 8, &result);
    ASSERT_GE(pass.size(), 3u);
    const GrStageDef& last = pass.back();
    EXPECT_EQ(last.alphaOp, GR_TEXOPS);
    EXPECT_EQ(last.texArray, GR_STAGE_NO_ARRAY);
    EXPECT_EQ(last.texTransform, -1);
    EXPECT_EQ(last.argFlags, 0u);
    const GrStageDef& first = pass[0];
    EXPECT_EQ(first.argFlags & 0x1, 0x1u);     // colour from the texture
    EXPECT_EQ(first.argFlags & 0x400, 0x400u); // and the vertex colour as argument 2
    for (const GrStageDef& stage : pass) {
        EXPECT_EQ(stage.vertexProgramId, -1);
        if (stage.texLayer == 1) {
            EXPECT_EQ(stage.texArray, 1);
            EXPECT_EQ(stage.texTransform, 2);
        }
        if (stage.texLayer == 0) EXPECT_EQ(stage.texTransform, -1); // no transform flag: none
    }
    // The ranges are one more than the highest index in use: array 1 gives 2, and transform 2
    // gives 3. Had the unflagged transform 5 counted, the second would be 6.
    EXPECT_EQ(GrMaterialGetTexArrayRange(Object(material)), 2u);
    EXPECT_EQ(GrMaterialGetTexTransformRange(Object(material)), 3u);
    HandleClose(material);
}

TEST_F(GrMaterialFixture, APassThatDoesNotFitGetsTheFallback) {
    // One pass of three stages needs four records.
    const uint32_t bufferOp = 0, stageCount = 3, args[3] = {0x1, 0x1, 0x1}, colorOps[3] = {0, 13, 13},
                   alphaOps[3] = {16, 16, 16};
    const int32_t arrays[3] = {0, -1, 0};
    HGrTexture textures[3] = {m_tex[0], nullptr, m_tex[1]};
    HGrMaterial material = GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 3, args, textures, colorOps,
                                                     alphaOps, nullptr, arrays, nullptr, 0, 0);
    uint32_t result = 7;
    // Three stages and the terminator make four, one more than is offered. Instead of a truncated
    // pass the caller gets a complete substitute: one stage that samples no texture, then a
    // terminator, with result 0.
    const std::vector<GrStageDef> fallback = Pass0(material, 3, &result);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(fallback.size(), 2u);
    EXPECT_EQ(fallback[0].argFlags, 0x10u);
    EXPECT_EQ(fallback[0].colorOp, 0u);
    EXPECT_EQ(fallback[0].alphaOp, GR_TEXOP_KEEP);
    EXPECT_EQ(fallback[0].texLayer, -1);
    EXPECT_EQ(fallback[0].vertexProgramId, -1);
    EXPECT_EQ(fallback[1].alphaOp, GR_TEXOPS);

    const std::vector<GrStageDef> pass = Pass0(material, 4, &result);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(pass.size(), 4u);
    EXPECT_EQ(pass[0].texLayer, 0);
    EXPECT_EQ(pass[1].texLayer, -1); // a null texture samples nothing
    EXPECT_EQ(pass[2].texLayer, 1);  // the non-null textures form the set in stage order
    EXPECT_EQ(pass[1].texFlags, DDI_TEXFLAG_PROCEDURAL_3D);
    EXPECT_EQ(pass[0].texFlags, 0u);
    EXPECT_EQ(pass[3].colorOp, 0u);
    // The terminator of this multi-pass material has GR_STAGE_NO_ARRAY in argFlags, whereas that
    // of a layered one has it in texArray and keeps argFlags at 0.
    EXPECT_EQ(pass[3].argFlags, (uint32_t)GR_STAGE_NO_ARRAY);
    EXPECT_EQ(Object(material)->m_textures->m_texture.Count(), 2u);
    HandleClose(material);
}

TEST_F(GrMaterialFixture, MultiPassBufferOpsAndCarriedFlags) {
    // Pass 0 replaces; pass 1 blends by alpha (op 21, stored as 7) and carries 0x80000 into its terminator.
    const uint32_t bufferOps[2] = {0, 21}, stageCounts[2] = {1, 2}, colorOps[3] = {0, 0, 7},
                   alphaOps[3] = {16, 0, 16}, flags[3] = {0, GR_TEXFLAG_CARRY, 0};
    HGrTexture textures[3] = {m_tex[0], m_tex[1], m_tex[2]};
    HGrMaterial material = GrMaterialCreateMultiPass(2, bufferOps, stageCounts, 3, nullptr, textures,
                                                     colorOps, alphaOps, flags, nullptr, nullptr, 0, 0);
    const CIGrShaderData& data = *Object(material)->m_shader->m_data;
    // Each pass adds a terminator to its stages, 1 + 1 and 2 + 1, so records 1 and 4 are the
    // terminators and 2 and 3 the stages of pass 1.
    ASSERT_EQ(data.m_records.Count(), 5u);
    // A terminator keeps the buffer op of its pass in colorOp, where 21 appears as 7.
    EXPECT_EQ(data.m_records[1].colorOp, 0u);
    EXPECT_EQ(data.m_records[4].colorOp, 7u);
    // Only the first stage of pass 1 was given the flag. It spreads forward to the second stage,
    // record 3, and on to the terminator.
    EXPECT_EQ(data.m_records[3].texFlags & GR_TEXFLAG_CARRY, GR_TEXFLAG_CARRY);
    EXPECT_EQ(data.m_records[4].texFlags, GR_TEXFLAG_CARRY);
    EXPECT_EQ(data.m_records[1].texFlags, 0u); // the carry stays in its pass
    // Pass 1 blends, but with what pass 0 has just written, so the material as a whole needs
    // nothing that was in the frame buffer before it.
    EXPECT_FALSE(Object(material)->m_shader->m_flags & GR_SHADER_READS_FRAME_BUFFER);
    EXPECT_EQ(Object(material)->m_sortOrder, 2u); // a replacing pass first: opaque
    HandleClose(material);
}

TEST_F(GrMaterialFixture, LoadedWaitsForTexturesOnlyWhenAsked) {
    HGrMaterial plain = Layers({0}, {}, {}, 0, 0);
    HGrMaterial waiting = Layers({0}, {}, {}, 0, GR_MATERIAL_WAIT_FOR_TEXTURES);
    EXPECT_EQ(GrMaterialIsLoaded(plain), 1u);
    EXPECT_EQ(GrMaterialIsLoaded(waiting), 1u);
    EXPECT_EQ(Object(waiting)->m_textures->m_allLoaded, 1u);
    // m_valid is cleared by hand to show that loaded textures alone are not enough. It is set back
    // before the handle is closed.
    Object(waiting)->m_valid = 0;
    EXPECT_EQ(GrMaterialIsLoaded(waiting), 0u);
    Object(waiting)->m_valid = 1;
    HandleClose(plain);
    HandleClose(waiting);
}

TEST_F(GrMaterialFixture, BadLayerArgumentsAssert) {
    struct BadCase {
        uint32_t op, flags;
        // Matched as a regular expression against what the dying process writes to stderr, which
        // is why brackets and bars are escaped further down.
        const char* expression;
    };
    // 0x08 with 0x20, and 0x10 with 0x40, exclude each other, as each pair makes two choices under
    // one mask. 0x2 without an argument fails, and so does 0x08 without 0x2.
    const BadCase cases[] = {
        {0, 0x2 | 0x08 | 0x20, "GR_TEXFLAG_ARG_COLOR_MASK"},
        {0, 0x2 | 0x10 | 0x40, "GR_TEXFLAG_ARG_ALPHA_MASK"},
        {0, GR_TEXFLAG_TEXTURE_IDENTITY, "GR_TEXFLAG_TEXTURE_IDENTITY"},
        {0, 0x2, "GR_TEXFLAG_OP_ARG_MASK"},
        {0, 0x08, "GR_TEXFLAG_OP_ARG_MASK"},
        {0, GR_TEXFLAG_DXTL | 0x2 | 0x8, "GR_TEXFLAG_DXTL"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // EXPECT_DEATH runs the statement in a child process, so a creation that asserts leaves
        // the textures and materials of this process as they were.
        EXPECT_DEATH(HandleClose(Layers({c.op}, {c.flags})), c.expression);
    }
    EXPECT_DEATH(HandleClose(Layers({0}, {}, {}, GR_SORTS)), "sortOrder < GR_SORTS");
    EXPECT_DEATH(HandleClose(Layers({7, 16})), "texOp\\[layer\\] < GR_TEXOP_FIRST_EFFECT");
    // The first layer's op is checked where the stage compiler indexes its tables by it.
    EXPECT_DEATH(
        {
            uint32_t result = 0;
            Pass0(Layers({16}), 8, &result);
        },
        "texOp\\[layer\\] < GR_TEXOP_FIRST_EFFECT");
    const uint32_t op = 0;
    HGrTexture none = nullptr;
    EXPECT_DEATH(GrMaterialCreate(1, &none, &op, nullptr, nullptr, nullptr, 0, 0), "tex");
    // A DXTL layer and a layer with a constant cannot meet.
    EXPECT_DEATH(HandleClose(Layers({0, 3}, {GR_TEXFLAG_DXTL, 0x2 | 0x08})), "!anyDxtl \\|\\| !anyConstant");
}

TEST_F(GrMaterialFixture, MultiPassTranslucencyFollowsTheBufferOps) {
    struct PassCase {
        const char* name;
        uint32_t bufferOps[2];
        uint32_t stageFlags; // of every stage
        bool translucent, orderDependent, readsFrameBuffer;
    };
    // Translucency asks whether anything behind can show through, and a replacing first pass rules
    // it out. Adds give the same sum in either order, while (d + a) * m and d * m + a differ, so
    // an add with a multiply depends on the order. With 0x40000 kept, the blend counts as opaque
    // yet still reads the frame buffer.
    const PassCase cases[] = {
        {"a replacing pass first", {0, 7}, 0, false, false, false},
        {"two adds", {3, 3}, 0, true, false, true},
        {"an add then a multiply", {3, 13}, 0, true, true, true},
        {"a blend by alpha", {7, 7}, 0, true, true, true},
        {"a blend of stages that keep 0x40000", {7, 7}, GR_TEXFLAG_OPAQUE_BLEND, false, false, true},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t stageCounts[2] = {1, 1}, colorOps[2] = {0, 0}, alphaOps[2] = {0, 0},
                       flags[2] = {c.stageFlags, c.stageFlags};
        HGrMaterial material = GrMaterialCreateMultiPass(2, c.bufferOps, stageCounts, 2, nullptr, m_tex,
                                                         colorOps, alphaOps, flags, nullptr, nullptr, 0, 0);
        const uint32_t shaderFlags = Object(material)->m_shader->m_flags;
        EXPECT_EQ((shaderFlags & GR_SHADER_TRANSLUCENT) != 0, c.translucent);
        EXPECT_EQ((shaderFlags & GR_SHADER_ORDER_DEPENDENT) != 0, c.orderDependent);
        EXPECT_EQ((shaderFlags & GR_SHADER_READS_FRAME_BUFFER) != 0, c.readsFrameBuffer);
        HandleClose(material);
    }
}

TEST_F(GrMaterialFixture, ARenderTargetTextureIsMarkedInItsOwnShader) {
    HGrTexture target = GrTextureCreate(TEXELS, GR_FORMAT_ARGB8888, &DIMS, 1, DDI_TEXTURE_RENDER_TARGET);
    const uint32_t ops[2] = {0, 13};
    // The two lists differ only in the kind of the texture in layer 1. Ops and flags are equal, so
    // without the target mark both materials would share one shader.
    HGrTexture plainLayers[2] = {m_tex[0], m_tex[1]}, targetLayers[2] = {m_tex[0], target};
    HGrMaterial plain = GrMaterialCreate(2, plainLayers, ops, nullptr, nullptr, nullptr, 0, 0);
    HGrMaterial drawn = GrMaterialCreate(2, targetLayers, ops, nullptr, nullptr, nullptr, 0, 0);
    // Equal layers, but a back end must learn that layer 1 of the second is a render target.
    EXPECT_NE(Object(plain)->m_shader, Object(drawn)->m_shader);
    uint32_t result = 0, shaderId, shaderFlags, texturesId, flags, sortOrder;
    GrMaterialGetDrawInfo(Object(drawn), &shaderId, &shaderFlags, &texturesId, &flags, &sortOrder);
    uint32_t counts[1] = {8}, lastPass = 0, targetMask = 0;
    GrStageDef stages[8];
    result = DdiShaderGetPass(shaderId, 0, counts, stages, &shaderFlags, &targetMask, &lastPass);
    EXPECT_EQ(result, 1u);
    // Bit n stands for layer n: the target in layer 1 gives 1 << 1 = 0x2.
    EXPECT_EQ(targetMask, 0x2u);
    EXPECT_EQ(lastPass, 1u);
    EXPECT_EQ(Object(plain)->m_shader->m_targetMask, 0u);
    HandleClose(plain);
    HandleClose(drawn);
    HandleClose(target);
}

TEST_F(GrMaterialFixture, TheServiceTableReachesMaterialsAndConstants) {
    // Calls made through this table must give the same answers as the direct calls in the other
    // tests.
    const DdiServiceTable& table = DdiServiceTableCore;
    HGrMaterial material = Layers({0});
    uint32_t shaderId, shaderFlags, texturesId, flags, sortOrder;
    GrMaterialGetDrawInfo(Object(material), &shaderId, &shaderFlags, &texturesId, &flags, &sortOrder);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    table.materialGetTextures(texturesId, &count, &ids);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], GrTextureGetDdiId(m_tex[0]));
    uint32_t counts[1] = {8}, targetMask = 7, lastPass = 0;
    GrStageDef stages[8];
    EXPECT_EQ(table.shaderGetPass(shaderId, 0, counts, stages, &shaderFlags, &targetMask, &lastPass), 1u);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(table.shaderIsBinary(shaderId), 0u);
    const uint32_t id = table.matConstGetId("matTestTable", 2);
    EXPECT_STREQ(table.matConstGetName(id), "matTestTable");
    HandleClose(material);
}
