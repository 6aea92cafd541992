// ImgFmtTest.cpp: format properties, channel masks, the mask search, one-pixel conversion and the precision
// table.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

// Both value and expected are stored pixels, each in the layout of its own format.
struct ConvertCase {
    unsigned dest, source;
    uint32_t value, expected;
};

TEST(ImgFmt, ConvertPixel) {
    // In the 1555 row alpha 0x80 sets bit 15, red gives 31, green 0x80 gives 16 and blue 0x40
    // gives 8, which makes 0xFE08. In the 4444 row each nibble is repeated to fill its byte, so
    // 0xA becomes 0xAA.
    static const ConvertCase s_cases[] = {
        {GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0x80FF8040, 0xFC08}, // red 31, green 32, blue 8
        {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x80FF8040, 0xFE08},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_L_8, 0x7F, 0xFF7F7F7F},  // luminance to grey, alpha 255
        {GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, 0xFF306090, 0x60},  // the mean of the three channels
        {GR_FORMAT_ARGB_8888, GR_FORMAT_AL_8, 0x5A, 0x5A5A5A5A}, // one byte is luminance and alpha
        {GR_FORMAT_A_8, GR_FORMAT_ARGB_8888, 0x12345678, 0x12},
        {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x7FFFFFFF, 0x7FFF},     // alpha below 128 clears bit 15
        {GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_8888, 0x11223344, 0x11223344}, // one mask record: unchanged
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ABGR_8888, 0x11223344, 0x11223344},
        {GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, 0x112233, 0x112233},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_4444, 0xF0A5, 0xFF00AA55},
    };
    for (const ConvertCase& c : s_cases) {
        SCOPED_TRACE(::testing::Message() << c.dest << " from " << c.source << " of " << std::hex << c.value);
        EXPECT_EQ(ImgFmtConvertPixel(c.dest, c.source, c.value), c.expected);
    }
}

TEST(ImgFmt, FindByMasks) {
    struct MaskCase {
        ImgFmtMasks masks;
        unsigned luminance, expected;
    };
    // Masks are listed as blue, green, red, alpha, and a luminance format keeps its mask in the
    // red place. ABGR 8888 shares the masks of the first row, yet the search answers ARGB 8888.
    // GR_FORMATS is the answer when no format matches.
    static const MaskCase s_cases[] = {
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, GR_FORMAT_ARGB_8888},
        {{0, 0, 0xFF, 0}, 1, GR_FORMAT_L_8}, // AL 8's record also has alpha 0xFF
        {{0x1F, 0x3E0, 0x7C00, 0x8000}, 0, GR_FORMAT_ARGB_1555},
        {{0x3, 0xC, 0x30, 0xC0}, 0, GR_FORMATS},
    };
    for (const MaskCase& c : s_cases) EXPECT_EQ(ImgFmtFindByMasks(c.masks, c.luminance), c.expected);
}

TEST(ImgFmt, MasksAndSizes) {
    ImgFmtMasks m;
    ImgFmtGetMasks(&m, GR_FORMAT_RGB_565);
    EXPECT_EQ(m.blue, 0x1Fu);
    EXPECT_EQ(m.green, 0x7E0u);
    EXPECT_EQ(m.red, 0xF800u);
    EXPECT_EQ(m.alpha, 0u);
    // The masks equal those of ARGB 8888, with blue in the low byte, which agrees with
    // ConvertPixel leaving such values unchanged.
    ImgFmtGetMasks(&m, GR_FORMAT_ABGR_8888);
    EXPECT_EQ(m.blue, 0xFFu);
    EXPECT_EQ(m.red, 0xFF0000u);
    EXPECT_EQ(m.alpha, 0xFF000000u);
    ImgFmtGetMasks(&m, GR_FORMAT_VU_88);
    EXPECT_EQ(m.red, 0xFFu);
    EXPECT_EQ(m.green, 0xFF00u);
    // A format without channel masks must clear all four fields, since m still holds the masks of
    // VU 88 at this point.
    ImgFmtGetMasks(&m, GR_FORMAT_R_32F);
    EXPECT_EQ(m.blue | m.green | m.red | m.alpha, 0u);

    Coord2u block;
    // The getter also returns a pointer to the size, so it can be read in the same expression.
    // Formats that are not made of blocks report 1 x 1.
    EXPECT_EQ(ImgFmtGetBlockSize(&block, GR_FORMAT_DXTA)->x, 4u);
    EXPECT_EQ(ImgFmtGetBlockSize(&block, GR_FORMAT_P_8)->y, 1u);
    // A DXT1 block has 64 bits for 16 pixels, hence 4 bits each. The 64 alpha bits of a DXT5 block
    // give the same average.
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_DXT1), 4u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_DXT5), 4u);
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_ABGR_8888)), u"ABGR 8888");
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_DXTN), (uint32_t)(IMG_FMT_COMPRESSED | IMG_FMT_RED_IN_ALPHA));
}

