// GlShaderGlslTest.cpp: the text the translator writes for small programs, and malformed programs failing
// cleanly.
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Tools/Shader/ShaderAsm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using IGles3::GlslConstants;

// Short assembler listings are turned into tokens, translated, and searched for exact pieces of
// the GLSL text, so no GL context is needed. Table holds the constant names with their register
// words and lends them to the translator; Translate reports a failure but still returns the text,
// and ExpectHas prints that text when a piece is missing. Programs that the assembler could not be
// relied on to produce, such as malformed ones, are written as raw tokens and go to the translator
// directly.
struct Table {
    std::vector<const char*> names;
    std::vector<uint32_t> words;
    // The result points into both vectors, so the Table must outlive its use. The count comes from
    // names alone, so words needs an entry for each name.
    GlslConstants Get() const { return {(uint32_t)names.size(), names.data(), words.data()}; }
};

// The two zeros in the call are the masks of texture stages to flip and to project, so the samples
// in these tests use their coordinates as they are.
std::string Translate(const std::string& source, const Table& table = {}, uint32_t fvf = 1) {
    std::vector<uint32_t> tokens;
    std::string error, text;
    EXPECT_TRUE(ShaderAssemble(source, &tokens, &error)) << error;
    EXPECT_TRUE(
        IGles3::IGlShaderGlslTranslate(tokens.data(), (uint32_t)tokens.size(), table.Get(), fvf, 0, 0, &text))
        << source;
    return text;
}

void ExpectHas(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << text;
}

TEST(GlShaderGlsl, PositionOnlyProgram) {
    // 0x40000 is 4 << 16: four registers from c0, which is why c0 to c3 appear below as
    // grWorldViewProj[0] to [3].
    const std::string text =
        Translate("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0", {{"grWorldViewProj"}, {0x40000}});
    ExpectHas(text, "#version 300 es // vertex shader\nprecision highp float;\n");
    ExpectHas(text, "layout(location = 0) in vec3 a_position;\n");
    ExpectHas(text, "uniform vec4 grWorldViewProj[4];\n");
    // GLSL fills a mat4 by columns, and a vector on its left is dotted with each column. Passing
    // the registers as columns therefore gives the four dot products of m4x4 without a transpose.
    // The attribute has three components, so w is filled in as 1.
    ExpectHas(
        text,
        "    gl_Position = ((vec4(a_position, 1.0).xyzw) * mat4(\n        vec4(grWorldViewProj[0].xyzw),\n"
        "        vec4(grWorldViewProj[1].xyzw),\n        vec4(grWorldViewProj[2].xyzw),\n"
        "        vec4(grWorldViewProj[3].xyzw)\n    ));\n");
    ExpectHas(text, "out vec4 v_fog;\n");
    // Last, the move by half a pixel of the viewport that puts pixel centres where Direct3D 9 has them.
    ExpectHas(text, "uniform vec2 grHalfPixel;\n");
    // Without a fog write the factor is 1: the device's haze leaves what the program draws alone.
    ExpectHas(text, "    v_fog = vec4(1.0);\n    gl_Position.xy += grHalfPixel * gl_Position.w;\n}\n");
}

