// ImgConvertTest.cpp: the converters through the driver: decoders into ARGB 8888, encoders out of it (replace
// and blend), the block encoders' edges, modes and keeps, and the red/blue exchange.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One level in caller memory, tight rows.
void Convert(unsigned destFormat, void* dest, unsigned sourceFormat, const void* source, Coord2u dims,
             uint32_t flags = 0, uint32_t* destPalette = nullptr, const uint32_t* sourcePalette = nullptr) {
    void* destBits[2] = {dest, nullptr};
    const void* sourceBits[2] = {source, nullptr};
    ImgBltConvert(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat,
                  nullptr, dims, 1, flags, nullptr);
}

uint32_t DecodeOne(unsigned format, uint32_t stored) {
    uint8_t bytes[4];
    memcpy(bytes, &stored, 4);
    uint32_t out = 0;
    Convert(GR_FORMAT_ARGB_8888, &out, format, bytes, {1, 1});
    return out;
}

uint32_t EncodeOne(unsigned format, uint32_t argb) {
    uint32_t out = 0;
    Convert(format, &out, GR_FORMAT_ARGB_8888, &argb, {1, 1});
    return out;
}

uint32_t BitsOf(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

struct PixelCase {
    unsigned format;
    uint32_t stored, argb;
};

} // namespace

TEST(ImgDecode, Pixels) {
    static const PixelCase s_cases[] = {
        {GR_FORMAT_ARGB_4444, 0xF0A5, 0xFF00AA55},
        {GR_FORMAT_ARGB_1555, 0x7FFF, 0x00FFFFFF}, // bit 15 clear: transparent white
        {GR_FORMAT_RGB_565, 0xFFFF, 0xFFFFFFFF},
        {GR_FORMAT_RGB_565, 0x0821, 0xFF080408}, // one step in each field
        {GR_FORMAT_RGB_555, 0xFC00, 0xFFFF0000}, // bit 15 ignored
        {GR_FORMAT_RGB_888, 0x112233, 0xFF112233},
        {GR_FORMAT_AL_88, 0x8040, 0x80404040},
        {GR_FORMAT_AL_44, 0x5A, 0x55AAAAAA},
        {GR_FORMAT_AL_8, 0x40, 0x40404040},
        {GR_FORMAT_A_8, 0x40, 0x40FFFFFF},
        {GR_FORMAT_L_8, 0x40, 0xFF404040},
        {GR_FORMAT_VU_88, 0x0000, 0xFF8080FF},
        {GR_FORMAT_VU_88, 0x807F, 0xFFFF00FF}, // bytes (0x7F, 0x80)
        {GR_FORMAT_XRGB_8888, 0x00123456, 0xFF123456},
        {GR_FORMAT_ABGR_8888, 0x40302010, 0x40102030},
        {GR_FORMAT_R_32F, BitsOf(0.5f), 0xFF7F7F7F}, // floor of 127.5
        {GR_FORMAT_R_32F, BitsOf(1.0f), 0xFFFFFFFF},
        {GR_FORMAT_R_32F, BitsOf(2.0f), 0xFFFEFEFE}, // not clamped: the low 8 bits of 510
        // A file may hold values outside 0..1 that are not numbers at all: they read as 0.
        {GR_FORMAT_R_32F, BitsOf(-0.25f), 0xFF000000},
        {GR_FORMAT_R_32F, BitsOf(std::numeric_limits<float>::quiet_NaN()), 0xFF000000},
        {GR_FORMAT_R_32F, BitsOf(-std::numeric_limits<float>::infinity()), 0xFF000000},
        {GR_FORMAT_R_32F, BitsOf(std::numeric_limits<float>::infinity()), 0xFF000000},
        {GR_FORMAT_R_32F, BitsOf(3e30f), 0xFF000000},
    };
    for (const PixelCase& c : s_cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " value " << std::hex << c.stored);
        EXPECT_EQ(DecodeOne(c.format, c.stored), c.argb);
    }
    uint32_t palette[256] = {};
    palette[3] = 0x80112233;
    const uint8_t index = 3;
    uint32_t out;
    Convert(GR_FORMAT_ARGB_8888, &out, GR_FORMAT_P_8, &index, {1, 1}, 0, nullptr, palette);
    EXPECT_EQ(out, 0x80112233u);
}

