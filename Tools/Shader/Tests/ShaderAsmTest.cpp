// ShaderAsmTest.cpp: the assembler's tokens, its errors, and the round trip through the disassembler for the
// program corpus and for generated vertex programs.
#include "Tools/Shader/ShaderAsm.h"

#include "Engine/Gr/DdiShaderGen.h"
#include "Engine/Gr/Tests/ShaderDisasm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Checks the assembler in three ways: short texts against listed tokens, faulty texts against
// their messages, and token streams sent through the disassembler and back. Assemble is the step
// they share for valid text; a failure there is reported with the text but does not stop the test.
// ExpectRoundTrip takes tokens made from the corpus files or by the vertex program generator, so
// both sources meet the same comparison.
std::vector<uint32_t> Assemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(ShaderAssemble(text, &tokens, &error)) << error << "\n" << text;
    return tokens;
}

// A file that cannot be opened yields an empty string and no error, so the caller has to check for
// empty text.
std::string ReadCorpus(const char* name) {
    std::ifstream in(std::string(SHADER_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShaderAssemble, Tokens) {
    struct Case {
        const char* text;
        std::vector<uint32_t> tokens;
    };
    // In the mad_sat case, 0x80150002 is the destination: register 2, write mask 5 (x = 1 plus z =
    // 4) at bit 16 and the saturate bit at 20. In 0xA0E42035 the low bits 0x35 are the 53 and
    // 0x2000 marks relative addressing. The vs_2_0 mov has length 3 because the address token
    // counts along with destination and source.
    const Case cases[] = {
        {"vs_1_1\nm4x4 oPos, v0, c0",
         {0xFFFE0101, SHADER_OP_M4X4, 0xC00F0000, 0x90E40000, 0xA0E40000, SHADER_END}},
        {"vs_1_1\ndcl_texcoord3 v10\nmad_sat r2.xz, -v3.y, c[a0.x + 53], r1 ; comment",
         {0xFFFE0101, SHADER_OP_DCL, 0x80030005, 0x900F000A, SHADER_OP_MAD, 0x80150002, 0x91550003,
          0xA0E42035, 0x80E40001, SHADER_END}},
        // Shader model 2: lengths in the opcode token and the address token after a relative source.
        {"vs_2_0\nmov r0, c[a0.y + 2]\nend",
         {0xFFFE0200, SHADER_OP_MOV | (3u << 24), 0x800F0000, 0xA0E42002, 0xB0550000, SHADER_END}},
        {"ps_2_0\ndcl_2d s1\ntexldp r0, t0, s1\nmov oC0, r0_bx2.x",
         {0xFFFF0200, SHADER_OP_DCL | (2u << 24), 0x90000000, 0xA00F0801,
          SHADER_OP_TEX | (1u << 16) | (3u << 24), 0x800F0000, 0xB0E40000, 0xA0E40801,
          SHADER_OP_MOV | (2u << 24), 0x800F0800, 0x84000000, SHADER_END}},
        {"ps_1_1\ntex t0\nmov r0, 1-t0",
         {0xFFFF0101, SHADER_OP_TEX, 0xB00F0000, SHADER_OP_MOV, 0x800F0000, 0xB6E40000, SHADER_END}},
        {"vs_1_1\ndef c4, 1.5, -2, 0, 0",
         {0xFFFE0101, SHADER_OP_DEF, 0xA00F0004, 0x3FC00000, 0xC0000000, 0, 0, SHADER_END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Assemble(c.text), c.tokens);
    }
}

TEST(ShaderAssemble, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "no version line"},
        {"xs_1_1", "line 1: expected a version"},
        {"vs_1_1\n\nfoo r0, r1", "line 3: unknown instruction"},
        {"vs_1_1\nmov r0", "line 2: mov takes 2 operands, not 1"},
        {"vs_1_1\nmov r0, q1", "line 2: unknown register"},
        {"vs_1_1\nmov r0.xq, r1", "line 2: bad write mask"},
        {"vs_1_1\nmov r0, r1.xyzwx", "line 2: bad swizzle"},
        {"vs_1_1\nmov r0, r4000", "line 2: register number out of range"},
        {"vs_1_1\nmov_zz r0, r1", "line 2: unknown modifier"},
        {"vs_1_1\ndcl_sideways v0", "line 2: unknown declaration"},
        {"vs_1_1\ndef c0, 1, 2, x, 4", "line 2: bad number"},
        {"vs_1_1\nmova a0.x, r0", "line 2: unknown instruction"}, // shader model 2 and up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with stale contents so that the empty check below proves a failure clears them.
        std::vector<uint32_t> tokens = {1, 2};
        std::string error;
        EXPECT_FALSE(ShaderAssemble(c.text, &tokens, &error));
        // Looks for a part of the message only, so an expected text may leave out the end of it.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(tokens.empty());
    }
}

// Compares tokens and not text, since the disassembler may spell a program differently from its
// source. The ASSERT leaves only this helper, so a caller's loop goes on with its next program.
void ExpectRoundTrip(const std::vector<uint32_t>& tokens) {
    std::string text, error;
    ASSERT_TRUE(ShaderDisassemble(tokens.data(), (unsigned)tokens.size(), &text, &error)) << error << "\n"
                                                                                          << text;
    EXPECT_EQ(Assemble(text), tokens) << text;
}

TEST(ShaderAssemble, CorpusRoundTripsThroughTheDisassembler) {
    for (const char* name : {"ps11.asm", "ps14.asm", "ps20.asm", "ps30.asm", "vs20.asm", "vs30.asm"}) {
        SCOPED_TRACE(name);
        const std::string text = ReadCorpus(name);
        // Catches a missing corpus file, which would otherwise reach the assembler as empty text.
        // This ASSERT ends the whole test, so later names are not tried.
        ASSERT_FALSE(text.empty());
        ExpectRoundTrip(Assemble(text));
    }
}

TEST(ShaderAssemble, GeneratedProgramsRoundTrip) {
    ShaderGenInputs in = {};
    in.skinned = in.normal = in.frame = true;
    in.texSets = 2;
    const uint32_t texGen[] = {0, 0x13, 0x39 | 0x400, 13 | 0x8000, 0x3B | 0x20000 | 0x40000, 0xFFFFFFFF};
    const uint32_t flags[] = {0x80, 0x100 | 2 | (2 << 3),
                              0x300 | 0x400 | 0x800 | 0x1000 | 3 | (1 << 3) | 0x40};
    for (uint32_t f : flags) {
        // Puts the flag value, in decimal, into any failure message of this pass.
        SCOPED_TRACE(f);
        TArray<uint32_t> tokens, map;
        ASSERT_TRUE(ShaderGenVertex(&tokens, &map, f, in, 6, texGen, 8));
        ExpectRoundTrip(std::vector<uint32_t>(tokens.Ptr(), tokens.Ptr() + tokens.Count()));
    }
}

} // namespace
