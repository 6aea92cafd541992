// GlShaderStateTest.cpp: Direct3D 9 states carried out on Mesa: the defaults a reset gives, blocks filtered
// through the cache (recorded GL calls and glGet), the fragment programs' uniform block, malformed blocks
// refused, stage shaders with their fragment programs and linked programs, and binary shaders made for the
// materials whose block gives them passes.
#include "Engine/Gr/Gles3/GlShader.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiStageCoreFake.h"
#include "Tools/Pack/Pack.h"

#include <dlfcn.h>

#include <cstdio>
#include <tuple>

namespace {

using Strings = std::vector<std::string>;

// The state calls the back end made since the last look, one line each.
Strings g_calls;
// The table as it was before Record changed it. The wrappers are lambdas without captures, because
// they must convert to plain function pointers, so this table and the call list have to be
// globals.
GlApi g_real;

// The value is padded to at least four digits, so GL_CULL_FACE reads 0x0B44. The expected strings
// in the tests depend on this form.
std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Puts recording wrappers over the state calls that the tests count. Each wrapper also forwards to
// the saved table, so glGet still reports real state. The table must be saved before the first
// replacement and Record must not run twice without a restore between: g_real would then hold the
// wrappers, and they would call themselves without end.
void Record() {
    g_real = g_glApi;
    g_glApi.glEnable = [](GLenum cap) {
        g_calls.push_back("glEnable " + Hex(cap));
        g_real.glEnable(cap);
    };
    g_glApi.glDisable = [](GLenum cap) {
        g_calls.push_back("glDisable " + Hex(cap));
        g_real.glDisable(cap);
    };
    g_glApi.glBlendFunc = [](GLenum source, GLenum dest) {
        g_calls.push_back("glBlendFunc " + Hex(source) + " " + Hex(dest));
        g_real.glBlendFunc(source, dest);
    };
    g_glApi.glCullFace = [](GLenum mode) {
        g_calls.push_back("glCullFace " + Hex(mode));
        g_real.glCullFace(mode);
    };
    // Only the third operand, for stencil and depth both passing, goes into the line; the other
    // two are forwarded unrecorded.
    g_glApi.glStencilOp = [](GLenum a, GLenum b, GLenum c) {
        g_calls.push_back("glStencilOp " + Hex(c));
        g_real.glStencilOp(a, b, c);
    };
    g_glApi.glSamplerParameteri = [](GLuint sampler, GLenum name, GLint value) {
        g_calls.push_back("glSamplerParameteri " + Hex(name) + " " + Hex((uint32_t)value));
        g_real.glSamplerParameteri(sampler, name, value);
    };
    // The value is cut to a whole number in the line, so 4.0 is recorded as 4, while the call gets
    // the full float.
    g_glApi.glSamplerParameterf = [](GLuint sampler, GLenum name, GLfloat value) {
        g_calls.push_back("glSamplerParameterf " + Hex(name) + " " + std::to_string((int)value));
        g_real.glSamplerParameterf(sampler, name, value);
    };
    // The size stands for the upload in the list. Tests check the contents through the cached
    // fragment state instead.
    g_glApi.glBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        g_calls.push_back("glBufferData " + std::to_string(size));
        g_real.glBufferData(target, size, data, usage);
    };
    g_glApi.glLinkProgram = [](GLuint program) {
        g_calls.push_back("glLinkProgram");
        g_real.glLinkProgram(program);
    };
}

class GlShaderState : public GlDeviceFixture {
protected:
    // Recording starts after the device has been updated, so the wrapped table is a loaded one and
    // the set-up calls stay out of the list. The list is global and outlives a test, hence the
    // clear.
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        ASSERT_NE(m_context->devSurface, EGL_NO_SURFACE);
        m_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(m_gles);
        Record();
        g_calls.clear();
    }
    void TearDown() override {
        // The unwrapped table goes back before the base fixture tears down, so its GL calls aren't
        // recorded and the next test doesn't wrap the wrappers.
        g_glApi = m_api;
        if (m_gles) dlclose(m_gles);
        GlDeviceFixture::TearDown();
    }
    // Hands over the calls recorded so far and leaves the list empty. Tests also call it without
    // using the result, to drop calls made by their preparation.
    Strings Calls() {
        Strings calls;
        calls.swap(g_calls);
        return calls;
    }
    // Starts from -1 because GL leaves the output untouched when a query fails, and none of the
    // expected values is -1.
    GLint Get(GLenum name) {
        GLint value = -1;
        g_real.glGetIntegerv(name, &value);
        return value;
    }
    // A render block is two masks, for states 0 to 31 and 32 to 63, followed by one value per set
    // bit in ascending order of state.
    bool Render(std::vector<uint32_t> block) {
        return IGles3::IGlShaderApplyRenderBlock(m_context, (uint32_t)block.size(), block.data());
    }
    // A sampler block has one mask instead of two; {0} is therefore the empty block that puts a
    // stage back to its defaults.
    bool Sampler(uint32_t stage, std::vector<uint32_t> block) {
        return IGles3::IGlShaderApplySamplerBlock(m_context, stage, (uint32_t)block.size(), block.data());
    }
    // Gives the live cached copy, not a snapshot, so a test that compares before and after must
    // copy the values first.
    const IGles3::GlFragmentRenderState& Fragment() const { return m_context->stateCache.fragment; }
    void* m_gles = nullptr;
};