TEST(GlShaderGlsl, Statements) {
    // A part may stand anywhere in the text: the search checks presence, not the order of parts.
    struct Case {
        const char* source;
        std::vector<std::string> parts;
    };
    // Some results need tracing. Bone indices are read through .zyxw, so v1.z ends at the
    // attribute's x, its first byte. cmp takes its second source where the first is at least 0, so
    // mix switches to the third where lessThan is true. _bx2 comes before the minus: 0.25 becomes
    // -0.5, then 0.5. The check after the loop picks the fog program as cases[9], so a case
    // inserted ahead of it shifts that index.
    const Case cases[] = {
        {"vs_1_1\ndef c0, 1, 2, 3, 4\nmov r1.y, c0.xxxx\nmov r1.x, c0",
         {"    vec4 c_0000 = vec4(1.000000, 2.000000, 3.000000, 4.000000);\n\n    vec4 r1 = vec4(0.0);\n\n",
          "    r1.y = (c_0000.xxxx).x;\n", "    r1.x = (c_0000.xyzw).x;\n"}},
        {"vs_1_1\nmov_sat r0, c1\nmov_sat_x2 r2.xy, c1", // saturate counts only without a shift
         {"    r0 = clamp((c_0001.xyzw), 0.0, 1.0);\n",
          "    r2.xy = (c_0001.xyzw).xy;\n    r2.xy *= 2.0;\n"}},
        {"ps_1_1\ntex t0\nmov r0, t0",
         {"uniform sampler2D s_tex0;\n", "in vec4 v_texcoord0;\n",
          "    s0 = (texture(s_tex0, v_texcoord0.xy));\n", "    fragColor = (s0.xyzw);\n",
          "out vec4 fragColor;\n", "    // Handle fog shading\n"}},
        {"vs_1_1\ndcl_position v0\nmov r0, c5",
         {"uniform vec4 grWorldViewProj[4];\n", "r0 = (grWorldViewProj[1].xyzw);"}},
        {"vs_1_1\ndcl_blendindices v1\nmul r0.x, v1.z, c0.x\nmov a0.x, r0.x\nmov r1, c[a0.x + 53]",
         {"layout(location = 1) in vec4 a_blendindices;\n",
          "r0.x = ((a_blendindices.zyxw.zzzz) * (c_0000.xxxx)).x;", "a0.x = (r0.xxxx).x;",
          "uniform vec4 grBones[12];\n", "r1 = (grBones[int(a0.x) + 0]);"}},
        {"vs_2_0\ndcl_position v0\nm4x3 r0.xyz, v0, c[a0.x + 54]",
         {"r0.xyz = ((vec4(a_position, 1.0).xyzw) * mat3x4(\n        vec4(grBones[int(a0.x) + 1]),\n"
          "        vec4(grBones[int(a0.x) + 2]),\n        vec4(grBones[int(a0.x) + 3])\n    )).xyz;"}},
        {"ps_2_0\ndcl t0\ndcl_cube s1\ntexldp r0, t0, s1\ncmp r1, r0, c0, -c1_bx2\nmov oC0, r1",
         {"uniform samplerCube s_tex1;\n", "r0 = (texture(s_tex1, v_texcoord0.xyz / v_texcoord0.w));",
          "r1 = (mix(c_0000.xyzw, -((c_0001 - 0.5) * 2.0).xyzw, vec4(lessThan(r0.xyzw, vec4(0.0)))));"}},
        {"ps_3_0\ndefi i0, 3, 0, 0, 0\nrep i0\nifc_lt r0.x, c0.y\nadd r0, r0, c1\nelse\nmov r0, "
         "c1\nendif\nendrep\nmov oC0, r0",
         {"    vec4 i0 = vec4(3.0, 0.0, 0.0, 0.0);\n", "    for (float i = i0.x; i > 0.0; i -= 1.0) {\n",
          "        if (all(lessThan(r0.xxx, c_0000.yyy))) {\n",
          "            r0 = ((r0.xyzw) + (c_0001.xyzw));\n", "        }\n        else {\n"}},
        {"vs_1_1\nlit r0, c0", {"#error Not implemented GLSL function lit."}},
        {"vs_1_1\ndcl_position v0\nmad oFog, v0.z, c0.z, c0.w", {"out vec4 v_fog;\n", "v_fog = ("}},
    };
    // grWorldViewProj covers c4 to c7 and grBones c53 to c64. So c5 is grWorldViewProj[1], and
    // c[a0.x + 54] is grBones[int(a0.x) + 1]. c0 and c1 lie outside both ranges and keep plain
    // names, c_0000 and c_0001.
    const Table table = {{"grWorldViewProj", "grBones"}, {4 | (4 << 16), 53 | (12 << 16)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Format 3 is a position plus a bone index, which puts a_blendindices at location 1.
        const std::string text = Translate(c.source, table, 3);
        for (const std::string& part : c.parts) ExpectHas(text, part);
    }
    // An oFog write leaves out the default.
    EXPECT_EQ(Translate(cases[9].source).find("v_fog = vec4(1.0);"), std::string::npos);
}

TEST(GlShaderGlsl, InputLocationsFollowTheAttributeTable) {
    // Here fvf is the stream's format, and decl is the single declaration of an otherwise empty
    // vs_1_1 program.
    struct Case {
        uint32_t fvf;
        const char* decl;
        const char* expected;
    };
    // Locations are packed in stream order and do not follow the register number. 0x107 holds
    // position, bone index and normal at 0, 1 and 2, so the first coordinate set lands at 3
    // although it is declared on v7. In 0x341 the tangent frame takes 1 to 3 and the sets start at
    // 4, so set 1 is at 5.
    const Case cases[] = {
        {0x107, "dcl_texcoord0 v7", "layout(location = 3) in vec4 a_texcoord0;"},
        {0x107, "dcl_normal v2", "layout(location = 2) in vec4 a_normal;"},
        {0x341, "dcl_binormal v4", "layout(location = 3) in vec4 a_binormal;"}, // frame parts 1-3
        {0x341, "dcl_texcoord1 v8", "layout(location = 5) in vec4 a_texcoord1;"},
        {0x1, "dcl_color v5", "layout(location = 1) in vec4 a_color;"}, // absent: past the used ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decl);
        ExpectHas(Translate(std::string("vs_1_1\n") + c.decl, {}, c.fvf), c.expected);
    }
}

// A vertex and a pixel program meet through varyings of the same name: before model 3.0 the colour and
// texture registers name them, in model 3.0 the declared usage and index, whatever the register.
TEST(GlShaderGlsl, VaryingNames) {
    struct Case {
        const char* source;
        std::vector<std::string> parts, absent;
    };
    // In the vs_3_0 program o1 is declared as texcoord2. A name taken from the register would be
    // v_texcoord1, which is why that text must be absent. The ps_3_0 program reads the same two
    // usages from v0 and v1 and has to arrive at the same names, or the pair would not link.
    const Case cases[] = {
        {"ps_1_1\nmov r0, v0", {"in vec4 v_output0;\n", "fragColor = (v_output0.xyzw);"}, {}},
        {"ps_2_0\ndcl v1\ndcl t2\nadd r0, v1, t2\nmov oC0, r0",
         {"in vec4 v_output1;\n", "in vec4 v_texcoord2;\n", "r0 = ((v_output1.xyzw) + (v_texcoord2.xyzw));"},
         {}},
        {"vs_2_0\nmov oD1, c0\nmov oT3, c0", {"out vec4 v_output1;\n", "out vec4 v_texcoord3;\n"}, {}},
        {"vs_3_0\ndcl_position o0\ndcl_texcoord2 o1\ndcl_color1 o2\nmov o0, c0\nmov o1, c0\nmov o2, c0",
         {"out vec4 v_texcoord2;\n", "out vec4 v_color1;\n", "gl_Position = (c_0000.xyzw);",
          "v_texcoord2 = (c_0000.xyzw);", "v_color1 = (c_0000.xyzw);"},
         {"v_texcoord1", "v_output"}},
        {"ps_3_0\ndcl_texcoord2 v0\ndcl_color1 v1\nadd r0, v0, v1\nmov oC0, r0",
         {"in vec4 v_texcoord2;\n", "in vec4 v_color1;\n", "r0 = ((v_texcoord2.xyzw) + (v_color1.xyzw));"},
         {"v_output"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string text = Translate(c.source);
        for (const std::string& part : c.parts) ExpectHas(text, part);
        for (const std::string& name : c.absent) EXPECT_EQ(text.find(name), std::string::npos) << name;
    }
}

TEST(GlShaderGlsl, CommentsCannotBreakOutOfTheirLine) {
    // A comment carrying a line break and a line continuation.
    const char bytes[8] = {'a', '\n', '#', 'x', '\\', 0, 0, 0};
    // The bytes are copied into words because the token stream consists of 32-bit values; on a
    // little-endian machine they keep their order.
    uint32_t comment[2];
    memcpy(comment, bytes, 8);
    // The high half of a comment token is its length in words, here 2, and the translator steps
    // over that many before it looks for the next opcode.
    const uint32_t tokens[] = {0xFFFE0101, SHADER_OP_COMMENT | (2u << 16), comment[0], comment[1],
                               SHADER_END};
    std::string text;
    ASSERT_TRUE(IGles3::IGlShaderGlslTranslate(tokens, 5, {}, 1, 0, 0, &text));
    // The line break and the backslash each became a space and the zero byte ended the text. Left
    // as they were, #x would start a line of its own as a directive, and the backslash would pull
    // the following line into the comment.
    ExpectHas(text, "    // a #x \n");
}

TEST(GlShaderGlsl, MalformedProgramsFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
    };
    const uint32_t VS = 0xFFFE0101, END = SHADER_END;
    // Destination r0 with a full write mask and source c0 with its components in order; the cases
    // change single fields of these tokens.
    const uint32_t r0 = 0x800F0000, c0 = 0xA0E40000;
    // Each program breaks one rule. The comment, for example, claims 9 words where 2 remain,
    // 0x900F07FF carries register number 2047 in its low eleven bits, and 14u << 24 sets the
    // source modifier field to 14.
    const Case cases[] = {
        {"empty", {}},
        {"not a version", {0x12345678, END}},
        {"no end", {VS, SHADER_OP_MOV, r0, c0}},
        {"operand past the end", {VS, SHADER_OP_MOV, r0}},
        {"unknown opcode", {VS, 0x77, r0, c0, END}},
        {"token group without a row", {VS, 0x0000F000, 5, r0, END}},
        {"declaration of model 4", {0xFFFE0400, SHADER_OP_DCL, 0x80000000, 0x900F0000, END}},
        {"input register 2047", {VS, SHADER_OP_DCL, 0x80000000, 0x900F07FF, END}},
        {"undeclared input", {VS, SHADER_OP_MOV, r0, 0x90E40003, END}},
        {"output register 40", {0xFFFE0300, SHADER_OP_DCL, 0x80000005, 0xE00F0028, END}},
        {"comment past the end", {VS, SHADER_OP_COMMENT | (9u << 16), 0, END}},
        {"source modifier 14", {VS, SHADER_OP_MOV, r0, c0 | (14u << 24), END}},
        {"shift 6", {VS, SHADER_OP_MOV, r0 | (6u << 24), c0, END}},
        {"vertex usage without an attribute", {VS, SHADER_OP_DCL, 0x80000004, 0x900F0000, END}},
        {"sampler type 7", {0xFFFF0200, SHADER_OP_DCL, 0xB8000000, 0xA00F0800, END}},
        {"comparison 7", {0xFFFF0300, SHADER_OP_IFC | (7u << 16), c0, c0, SHADER_OP_ENDIF, END}},
        {"endif without if", {0xFFFF0300, SHADER_OP_ENDIF, END}},
        {"open block", {0xFFFF0300, SHADER_OP_IFC | (1u << 16), c0, c0, END}},
        {"rasterizer output 3", {VS, SHADER_OP_MOV, 0xC00F0003, c0, END}},
        {"pixel input usage 20", {0xFFFF0300, SHADER_OP_DCL, 0x80000014, 0x900F0000, END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        std::string text = "before";
        EXPECT_FALSE(
            IGles3::IGlShaderGlslTranslate(c.tokens.data(), (uint32_t)c.tokens.size(), {}, 1, 0, 0, &text));
        // A refusal is reported exactly once, however the program is broken.
        EXPECT_EQ(log.Count(LOG_ERROR, "IGlShaderGlslTranslate"), 1u);
    }
    // Blocks nested past the limit (each if adds a level of indentation to every line inside it).
    std::vector<uint32_t> nested = {0xFFFF0300};
    // Each ifc takes three tokens: the opcode with comparison 1 in its high half, and two sources.
    for (int i = 0; i < 64; ++i) nested.insert(nested.end(), {SHADER_OP_IFC | (1u << 16), c0, c0});
    for (int i = 0; i < 64; ++i) nested.push_back(SHADER_OP_ENDIF);
    nested.push_back(END);
    std::string nestedText;
    EXPECT_FALSE(
        IGles3::IGlShaderGlslTranslate(nested.data(), (uint32_t)nested.size(), {}, 1, 0, 0, &nestedText));
    // Drops the first ifc, tokens 1 to 3, and then the last endif, which sits just before the end
    // token. That leaves 63 balanced levels, which are accepted where 64 were not.
    nested.erase(nested.begin() + 1, nested.begin() + 4);
    nested.erase(nested.end() - 2);
    EXPECT_TRUE(
        IGles3::IGlShaderGlslTranslate(nested.data(), (uint32_t)nested.size(), {}, 1, 0, 0, &nestedText));
    // A constant's name is written into the GLSL as an identifier, so one with a semicolon must be
    // refused, even when the program itself is only a version and an end token.
    const char* badName = "gr;World";
    const uint32_t word = 0x10000;
    const uint32_t tokens[] = {VS, END};
    std::string text;
    EXPECT_FALSE(IGles3::IGlShaderGlslTranslate(tokens, 2, {1, &badName, &word}, 1, 0, 0, &text));
}

} // namespace
