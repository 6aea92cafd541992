// Dx9SameShaderTest.cpp: both back ends given the same shaders and passes: the blending, culling and alpha
// test each leaves on its device (the stand-in's journal replayed, glGet and the uniform block on Mesa) read
// the same after every pass, and validation answers alike.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Gles3/GlShader.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiStageCoreFake.h"

#include <cstdio>
#include <sstream>

namespace {

// D3DBLEND values start at 1, so slot 0 reads "?", which is also what a factor missing from
// m_states gives, since the map yields 0 for it. With 5 and 6 the words are "srcalpha" and
// "invsrcalpha"; 7 and above give "other".
std::string Blend(uint32_t d3d) {
    static const char* const names[] = {"?",           "zero",     "one",        "srccolor",
                                        "invsrccolor", "srcalpha", "invsrcalpha"};
    return d3d < std::size(names) ? names[d3d] : "other";
}
// Uses the same words as Blend, so that factors numbered differently by the two APIs can be
// compared as text. Factors outside these six collapse into "other" on both sides, so a match on
// "other" does not prove that the factors are equal.
std::string BlendGl(GLint gl) {
    switch (gl) {
    case GL_ZERO:
        return "zero";
    case GL_ONE:
        return "one";
    case GL_SRC_COLOR:
        return "srccolor";
    case GL_ONE_MINUS_SRC_COLOR:
        return "invsrccolor";
    case GL_SRC_ALPHA:
        return "srcalpha";
    case GL_ONE_MINUS_SRC_ALPHA:
        return "invsrcalpha";
    default:
        return "other";
    }
}

// Holds one context per back end, both under the same id because each is reached through its own
// send function. Direct3D state is rebuilt from the journal, while GL state is queried when asked
// for.
class BothShaders : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override {
        PlatD3d9FakeInstall(DxOneAdapterMachine());
        g_dxCore = DxFakeCore{};
        // Both cores get the same metrics, so a difference in the results comes from the back ends
        // and not from their settings.
        g_dxCore.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        g_core = FakeCore{};
        g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        m_dxServices = DxFakeServices();
        m_glServices = FakeServices();
        // Both back ends read their passes from the one g_stageCore, so a shader is described once
        // per test.
        m_dxServices.shaderGetPass = m_glServices.shaderGetPass = StageFakeGetPass;
        m_dxServices.idMarkCreated = m_glServices.idMarkCreated = [](uint32_t, uint32_t, uint32_t) {};
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_dxServices);
        ASSERT_EQ(SendDx(CONTEXT, create), DDI_STATUS_OK);
        create.services = DdiAddrOf(&m_glServices);
        ASSERT_EQ(SendCmd(CONTEXT, create), DDI_STATUS_OK);
        // The contexts exist before this command; it brings up the device on each side, which the
        // state queries below depend on.
        DdiCmdValue update = MakeDxCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        update.value = 0x2b8d;
        ASSERT_EQ(SendDx(CONTEXT, update), DDI_STATUS_OK);
        ASSERT_EQ(SendCmd(CONTEXT, update), DDI_STATUS_OK);
        m_dx = IDx9::IDxDdiGetContext(CONTEXT);
        m_gl = IGles3::IGlDdiGetContext(CONTEXT);
        g_stageCore = StageFakeCore{};
        // The reset's defaults, as the journal tells them.
        Replay();
    }
    void TearDown() override {
        EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        EXPECT_EQ(SendCmd(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        PlatD3d9FakeUninstall();
    }
    // The render states the stand-in was sent, in order.
    void Replay() {
        // A later line overwrites an earlier one, so m_states ends with the value the device holds
        // now. Lines of other calls fail the two-number match and are skipped.
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned state = 0, value = 0;
            if (sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2) m_states[state] = value;
        }
        // m_states survives the clearing. It has to, because a state that a pass leaves unchanged
        // may not be sent again and must still be known from an earlier replay.
        PlatD3d9FakeClearJournal();
    }
    std::string DxLog() {
        Replay();
        std::ostringstream log;
        log << "blend "
            << (m_states[D3DRS_ALPHABLENDENABLE]
                    ? Blend(m_states[D3DRS_SRCBLEND]) + "/" + Blend(m_states[D3DRS_DESTBLEND])
                    : "off");
        // 1 is D3DCULL_NONE and 2 is D3DCULL_CW, which corresponds to culling back faces in GL
        // here. Other values, including a state not yet seen, read as "front".
        const uint32_t cull = m_states[D3DRS_CULLMODE];
        log << ", cull " << (cull == 1 ? "none" : cull == 2 ? "back" : "front");
        // Comparison 8 is D3DCMP_ALWAYS: such a test rejects no pixel, so it counts as off even
        // when the enable state is set.
        const bool alpha = m_states[D3DRS_ALPHATESTENABLE] && m_states[D3DRS_ALPHAFUNC] != 8;
        log << ", alpha " << (alpha ? std::to_string(m_states[D3DRS_ALPHAREF] & 0xFF) : "off");
        return log.str();
    }
    std::string GlLog() {
        auto get = [](GLenum name) {
            GLint value = 0;
            g_glApi.glGetIntegerv(name, &value);
            return value;
        };
        std::ostringstream log;
        log << "blend "
            << (get(GL_BLEND) ? BlendGl(get(GL_BLEND_SRC_RGB)) + "/" + BlendGl(get(GL_BLEND_DST_RGB))
                              : "off");
        // The enable is asked first because GL keeps a cull face mode while culling is disabled.
        log << ", cull "
            << (!get(GL_CULL_FACE)                  ? "none"
                : get(GL_CULL_FACE_MODE) == GL_BACK ? "back"
                                                    : "front");
        // OpenGL ES 3 has no fixed alpha test, so the values come from the fragment uniform data:
        // the first is the switch, the second the reference on a 0 to 255 scale.
        const float* discard = m_gl->stateCache.fragment.discardSettings;
        log << ", alpha " << (discard[0] ? std::to_string((int)discard[1]) : "off");
        return log.str();
    }
    std::map<uint32_t, uint32_t> m_states;
    DdiServiceTable m_dxServices, m_glServices;
    IDx9::CContext* m_dx = nullptr;
    IGles3::CContext* m_gl = nullptr;
};