TEST(ImgDecode, Blocks) {
    // DXTN: the alpha half's value is red, the format has no alpha.
    uint8_t dxtn[16] = {200, 200, 0, 0, 0, 0, 0, 0};
    const uint32_t c565 = Dn5(128) << 11 | Dn6(64) << 5 | Dn5(32);
    Store16(dxtn + 8, c565);
    Store16(dxtn + 10, c565);
    uint32_t out[16];
    Convert(GR_FORMAT_ARGB_8888, out, GR_FORMAT_DXTN, dxtn, {4, 4});
    EXPECT_EQ(out[0], PixMake(255, 200, Up6(Dn6(64)), Up5(Dn5(32))));

    // DXTA with a0 = a1 = 128 reads (128, 255, 255, 255) everywhere, in either byte order.
    const uint8_t dxta[8] = {128, 128, 0, 0, 0, 0, 0, 0};
    Convert(GR_FORMAT_ARGB_8888, out, GR_FORMAT_DXTA, dxta, {4, 4});
    EXPECT_EQ(out[15], 0x80FFFFFFu);
    Convert(GR_FORMAT_ABGR_8888, out, GR_FORMAT_DXTA, dxta, {4, 4});
    EXPECT_EQ(out[15], 0x80FFFFFFu);

    // DXT2: nibble 8 (alpha 136) with a stored channel of 68 un-premultiplies to 128.
    uint8_t dxt2[16];
    memset(dxt2, 0x88, 8);
    const uint32_t c68 = Dn5(68) << 11 | Dn6(68) << 5 | Dn5(68);
    Store16(dxt2 + 8, c68);
    Store16(dxt2 + 10, c68);
    memset(dxt2 + 12, 0, 4);
    Convert(GR_FORMAT_ARGB_8888, out, GR_FORMAT_DXT2, dxt2, {4, 4});
    EXPECT_EQ(PixA(out[0]), 136u);
    EXPECT_EQ(PixG(out[0]), (Up6(Dn6(68)) * 255 + 68) / 136);

    // A DXT1 level of 2 x 2 writes 4 pixels from one block and nothing beyond them.
    uint8_t dxt1[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    uint32_t level[3 * 4];
    for (uint32_t& p : level) p = 0xDEADBEEF;
    void* destBits[2] = {level, nullptr};
    const void* sourceBits[2] = {dxt1, nullptr};
    const unsigned destPitch = 12, sourcePitch = 8;
    ImgBltConvert(destBits, nullptr, GR_FORMAT_ARGB_8888, &destPitch, sourceBits, nullptr, GR_FORMAT_DXT1,
                  &sourcePitch, {2, 2}, 1, 0, nullptr);
    for (unsigned i = 0; i < 12; ++i) {
        const bool inside = i % 3 < 2 && i / 3 < 2;
        EXPECT_EQ(level[i], inside ? 0xFFFFFFFF : 0xDEADBEEF) << i;
    }

    // DXT1 three-colour index 3: alpha 0 with the midpoint colour; in DXT5 the same colour half is opaque.
    uint8_t three[8];
    Store16(three, 0x0000);
    Store16(three + 2, 0xFFFF);
    Store32(three + 4, 0xFFFFFFFF);
    Convert(GR_FORMAT_ARGB_8888, out, GR_FORMAT_DXT1, three, {4, 4});
    EXPECT_EQ(out[0], 0x00808080u);
    uint8_t dxt5[16] = {255, 255, 0, 0, 0, 0, 0, 0};
    memcpy(dxt5 + 8, three, 8);
    Convert(GR_FORMAT_ARGB_8888, out, GR_FORMAT_DXT5, dxt5, {4, 4});
    EXPECT_EQ(out[0], 0xFF808080u);
}

TEST(ImgEncode, Pixels) {
    static const PixelCase s_cases[] = {
        {GR_FORMAT_ARGB_4444, 0x0000, 0x07000000}, // alpha 7: nibble 0
        {GR_FORMAT_ARGB_4444, 0x1000, 0x08000000}, // alpha 8: nibble 1
        {GR_FORMAT_ARGB_4444, 0xE000, 0xF6000000}, // 246: 14
        {GR_FORMAT_ARGB_4444, 0xF000, 0xF7000000}, // 247: 15
        {GR_FORMAT_ARGB_1555, 0x0000, 0x7F000000}, // 127: bit 15 clear
        {GR_FORMAT_ARGB_1555, 0x8000, 0x80000000}, // 128: set
        {GR_FORMAT_RGB_565, 0xFC08, 0x80FF8040},
        {GR_FORMAT_RGB_555, 0x7E08, 0xFFFF8040},
        {GR_FORMAT_RGB_888, 0x302010, 0xFF302010},
        {GR_FORMAT_XRGB_8888, 0x12345678, 0x12345678},
        {GR_FORMAT_AL_88, 0x4080, 0x40808080}, // a grey keeps its value as luminance
        {GR_FORMAT_AL_44, 0x48, 0x40808080},
        {GR_FORMAT_AL_8, 0xFF, 0x00FFFFFF}, // white gives 255; alpha dropped
        {GR_FORMAT_L_8, 0x60, 0xFF606060},
        {GR_FORMAT_A_8, 0x40, 0x40123456},
        {GR_FORMAT_VU_88, 0x7F80, 0xFF00FF00},         // R = 0, G = 255: bytes 0x80, 0x7F
        {GR_FORMAT_ABGR_8888, 0x280A141E, 0x281E140A}, // bytes (10, 20, 30, 40) become (30, 20, 10, 40)
    };
    for (const PixelCase& c : s_cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " from " << std::hex << c.argb);
        EXPECT_EQ(EncodeOne(c.format, c.argb), c.stored);
    }
}