TEST_F(GlShaderState, ResetGivesTheDefaults) {
    EXPECT_EQ(Get(GL_BLEND), 0);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(Get(GL_CULL_FACE), 1);
    EXPECT_EQ(Get(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Get(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(Get(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);
    EXPECT_EQ(Get(GL_UNIFORM_BUFFER_BINDING), (GLint)m_context->stateCache.uniformBuffer);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Fragment().textureFactor[i], 1.0f);
        // A negative colour marks fog as off: the colour is replaced by a real one once fog is
        // enabled.
        EXPECT_EQ(Fragment().fogColor[i], -1.0f);
    }
    EXPECT_EQ(Fragment().discardSettings[0], 0.0f);
    // The pair 0 and -1 is the form for no alpha test: a comparison of 0 and a reference below any
    // real one.
    EXPECT_EQ(Fragment().discardSettings[1], -1.0f);
    // No dirty bits means that the defaults have already been uploaded, so the first draw has
    // nothing pending.
    EXPECT_EQ(m_context->stateCache.fragmentDirty, 0u);
}

TEST_F(GlShaderState, BlocksGoThroughTheCache) {
    const uint32_t blend = (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE);
    // The values follow the state numbers, not the order in which the mask was put together: 5 is
    // the source blend, 6 the destination blend and 1 the enable.
    ASSERT_TRUE(Render({blend, 0, 5, 6, 1}));
    EXPECT_EQ(Get(GL_BLEND), 1);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    Calls();
    ASSERT_TRUE(Render({blend, 0, 5, 6, 1}));
    EXPECT_TRUE(Calls().empty()) << "the same block makes no GL call";
    // An empty block isn't a no-op. States which the previous block set and this one leaves out go
    // back to their defaults, so blocks don't leak into one another.
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_EQ(Get(GL_BLEND), 0);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ZERO);
    Calls();
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_TRUE(Calls().empty());
    // Cull mode and stencil, in the second mask for the stencil.
    ASSERT_TRUE(Render({1u << D3DRS_CULLMODE, 1u << (D3DRS_STENCILPASS - 32), 1, 4}));
    // Cull mode 1 turns culling off in GL, so there is no face to select. The 4 belongs to the
    // stencil state, because values for the second mask follow those for the first.
    EXPECT_EQ(Get(GL_CULL_FACE), 0);
    EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR);
    ASSERT_TRUE(Render({1u << D3DRS_CULLMODE, 0, 2}));
    EXPECT_EQ(Get(GL_CULL_FACE), 1);
    EXPECT_EQ(Get(GL_CULL_FACE_MODE), GL_BACK);
    // The new block names the cull mode but not the stencil operation, so a single call both
    // applies the one and restores the other.
    EXPECT_EQ(Get(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);
}

TEST_F(GlShaderState, AlphaTestInTheUniformBlock) {
    // In the blocks below the values come in the order enable, reference, function, by state
    // number.
    constexpr uint32_t enable = 1u << D3DRS_ALPHATESTENABLE, ref = 1u << D3DRS_ALPHAREF,
                       func = 1u << D3DRS_ALPHAFUNC;
    // x is the comparison and y the reference that the fragment program reads. The reference is
    // cut to its low eight bits: 0x1C0 becomes 0xC0, which is 192. A missing function counts as
    // always and needs no test, so it gives the same 0 and -1 as the test being off. An unknown
    // function does too, with an error logged while the block is still accepted.
    const struct {
        const char* what;
        std::vector<uint32_t> block;
        float x, y;
        unsigned logged; // Error lines
    } rows[] = {
        {"greater-equal 0x80", {enable | ref | func, 0, 1, 0x80, 7}, 7.0f, 128.0f, 0},
        {"function always", {enable | ref, 0, 1, 0x80}, 0.0f, -1.0f, 0},
        {"off", {ref | func, 0, 0x80, 7}, 0.0f, -1.0f, 0},
        {"greater, reference masked", {enable | ref | func, 0, 1, 0x1C0, 5}, 5.0f, 192.0f, 0},
        {"less-equal", {enable | ref | func, 0, 1, 0x7F, 4}, 4.0f, 127.0f, 0},
        {"no comparison", {enable | ref | func, 0, 1, 0x80, 9}, 0.0f, -1.0f, 1},
        {"nothing", {0, 0}, 0.0f, -1.0f, 0},
    };
    for (const auto& row : rows) {
        GrLogCapture log;
        Calls();
        // Fragment returns a reference into the cache, so the old pair must be copied before
        // Render overwrites it.
        const float before[2] = {Fragment().discardSettings[0], Fragment().discardSettings[1]};
        ASSERT_TRUE(Render(row.block)) << row.what;
        EXPECT_EQ(Fragment().discardSettings[0], row.x) << row.what;
        EXPECT_FLOAT_EQ(Fragment().discardSettings[1], row.y) << row.what;
        // An upload is due only when the pair really changes. "function always" and "off" both end
        // at 0 and -1, so the second of them must not send the buffer again.
        const bool changed = before[0] != row.x || before[1] != row.y;
        const Strings calls = Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "glBufferData 208"), changed ? 1 : 0) << row.what;
        EXPECT_EQ(log.Count(LOG_ERROR, "alpha function"), row.logged) << row.what;
    }
}

