// Dx9ShaderBinaryTest.cpp: binary material shaders on the stand-in: the technique the device's metrics and
// versions choose, the device calls of applying passes (journal), with repeats filtered out, and the shader
// objects that make a binary shader for a material with a block, its programs held in the shader cache.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Tests/DdiStageCoreFake.h"
#include "Tools/Pack/Pack.h"

namespace {

// One marker for several kinds of absence in these tests: no technique chosen, no texture
// transform on a stage, no material vertex program in a key.
constexpr uint32_t NONE = 0xFFFFFFFF;

// The block the fake core hands out. It is a global because the service entries are lambdas
// without captures; empty means that the core has no binary data for the shader.
std::vector<uint8_t> s_block;
// Shader ids reported as created, in order, so a missing or doubled report shows.
std::vector<uint32_t> s_marked;
uint32_t s_nextId;

// Gives a new id on every call and looks at no data, so shaders made with kPrograms stay clear of
// the device's shader cache. The derived fixture tests the route through the cache.
uint32_t Acquire(void*, const uint8_t*) {
    return s_nextId++;
}
void Release(void*, uint32_t) {}
const ShaderBinaryPrograms kPrograms = {nullptr, Acquire, Release};

class DxShaderBinary : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        s_marked.clear();
        s_nextId = 0;
        // Installed after the base fixture has set up, replacing entries in the service table in
        // use.
        IDx9::g_services.shaderGetBinary = [](uint32_t, uint32_t tag, uint32_t* flags, uint32_t* flip,
                                              uint32_t* count, const void** slots) -> const void* {
            // Static because its address leaves the function through slots. A shader's own index
            // is translated through it: index 1 becomes 21, which a later test finds in the pass
            // transforms.
            static const uint32_t table[] = {20, 21, 22};
            *flags = 0;
            *flip = 0;
            *count = 3;
            *slots = table;
            return tag == SHADER_BINARY_TAG && !s_block.empty() ? s_block.data() : nullptr;
        };
        // Other object types are reported through the same service, so they are filtered out.
        IDx9::g_services.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
            if (type == DDI_SHADER) s_marked.push_back(id);
        };
        // Drops the calls of device creation, which would otherwise appear in the first Calls of a
        // test.
        PlatD3d9FakeClearJournal();
    }
    void TearDown() override {
        // The shader goes before the base fixture takes down the context it was made with.
        ShaderBinaryDestroy(&m_shader, kPrograms);
        DxFixture::TearDown();
    }
    // Packs into s_block first, because creation fetches the block back through shaderGetBinary. A
    // packing failure ends this function without making a shader, but the calling test goes on.
    void Make(const PackShaderBinaryDesc& desc) {
        std::string error;
        ASSERT_TRUE(PackShaderBinary(desc, &s_block, &error)) << error;
        IDx9::IDxShaderBinaryCreate(m_context, 7, &m_shader, kPrograms);
    }
    // Keeps render, texture stage and sampler state calls, in order and without their results;
    // shader and constant calls are left out. Clearing the journal means that two calls in a row
    // report separate spans.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const std::string& line : PlatD3d9FakeJournal())
            if (line.rfind("Set", 0) == 0 && line.find("State ") != std::string::npos)
                calls.push_back(line.substr(0, line.find(" ->")));
        PlatD3d9FakeClearJournal();
        return calls;
    }
    ShaderBinary m_shader;
};

PackShaderProgram Pixel() {
    return {"ps_2_0\nmov oC0, c0\n", {}, {}};
}

// Three techniques that differ in name and required pixel shader version: 0x300 for high, 0x200
// for the others. The first letter as key information keeps their passes apart.
PackShaderBinaryDesc HighMediumLow() {
    PackShaderBinaryDesc desc;
    desc.programs = {Pixel()};
    for (const char* name : {"high", "medium", "low"}) {
        PackShaderPass pass;
        pass.keyInfo = name[0];
        desc.techniques.push_back({0x48434554, name, (uint16_t)(name[0] == 'h' ? 0x300 : 0x200), 0, {pass}});
    }
    return desc;
}

