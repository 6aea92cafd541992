// GlShaderStageProgramTest.cpp: the fragment text written for texture-stage blocks, malformed blocks failing
// cleanly, and every operation and argument source compiling on Mesa.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>

namespace {

// A texture-stage block from (state, value) pairs, ascending, followed by an empty sampler block.
struct Stage {
    // The order counts because Words writes the values in list order, while the mask before them
    // tells only which states are present. A state listed twice would set one bit but write two
    // values, and the block would no longer match its mask. State numbers must stay below 32 to
    // fit the mask.
    std::vector<std::pair<unsigned, uint32_t>> states;
};

// Each stage becomes a state mask, one value per set bit and a zero sampler mask. MODULATE_DIFFUSE
// sets bits 1, 3, 4 and 6, so it comes out as 0x5A, 4, 0, 4, 0, 0, and the closing record adds 0,
// 0.
std::vector<uint32_t> Words(const std::vector<Stage>& stages, bool closing = true) {
    std::vector<uint32_t> words;
    for (const Stage& stage : stages) {
        uint32_t mask = 0;
        for (auto [state, value] : stage.states) mask |= 1u << state;
        words.push_back(mask);
        for (auto [state, value] : stage.states) words.push_back(value);
        words.push_back(0);
    }
    // The closing record looks like a stage with no states and no samplers. As stage 0 such a
    // record still draws with its defaults, but after a drawn stage it ends the program, so it has
    // to come last.
    if (closing) words.insert(words.end(), {0, 0});
    return words;
}

// The defaults describe a program with vertex colour and no flipped or projected coordinates. The
// expectation doesn't stop the test on failure, so the text comes back even then and the caller's
// own checks also report. Malformed blocks are tested without this helper because it expects
// success.
std::string Write(const std::vector<uint32_t>& words, uint32_t keyInfo = 1, uint32_t flip = 0,
                  uint32_t proj = 0) {
    std::string text;
    EXPECT_TRUE(
        IGles3::IGlShaderStageProgramWrite(flip, proj, keyInfo, (uint32_t)words.size(), words.data(), &text));
    return text;
}

// The part has to appear as one unbroken run, so a part of several lines also fixes their order
// and leaves no room for an extra line between them.
void ExpectProgramHas(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << text;
}

// Stage 0 modulating its texture with the vertex colour on both channels.
const Stage MODULATE_DIFFUSE = {{{1, 4}, {3, 0}, {4, 4}, {6, 0}}};

TEST(GlShaderStageProgram, ModulateWithVertexColour) {
    const std::string text = Write(Words({MODULATE_DIFFUSE}));
    ExpectProgramHas(text, "#version 300 es\nprecision highp float;\n");
    ExpectProgramHas(text, IGles3::GlShaderGetFragmentRenderStateBlock());
    // Searched as a single part, so a second sampler or another input among these declarations
    // would fail the test.
    ExpectProgramHas(text,
                     "uniform sampler2D s_tex0;\nin vec4 v_fog;\nin vec4 v_output0;\nin vec4 v_texcoord0;\n"
                     "out vec4 fragColor;\nvoid main() {\n");
    ExpectProgramHas(text, "    vec4 s0 = texture(s_tex0, v_texcoord0.xy);\n"
                           "    s0.rgb = (s0.rgb) * (v_output0.rgb);\n"
                           "    s0.a = (s0.a) * (v_output0.a);\n"
                           "    fragColor = s0;\n");
    ExpectProgramHas(text, std::string(IGles3::GlShaderGetFragmentEpilogue()) + "}\n");
    // The closing record after stage 0 must not be taken for a second textured stage.
    EXPECT_EQ(text.find("s_tex1"), std::string::npos);
}

// With a key info of 0 the diffuse source becomes a constant white and the input isn't declared,
// so modulating leaves the texture unchanged.
TEST(GlShaderStageProgram, WithoutVertexColourDiffuseIsWhite) {
    const std::string text = Write(Words({MODULATE_DIFFUSE}), 0);
    ExpectProgramHas(text, "    s0.rgb = (s0.rgb) * (vec4(1.0).rgb);\n");
    EXPECT_EQ(text.find("v_output0"), std::string::npos);
}

// One line of one stage for a table of blocks: each row changes one thing against the defaults.
TEST(GlShaderStageProgram, LinesFromBlocks) {
    // Sources combine a selector in the low digit with modifiers in the high one: 0x10 takes the
    // complement and 0x20 repeats alpha. So 0x13 gives one minus the texture factor, 0x22 gives
    // s0.aaa, and 0x32 on alpha gives 1.0 - s0.a. States that a row leaves out keep their
    // defaults, which is why most colour lines still multiply by v_output0.
    const struct {
        std::vector<Stage> stages;
        uint32_t keyInfo;
        const char* line;
    } rows[] = {
        {{{}}, 1, "    s0.a = (s0.a);\n"},                       // stage 0's default alpha: select argument 1
        {{{}}, 1, "    s0.rgb = (s0.rgb) * (v_output0.rgb);\n"}, // current at stage 0 is the vertex colour
        {{{{{2, 0x13}}}},
         1,
         "    s0.rgb = (1.0 - gr_fragmentRenderState.textureFactor.rgb) * (v_output0.rgb);\n"},
        {{{{{2, 0x22}}}}, 1, "    s0.rgb = (s0.aaa) * (v_output0.rgb);\n"},
        {{{{{5, 0x32}}}}, 1, "    s0.a = (1.0 - s0.a);\n"},
        {{{{{2, 6}}}},
         1,
         "    s0.rgb = (vec4(1.000000, 1.000000, 1.000000, 1.000000).rgb) * (v_output0.rgb);\n"},
        {{{{{2, 4}}}}, 1, "    s0.rgb = (vec4(1.0).rgb) * (v_output0.rgb);\n"}, // an unknown source
        {{{{{1, 12}}}}, 1, "    s0.rgb = mix((v_output0.rgb), (s0.rgb), v_output0.a);\n"},
        {{{{{1, 12}}}}, 0, "    s0.rgb = mix((vec4(1.0).rgb), (s0.rgb), 1.0);\n"},
        {{{{{1, 18}}}}, 1, "    s0.rgb = (s0.rgb) + (s0.a) * (v_output0.rgb);\n"},
        {{{{{1, 11}}}}, 1, "    s0.rgb = (s0.rgb) + (v_output0.rgb) * (1.0 - s0.rgb);\n"},
        {{{}, {{{1, 16}, {4, 3}}}}, 1, "    s1.rgb = mix((s0.rgb), (s1.rgb), s0.a);\n"},
        {{{}, {{{1, 4}, {4, 3}}}}, 1, "    s1.a = (s0.a);\n"},
        // Stage 2 reads past a bump-env-map stage 1; stage 1's line is its own value.
        {{{}, {{{1, 22}, {4, 3}}}, {{{1, 4}, {4, 3}}}}, 1, "    s2.rgb = (s2.rgb) * (s0.rgb);\n"},
        {{{}, {{{1, 22}, {4, 3}}}, {{{1, 4}, {4, 3}}}}, 1, "    s1.rgb = (s1.rgb);\n"},
    };
    // The streamed message is evaluated when the search fails, so the second Write runs just for a
    // failing row.
    for (const auto& row : rows)
        EXPECT_NE(Write(Words(row.stages), row.keyInfo).find(row.line), std::string::npos)
            << row.line << "in:\n"
            << Write(Words(row.stages), row.keyInfo);
}

TEST(GlShaderStageProgram, UnimplementedOperationIsLoggedAndPassesTheStage) {
    GrLogCapture log;
    // Alpha gets operation 3, which is implemented, so the one expected message can come from the
    // colour operation alone. Operation 22 is the 0x16 in that message.
    const std::string text = Write(Words({{}, {{{1, 22}, {4, 3}}}}));
    ExpectProgramHas(text, "    s1.rgb = (s1.rgb);\n");
    EXPECT_EQ(log.Count(LOG_DEBUG, "TSS texture operation 0x16 not implemented"), 1u);
}

// The coordinates are sampled where they lie: the device's vertex programs already put pixel centres where
// Direct3D 9 has them, so no half texel is taken off.
TEST(GlShaderStageProgram, CoordinatesFlippedAndProjected) {
    // Bit 0 is set in both masks, for coordinate set 0. The flip is applied to y before the
    // division by w, so the order of the two steps is part of what is checked.
    ExpectProgramHas(
        Write(Words({{}}), 1, 1, 1),
        "    vec4 s0 = texture(s_tex0, vec2(v_texcoord0.x, 1.0 - v_texcoord0.y) / v_texcoord0.w);\n");
    // Masks go by coordinate set, not by stage: stage 1 samples set 3.
    const std::string text = Write(Words({{}, {{{1, 4}, {4, 3}, {11, 3}}}}), 1, 1u << 3, 0);
    // Sets 0 and 3 are declared and 1 and 2 are not: inputs follow the sets that the stages read,
    // not a count of stages.
    ExpectProgramHas(text, "in vec4 v_texcoord0;\nin vec4 v_texcoord3;\nout vec4");
    ExpectProgramHas(text, "    vec4 s1 = texture(s_tex1, vec2(v_texcoord3.x, 1.0 - v_texcoord3.y));\n");
    ExpectProgramHas(text, "    fragColor = s1;\n");
}

// Stage 1 has operation 1, which disables it. Stage 2 would be drawable, but it must be ignored,
// and the result is taken from stage 0.
TEST(GlShaderStageProgram, ReadingStopsAtADisabledStage) {
    // Without the closing record the words end after the drawn stages; a disabled stage 1 ends them early.
    const std::string text = Write(Words({{}, {{{1, 1}}}, {{{1, 4}}}}, false));
    EXPECT_EQ(text.find("s_tex1"), std::string::npos);
    ExpectProgramHas(text, "    fragColor = s0;\n");
}

TEST(GlShaderStageProgram, MalformedBlocksFail) {
    // Every stage here is well formed, so the count of eight is the reason for the refusal.
    const std::vector<uint32_t> eightStages = Words(std::vector<Stage>(8, Stage{{{1, 4}, {4, 2}}}), false);
    // The words are written by hand because Words can't produce most of these faults. The mask 0x2
    // promises one value, for state 1; {0x2} ends before it, and {0x2, 4} ends before the sampler
    // mask. In {0x2, 4, 0x3, 1} the sampler mask promises two values and one follows.
    const struct {
        const char* what;
        std::vector<uint32_t> words;
    } rows[] = {
        {"empty", {}},
        {"mask without values", {0x2}},
        {"no sampler block", {0x2, 4}},
        {"sampler mask without values", {0x2, 4, 0x3, 1}},
        {"more than seven stages", eightStages},
        {"coordinate set out of range", {1u << 11, 40, 0}},
        {"stage 0 disabled", {0x2, 1, 0}},
    };
    for (const auto& row : rows) {
        // A capture made inside the loop keeps the count of one error separate for each row.
        GrLogCapture log;
        std::string text = "before";
        EXPECT_FALSE(
            IGles3::IGlShaderStageProgramWrite(0, 0, 1, (uint32_t)row.words.size(), row.words.data(), &text))
            << row.what;
        EXPECT_EQ(log.Count(LOG_ERROR, "GlShaderStageProgram"), 1u) << row.what;
    }
}

class GlShaderStageProgramMesa : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the queries
        // go to the copy in use and no second one is brought in.
        m_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(m_gles);
    }
    void TearDown() override {
        // TearDown also runs when an assertion stops SetUp, and then the handle may still be null.
        if (m_gles) dlclose(m_gles);
        GlDeviceFixture::TearDown();
    }
    // Whether a name still names a GL object of the kind (glIsShader, glIsProgram).
    bool Is(const char* entry, GLuint name) {
        // The entry must be an exported function that takes one name and returns a GLboolean,
        // since the looked-up address is called with that signature.
        return ((GLboolean(*)(GLuint))dlsym(m_gles, entry))(name) != 0;
    }
    void* m_gles = nullptr;
};