TEST_F(GlShaderState, DeviceOwnedStates) {
    // Fog colour while fog is off leaves the block clean.
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_FOGCOLOR, 0xFF336699));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Fragment().fogColor[0], -1.0f);
    // Enabling fog brings in the colour stored earlier, in one upload. No glEnable appears in the
    // list, as fog is carried by the uniform block.
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_FOGENABLE, 1));
    EXPECT_EQ(Calls(), Strings{"glBufferData 208"});
    EXPECT_FLOAT_EQ(Fragment().fogColor[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(Fragment().fogColor[2], 0x99 / 255.0f);
    // The colour is packed as alpha, red, green, blue from the top byte down: 0x80 becomes 128/255
    // in element 3, 0xFF becomes 1.0 in element 0, and green is 0.
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_TEXTUREFACTOR, 0x80FF0000));
    EXPECT_EQ(Calls(), Strings{"glBufferData 208"});
    EXPECT_FLOAT_EQ(Fragment().textureFactor[3], 128 / 255.0f);
    EXPECT_EQ(Fragment().textureFactor[1], 0.0f);
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_TEXTUREFACTOR, 0x80FF0000));
    EXPECT_TRUE(Calls().empty()) << "the same value again";
    // A block never returns them to a default.
    ASSERT_TRUE(Render({0, 0}));
    // The texture factor was set directly and not by a block, so an empty block must leave it
    // alone.
    EXPECT_TRUE(Calls().empty());
    EXPECT_FLOAT_EQ(Fragment().textureFactor[0], 1.0f);
    // A shader state set and set back.
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_CULLMODE, 1));
    ASSERT_TRUE(IGles3::IGlShaderSetRenderState(m_context, D3DRS_CULLMODE, 3));
    // Turning culling back on sends the face again together with the enable. 0x0B44 is
    // GL_CULL_FACE and 0x0404 is GL_FRONT.
    EXPECT_EQ(Calls(), (Strings{"glDisable 0x0B44", "glEnable 0x0B44", "glCullFace 0x0404"}));
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_TRUE(Calls().empty()) << "back at its default, so no block restores it";
}

