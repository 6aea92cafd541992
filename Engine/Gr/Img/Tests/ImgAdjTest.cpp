// ImgAdjTest.cpp: colour adjustment: the builders, the fixed-point transform with its clamp, each format's
// routine and the endpoint remapping of the block formats.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs small images through ImgAdjApply and compares the resulting bytes or pixels with values
// worked out by hand. The level is passed by value, so a test's input stays intact for comparison
// while the adjustment works in place on the copy. Matrices start from the identity and builders
// are applied on top. The tests go from registration and the uncompressed formats to clamping, the
// order of builders, block endpoints and refused arguments.
std::vector<uint8_t> Adjust(unsigned format, Coord2u dims, std::vector<uint8_t> level,
                            const ImgAdjMatrix& m) {
    void* bits[1] = {level.data()};
    ImgAdjApply(bits, format, dims, 1, &m);
    return level;
}

ImgAdjMatrix Identity() {
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    return m;
}

uint32_t AdjustArgb(uint32_t pixel, const ImgAdjMatrix& m) {
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &pixel, 4);
    bytes = Adjust(GR_FORMAT_ARGB_8888, {1, 1}, bytes, m);
    memcpy(&pixel, bytes.data(), 4);
    return pixel;
}

} // namespace

TEST(ImgAdj, Registrations) {
    // Pins the number of registered routines, so adding or removing one has to be matched here.
    EXPECT_EQ(ImgAdjRegistryCount(), 17u);
    for (unsigned format :
         {GR_FORMAT_R_32F, GR_FORMAT_INTZ, GR_FORMAT_ABGR_8888, GR_FORMAT_BGR_888, GR_FORMAT_A_8})
        EXPECT_EQ(ImgAdjFind(format), nullptr) << format;
}

TEST(ImgAdj, IdentityKeepsEveryStoredValue) {
    const unsigned formats[] = {GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_4444,
                                GR_FORMAT_ARGB_1555, GR_FORMAT_RGB_888,   GR_FORMAT_RGB_565,
                                GR_FORMAT_RGB_555,   GR_FORMAT_AL_88,     GR_FORMAT_AL_44,
                                GR_FORMAT_AL_8,      GR_FORMAT_L_8};
    for (unsigned format : formats) {
        const unsigned bytes = ImgFmtGetBitCount(format) / 8;
        // One- and two-byte formats are tested with every value they can store; wider ones get
        // 65536 pseudo-random pixels from a fixed seed, so a failure repeats.
        const uint32_t count = bytes <= 2 ? 1u << (8 * bytes) : 65536;
        std::vector<uint8_t> level((size_t)count * bytes);
        uint32_t seed = format;
        for (uint32_t i = 0; i < count; ++i)
            StorePixel(level.data() + (size_t)i * bytes, bytes,
                       bytes <= 2 ? i : (seed = seed * 1103515245 + 12345));
        std::vector<uint8_t> expected = level;
        // The top bit of this format carries no colour and comes back cleared, so the expected
        // high byte of each pixel loses it.
        if (format == GR_FORMAT_RGB_555)
            for (uint32_t i = 0; i < count; ++i) expected[2 * i + 1] &= 0x7F;
        EXPECT_EQ(Adjust(format, {count, 1}, level, Identity()), expected) << format;
    }
}

