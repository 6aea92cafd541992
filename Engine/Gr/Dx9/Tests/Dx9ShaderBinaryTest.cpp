// Dx9ShaderBinaryTest.cpp: binary material shaders on the stand-in: the technique the device's metrics and
// versions choose, and the device calls of applying passes (journal), with repeats filtered out.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Tools/Pack/Pack.h"

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;

std::vector<uint8_t> s_block;
std::vector<uint32_t> s_marked;
uint32_t s_nextId;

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
        IDx9::g_services.shaderGetBinary = [](uint32_t, uint32_t tag, uint32_t* flags, uint32_t* flip,
                                              uint32_t* count, const void** slots) -> const void* {
            static const uint32_t table[] = {20, 21, 22};
            *flags = 0;
            *flip = 0;
            *count = 3;
            *slots = table;
            return tag == SHADER_BINARY_TAG && !s_block.empty() ? s_block.data() : nullptr;
        };
        IDx9::g_services.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
            if (type == DDI_SHADER) s_marked.push_back(id);
        };
        PlatD3d9FakeClearJournal();
    }
    void TearDown() override {
        ShaderBinaryDestroy(&m_shader, kPrograms);
        DxFixture::TearDown();
    }
    void Make(const PackShaderBinaryDesc& desc) {
        std::string error;
        ASSERT_TRUE(PackShaderBinary(desc, &s_block, &error)) << error;
        IDx9::IDxShaderBinaryCreate(m_context, 7, &m_shader, kPrograms);
    }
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
    const Case cases[] = {
        {"unset quality counts as 3", {}, 0xFFFF0300, 0},
        {"quality 2", {{9, 2}}, 0xFFFF0300, 1},
        {"quality 1", {{9, 1}}, 0xFFFF0300, 2},
        {"quality 0: stage-shader fallback", {{9, 0}}, 0xFFFF0300, NONE},
        {"pixel shaders below high's", {}, 0xFFFF0200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderBinaryDestroy(&m_shader, kPrograms);
        s_marked.clear();
        g_dxCore.metrics.erase(9);
        for (auto [metric, value] : c.metrics) g_dxCore.metrics[metric] = value;
        m_context->info.psVersion = c.psVersion;
        Make(HighMediumLow());
        EXPECT_EQ(m_shader.m_technique, c.chosen);
        EXPECT_EQ(s_marked, c.chosen == NONE ? std::vector<uint32_t>{} : std::vector<uint32_t>{7});
    }
}

TEST_F(DxShaderBinary, ApplyingPassesSendsOnlyChanges) {
    const uint32_t filters = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
    PackShaderBinaryDesc desc;
    desc.samplers = {{0, {filters, 2, 2}}, {1, {}}};
    desc.programs = {Pixel()};
    PackShaderPass blended;
    blended.renderStates = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0, 5,
                            6, 1};
    blended.samplers = {0, 1};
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
    m_context->hazeArgb = 0xFF102030;
    PlatD3d9FakeClearJournal();

    using Strings = std::vector<std::string>;
    ASSERT_TRUE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 0));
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
    EXPECT_FALSE(IDx9::IDxShaderBinaryApplyPass(m_context, m_shader, 2));
}

TEST_F(DxShaderBinary, MalformedBlockIsLoggedAndLeavesNoPasses) {
    PackShaderBinaryDesc desc = HighMediumLow();
    desc.techniques[1].passes[0].pixelShader = 1;
    GrLogCapture log;
    Make(desc);
    EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader data for 7."), 1u);
    EXPECT_EQ(m_shader.m_passes.Count(), 0u);
    EXPECT_TRUE(s_marked.empty());
    EXPECT_TRUE(Calls().empty());
}

} // namespace