TEST_F(DxShaderBinary, MetricsAndVersionsChooseTheTechnique) {
    struct Case {
        const char* what;
        std::map<uint32_t, int32_t> metrics;
        uint32_t psVersion;
        uint32_t chosen;
    };
    // Metric 9 is the quality. With it unset and version 3.0 the first technique wins; with
    // version 2.0 the first is out of reach, since it needs 0x300, and index 1 is taken.
    const Case cases[] = {
        {"unset quality counts as 3", {}, 0xFFFF0300, 0},
        {"quality 2", {{9, 2}}, 0xFFFF0300, 1},
        {"quality 1", {{9, 1}}, 0xFFFF0300, 2},
        {"quality 0: stage-shader fallback", {{9, 0}}, 0xFFFF0300, NONE},
        {"pixel shaders below high's", {}, 0xFFFF0200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one m_shader is reused, so the previous case's passes and programs are given up
        // before it is made again.
        ShaderBinaryDestroy(&m_shader, kPrograms);
        s_marked.clear();
        // Erased rather than set, so that a case without metrics tests the unset quality and not
        // the last case's value.
        g_dxCore.metrics.erase(9);
        for (auto [metric, value] : c.metrics) g_dxCore.metrics[metric] = value;
        m_context->info.psVersion = c.psVersion;
        Make(HighMediumLow());
        EXPECT_EQ(m_shader.m_technique, c.chosen);
        // A shader is reported as created when a technique was found; at quality 0 the report is
        // left to the stage shader that takes over.
        EXPECT_EQ(s_marked, c.chosen == NONE ? std::vector<uint32_t>{} : std::vector<uint32_t>{7});
    }
}

TEST_F(DxShaderBinary, ApplyingPassesSendsOnlyChanges) {
    // States are chosen by one bit per state number: the minifying filter is 6 and the mip filter
    // 7, so this mask is 0xC0.
    const uint32_t filters = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
    PackShaderBinaryDesc desc;
    // Values follow the mask in rising state order. Sampler 0 asks for linear filtering twice,
    // sampler 1 for nothing, yet both end with the same three calls below because of the
    // anisotropy metrics.
    desc.samplers = {{0, {filters, 2, 2}}, {1, {}}};
    desc.programs = {Pixel()};
    PackShaderPass blended;
    // Two mask words cover states 0 to 63, then come the values in state order: 19 (source) gets
    // 5, 20 (destination) gets 6, 27 (enable) gets 1. The zero is the mask of states 32 to 63.
    blended.renderStates = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0, 5,
                            6, 1};
    blended.samplers = {0, 1};
    // The second stage's 0x100 arrives as texture stage state 24 with value 256. The first stage's
    // 0 equals what the device has, so no call is expected for it.
    blended.texCoords = {0, 0x100};
    blended.texTransforms = {NONE, NONE};
    blended.flags = SHADER_BINARY_PASS_CULL_CW | SHADER_BINARY_HAZE_GREY;
    PackShaderPass plain;
    desc.techniques = {{0x48434554, "high", 0, 0, {blended, plain}}};
    g_dxCore.metrics[12] = 1;
    g_dxCore.metrics[19] = 0x4; // anisotropy 8
    Make(desc);
    ASSERT_EQ(m_shader.m_passes.Count(), 2u);
    m_context->hazeOn = 1;
    // In decimal this is 4279246896, the fog colour the plain pass sends. The blended pass
    // replaces it with its fixed grey, 0xFF7F7F7F or 4286545791.
    m_context->hazeArgb = 0xFF102030;
    PlatD3d9FakeClearJournal();

    using Strings = std::vector<std::string>;
    ASSERT_TRUE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 0));
    // The order counts as well as the values. State 22 with value 2 comes from the clockwise
    // culling flag, not from the mask, and anisotropy turns the requested minifying filter 2 into
    // 3 with a limit of 8.
    EXPECT_EQ(Calls(),
              (Strings{"SetRenderState 19 5", "SetRenderState 20 6", "SetRenderState 22 2",
                       "SetRenderState 27 1", "SetRenderState 34 4286545791", "SetTextureStageState 1 24 256",
                       "SetSamplerState 0 6 3", "SetSamplerState 0 7 2", "SetSamplerState 0 10 8",
                       "SetSamplerState 1 6 3", "SetSamplerState 1 7 2", "SetSamplerState 1 10 8"}));
    // The same pass again makes no device call.
    ASSERT_TRUE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 0));
    EXPECT_TRUE(Calls().empty());
    // A pass without states returns blending to off and one / zero; no stages, no culling; the haze colour.
    ASSERT_TRUE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 1));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 19 2", "SetRenderState 20 1", "SetRenderState 27 0",
                                "SetRenderState 22 1", "SetRenderState 34 4279246896"}));
    // Haze off: the fog colour returns to its default with the next block.
    m_context->hazeOn = 0;
    ASSERT_TRUE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 1));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 34 0"}));
    // The technique has passes 0 and 1, so index 2 is past the end and is refused.
    EXPECT_FALSE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 2));
}

