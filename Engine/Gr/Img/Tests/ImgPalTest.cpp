// ImgPalTest.cpp: the inverse palette: exact colours, duplicates, the transparent byte, and palettes with no
// opaque entry.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

namespace {

// A palette of 256 distinct opaque colours whose channels are exact expansions of RGB 565 codes.
void Make565Palette(uint32_t* palette) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t r = (i * 7) & 31, g = (i * 13 + 5) & 63, b = (i >> 3) & 31;
        palette[i] = PixMake(255, Up5(r), Up6(g), Up5(b));
    }
}

uint32_t Code565(uint32_t p) {
    return Rgb565FromPixel(p);
}

} // namespace

TEST(ImgPal, ExactColoursMapToThemselves) {
    uint32_t palette[256];
    Make565Palette(palette);
    uint8_t* inverse = ImgPalFindNearest(palette);
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned found = inverse[Code565(palette[i])];
        EXPECT_EQ(palette[found], palette[i]) << "entry " << i;
    }
    EXPECT_EQ(inverse[65536], 0); // every alpha 255: the first entry
    EXPECT_EQ(ImgPalHasAlpha(palette), 0u);
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, DuplicatesMapToTheLowerIndex) {
    uint32_t palette[256];
    Make565Palette(palette);
    palette[200] = palette[40];
    palette[41] = palette[40];
    uint8_t* inverse = ImgPalFindNearest(palette);
    EXPECT_EQ(inverse[Code565(palette[40])], 40);
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, TransparentEntries) {
    uint32_t palette[256];
    Make565Palette(palette);
    palette[7] = 0x00FF0000 | (palette[7] & 0xFFFF); // entry 7 alone has alpha 0
    palette[9] &= 0x7FFFFFFF;                        // alpha 127: not opaque either
    uint8_t* inverse = ImgPalFindNearest(palette);
    EXPECT_EQ(inverse[65536], 7);
    EXPECT_EQ(ImgPalHasAlpha(palette), 1u);
    for (unsigned c = 0; c < 65536; ++c) ASSERT_TRUE(inverse[c] != 7 && inverse[c] != 9) << c;
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, NoOpaqueEntryMapsEverythingToZero) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = (i % 128) << 24 | i * 0x010101;
    uint8_t* inverse = ImgPalFindNearest(palette);
    for (unsigned c = 0; c < 65536; ++c) ASSERT_EQ(inverse[c], 0) << c;
    EXPECT_EQ(inverse[65536], 0); // alpha 0 first at entry 0
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, NearestWithinTheBucket) {
    // Two opaque entries: dark grey and light grey. Colours near each go to it.
    uint32_t palette[256] = {};
    palette[3] = 0xFF202020;
    palette[5] = 0xFFD0D0D0;
    uint8_t* inverse = ImgPalFindNearest(palette);
    EXPECT_EQ(inverse[Code565(0xFF282828)], 3);
    EXPECT_EQ(inverse[Code565(0xFFC8C8C8)], 5);
    EXPECT_EQ(inverse[Code565(0xFF000000)], 3);
    EXPECT_EQ(inverse[Code565(0xFFFFFFFF)], 5);
    EXPECT_EQ(inverse[65536], 0);
    ImgPalFreeInverse(inverse);
}