TEST(ImgEncode, PackedFormatsRoundEveryChannelValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t p = PixMake(v ^ 0x33, v, 255 - v, v ^ 0xA5);
        ASSERT_EQ(EncodeOne(GR_FORMAT_RGB_565, p), Dn5(PixR(p)) << 11 | Dn6(PixG(p)) << 5 | Dn5(PixB(p)))
            << v;
        ASSERT_EQ(EncodeOne(GR_FORMAT_ARGB_4444, p),
                  Dn4(PixA(p)) << 12 | Dn4(PixR(p)) << 8 | Dn4(PixG(p)) << 4 | Dn4(PixB(p)))
            << v;
        ASSERT_EQ(EncodeOne(GR_FORMAT_ARGB_1555, p),
                  (PixA(p) >> 7) << 15 | Dn5(PixR(p)) << 10 | Dn5(PixG(p)) << 5 | Dn5(PixB(p)))
            << v;
    }
}

TEST(ImgEncode, PalettedTakesTheTransparentEntryBelowHalfAlpha) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i << 16;
    palette[9] = 0x00000000;
    const uint32_t source[3] = {0xFF400000, 0x7FFF0000, 0x80FF0000};
    uint8_t out[3];
    Convert(GR_FORMAT_P_8, out, GR_FORMAT_ARGB_8888, source, {3, 1}, 0, palette);
    EXPECT_EQ(palette[out[0]] & 0xFFFFFF, 0x420000u); // the 565 red of 0x40 is 0x42
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(palette[out[2]], 0xFFFF0000u);
}

