// ImgDxtTest.cpp: the block codec: colour endpoints and indices of the cases that pin its choices, the alpha
// halves, solid fills, the decoders against the tests' own reference decoder, and a golden hash of the
// encoder.
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/Tests/ImgDxtReference.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Encoded {
    uint32_t word[4];
    unsigned count;
};

Encoded Encode(const uint32_t* source, unsigned alphaEnc, unsigned colorMode) {
    uint32_t px[16];
    memcpy(px, source, sizeof(px));
    Encoded e = {};
    ImgDxtEncodeBlock(e.word, &e.count, px, alphaEnc, colorMode);
    return e;
}

Encoded EncodeSolid(uint32_t colour, unsigned alphaEnc = DXT_ALPHA_BIT,
                    unsigned colorMode = DXT_COLOR_STRAIGHT) {
    uint32_t px[16];
    for (uint32_t& p : px) p = colour;
    return Encode(px, alphaEnc, colorMode);
}

unsigned Index(uint32_t word, unsigned i) {
    return (word >> (2 * i)) & 3;
}

} // namespace

TEST(ImgDxtColour, PinnedCases) {
    struct ColourCase {
        const char* name;
        uint32_t pixel0, others;
        uint32_t c0, c1, indices;
    };
    static const ColourCase s_cases[] = {
        {"white", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFE, 0},
        {"black", 0xFF000000, 0xFF000000, 0x0001, 0x0000, 0x55555555},
        {"all transparent, red first", 0x7FFF0000, 0x00123456, 0xF7FF, 0xF800, 0xFFFFFFFF},
        {"all transparent, black first", 0x00000000, 0x7FFFFFFF, 0x0000, 0x0001, 0xFFFFFFFF},
    };
    for (const ColourCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        uint32_t px[16];
        px[0] = c.pixel0;
        for (unsigned i = 1; i < 16; ++i) px[i] = c.others;
        const Encoded e = Encode(px, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
        ASSERT_EQ(e.count, 2u);
        EXPECT_EQ(e.word[0] & 0xFFFF, c.c0);
        EXPECT_EQ(e.word[0] >> 16, c.c1);
        EXPECT_EQ(e.word[1], c.indices);
    }
    // Alpha 127 is transparent, 128 opaque.
    EXPECT_EQ(EncodeSolid(0x7F808080).word[1], 0xFFFFFFFFu);
    EXPECT_NE(EncodeSolid(0x80808080).word[1], 0xFFFFFFFFu);
}

TEST(ImgDxtColour, PartlyTransparentBlocksUseThreeColours) {
    std::mt19937 rng(7);
    for (unsigned opaque = 1; opaque < 16; ++opaque)
        for (unsigned round = 0; round < 50; ++round) {
            uint32_t px[16];
            for (unsigned i = 0; i < 16; ++i) px[i] = (rng() & 0xFFFFFF) | (i < opaque ? 0xFF000000 : 0);
            std::shuffle(px, px + 16, rng);
            const Encoded e = Encode(px, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
            const uint32_t c0 = e.word[0] & 0xFFFF, c1 = e.word[0] >> 16;
            ASSERT_LE(c0, c1) << opaque << " opaque";
            for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(Index(e.word[1], i) == 3, px[i] >> 31 == 0) << i;
        }
}

TEST(ImgDxtColour, OpaqueFormatsNeverReadTheThirdColourEntry) {
    std::mt19937 rng(11);
    for (unsigned round = 0; round < 2000; ++round) {
        uint32_t px[16];
        const uint32_t base = rng();
        for (uint32_t& p : px)
            p = round % 2 ? rng() : (base ^ (rng() & 0x030303)); // wild and near-flat blocks
        const Encoded e = Encode(px, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        const uint32_t c0 = e.word[2] & 0xFFFF, c1 = e.word[2] >> 16;
        ASSERT_TRUE(c0 > c1 || e.word[3] == 0) << round;
    }
}

TEST(ImgDxtAlpha, InterpolatedHalf) {
    uint32_t px[16];
    uint32_t half[2];
    for (unsigned i = 0; i < 16; ++i) px[i] = i % 3 ? 0xFF000000 : 0; // only 0 and 255
    ImgDxtEncodeInterpAlpha(half, px);
    EXPECT_EQ(half[0] & 0xFFFF, 0xFFFEu); // a0 254, a1 255
    uint32_t back[16] = {};
    ImgDxtDecodeInterpAlpha(back, half);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(back[i], px[i]);

    for (unsigned i = 0; i < 16; ++i) px[i] = (17 * i) << 24; // a ramp 0 .. 255
    ImgDxtEncodeInterpAlpha(half, px);
    EXPECT_EQ(half[0] & 0xFFFF, 0x00FFu); // eight-level mode, a0 255, a1 0
    ImgDxtDecodeInterpAlpha(back, half);
    for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR((double)(back[i] >> 24), 17.0 * i, 19) << i;

    for (uint32_t& p : px) p = 128u << 24;
    ImgDxtEncodeInterpAlpha(half, px);
    EXPECT_EQ(half[0], 0x8180u); // a0 128, a1 129, every index 0
    EXPECT_EQ(half[1], 0u);

    ImgDxtEncodeAlphaBlock(half, 255);
    const uint8_t bytes[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(half, bytes, 8), 0);
    ImgDxtDecodeInterpAlpha(back, half);
    EXPECT_EQ(back[9] >> 24, 255u);
}

TEST(ImgDxtAlpha, ExplicitHalfRoundsToTheNearestLevel) {
    struct NibbleCase {
        uint32_t alpha, nibble;
    };
    static const NibbleCase s_cases[] = {{0, 0}, {8, 0}, {9, 1}, {246, 14}, {247, 15}, {255, 15}};
    for (const NibbleCase& c : s_cases) {
        const Encoded e = EncodeSolid(c.alpha << 24 | 0x404040, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        EXPECT_EQ(e.word[0] & 0xF, c.nibble) << c.alpha;
        EXPECT_EQ(e.word[1] >> 28, c.nibble) << c.alpha;
    }
}

TEST(ImgDxtSolid, Compress) {
    struct SolidCase {
        uint32_t colour;
        unsigned three;
        uint32_t c0, c1, indices;
    };
    static const SolidCase s_cases[] = {
        {0xFFFFFF, 1, 0xFFFF, 0xFFFF, 0xAAAAAAAA},
        {0xFFFFFF, 0, 0xFFFF, 0xFFFE, 0},
        {0x000000, 0, 0x0001, 0x0000, 0x55555555},
        {0x808080, 1, 0x7BEF, 0x8410, 0xAAAAAAAA},
    };
    for (const SolidCase& c : s_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour << " three " << c.three);
        uint32_t half[2];
        ImgDxtCompress(half, c.colour, c.three);
        EXPECT_EQ(half[0] & 0xFFFF, c.c0);
        EXPECT_EQ(half[0] >> 16, c.c1);
        EXPECT_EQ(half[1], c.indices);
    }
    // The grey decodes to exactly 128.
    uint32_t half[2], px[16];
    ImgDxtCompress(half, 0x808080, 1);
    ImgDxtDecodeBlock(px, half, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(px[0], 0xFF808080u);
    // Every grey without three-colour mode decodes within two steps.
    for (uint32_t v = 0; v < 256; ++v) {
        ImgDxtCompress(half, v * 0x010101, 0);
        ImgDxtDecodeBlock(px, half, DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
        ASSERT_NEAR((double)PixG(px[0]), v, 2) << v;
        ASSERT_GT(half[0] & 0xFFFF, half[0] >> 16) << v;
    }
}

TEST(ImgDxtModes, PremultipliedAndIntensity) {
    // Premultiplied with alpha 0 stores black; decoding leaves the colour of an alpha-0 pixel as stored.
    const Encoded zero = EncodeSolid(0x00FF8040, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(zero.word[2] & 0xFFFF, 0x0001u);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, zero.word, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(px[0], 0u);
    // Intensity: (200, 100, 50) keeps 200 in the alpha half and about (255, 128, 64) as colour.
    const Encoded lum = EncodeSolid(0xFFC86432, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    EXPECT_EQ(lum.word[0] & 0xFF, 200u);
    ImgDxtDecodeBlock(px, lum.word, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    EXPECT_EQ(PixA(px[0]), 255u);
    EXPECT_NEAR((double)PixR(px[0]), 200, 3);
    EXPECT_NEAR((double)PixG(px[0]), 100, 3);
    EXPECT_NEAR((double)PixB(px[0]), 50, 3);
    const Encoded black = EncodeSolid(0xFF000000, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    ImgDxtDecodeBlock(px, black.word, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    EXPECT_EQ(px[5], 0xFF000000u);
}

TEST(ImgDxtDecode, MatchesTheReferenceOnRandomBlocks) {
    // 100,000 random blocks of each format through the ARGB 8888 decoders and the tests' own decoder.
    // Why fewer under the sanitizers: the sample still holds thousands of blocks of each kind the decoders
    // tell apart (four- and three-colour blocks, both alpha interpolations, every index value).
#if TH_SANITIZED
    constexpr unsigned BLOCKS = 20000;
#else
    constexpr unsigned BLOCKS = 100000;
#endif
    std::mt19937 rng(2024);
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        SCOPED_TRACE(format);
        const unsigned bytes = ImgDxtGetParams(format).blockBytes;
        const ImgBltConverter* decoder = ImgBltRegistryFind({GR_FORMAT_ARGB_8888, format, 0});
        ASSERT_NE(decoder, nullptr);
        for (unsigned n = 0; n < BLOCKS; ++n) {
            uint8_t block[16];
            for (unsigned i = 0; i < bytes; ++i) block[i] = (uint8_t)rng();
            uint32_t ours[16], reference[16];
            decoder->Convert(ours, nullptr, nullptr, 16, block, nullptr, bytes, {4, 4});
            RefDxtDecode(format, block, reference);
            ASSERT_EQ(memcmp(ours, reference, sizeof(ours)), 0) << "block " << n;
        }
    }
}

TEST(ImgDxtEncode, RoundTripsCloseToTheSource) {
    // Smooth gradients survive encoding in every colour format. The search stops once the mean distance per
    // pixel is under about four luma levels, so single channels may miss by a few steps more.
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXT5; ++format) {
        uint32_t px[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = PixMake(format == GR_FORMAT_DXT1 ? 255 : 255 - 4 * i, 40 + 3 * i, 200 - 2 * i,
                            90 + 2 * (i % 4));
        const ImgDxtParams& p = ImgDxtGetParams(format);
        uint32_t words[4], back[16], scratch[16];
        unsigned count;
        memcpy(scratch, px, sizeof(px));
        ImgDxtEncodeBlock(words, &count, scratch, p.alphaEnc, p.colorMode);
        ASSERT_EQ(count * 4, p.blockBytes);
        ImgDxtDecodeBlock(back, words, p.alphaEnc, p.colorMode);
        for (unsigned i = 0; i < 16; ++i)
            for (unsigned ch = 0; ch < 4; ++ch)
                ASSERT_NEAR((double)((back[i] >> (8 * ch)) & 0xFF), (double)((px[i] >> (8 * ch)) & 0xFF), 16)
                    << "format " << format << " pixel " << i << " channel " << ch;
    }
}

TEST(ImgDxtEncode, ALevelEncodesEachBlockAsItWouldAlone) {
    // Runs of equal blocks, a block equal to one two places back, and one that differs from the block before
    // only in its last pixel: the level's blocks equal the blocks encoded one by one, in every format.
    std::mt19937 rng(7);
    uint32_t a[16], b[16], c[16];
    for (unsigned i = 0; i < 16; ++i) {
        a[i] = PixMake(255 - 8 * i, 30 + 9 * i, 200 - 5 * i, 60 + 3 * (i % 4));
        b[i] = rng();
    }
    memcpy(c, b, sizeof(c));
    c[15] ^= 0x00400000;
    const uint32_t* const layout[2][4] = {{a, a, b, a}, {b, c, c, a}};
    uint32_t level[8][16];
    for (unsigned by = 0; by < 2; ++by)
        for (unsigned bx = 0; bx < 4; ++bx)
            for (unsigned i = 0; i < 16; ++i) level[4 * by + i / 4][4 * bx + i % 4] = layout[by][bx][i];
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format) {
        SCOPED_TRACE(format);
        const ImgDxtParams& p = ImgDxtGetParams(format);
        const ImgBltConverter* encoder = ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, 0});
        ASSERT_NE(encoder, nullptr);
        const unsigned pitch = 4 * p.blockBytes;
        uint8_t out[2 * 4 * 16];
        encoder->Convert(out, nullptr, nullptr, pitch, level, nullptr, sizeof(level[0]), {16, 8});
        for (unsigned by = 0; by < 2; ++by)
            for (unsigned bx = 0; bx < 4; ++bx) {
                const Encoded alone = Encode(layout[by][bx], p.alphaEnc, p.colorMode);
                ASSERT_EQ(alone.count * 4, p.blockBytes);
                EXPECT_EQ(memcmp(out + by * pitch + bx * p.blockBytes, alone.word, p.blockBytes), 0)
                    << "block " << bx << ", " << by;
            }
    }
}

TEST(ImgDxtEncode, GoldenHashOfASyntheticSet) {
    // Pins every choice of the encoder: 64 synthetic blocks (gradients, noise, edges, partial transparency)
    // encoded in each block format, hashed with FNV-1a.
    uint32_t hash = 2166136261u;
    std::mt19937 rng(99);
    for (unsigned kind = 0; kind < 64; ++kind) {
        uint32_t source[16];
        for (unsigned i = 0; i < 16; ++i) {
            const uint32_t x = i % 4, y = i / 4, noise = rng();
            switch (kind % 4) {
            case 0:
                source[i] = PixMake(255, 16 * x + kind, 16 * y + 3 * kind, 255 - 12 * (x + y));
                break;
            case 1:
                source[i] = noise;
                break;
            case 2:
                source[i] = x < 2 ? 0xFF000000 | (noise & 0x0F0F0F) : 0xFFF0E0D0 ^ (noise & 0x070707);
                break;
            default:
                source[i] = (y < 2 ? 0xFF000000 : (noise & 0x7F000000)) | (kind * 0x030507 + 0x20 * x);
                break;
            }
        }
        for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format) {
            const ImgDxtParams& p = ImgDxtGetParams(format);
            const Encoded e = Encode(source, p.alphaEnc, p.colorMode);
            for (unsigned w = 0; w < e.count; ++w)
                for (unsigned b = 0; b < 4; ++b) hash = (hash ^ ((e.word[w] >> (8 * b)) & 0xFF)) * 16777619u;
        }
    }
    EXPECT_EQ(hash, 144912100u);
}
