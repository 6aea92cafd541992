// GlShaderGenTest.cpp: generated vertex programs read the GR_FVF flags of the stream.
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/GrFvf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The input registers a program declares, in order.
std::vector<uint32_t> DeclaredInputs(const TArray<uint32_t>& tokens) {
    std::vector<uint32_t> inputs;
    for (unsigned i = 0; i + 2 < tokens.Count(); ++i)
        if (tokens[i] == SHADER_OP_DCL && ShaderRegType(tokens[i + 2]) == SHADER_REG_INPUT)
            inputs.push_back(ShaderRegNumber(tokens[i + 2]));
    return inputs;
}

bool Contains(const TArray<uint32_t>& tokens, std::vector<uint32_t> run) {
    for (unsigned i = 0; i + run.size() <= tokens.Count(); ++i)
        if (std::equal(run.begin(), run.end(), tokens.Ptr() + i)) return true;
    return false;
}

TEST(GlShaderGenVertex, InputsFollowTheFormatFlags) {
    struct Case {
        uint32_t fvf;
        std::vector<uint32_t> inputs;
        bool boneIndex, unpack;
    };
    const Case cases[] = {
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), {0, 1, 2, 7}, true, false},
        {GR_FVF_POSITION | GR_FVF_TANGENT_FRAME, {0, 2, 3, 4}, false, true},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_DIFFUSE |
             GR_FVF_TEXCOORDS(3),
         {0, 2, 3, 4, 5, 7, 8, 9},
         false,
         false},
        {GR_FVF_GROUP, {0}, false, false}, // a group without a position is not skinned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        TArray<uint32_t> tokens, map;
        ASSERT_TRUE(IGles3::IGlShaderGenVertex(&tokens, &map, HAZE_NONE << SHADER_FLAG_HAZE_SHIFT, c.fvf, 0,
                                               nullptr, 2));
        EXPECT_EQ(DeclaredInputs(tokens), c.inputs);
        // mov a0.x, r0.x after the index is scaled.
        EXPECT_EQ(Contains(tokens, {SHADER_OP_MOV, ShaderDst(ShaderReg(SHADER_REG_ADDR, 0), SHADER_MASK_X)}),
                  c.boneIndex);
        // mad r.xyz, v3, 2, -1 for the tangent.
        EXPECT_EQ(Contains(tokens, {SHADER_OP_MAD, ShaderDst(ShaderReg(SHADER_REG_TEMP, 0), 7),
                                    ShaderSrc(ShaderReg(SHADER_REG_INPUT, 3))}),
                  c.unpack);
    }
}

} // namespace