TEST(ImgAdj, BuildersAndClamps) {
    ImgAdjMatrix m = Identity();
    ImgAdjBrightnessContrast(0, 0, &m);
    // Zero brightness and contrast collapse every colour to middle grey, while the alpha 0x7F
    // passes through.
    EXPECT_EQ(AdjustArgb(0x7F00FF10, m), 0x7F808080u);
    m = Identity();
    ImgAdjBrightnessContrast(1, 1, &m);
    EXPECT_EQ(AdjustArgb(0x01000000, m), 0x01FFFFFFu);
    m = Identity();
    ImgAdjScaleRgb(-1, -1, -1, &m);
    EXPECT_EQ(AdjustArgb(0xFF808080, m), 0xFF000000u);
    m = Identity();
    ImgAdjScaleRgb(0.2f, 0.5f, 1, &m);
    ImgAdjFixed fixed;
    ImgAdjToFixed(m, &fixed);
    // Coefficients are scaled by 65536 and cut: 0.2 gives 13107.2, stored as 13107.
    EXPECT_EQ(fixed.m[0][0], 13107);
    EXPECT_EQ(fixed.m[1][1], 32768);
    // The first factor acts on the lowest colour byte: 255 * 13107 / 65536 is just under 51 and is
    // cut to 50, or 0x32. The second gives 127.5, cut to 0x7F.
    EXPECT_EQ(AdjustArgb(0xFFFFFFFF, m), 0xFFFF7F32u);
    // Coefficients whose 32-bit sums would wrap: the wide sum clamps.
    m = Identity();
    ImgAdjScaleRgb(20000, -20000, 20000, &m);
    EXPECT_EQ(AdjustArgb(0xFFFFFFFF, m), 0xFFFF00FFu);
    // Even a channel of 1 clamps to 255 at this scale, while the zero channel stays 0.
    EXPECT_EQ(AdjustArgb(0xFF010001, m), 0xFFFF00FFu);
    // Luminance formats take the luminance of the transformed grey; alpha stays.
    m = Identity();
    ImgAdjScaleRgb(0, 0, 2, &m);
    // The grey 100 becomes 200 in the one channel that isn't scaled to zero, and that channel's
    // luminance weight 14443 / 65536 leaves 44.
    EXPECT_EQ(Adjust(GR_FORMAT_AL_88, {1, 1}, {100, 0x42}, m),
              (std::vector<uint8_t>{(uint8_t)((200 * 14443) >> 16), 0x42}));
}

TEST(ImgAdj, BrightnessAppliesBeforeAHueAddedAfterIt) {
    ImgAdjMatrix both = Identity(), first = Identity(), second = Identity();
    ImgAdjBrightnessContrast(0.25f, 0.5f, &both);
    ImgAdjHueSaturationValue(1.0f, 0.7f, 1.2f, &both);
    ImgAdjBrightnessContrast(0.25f, 0.5f, &first);
    ImgAdjHueSaturationValue(1.0f, 0.7f, 1.2f, &second);
    const float pixel[3] = {30, 100, 200};
    // Applies the two separate matrices one after the other in floating point, without rounding or
    // clamping between them. The combined matrix has to agree within 0.01; column 3 is the added
    // offset.
    float mid[3], out[3];
    for (unsigned r = 0; r < 3; ++r)
        mid[r] =
            first.m[r][0] * pixel[0] + first.m[r][1] * pixel[1] + first.m[r][2] * pixel[2] + first.m[r][3];
    for (unsigned r = 0; r < 3; ++r) {
        out[r] = second.m[r][0] * mid[0] + second.m[r][1] * mid[1] + second.m[r][2] * mid[2] + second.m[r][3];
        EXPECT_NEAR(both.m[r][0] * pixel[0] + both.m[r][1] * pixel[1] + both.m[r][2] * pixel[2] +
                        both.m[r][3],
                    out[r], 0.01);
    }
    // Value alone scales greys; saturation 0 makes every colour grey.
    ImgAdjMatrix grey = Identity();
    ImgAdjHueSaturationValue(0.3f, 0, 1, &grey);
    const uint32_t p = AdjustArgb(0xFF2080C0, grey);
    // Each channel is rounded on its own, so the grey channels may differ by one.
    EXPECT_NEAR((double)PixR(p), (double)PixB(p), 1.0);
    EXPECT_NEAR((double)PixG(p), (double)PixB(p), 1.0);
}