TEST_F(GlShaderState, SamplerStatesOnTheStageSampler) {
    const float minusHalf = -0.5f;
    uint32_t bias;
    // Block words are integers, so the bias travels as the bit pattern of the float. Converting
    // -0.5 to an integer would lose it.
    memcpy(&bias, &minusHalf, sizeof bias);
    // The minification filter is one GL parameter made from two states, 6 and 7. They are applied
    // in turn, so setting both sends it twice: first 0x2601, linear without mips, then the
    // combined value, such as 0x2703 for linear with linear mips. An unknown magnification falls
    // back to 0x2600, nearest. The bias produces no sampler call because it lives in the uniform
    // block.
    const struct {
        const char* what;
        std::vector<uint32_t> block;
        Strings calls;
    } rows[] = {
        {"clamp u, mirror v",
         {(1u << 1) | (1u << 2), 3, 2},
         {"glSamplerParameteri 0x2802 0x812F", "glSamplerParameteri 0x2803 0x8370"}},
        {"border is clamped", {1u << 3, 4}, {"glSamplerParameteri 0x8072 0x812F"}},
        {"linear magnification", {1u << 5, 2}, {"glSamplerParameteri 0x2800 0x2601"}},
        {"unknown magnification", {1u << 5, 9}, {"glSamplerParameteri 0x2800 0x2600"}},
        {"linear, linear mips",
         {(1u << 6) | (1u << 7), 2, 2},
         {"glSamplerParameteri 0x2801 0x2601", "glSamplerParameteri 0x2801 0x2703"}},
        {"anisotropic, point mips",
         {(1u << 6) | (1u << 7), 3, 1},
         {"glSamplerParameteri 0x2801 0x2601", "glSamplerParameteri 0x2801 0x2701"}},
        {"point, point mips", {(1u << 7), 1}, {"glSamplerParameteri 0x2801 0x2700"}},
        {"lod bias only in the block", {1u << 8, bias}, {"glBufferData 208"}},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(Sampler(2, row.block)) << row.what;
        EXPECT_EQ(Calls(), row.calls) << row.what;
        // Puts the stage back to its defaults so that each row starts from the same state; the
        // calls this makes are then dropped.
        ASSERT_TRUE(Sampler(2, {0})) << row.what;
        Calls();
    }
    // Anisotropy is clamped to what the device has, and not sent when it has none.
    const float deviceMaximum = m_context->maxAnisotropy;
    // The limit is overwritten to make the result independent of the driver: a request for 16 must
    // be sent as 4.
    m_context->maxAnisotropy = 4.0f;
    ASSERT_TRUE(Sampler(3, {1u << 10, 16}));
    EXPECT_EQ(Calls(), Strings{"glSamplerParameterf 0x84FE 4"});
    // The stage is restored while the limit is still 4. With a limit of 1 no anisotropy call is
    // expected, so lowering it first could leave the GL sampler at its old value.
    ASSERT_TRUE(Sampler(3, {0}));
    m_context->maxAnisotropy = 1.0f;
    Calls();
    ASSERT_TRUE(Sampler(3, {1u << 10, 8}));
    EXPECT_TRUE(Calls().empty());
    ASSERT_TRUE(Sampler(3, {0}));
    m_context->maxAnisotropy = deviceMaximum;
    ASSERT_TRUE(Sampler(5, {1u << 8, bias}));
    // The biases are packed four to a row, so stage 5 is found at row 5 / 4 = 1, element 5 % 4 =
    // 1.
    EXPECT_EQ(Fragment().samplerBiases[1][1], -0.5f);
    ASSERT_TRUE(Sampler(5, {0}));
    EXPECT_EQ(Fragment().samplerBiases[1][1], 0.0f);
}

TEST_F(GlShaderState, MalformedBlocksSendNothing) {
    // Sets a source blend that differs from the default, so the last check can tell an untouched
    // state from one that was reset.
    ASSERT_TRUE(Render({1u << D3DRS_SRCBLEND, 0, 5}));
    Calls();
    // One set bit in the two masks asks for exactly one value, so both a short and a long block
    // are refused. In the last row a valid state shares the block with one that has no
    // translation; the whole block is refused, not just that state.
    const struct {
        const char* what;
        std::vector<uint32_t> words;
    } rows[] = {
        {"no masks", {}},
        {"value missing", {1u << 20, 0}},
        {"words left over", {1u << 20, 0, 6, 7}},
        {"a state without a translation", {(1u << 20) | (1u << 7), 0, 6, 1}},
    };
    for (const auto& row : rows) {
        GrLogCapture log;
        EXPECT_FALSE(Render(row.words)) << row.what;
        EXPECT_EQ(log.Count(LOG_ERROR, "GlShaderState"), 1u) << row.what;
    }
    GrLogCapture log;
    // Covers the other ways in: a stage number out of range, a sampler state without a
    // translation, a render state past the 64 that two masks can hold, and one without a
    // translation. Each logs one error, which gives the four below.
    EXPECT_FALSE(Sampler(7, {0}));
    EXPECT_FALSE(Sampler(0, {1u << 4, 1}));
    EXPECT_FALSE(IGles3::IGlShaderSetRenderState(m_context, 64, 0));
    EXPECT_FALSE(IGles3::IGlShaderSetRenderState(m_context, 7, 0));
    EXPECT_EQ(log.Count(LOG_ERROR, "GlShaderState"), 4u);
    // The list hasn't been emptied since before the rows, so this covers all the refused blocks
    // and states above.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << "the state before stays";
}