TEST(ImgEncode, BlendsByTheSourceAlphaLevel) {
    const uint32_t dest = 0xFF204060;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        const uint32_t source = alpha << 24 | 0xC0A080;
        uint32_t out = dest;
        Convert(GR_FORMAT_XRGB_8888, &out, GR_FORMAT_ARGB_8888, &source, {1, 1}, GR_BLT_BLEND);
        if (alpha <= 8) {
            ASSERT_EQ(out & 0xFFFFFF, dest & 0xFFFFFF) << alpha;
        }
        if (alpha >= 247) {
            ASSERT_EQ(out & 0xFFFFFF, source & 0xFFFFFF) << alpha;
        }
        ASSERT_EQ(out >> 24, 255u); // the larger alpha
    }
    // Onto ARGB 1555 with the destination bit clear and alpha 100: colour blended, bit 15 stays clear.
    uint32_t d1555 = 0x001F;
    const uint32_t s1555 = 0x64FF0000;
    Convert(GR_FORMAT_ARGB_1555, &d1555, GR_FORMAT_ARGB_8888, &s1555, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(d1555 & 0x8000, 0u);
    EXPECT_NE(d1555 & 0x7C00, 0u);
    // Onto A 8: the larger alpha, colour ignored.
    uint32_t a8 = 0x50;
    const uint32_t s8 = 0x30FFFFFF;
    Convert(GR_FORMAT_A_8, &a8, GR_FORMAT_ARGB_8888, &s8, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(a8 & 0xFF, 0x50u);
    // Onto L 8: the luminance of the blended colour.
    uint32_t l8 = 0x00;
    const uint32_t white = 0xFFFFFFFF;
    Convert(GR_FORMAT_L_8, &l8, GR_FORMAT_ARGB_8888, &white, {1, 1}, GR_BLT_BLEND);
    EXPECT_EQ(l8 & 0xFF, 0xFFu);
    // Every blended channel is the table's split: a blend onto an identical pixel keeps it.
    for (unsigned f = 0; f < 16; ++f)
        for (unsigned v = 0; v < 256; ++v)
            ASSERT_EQ(g_alphaBlendTable[f][v] + g_alphaBlendTable[15 - f][v], v);
    // The blend of every source level, source value and destination value is the sum of the two table rows.
    for (uint32_t alpha = 0; alpha < 256; alpha += 17)
        for (uint32_t s = 0; s < 256; ++s)
            for (uint32_t d = 0; d < 256; ++d) {
                const unsigned f = ImgBlendLevel(alpha);
                const uint32_t blended = ImgBlendPixel(alpha << 24 | s << 8, 0xFF000000 | d << 8, false);
                ASSERT_EQ(PixG(blended), (uint32_t)g_alphaBlendTable[f][s] + g_alphaBlendTable[15 - f][d])
                    << f;
            }
}

TEST(ImgEncodeDxt, EdgesRepeatTheLastPixelRead) {
    // A 6 x 5 level: the right-hand blocks repeat column 1 of their rows; the bottom blocks repeat the last
    // pixel of their only row.
    uint32_t source[6 * 5];
    for (unsigned i = 0; i < 30; ++i) source[i] = 0xFF000000 | (i * 0x080402);
    uint8_t encoded[4 * 16];
    Convert(GR_FORMAT_DXT5, encoded, GR_FORMAT_ARGB_8888, source, {6, 5});
    uint32_t expected[16];
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned row = i / 4, col = i % 4;
        expected[i] = source[row * 6 + 4 + (col < 2 ? col : 1)];
    }
    uint32_t words[4];
    unsigned count;
    ImgDxtEncodeBlock(words, &count, expected, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(memcmp(encoded + 16, words, 16), 0);
    for (unsigned i = 0; i < 16; ++i) expected[i] = source[4 * 6 + (i < 4 ? i : 3)];
    ImgDxtEncodeBlock(words, &count, expected, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(memcmp(encoded + 32, words, 16), 0);
    // A 1 x 1 level is one block of 16 copies.
    const uint32_t one = 0xFF336699;
    uint8_t single[8];
    Convert(GR_FORMAT_DXT1, single, GR_FORMAT_ARGB_8888, &one, {1, 1});
    uint32_t sixteen[16];
    for (uint32_t& p : sixteen) p = one;
    ImgDxtEncodeBlock(words, &count, sixteen, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(memcmp(single, words, 8), 0);
}

TEST(ImgEncodeDxt, NormalMapsCarryRedInTheAlphaHalf) {
    uint32_t source[16];
    for (uint32_t& p : source) p = 0x10203040;
    uint8_t dxtn[16];
    Convert(GR_FORMAT_DXTN, dxtn, GR_FORMAT_ARGB_8888, source, {4, 4});
    uint32_t moved[16], words[4];
    for (uint32_t& p : moved) p = 0x20803040;
    unsigned count;
    ImgDxtEncodeBlock(words, &count, moved, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(memcmp(dxtn, words, 16), 0);
}

TEST(ImgEncodeDxt, KeepingColourOrAlpha) {
    uint32_t first[16], second[16];
    for (unsigned i = 0; i < 16; ++i) {
        first[i] = 0xFF000000 | i * 0x0F0F0F;
        second[i] = (i * 16) << 24 | 0x00C08040;
    }
    // DXT5 keep colour: the colour half is untouched, the alpha half is that of a plain encoding.
    uint8_t block[16], plain[16];
    Convert(GR_FORMAT_DXT5, block, GR_FORMAT_ARGB_8888, first, {4, 4});
    uint8_t colourHalf[8];
    memcpy(colourHalf, block + 8, 8);
    Convert(GR_FORMAT_DXT5, block, GR_FORMAT_ARGB_8888, second, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    Convert(GR_FORMAT_DXT5, plain, GR_FORMAT_ARGB_8888, second, {4, 4});
    EXPECT_EQ(memcmp(block + 8, colourHalf, 8), 0);
    EXPECT_EQ(memcmp(block, plain, 8), 0);

    // Blend with keep alpha into DXT5: the alpha half encodes the destination's decoded alphas.
    uint8_t dest[16];
    uint32_t alphas[16];
    for (unsigned i = 0; i < 16; ++i) alphas[i] = (255 - 10 * i) << 24 | 0x404040;
    Convert(GR_FORMAT_DXT5, dest, GR_FORMAT_ARGB_8888, alphas, {4, 4});
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, dest, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    uint32_t expectedHalf[2];
    ImgDxtEncodeInterpAlpha(expectedHalf, decoded);
    Convert(GR_FORMAT_DXT5, dest, GR_FORMAT_ARGB_8888, second, {4, 4},
            GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    EXPECT_EQ(memcmp(dest, expectedHalf, 8), 0);

    // DXT1 keep alpha: a transparent texel stays transparent under an opaque source.
    uint32_t holes[16];
    for (unsigned i = 0; i < 16; ++i) holes[i] = i == 5 ? 0 : 0xFF808080;
    uint8_t dxt1[8];
    Convert(GR_FORMAT_DXT1, dxt1, GR_FORMAT_ARGB_8888, holes, {4, 4});
    Convert(GR_FORMAT_DXT1, dxt1, GR_FORMAT_ARGB_8888, first, {4, 4}, GR_BLT_PRESERVE_DEST_ALPHA);
    ImgDxtDecodeBlock(decoded, dxt1, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(PixA(decoded[i]), i == 5 ? 0u : 255u) << i;

    // DXT1 keep colour: the source's alpha, the destination's colour.
    Convert(GR_FORMAT_DXT1, dxt1, GR_FORMAT_ARGB_8888, first, {4, 4});
    uint32_t before[16];
    ImgDxtDecodeBlock(before, dxt1, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) holes[i] = i < 8 ? 0xFF000000 : 0;
    Convert(GR_FORMAT_DXT1, dxt1, GR_FORMAT_ARGB_8888, holes, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    ImgDxtDecodeBlock(decoded, dxt1, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(PixA(decoded[i]), i < 8 ? 255u : 0u) << i;
    EXPECT_NEAR((double)PixG(decoded[3]), PixG(before[3]), 24);
}

TEST(ImgEncodeDxt, BlendingATransparentSourceKeepsTheTexels) {
    uint32_t dest[16], clear[16];
    for (unsigned i = 0; i < 16; ++i) {
        dest[i] = i % 5 == 0 ? 0x00000000 : 0xFF000000 | (i * 0x101010);
        clear[i] = 0x00FF00FF;
    }
    uint8_t block[8];
    Convert(GR_FORMAT_DXT1, block, GR_FORMAT_ARGB_8888, dest, {4, 4});
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, block, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    Convert(GR_FORMAT_DXT1, block, GR_FORMAT_ARGB_8888, clear, {4, 4}, GR_BLT_BLEND);
    ImgDxtDecodeBlock(after, block, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) {
        ASSERT_EQ(PixA(after[i]), PixA(before[i])) << i;
        if (PixA(before[i])) {

            ASSERT_NEAR((double)PixG(after[i]), PixG(before[i]), 8) << i;
        }
    }
}

TEST(ImgSwap, AbgrBothWays) {
    const uint8_t bytes[4] = {10, 20, 30, 40};
    uint8_t out[4], back[4];
    Convert(GR_FORMAT_ABGR_8888, out, GR_FORMAT_ARGB_8888, bytes, {1, 1});
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 40);
    unsigned passes = 0;
    void* destBits[2] = {back, nullptr};
    const void* sourceBits[2] = {out, nullptr};
    ImgBltConvert(destBits, nullptr, GR_FORMAT_ARGB_8888, nullptr, sourceBits, nullptr, GR_FORMAT_ABGR_8888,
                  nullptr, {1, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);
    // Other formats reach ABGR 8888 through ARGB 8888.
    const uint16_t rgb565 = 0xF800;
    uint32_t abgr = 0;
    Convert(GR_FORMAT_ABGR_8888, &abgr, GR_FORMAT_RGB_565, &rgb565, {1, 1});
    EXPECT_EQ(abgr, 0xFF0000FFu);
}