// Every operation on both channels and every argument source, one per row, compiles.
TEST_F(GlShaderStageProgramMesa, EveryOperationAndSourceCompiles) {
    // There are 25 rows for operations 2 to 26 and nine for the sources, each on stage 1 behind a
    // default stage 0. With both key infos that makes 68 compilations.
    std::vector<std::vector<Stage>> rows;
    for (uint32_t op = 2; op <= 26; ++op) rows.push_back({{}, {{{1, op}, {4, op}}}});
    for (uint32_t source : {0u, 1u, 2u, 3u, 4u, 6u, 0x10u, 0x20u, 0x30u})
        rows.push_back({{}, {{{1, 4}, {2, source}, {3, source}, {4, 7}, {5, source}, {6, source}}}});
    for (uint32_t keyInfo : {0u, 1u})
        for (const auto& stages : rows) {
            const std::vector<uint32_t> words = Words(stages);
            const GLuint shader =
                IGles3::GlShaderStageProgramCompile(1, 2, keyInfo, (uint32_t)words.size(), words.data());
            EXPECT_NE(shader, 0u) << Write(words, keyInfo);
            // GL ignores a delete of name 0, so a failed compilation needs no branch here.
            g_glApi.glDeleteShader(shader);
        }
}

TEST_F(GlShaderStageProgramMesa, CacheSharesProgramsByWordsAndKey) {
    IGles3::GlShaderCache* cache = IGles3::GlShaderCacheCreate();
    const std::vector<uint32_t> one = Words({MODULATE_DIFFUSE}), two = Words({{}, {{{1, 7}}}});
    const GLuint first =
        IGles3::GlShaderCacheGetStageShader(cache, 0, 0, 1, 0, (uint32_t)one.size(), one.data());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(IGles3::GlShaderCacheGetStageShader(cache, 0, 0, 1, 0, (uint32_t)one.size(), one.data()),
              first);
    // Each key word and the words themselves tell programs apart.
    const uint32_t keys[][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0x1000}};
    // Each new shader is compared with all the earlier ones, not just the first, so two changed
    // keys sharing a program would be caught too.
    std::vector<GLuint> seen = {first};
    for (const auto& k : keys) {
        const GLuint shader = IGles3::GlShaderCacheGetStageShader(cache, k[0], k[1], k[2], k[3],
                                                                  (uint32_t)one.size(), one.data());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), shader), 0) << k[0] << k[1] << k[2] << k[3];
        seen.push_back(shader);
    }
    const GLuint other =
        IGles3::GlShaderCacheGetStageShader(cache, 0, 0, 1, 0, (uint32_t)two.size(), two.data());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), other), 0);
    IGles3::GlShaderCacheDestroy(cache);
    // The caller doesn't own the shaders it gets from the cache: destroying the cache deletes
    // them.
    EXPECT_FALSE(Is("glIsShader", first));
}