class GlShaderObjects : public GlShaderState {
protected:
    void SetUp() override {
        GlShaderState::SetUp();
        // The fake core is a global, so it is replaced by a fresh one to keep shaders and recorded
        // budgets from one test out of the next.
        g_stageCore = StageFakeCore{};
        IGles3::g_services.shaderGetPass = StageFakeGetPass;
        IGles3::g_services.idMarkCreated = [](uint32_t, uint32_t, uint32_t) {};
    }
    // Asks for the shader before applying the pass, so tests needn't do it themselves. Returns
    // null when the pass can't be applied.
    IGles3::GlShader* Apply(uint32_t id, uint32_t pass, bool* last) {
        IGles3::IGlShaderGet(m_context, id);
        return IGles3::IGlShaderApplyPass(m_context, id, pass, &m_out, last);
    }
    // Goes through the command interface and not straight to the shader functions, so the status
    // is the one a caller of the driver would get.
    uint32_t Validate(uint32_t id) {
        DdiCmdId cmd = MakeCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        cmd.id = id;
        return SendCmd(CONTEXT, cmd);
    }
    uint32_t ReleaseShader(uint32_t id) {
        DdiCmdRelease cmd = MakeCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.objectType = DDI_SHADER;
        cmd.id = id;
        return SendCmd(CONTEXT, cmd);
    }
    bool Is(const char* entry, GLuint name) {
        return ((GLboolean(*)(GLuint))dlsym(m_gles, entry))(name) != 0;
    }
    ShaderPassOutputs m_out = {};
};

TEST_F(GlShaderObjects, TwoPassStageShader) {
    // Two passes that differ in texture slot, 0 and 1, and in the closing state, 0 and 3. The
    // second closing state is the one that turns on blending with a destination of GL_ONE.
    g_stageCore.shaders[4] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(1), StageClose(3)}}}};
    EXPECT_EQ(Validate(4), DDI_STATUS_OK);
    // Starts at the opposite of the expected answer, so the check fails if Apply doesn't write it.
    bool last = true;
    ASSERT_TRUE(Apply(4, 0, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(m_out.stageCount, 1u);
    const GLuint first = m_context->drawFragment;
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, m_context->shaderCache->defaultFragment) << "the stage program compiled";
    ASSERT_TRUE(Apply(4, 1, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(Get(GL_BLEND), 1);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(m_context->drawFragment, first) << "another texture slot, the same blocks: the same program";
    Calls();
    ASSERT_TRUE(Apply(4, 1, &last));
    EXPECT_TRUE(Calls().empty()) << "the same pass twice";
    // Going back to the first pass has to undo the blending of the second, although the first pass
    // doesn't ask for it.
    ASSERT_TRUE(Apply(4, 0, &last));
    EXPECT_EQ(Get(GL_BLEND), 0);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(m_context->drawFragment, first);
    uint32_t pixelProgram = 0, samplers = 0;
    IGles3::IGlShaderGet(m_context, 4)->GetStageCount(1, &pixelProgram, &samplers);
    // All bits set means that the pass has no pixel program of its own and uses one generated from
    // its stages.
    EXPECT_EQ(pixelProgram, 0xFFFFFFFFu);
    EXPECT_EQ(samplers, 2u);
}

TEST_F(GlShaderObjects, UpsideDownSlotsFlipTheFragmentProgram) {
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    // The same stages as shader 1, with bit 0 of the last field marking slot 0 as upside down. A
    // different fragment shader shows that the flip takes part in the cache key, since nothing
    // else differs.
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}, 0, 0x1}};
    bool last = false;
    ASSERT_TRUE(Apply(1, 0, &last));
    const GLuint plain = m_context->drawFragment;
    ASSERT_TRUE(Apply(2, 0, &last));
    EXPECT_NE(m_context->drawFragment, plain);
}

