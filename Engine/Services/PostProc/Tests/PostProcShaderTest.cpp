// The vertex programs of the passes, run on the reference interpreter: the quad covers the screen, and each
// texture is sampled where its pass needs it (half a texel on, or mapped into a pyramid level's rectangle).
#include "Engine/Gr/Tests/ShaderInterp.h"
#include "Tools/Shader/ShaderAsm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::vector<uint32_t> Assemble(const char* file) {
    std::ifstream in(std::string(POSTPROC_SHADER_DIR) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(ShaderAssemble(text.str(), &tokens, &error)) << file << ": " << error;
    return tokens;
}

struct Out {
    unsigned texCoord; // index of the output, or 8 for the position
    float x, y;
};

struct Case {
    const char* file;
    ShaderVec constants[2];
    float x, y; // the quad vertex
    std::vector<Out> outs;
};

constexpr float W = 1.0f / 320, H = 1.0f / 180;

const Case kCases[] = {
    // Screen corners; the source sampled at its texel centres.
    {"QuadVs.asm", {{{1.0f / 64, 1.0f / 32}}}, 0, 0, {{8, -1, 1}, {0, 0.5f / 64, 0.5f / 32}}},
    {"QuadVs.asm", {{{1.0f / 64, 1.0f / 32}}}, 1, 1, {{8, 1, -1}, {0, 1 + 0.5f / 64, 1 + 0.5f / 32}}},
    {"QuadPlainVs.asm", {}, 1, 0, {{8, 1, 1}, {0, 1, 0}}},
    // A composite: the bloom at its own, smaller surface's texel centres.
    {"QuadBloomVs.asm",
     {{{1.0f / 64, 1.0f / 32}}, {{1.0f / 16, 1.0f / 8}}},
     0,
     1,
     {{8, -1, -1}, {0, 0.5f / 64, 1 + 0.5f / 32}, {1, 0.5f / 16, 1 + 0.5f / 8}}},
    // A 320 x 180 level whose used 160 x 90 lie in its bottom-left corner: (0, 0.5)-(0.5, 1) in texture
    // coordinates. Down: one texel on, clamped one texel inside; up: a quarter texel on, half a texel inside.
    {"HdDownVs.asm",
     {{{0, 0.5f, 0.5f, 1}}, {{W, H}}},
     0,
     0,
     {{8, -1, 1}, {0, W, 0.5f + H}, {1, W, 0.5f + H}, {2, 0.5f - W, 1 - H}}},
    {"HdDownVs.asm", {{{0, 0.5f, 0.5f, 1}}, {{W, H}}}, 1, 1, {{0, 0.5f + W, 1 + H}}},
    {"HdUpVs.asm",
     {{{0, 0.5f, 0.5f, 1}}, {{W, H}}},
     0.5f,
     0.5f,
     {{8, 0, 0}, {0, 0.25f + W / 4, 0.75f + H / 4}, {1, W / 2, 0.5f + H / 2}, {2, 0.5f - W / 2, 1 - H / 2}}},
};

TEST(PostProcShaderTest, VertexProgramsPlaceTheSamples) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        const std::vector<uint32_t> tokens = Assemble(c.file);
        ShaderMachine m = {};
        m.input[0] = {{c.x, c.y, 0, 1}};
        m.constant[0] = c.constants[0];
        m.constant[1] = c.constants[1];
        std::string error;
        ASSERT_TRUE(ShaderInterpRun(tokens.data(), unsigned(tokens.size()), &m, &error)) << error;
        EXPECT_FLOAT_EQ(m.position.v[2], 0.0f);
        EXPECT_FLOAT_EQ(m.position.v[3], 1.0f);
        for (const Out& o : c.outs) {
            const ShaderVec& v = o.texCoord == 8 ? m.position : m.texCoord[o.texCoord];
            EXPECT_NEAR(v.v[0], o.x, 1e-6f) << o.texCoord;
            EXPECT_NEAR(v.v[1], o.y, 1e-6f) << o.texCoord;
        }
    }
}

} // namespace
