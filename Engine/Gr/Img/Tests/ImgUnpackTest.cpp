// ImgUnpackTest.cpp: alpha unpacking of ARGB 8888 and DXT5 levels and DXT5 alpha sampling.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <vector>

// Checks the alpha remapping that ImgUnpackApply does in place, by mode, and the alpha that
// ImgSampleDxt5 reads at a uv position. The expected values come from tiny levels written by hand,
// in which the bytes outside the alpha serve as markers that must survive. DXT5 blocks take 16
// bytes, the alpha half first: two end values, then sixteen 3-bit indices.
TEST(ImgUnpack, ArgbAlphasByMode) {
    EXPECT_EQ(ImgUnpackerCount(), 4u);
    const uint8_t alphas[5] = {0x00, 0x40, 0x7F, 0x80, 0xFF};
    // Mode 0 gives 0 up to 0x80 and 0xFE for 0xFF, as 2 * (0xFF - 0x80). Mode 1 doubles and
    // clamps: 0x7F becomes 0xFE, 0x80 becomes 0xFF.
    const uint8_t mapped[2][5] = {{0x00, 0x00, 0x00, 0x00, 0xFE}, {0x00, 0x80, 0xFE, 0xFF, 0xFF}};
    for (unsigned mode = 0; mode < 2; ++mode) {
        std::vector<uint32_t> level(5);
        // 5 * 0x123456 is 0x5B05AE, so the colour never carries into the alpha byte.
        for (unsigned i = 0; i < 5; ++i) level[i] = (uint32_t)alphas[i] << 24 | 0x123456 * (i + 1);
        void* bits[1] = {level.data()};
        ImgUnpackApply(bits, GR_FORMAT_ARGB_8888, {5, 1}, 1, mode);
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(level[i], (uint32_t)mapped[mode][i] << 24 | 0x123456 * (i + 1)) << mode << " " << i;
    }
}

TEST(ImgUnpack, Dxt5AlphaHalves) {
    // Block 0: first byte 0, left alone; block 1: alpha 64 everywhere becomes 128; colour halves stay.
    uint8_t level[32] = {0, 200, 1, 2, 3, 4, 5, 6, 9, 9, 9, 9, 9, 9, 9, 9};
    // Both end values are 64 and all indices 0, so each texel reads 64 before the call.
    const uint8_t solid[8] = {64, 64, 0, 0, 0, 0, 0, 0};
    memcpy(level + 16, solid, 8);
    memset(level + 24, 7, 8);
    uint8_t before[32];
    memcpy(before, level, 32);
    void* bits[2] = {level, level + 16};
    ImgUnpackApply(bits, GR_FORMAT_DXT5, {8, 4}, 1, 1);
    EXPECT_EQ(memcmp(level, before, 16), 0);
    EXPECT_EQ(memcmp(level + 24, before + 24, 8), 0);
    uint32_t px[16] = {};
    ImgDxtDecodeInterpAlpha(px, level + 16);
    for (uint32_t p : px) EXPECT_EQ(PixA(p), 128u);
}

TEST(ImgUnpack, SampleDxt5) {
    // a0 255, a1 0, every index 7: (255 + 3) / 7 = 36.
    std::vector<uint8_t> level(64 * 64 * 16, 0);
    const uint8_t eight[8] = {255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(level.data(), eight, 8);
    EXPECT_EQ(ImgSampleDxt5(level.data(), GR_FORMAT_DXT5, {256, 256}, {0, 0}), 36u);
    // uv (1, 1) on 256 x 256 reads texel 15 of the last block.
    uint8_t* last = level.data() + 16 * (64 * 64 - 1);
    const uint8_t six[8] = {0, 255, 0, 0, 0, 0, 0, 0xE0}; // texel 15 index 7 (bits 45-47), the rest 0
    memcpy(last, six, 8);
    EXPECT_EQ(ImgSampleDxt5(level.data(), GR_FORMAT_DXT5, {256, 256}, {1, 1}), 255u);
    // 0.99 of the way across is about texel 252, the first column of the same block, whose index 0
    // selects the end value 0.
    EXPECT_EQ(ImgSampleDxt5(level.data(), GR_FORMAT_DXT5, {256, 256}, {0.99f, 1}), 0u);
    last[7] = 0xC0; // index 6: 0
    EXPECT_EQ(ImgSampleDxt5(level.data(), GR_FORMAT_DXT5, {256, 256}, {1, 1}), 0u);
    // Six-level mode index 2 rounds with + 3: (4 * 10 + 1 * 20 + 3) / 5 = 12.
    const uint8_t mid[8] = {10, 20, 2, 0, 0, 0, 0, 0};
    memcpy(level.data(), mid, 8);
    EXPECT_EQ(ImgSampleDxt5(level.data(), GR_FORMAT_DXT5, {256, 256}, {0, 0}), 12u);
    // On a 2 x 8 level, texel (1, 5) lies in the second block.
    std::vector<uint8_t> tall(32, 0);
    // Two texels of width still take a whole block, so row 5 starts at byte 16. The first block
    // would give 0.
    tall[16] = 77;
    EXPECT_EQ(ImgSampleDxt5(tall.data(), GR_FORMAT_DXT5, {2, 8}, {1, 5.0f / 7}), 77u);
}

TEST(ImgUnpackDeathTest, Refusals) {
    uint8_t level[16] = {};
    void* bits[1] = {level};
    EXPECT_DEATH(ImgUnpackApply(bits, GR_FORMAT_DXT1, {4, 4}, 1, 1), "unpack");
    EXPECT_DEATH(ImgUnpackApply(bits, GR_FORMAT_RGB_565, {4, 4}, 1, 1), "unpack");
    EXPECT_DEATH(ImgSampleDxt5(level, GR_FORMAT_DXT1, {4, 4}, {0, 0}), "format == GR_FORMAT_DXT5");
    // 1.5 breaks the upper bound, yet the expected text quotes the lower one: both bounds stand in
    // one condition, and the message prints it whole.
    EXPECT_DEATH(ImgSampleDxt5(level, GR_FORMAT_DXT5, {4, 4}, {1.5f, 0}), "uv.x >= 0");
}