TEST(ImgAdj, BlockEndpoints) {
    // Four colours come back bit for bit under the identity, DXT1 and DXT5 (alpha half untouched).
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xC6};
    EXPECT_EQ(Adjust(GR_FORMAT_DXT1, {4, 4}, dxt1, Identity()), dxt1);
    const std::vector<uint8_t> dxt5 = {9,    8,    7,    6,    5,    4,    3,    2,
                                       0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xC6};
    EXPECT_EQ(Adjust(GR_FORMAT_DXT5, {4, 4}, dxt5, Identity()), dxt5);

    // Endpoints made equal: every index 0, no texel transparent.
    ImgAdjMatrix black = Identity();
    ImgAdjScaleRgb(0, 0, 0, &black);
    // Equal endpoints put a DXT1 block in three-colour mode, where index 3 means transparent.
    // Indices left as they were would punch holes into an opaque block.
    EXPECT_EQ(Adjust(GR_FORMAT_DXT1, {4, 4}, dxt1, black), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    // A three-colour block keeps its transparent texels.
    const std::vector<uint8_t> three = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    const std::vector<uint8_t> out = Adjust(GR_FORMAT_DXT1, {4, 4}, three, black);
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, three.data(), DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    ImgDxtDecodeBlock(after, out.data(), DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    // The matrix turns all colours black, so alpha is what remains to tell the texels apart.
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(PixA(after[i]), PixA(before[i])) << i;
    // Swapping a four-colour block's endpoints remaps its indices, so the texels keep their colours' order.
    ImgAdjMatrix invert = Identity();
    ImgAdjBrightnessContrast(0, -1, &invert);
    const std::vector<uint8_t> inverted = Adjust(GR_FORMAT_DXT5, {4, 4}, dxt5, invert);
    // The colour endpoints follow the 8 alpha bytes. Inversion reverses their order, and the first
    // has to be the larger again afterwards.
    EXPECT_GT(inverted[8] | inverted[9] << 8, inverted[10] | inverted[11] << 8);
    EXPECT_EQ(std::vector<uint8_t>(inverted.begin(), inverted.begin() + 8),
              std::vector<uint8_t>(dxt5.begin(), dxt5.begin() + 8));

    // 3 levels of a 4 x 1 DXT1 image: one block each.
    std::vector<uint8_t> chain(24);
    // Levels of 4 x 1, 2 x 1 and 1 x 1 each round up to one 8-byte block. All start with non-zero
    // bytes, so a level that was passed over would show in the comparison.
    for (unsigned b = 0; b < 3; ++b) memcpy(chain.data() + 8 * b, dxt1.data(), 8);
    void* bits[3] = {chain.data(), chain.data() + 8, chain.data() + 16};
    ImgAdjApply(bits, GR_FORMAT_DXT1, {4, 1}, 3, &black);
    EXPECT_EQ(chain, std::vector<uint8_t>(24, 0));
}

// The patterns match text of the failed assertions, so rewording an assertion breaks these tests.
// The bars are escaped because the pattern is a regular expression.
TEST(ImgAdjDeathTest, Refusals) {
    uint8_t level[4] = {};
    void* bits[1] = {level};
    const ImgAdjMatrix m = Identity();
    EXPECT_DEATH(ImgAdjApply(bits, GR_FORMAT_A_8, {1, 1}, 1, &m), "IMG_FMT_COLOR \\| IMG_FMT_LUMINANCE");
    EXPECT_DEATH(ImgAdjApply(bits, GR_FORMAT_P_8, {1, 1}, 1, &m), "IMG_FMT_PALETTED");
    EXPECT_DEATH(ImgAdjApply(bits, GR_FORMAT_ARGB_8888, {1, 1}, 0, &m), "levels");
    EXPECT_DEATH(ImgAdjApply(bits, GR_FORMAT_ARGB_8888, {1, 1}, 1, nullptr), "matrix");
    // This format has no registered routine, as the first test checks, so the refusal comes from
    // the lookup.
    EXPECT_DEATH(ImgAdjApply(bits, GR_FORMAT_BGR_888, {1, 1}, 1, &m), "adj");
}