TEST_F(GlShaderObjects, LinkedProgramsAreKeptPerPairAndReleasedWithTheShader) {
    g_stageCore.shaders[6] = {{{{StageModulate(0), StageClose(0)}}}};
    bool last = false;
    IGles3::GlShader* shader = Apply(6, 0, &last);
    ASSERT_TRUE(shader);
    IGles3::GlShaderCache* cache = m_context->shaderCache;
    // The default vertex program feeds none of the stage program's inputs: the pair draws with the default.
    const GLuint vertex = IGles3::GlShaderCacheGetDefaultVertex(cache);
    Calls();
    // This pair fails to link, so its record holds the cache's default program. The record is
    // still kept, and asking again returns it without another attempt.
    IGles3::GlProgram* program = shader->GetProgram(0, vertex, m_context->drawFragment);
    EXPECT_EQ(program->program, IGles3::GlShaderCacheGetDefaultProgram(cache));
    EXPECT_EQ(shader->GetProgram(0, vertex, m_context->drawFragment), program);
    // A pair that links is its own program.
    IGles3::GlProgram* own = shader->GetProgram(0, vertex, IGles3::GlShaderCacheGetDefaultFragment(cache));
    EXPECT_NE(own, program);
    EXPECT_NE(own->program, program->program);
    // GetProgram also makes the program current, so the caller doesn't have to.
    EXPECT_EQ(Get(GL_CURRENT_PROGRAM), (GLint)own->program);
    const Strings calls = Calls();
    // The three are the failed link of the stage pair, the default program that stands in for it,
    // and the pair that links. The repeated request adds none.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glLinkProgram"), 3)
        << "each pair linked once, the default once";
    // The name is copied because the release below frees the shader, and its program records must
    // not be read after that.
    const GLuint ownName = own->program;
    EXPECT_EQ(ReleaseShader(6), DDI_STATUS_OK);
    EXPECT_EQ(m_context->shaderArray[6], nullptr);
    EXPECT_TRUE(Is("glIsProgram", IGles3::GlShaderCacheGetDefaultProgram(cache))) << "the cache's own stays";
    // A program still current is deleted once unused; it no longer names a program that is not in use.
    g_real.glUseProgram(0);
    EXPECT_FALSE(Is("glIsProgram", ownName));
    // Releasing a shader twice, or one that was not created, succeeds and changes nothing.
    EXPECT_EQ(ReleaseShader(6), DDI_STATUS_OK);
    EXPECT_EQ(ReleaseShader(900), DDI_STATUS_OK);
}

TEST_F(GlShaderObjects, ShaderWithoutADrawablePassIsRefused) {
    GrStageDef unbuildable = StageModulate(0);
    // Operation 1 disables stage 0, which leaves the pass nothing to draw, and the program writer
    // refuses such a block.
    unbuildable.colorOp = 1;
    g_stageCore.shaders[3] = {{{{unbuildable, StageClose(0)}}}};
    EXPECT_EQ(Validate(3), DDI_STATUS_NOT_POSSIBLE);
    // The fake core records the stage budget of each request: validation asks with 7 stages, then
    // with 1, and gives up when neither gives a pass that can be built.
    EXPECT_EQ(g_stageCore.budgets, (std::vector<uint32_t>{7, 1}));
    bool last = false;
    EXPECT_EQ(Apply(3, 0, &last), nullptr);
}

// Shader 5 is binary in the core; its block is s_binary.
std::vector<uint8_t> s_binary;