TEST_F(DxShaderBinary, MalformedBlockIsLoggedAndLeavesNoPasses) {
    PackShaderBinaryDesc desc = HighMediumLow();
    // The block holds one program, so index 1 points past it. The fault sits in the medium
    // technique while high would be chosen, which shows that the whole block is checked and
    // rejected.
    desc.techniques[1].passes[0].pixelShader = 1;
    GrLogCapture log;
    Make(desc);
    EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader data for 7."), 1u);
    EXPECT_EQ(m_shader.m_passes.Count(), 0u);
    EXPECT_TRUE(s_marked.empty());
    EXPECT_TRUE(Calls().empty());
}

// Shader objects made through IDxShaderGet: ids 7 and 8 are binary in the core, the rest are stage shaders.
class DxShaderBinaryObjects : public DxShaderBinary {
protected:
    void SetUp() override {
        DxShaderBinary::SetUp();
        g_stageCore = StageFakeCore{};
        IDx9::g_services.shaderGetPass = StageFakeGetPass;
        IDx9::g_services.shaderIsBinary = [](uint32_t id) -> uint32_t { return id == 7 || id == 8; };
    }
    // Fills s_block without making a shader, unlike Make: here IDxShaderGet makes it on demand and
    // takes its programs from the context's cache.
    static void Pack(const PackShaderBinaryDesc& desc) {
        std::string error;
        ASSERT_TRUE(PackShaderBinary(desc, &s_block, &error)) << error;
    }
    // Program 0 is the pixel shader and program 1 the vertex shader. The sampler names texture
    // slot 2 directly, whereas the transform 1 is an index into the material's slot table.
    static PackShaderBinaryDesc WithVertexProgram() {
        PackShaderBinaryDesc desc;
        desc.samplers = {{2, {}}};
        desc.programs = {Pixel(), {"vs_1_1\ndcl_position v0\nmov oPos, v0\n", {}, {}}};
        PackShaderPass pass;
        pass.vertexShader = 1;
        pass.samplers = {0};
        pass.texCoords = {0};
        pass.texTransforms = {1};
        pass.keyInfo = 0x300;
        pass.flags = SHADER_BINARY_HAZE_WHITE;
        desc.techniques = {{0x48434554, "high", 0, 0, {pass}}};
        return desc;
    }
    // Counts the shaders living on the fake device, which shows both leaks and early releases.
    uint32_t Alive() { return PlatD3d9FakeDevice().shaders; }
};

