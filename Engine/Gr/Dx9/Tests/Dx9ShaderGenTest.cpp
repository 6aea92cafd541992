// Dx9ShaderGenTest.cpp: both back ends generate the same program for the same stream.
#include "Engine/Gr/Dx9/Dx9Local.h"
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/GrFvf.h"

#include <gtest/gtest.h>

namespace {

// For six vertex formats, runs both vertex shader generators with the same flags, counts and
// texture generation words, and requires equal token and map arrays. The D3D9 side takes its
// format through IDxFvfFromGr, so a format that conversion changes in meaning shows up as a
// difference too.
TEST(Dx9ShaderGenVertex, SameTokensAndMapAsGlesForEachFormat) {
    const uint32_t formats[] = {
        GR_FVF_POSITION,
        GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
        GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
        GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2),
        GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_TEXCOORDS(2),
        GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(4),
    };
    const uint32_t texGen[] = {0, 0x13 | TEXGEN_REFLECT, 1 | TEXGEN_MATRIX_2D, TEXGEN_DEPTH};
    for (uint32_t gr : formats) {
        SCOPED_TRACE(gr);
        const uint32_t flags = SHADER_FLAG_DIFFUSE | SHADER_FLAG_DUAL | 2 | (1 << SHADER_FLAG_PT_SHIFT);
        TArray<uint32_t> dxTokens, dxMap, glTokens, glMap;
        ASSERT_TRUE(IDx9::IDxShaderGenVertex(&dxTokens, &dxMap, flags, IDx9::IDxFvfFromGr(gr), 4, texGen, 3));
        ASSERT_TRUE(IGles3::IGlShaderGenVertex(&glTokens, &glMap, flags, gr, 4, texGen, 3));
        // The counts are asserted before memcmp, which reads dxTokens.Bytes() from both arrays and
        // would run past the end of a shorter GLES one.
        ASSERT_EQ(dxTokens.Count(), glTokens.Count());
        EXPECT_EQ(memcmp(dxTokens.Ptr(), glTokens.Ptr(), dxTokens.Bytes()), 0);
        ASSERT_EQ(dxMap.Count(), glMap.Count());
        EXPECT_EQ(memcmp(dxMap.Ptr(), glMap.Ptr(), dxMap.Bytes()), 0);
    }
}

} // namespace