class GlBinaryObjects : public GlShaderObjects {
protected:
    void SetUp() override {
        GlShaderObjects::SetUp();
        // Other ids stay stage shaders, so the tests of both kinds can use the same fake core.
        IGles3::g_services.shaderIsBinary = [](uint32_t id) -> uint32_t { return id == 5; };
        IGles3::g_services.shaderGetBinary = [](uint32_t, uint32_t, uint32_t* flags, uint32_t* flip,
                                                uint32_t* count, const void** slots) -> const void* {
            *flags = 0;
            *flip = 0;
            *count = 0;
            *slots = nullptr;
            // A null return tells the back end that there is no block. The bytes stay owned by
            // s_binary, so a test must fill it before validating and leave it alone while the
            // shader is in use. It also keeps its contents from test to test.
            return s_binary.empty() ? nullptr : s_binary.data();
        };
    }
    // A minimal valid block: one sampler, one pixel program that copies its texture, and one
    // technique with a single blended pass. Tests damage a copy of it to get a malformed one.
    static PackShaderBinaryDesc Blended() {
        PackShaderBinaryDesc desc;
        desc.samplers = {{0, {}}};
        desc.programs = {{"ps_1_1\ntex t0\nmov r0, t0\n", {}, {}}};
        PackShaderPass pass;
        // Has the same layout as the blocks given to Render: two masks, then 5, 6 and 1 for source
        // blend, destination blend and enable.
        pass.renderStates = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0,
                             5, 6, 1};
        pass.samplers = {0};
        // Culling is given by this flag and not by a render state, so the GL_BACK expected after
        // applying the pass must come from here.
        pass.flags = SHADER_BINARY_PASS_CULL_CW;
        desc.techniques = {{0x48434554, "high", 0, 0, {pass}}};
        return desc;
    }
};

TEST_F(GlBinaryObjects, BinaryShaderAppliesItsBlockAndTranslatedProgram) {
    std::string error;
    // The block must be packed before validation, because the shader is built from whatever
    // s_binary holds at that time.
    ASSERT_TRUE(PackShaderBinary(Blended(), &s_binary, &error)) << error;
    EXPECT_EQ(Validate(5), DDI_STATUS_OK);
    IGles3::GlShader* shader = IGles3::IGlShaderGet(m_context, 5);
    bool last = false;
    ASSERT_EQ(Apply(5, 0, &last), shader);
    EXPECT_TRUE(last);
    EXPECT_EQ(m_out.stageCount, 1u);
    EXPECT_NE(m_out.constMap, nullptr);
    EXPECT_NE(m_context->drawFragment, 0u);
    EXPECT_NE(m_context->drawFragment, m_context->shaderCache->defaultFragment) << "the program translated";
    EXPECT_EQ(Get(GL_BLEND), 1);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Get(GL_CULL_FACE), 1);
    EXPECT_EQ(Get(GL_CULL_FACE_MODE), GL_BACK);
    Calls();
    ASSERT_TRUE(Apply(5, 0, &last));
    EXPECT_TRUE(Calls().empty()) << "the same pass twice";
    // Starts at the value that means no pixel program, so the check fails unless the binary shader
    // reports a program of its own.
    uint32_t pixelProgram = 0xFFFFFFFF, samplers = 0;
    shader->GetStageCount(0, &pixelProgram, &samplers);
    EXPECT_NE(pixelProgram, 0xFFFFFFFFu);
    EXPECT_EQ(samplers, 1u);
    EXPECT_EQ(ReleaseShader(5), DDI_STATUS_OK);
    EXPECT_EQ(m_context->shaderArray[5], nullptr);
}

TEST_F(GlBinaryObjects, MalformedOrMissingBlockFallsBackToTheStages) {
    PackShaderBinaryDesc malformed = Blended();
    // The block has one program, so index 4 points past the end. The packer accepts this, which
    // leaves it to the loader to find the mistake.
    malformed.techniques[0].passes[0].pixelShader = 4;
    std::vector<uint8_t> bad;
    std::string error;
    ASSERT_TRUE(PackShaderBinary(malformed, &bad, &error)) << error;
    // A missing block is an ordinary case and logs nothing; a malformed one logs one error. Both
    // must end in the same stage shader.
    for (const auto& [what, block, errors] :
         {std::tuple{"no block", std::vector<uint8_t>{}, 0u}, std::tuple{"malformed", bad, 1u}}) {
        SCOPED_TRACE(what);
        s_binary = block;
        // Gives id 5 stages as well, so there is something to fall back to when the binary block
        // can't be used.
        g_stageCore.shaders[5] = {{{{StageModulate(0), StageClose(0)}}}};
        GrLogCapture log;
        EXPECT_EQ(Validate(5), DDI_STATUS_OK);
        uint32_t pixelProgram = 0, samplers = 0;
        IGles3::IGlShaderGet(m_context, 5)->GetStageCount(0, &pixelProgram, &samplers);
        EXPECT_EQ(pixelProgram, 0xFFFFFFFFu) << "a stage shader's generated fragment program";
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid shader data for 5."), errors);
        // The release makes the next round build shader 5 anew from its own block instead of
        // finding the one made here.
        EXPECT_EQ(ReleaseShader(5), DDI_STATUS_OK);
    }
}

} // namespace