TEST(ImgFmt, PrecisionTable) {
    // Arguments are the destination bits, the source bits and the value. Six bits to eight takes
    // 32 to 128 + 2 = 130, the same as repeating the top bits below.
    EXPECT_EQ(EQ_UP(8, 6, 32), 130u);
    EXPECT_EQ(EQ_DN(5, 8, 132), 16u);
    EXPECT_EQ(EQ_DN(4, 5, 17), 8u);
    EXPECT_EQ(Up5(0), 0u);
    EXPECT_EQ(Up5(31), 255u);
    EXPECT_EQ(Dn4(255), 15u);
    // Dn4 steps from 0 to 1 between 7 and 8.
    EXPECT_EQ(Dn4(7), 0u);
    EXPECT_EQ(Dn4(8), 1u);
    // Narrowing an expanded value gives back the value it came from.
    for (uint32_t v = 0; v < 64; ++v) {
        // The limits keep v within 4 and 5 bits, so one loop can serve all three widths.
        if (v < 16) {
            EXPECT_EQ(Dn4(Up4(v)), v);
        }
        if (v < 32) {
            EXPECT_EQ(Dn5(Up5(v)), v);
        }
        EXPECT_EQ(Dn6(Up6(v)), v);
    }
    ImgPrecInit(); // the start-up check passes again
}

TEST(ImgFmt, AlphaTablesSplitEachValueAndExpandNibbles) {
    ImgAlphaTablesCheck(); // the start-up check passes again
    struct Case {
        unsigned alpha, value, blended;
    };
    // Alpha counts in fifteenths: 7 / 15 of 255 is 119 and 8 / 15 is 136. For alpha 1 the result
    // turns from 0 to 1 between the values 6 and 7, so alpha 14 must give 6 for both to keep the
    // sum.
    const Case cases[] = {{0, 255, 0}, {15, 255, 255}, {7, 255, 119}, {8, 255, 136}, {1, 6, 0}, {1, 7, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(g_alphaBlendTable[c.alpha][c.value], c.blended) << c.alpha << " " << c.value;
        // The two halves of a blend always add back to the value.
        EXPECT_EQ(g_alphaBlendTable[c.alpha][c.value] + g_alphaBlendTable[15 - c.alpha][c.value], c.value);
    }
    EXPECT_EQ(g_alphaExpandTable[15], 0xFF000000u);
}

TEST(ImgFmtDeathTest, RefusesBadFormats) {
    // GR_FORMATS is one past the last format.
    EXPECT_DEATH(ImgFmtClassify(GR_FORMATS), "format < GR_FORMATS");
    // A block format has no single pixel to write, and a P 8 value is an index into a palette this
    // call does not take.
    EXPECT_DEATH(ImgFmtConvertPixel(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, 0), "s_flags\\[destFormat\\]");
    EXPECT_DEATH(ImgFmtConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_P_8, 0), "s_flags\\[sourceFormat\\]");
}