TEST_F(BothShaders, PassesLeaveTheSameStateOnBothDevices) {
    // Shader 4 takes part in the validation loop alone; the rows further down do not apply it. The
    // loop demands equal answers without fixing which status they are.
    GrStageDef unbuildable = StageModulate(0);
    unbuildable.colorOp = 1;
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(7)}}, 0x4}};
    g_stageCore.shaders[3] = {{{{StageModulate(0), StageClose(3)}}, 0x8},
                              {{{StageModulate(1), StageClose(14)}}}};
    g_stageCore.shaders[4] = {{{{unbuildable, StageClose(0)}}}};
    g_stageCore.shaders[5] = {{{{StageModulate(0), StageClose(8)}}}};
    for (uint32_t id = 1; id <= 5; ++id) {
        DdiCmdId validate = MakeDxCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = id;
        EXPECT_EQ(SendDx(CONTEXT, validate), SendCmd(CONTEXT, validate)) << id;
    }
    // The rows run in order on the same devices, so each also checks that the previous state was
    // undone. The last repeats shader 1 after shader 5: blending and the alpha reference 254 must
    // be gone again.
    const struct {
        uint32_t shader, pass;
        const char* log;
    } rows[] = {
        {1, 0, "blend off, cull none, alpha off"},
        {2, 0, "blend srcalpha/invsrcalpha, cull front, alpha 1"},
        {3, 0, "blend one/one, cull back, alpha off"},
        {3, 1, "blend other/srccolor, cull none, alpha off"},
        {5, 0, "blend invsrcalpha/srcalpha, cull none, alpha 254"},
        {1, 0, "blend off, cull none, alpha off"},
    };
    for (const auto& row : rows) {
        ShaderPassOutputs dxOut;
        ShaderPassOutputs glOut;
        bool dxLast = false, glLast = false;
        ASSERT_TRUE(IDx9::IDxShaderApplyPass(m_dx, row.shader, row.pass, &dxOut, &dxLast)) << row.shader;
        ASSERT_TRUE(IGles3::IGlShaderApplyPass(m_gl, row.shader, row.pass, &glOut, &glLast)) << row.shader;
        EXPECT_EQ(dxLast, glLast);
        EXPECT_EQ(dxOut.passFlags, glOut.passFlags);
        // Both logs are compared with the written row instead of with each other, so an error
        // common to both back ends shows as well.
        EXPECT_EQ(DxLog(), row.log) << row.shader << "/" << row.pass;
        EXPECT_EQ(GlLog(), row.log) << row.shader << "/" << row.pass;
    }
}

} // namespace