TEST_F(DxShaderBinaryObjects, BinaryShaderDrawsItsProgramsThroughTheCache) {
    Pack(WithVertexProgram());
    IDx9::DxShader* shader = IDx9::IDxShaderGet(m_context, 7);
    EXPECT_EQ(IDx9::IDxShaderValidate(m_context, 7), DDI_STATUS_OK);
    EXPECT_EQ(s_marked, std::vector<uint32_t>{7}) << "marked once, by the binary shader";

    ShaderPassOutputs out = {};
    bool last = false;
    // Applying returns the object that IDxShaderGet gave, so the shader was found again and not
    // made twice.
    ASSERT_EQ(IDx9::IDxShaderApplyPass(m_context, 7, 0, &out, &last), shader);
    EXPECT_TRUE(last);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetPixelShader"), 1u);
    ASSERT_NE(out.constMap, nullptr);
    ASSERT_EQ(out.stageCount, 1u);
    EXPECT_EQ(out.textureSlots[0], 2u);
    EXPECT_EQ(out.texGen[0], 0u);
    EXPECT_EQ(out.transforms[0], 21u) << "mapped through the material's slot table";
    EXPECT_EQ(out.passFlags, SHADER_BINARY_HAZE_WHITE);
    ShaderKeyInfo key = {};
    shader->GetKeyInfo(0, &key);
    // A material vertex program is named by its cache id; a generated one would show NONE here.
    EXPECT_NE(key.vertexProgramId, NONE);
    EXPECT_EQ(key.keyInfo, 0x300u);
    EXPECT_EQ(key.texGenCount, 1u);

    // A second shader with the same programs shares them: no new pixel shader and none set again.
    PlatD3d9FakeClearJournal();
    // Shader 8 reads the same s_block as 7, so its programs are byte for byte the same and resolve
    // to the same cache entries.
    IDx9::IDxShaderGet(m_context, 8);
    ASSERT_TRUE(IDx9::IDxShaderApplyPass(m_context, 8, 0, &out, &last));
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetPixelShader"), 0u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreatePixelShader"), 0u);
    // The one shader is the pixel shader: applying a pass does not create the vertex shader on the
    // device.
    EXPECT_EQ(Alive(), 1u);
    // The programs go back to the cache with the last shader that holds them.
    IDx9::IDxShaderRelease(m_context, 7);
    EXPECT_EQ(Alive(), 1u);
    IDx9::IDxShaderRelease(m_context, 8);
    EXPECT_EQ(Alive(), 0u);
    EXPECT_EQ(m_context->pixelShader, nullptr) << "the freed pixel shader is no longer taken as current";
}

TEST_F(DxShaderBinaryObjects, WithoutUsablePassesTheStagesDraw) {
    PackShaderBinaryDesc malformed = WithVertexProgram();
    // The block has two programs, so index 5 is out of range. Packing still succeeds, which leaves
    // the check to the reader.
    malformed.techniques[0].passes[0].pixelShader = 5;
    struct Case {
        const char* what;
        std::vector<uint8_t> block; // empty: the core has none
        std::map<uint32_t, int32_t> metrics;
        uint32_t errors;
    };
    std::vector<uint8_t> good, bad;
    std::string error;
    ASSERT_TRUE(PackShaderBinary(WithVertexProgram(), &good, &error)) << error;
    ASSERT_TRUE(PackShaderBinary(malformed, &bad, &error)) << error;
    const Case cases[] = {
        {"no block", {}, {}, 0},
        {"quality 0", good, {{9, 0}}, 0},
        {"malformed block", bad, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_block = c.block;
        s_marked.clear();
        g_dxCore.metrics.erase(9);
        for (auto [metric, value] : c.metrics) g_dxCore.metrics[metric] = value;
        // The stage description for the same id 7, which must take over when the binary data
        // yields no passes.
        g_stageCore.shaders[7] = {{{{StageModulate(0), StageClose(0)}}}};
        GrLogCapture log;
        IDx9::DxShader* shader = IDx9::IDxShaderGet(m_context, 7);
        ShaderKeyInfo key = {};
        shader->GetKeyInfo(0, &key);
        EXPECT_EQ(key.vertexProgramId, NONE) << "a stage shader's generated program, not the block's";
        EXPECT_EQ(IDx9::IDxShaderValidate(m_context, 7), DDI_STATUS_OK);
        // One report in every case: the failed binary attempt adds none, and the stage shader
        // makes its own.
        EXPECT_EQ(s_marked, std::vector<uint32_t>{7});
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader data for 7."), c.errors);
        EXPECT_EQ(Alive(), 0u) << "no program left held";
        // Without the release the next case would be handed the existing shader 7 and its block
        // would not be read.
        IDx9::IDxShaderRelease(m_context, 7);
    }
}

} // namespace