TEST_F(GlShaderStageProgramMesa, FailuresDrawWithTheDefaultShaders) {
    IGles3::GlShaderCache* cache = IGles3::GlShaderCacheCreate();
    GrLogCapture log;
    const uint32_t malformed[] = {0x2, 4};
    // The mask and its value are present but the sampler mask is missing, so writing the program
    // fails and the cache hands out its default fragment shader.
    const GLuint shader = IGles3::GlShaderCacheGetStageShader(cache, 0, 0, 1, 0, 2, malformed);
    EXPECT_EQ(shader, IGles3::GlShaderCacheGetDefaultFragment(cache));
    EXPECT_EQ(log.Count(LOG_ERROR, "GlShaderCacheGetStageShader"), 1u);
    // Asked again, the record answers without another attempt.
    EXPECT_EQ(IGles3::GlShaderCacheGetStageShader(cache, 0, 0, 1, 0, 2, malformed), shader);
    EXPECT_EQ(log.Count(LOG_ERROR, "GlShaderCacheGetStageShader"), 1u);
    const GLuint program = IGles3::GlShaderCacheGetDefaultProgram(cache);
    EXPECT_NE(program, 0u);
    EXPECT_EQ(IGles3::GlShaderCacheGetDefaultProgram(cache), program);
    IGles3::GlShaderCacheDestroy(cache);
    // Both names are checked after the cache is gone. GL keeps a deleted shader alive while it is
    // attached to a program, so the default program has to go as well for the shader's name to be
    // free.
    EXPECT_FALSE(Is("glIsProgram", program));
    EXPECT_FALSE(Is("glIsShader", shader));
    // Destroying a null cache must be harmless.
    IGles3::GlShaderCacheDestroy(nullptr);
}

} // namespace
