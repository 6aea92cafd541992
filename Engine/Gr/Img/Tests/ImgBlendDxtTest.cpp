// ImgBlendDxtTest.cpp: blends between DXT blocks of one format: the opaque and transparent shortcuts, the
// combined texels and the saturating add.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

typedef std::array<uint8_t, 16> Block; // DXT1 uses the first 8 bytes

// Blends one 4x4 block. The destination is passed by value, so the caller's block stays as it was
// and can serve several cases. If no converter is registered the check fails and the destination
// is returned unchanged.
Block Blend(unsigned format, uint32_t flags, const Block& source, Block dest) {
    const ImgBltConverter* c = ImgBltRegistryFind({format, format, flags});
    EXPECT_NE(c, nullptr);
    if (c) c->Convert(dest.data(), nullptr, nullptr, 16, source.data(), nullptr, 16, {4, 4});
    return dest;
}

// Bytes not listed stay zero, so a DXT1 block can be given by its 8 bytes and still compare as a
// whole 16-byte array. The list must not be longer than 16.
Block Bytes(std::initializer_list<uint8_t> bytes) {
    Block b = {};
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// The expected result is described relative to the source and destination. The two half-block
// outcomes only make sense for formats with 16-byte blocks, where alpha takes bytes 0 to 7 and
// colour bytes 8 to 15.
struct ShortcutCase {
    const char* what;
    unsigned format;
    uint32_t flags;
    Block source;
    enum { SAME_AS_DEST, SAME_AS_SOURCE, COLOR_HALF_FROM_SOURCE, ALPHA_HALF_FROM_SOURCE } expect;
};

} // namespace

TEST(ImgBlendDxt, ShortcutsOfOpaqueAndTransparentSources) {
    const uint32_t blend = GR_BLT_BLEND, keepAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                   keepColor = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
    // A source is opaque or transparent by its decoded alpha, not by one fixed pattern. In DXT1,
    // 0xF800 before 0x001F means four opaque colours; swapped, index 3 is transparent. The DXT4
    // bytes 0x49, 0x92, 0x24 spell index 1 for every texel, which selects a1 = 0. With a0 = 3 and
    // a1 = 4, index 7 is the constant 255, so that DXT5 block is opaque though both endpoints are
    // small.
    const ShortcutCase cases[] = {
        {"DXT1 four colours copies", GR_FORMAT_DXT1, blend, Bytes({0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}),
         ShortcutCase::SAME_AS_SOURCE},
        {"DXT1 three colours all index 3", GR_FORMAT_DXT1, blend,
         Bytes({0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}), ShortcutCase::SAME_AS_DEST},
        {"DXT1 keep alpha, all index 3", GR_FORMAT_DXT1, keepAlpha,
         Bytes({0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}), ShortcutCase::SAME_AS_DEST},
        {"DXT3 all 15 copies", GR_FORMAT_DXT3, blend,
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 8, 7, 6, 5, 4, 3, 2}),
         ShortcutCase::SAME_AS_SOURCE},
        {"DXT3 all 0", GR_FORMAT_DXT3, blend, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2}),
         ShortcutCase::SAME_AS_DEST},
        {"DXT2 keep alpha copies the colour half as stored", GR_FORMAT_DXT2, keepAlpha,
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 8, 7, 6, 5, 4, 3, 2}),
         ShortcutCase::COLOR_HALF_FROM_SOURCE},
        {"DXT4 a0 = a1 = 0, indices 1", GR_FORMAT_DXT4, blend,
         Bytes({0, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 9, 8, 7, 6, 5, 4, 3, 2}),
         ShortcutCase::SAME_AS_DEST},
        {"DXT5 a0 = 255, indices 0 copies", GR_FORMAT_DXT5, blend,
         Bytes({255, 3, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2}), ShortcutCase::SAME_AS_SOURCE},
        {"DXT5 a1 >= a0, indices 7 copies", GR_FORMAT_DXT5, blend,
         Bytes({3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 8, 7, 6, 5, 4, 3, 2}),
         ShortcutCase::SAME_AS_SOURCE},
        {"DXT5 a0 = 0, indices 0", GR_FORMAT_DXT5, blend,
         Bytes({0, 9, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2}), ShortcutCase::SAME_AS_DEST},
        {"DXT5 keep alpha, opaque", GR_FORMAT_DXT5, keepAlpha,
         Bytes({255, 3, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2}), ShortcutCase::COLOR_HALF_FROM_SOURCE},
        {"DXT5 keep colour, opaque", GR_FORMAT_DXT5, keepColor,
         Bytes({255, 3, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2}), ShortcutCase::ALPHA_HALF_FROM_SOURCE},
    };
    // The 16 bytes all differ from each other, so a half copied to the wrong place or left out
    // shows up in the comparison.
    const Block dest = Bytes(
        {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11});
    for (const ShortcutCase& c : cases) {
        // For DXT1 this is 8, so the zero tail of the source is not expected in the result and the
        // last 8 destination bytes must stay untouched.
        const unsigned bytes = ImgDxtGetParams(c.format).blockBytes;
        Block expected = dest;
        if (c.expect == ShortcutCase::SAME_AS_SOURCE) std::copy_n(c.source.begin(), bytes, expected.begin());
        if (c.expect == ShortcutCase::COLOR_HALF_FROM_SOURCE)
            std::copy_n(c.source.begin() + 8, 8, expected.begin() + 8);
        if (c.expect == ShortcutCase::ALPHA_HALF_FROM_SOURCE)
            std::copy_n(c.source.begin(), 8, expected.begin());
        EXPECT_EQ(Blend(c.format, c.flags, c.source, dest), expected) << c.what;
    }
}

TEST(ImgBlendDxt, AddSaturateLimitsEachChannel) {
    // Each channel is limited on its own and no carry reaches its neighbour: 0x80 + 0x90 and 0xFF
    // + 0x01 both stop at 0xFF, while 0x10 + 0x20 gives 0x30.
    EXPECT_EQ(ImgBltAddSaturate(0x80FF10, 0x900120), 0xFFFF30u);
    EXPECT_EQ(ImgBltAddSaturate(0x010203, 0x040506), 0x050709u);
    EXPECT_EQ(ImgBltAddSaturate(0xFFFFFF, 0xFFFFFF), 0xFFFFFFu);
}

TEST(ImgBlendDxtDeathTest, AddSaturateRefusesAlpha) {
    // Both operands must have an empty top byte. The pattern is a regular expression matched
    // against the assertion text, so the parentheses are escaped, and rewording either assertion
    // breaks this test.
    EXPECT_DEATH(ImgBltAddSaturate(0x01000000, 0), "!\\(a & ~0xffffff\\)");
    EXPECT_DEATH(ImgBltAddSaturate(0, 0x01000000), "!\\(b & ~0xffffff\\)");
}

TEST(ImgBlendDxt, Dxt1KeepAlphaTakesTheSourceColourAndKeepsTransparency) {
    // Source: four-colour pure red. Destination: three-colour, pixels 0 and 5 transparent.
    const Block source = Bytes({0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
    // The endpoints are equal, which selects three-colour mode. The index bytes 0x03 and 0x0C give
    // index 3 to texel 0 and to texel 5 (bits 10 and 11), and index 0 to the rest.
    const Block dest = Bytes({0xE0, 0x07, 0xE0, 0x07, 0x03, 0x0C, 0, 0});
    const Block out = Blend(GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, source, dest);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, out.data(), DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) {
        // Only the alpha of the two kept transparent pixels is checked, since their colour cannot
        // be seen. The others must be exactly the source red, so none of the destination green may
        // remain.
        if (i == 0 || i == 5)
            EXPECT_EQ(PixA(px[i]), 0u) << i;
        else
            EXPECT_EQ(px[i], 0xFFFF0000u) << i;
    }
}

TEST(ImgBlendDxt, MixedBlocksEqualTheRoadThroughArgb) {
    // Straight formats: a mixed block combines texel by texel exactly as the ARGB blend encoder does.
    for (unsigned format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        // 8x8 texels are two rows of two blocks. Block pitches count the bytes of one block row,
        // and the ARGB pitch is 8 * 4 = 32 bytes.
        const Coord2u dims = {8, 8};
        std::vector<uint32_t> sourcePx(64), destPx(64);
        uint32_t seed = 7 + format;
        // The generator relies on unsigned arithmetic wrapping at 32 bits. It fills the alpha byte
        // as well, so the blocks hold mixed alpha and do not take the opaque or transparent
        // shortcut.
        for (uint32_t& p : sourcePx) p = (seed = seed * 1103515245 + 12345);
        for (uint32_t& p : destPx) p = (seed = seed * 1103515245 + 12345);
        const unsigned pitch = 2 * ImgDxtGetParams(format).blockBytes;
        std::vector<uint8_t> source(pitch * 2), dest(pitch * 2);
        const ImgBltConverter* encode = ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, 0});
        encode->Convert(source.data(), nullptr, nullptr, pitch, sourcePx.data(), nullptr, 32, dims);
        encode->Convert(dest.data(), nullptr, nullptr, pitch, destPx.data(), nullptr, 32, dims);
        // Both results start from the same encoded destination, because the converter reads it as
        // the background and then overwrites it.
        std::vector<uint8_t> direct = dest, road = dest;
        ImgBltRegistryFind({format, format, GR_BLT_BLEND})
            ->Convert(direct.data(), nullptr, nullptr, pitch, source.data(), nullptr, pitch, dims);
        std::vector<uint32_t> argb(64);
        // The source is decoded from its blocks instead of using the original texels: encoding
        // already lost precision, and both ways must start from the same colours to agree byte for
        // byte.
        ImgBltRegistryFind({GR_FORMAT_ARGB_8888, format, 0})
            ->Convert(argb.data(), nullptr, nullptr, 32, source.data(), nullptr, pitch, dims);
        ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, GR_BLT_BLEND})
            ->Convert(road.data(), nullptr, nullptr, pitch, argb.data(), nullptr, 32, dims);
        EXPECT_EQ(direct, road) << format;
    }
}

TEST(ImgBlendDxt, ALevelBlendsEachBlockAsItWouldAlone) {
    // Mixed blocks in runs: the same pair again, the same source over another destination, another source
    // over the same destination, and a pair met two blocks back. Each block of the level equals the block
    // blended alone, in every format and both blends.
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXT5; ++format) {
        SCOPED_TRACE(format);
        const unsigned bytes = ImgDxtGetParams(format).blockBytes;
        const ImgBltConverter* encode = ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, 0});
        ASSERT_NE(encode, nullptr);
        // Four source and four destination blocks of random texels; half the source texels transparent in
        // DXT1 so that no block takes the opaque shortcut.
        Block sources[4], dests[4];
        uint32_t seed = 11 + format;
        for (unsigned k = 0; k < 8; ++k) {
            uint32_t px[16];
            for (unsigned i = 0; i < 16; ++i) {
                px[i] = (seed = seed * 1103515245 + 12345);
                // Clearing the alpha of every second source texel leaves each DXT1 source block
                // with both opaque and transparent texels. The destinations, from k = 4 on, keep
                // their random alpha.
                if (k < 4 && format == GR_FORMAT_DXT1 && i % 2) px[i] &= 0xFFFFFF;
            }
            Block& block = k < 4 ? sources[k] : dests[k - 4];
            // Clearing first leaves the upper 8 bytes zero for DXT1, where the encoder fills only
            // the lower half.
            block = {};
            encode->Convert(block.data(), nullptr, nullptr, bytes, px, nullptr, 16, {4, 4});
        }
        // Block 1 repeats block 0, block 2 keeps source 0 over destination 1, and block 3 puts
        // source 1 over that same destination. Block 5 returns to the first pair after three
        // others. A result carried over from an earlier block is only right if both source and
        // destination match, and this order exposes a check of just one.
        const unsigned pairs[][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 2}, {0, 0}, {3, 3}, {3, 3}};
        constexpr unsigned COUNT = sizeof(pairs) / sizeof(pairs[0]);
        // The casts give both list elements one type, which the braced list needs for its type to
        // be deduced.
        for (const uint32_t flags :
             {(uint32_t)GR_BLT_BLEND, (uint32_t)(GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA)}) {
            SCOPED_TRACE(flags);
            const ImgBltConverter* blend = ImgBltRegistryFind({format, format, flags});
            ASSERT_NE(blend, nullptr);
            std::vector<uint8_t> source(COUNT * bytes), dest(COUNT * bytes);
            for (unsigned b = 0; b < COUNT; ++b) {
                memcpy(&source[b * bytes], sources[pairs[b][0]].data(), bytes);
                memcpy(&dest[b * bytes], dests[pairs[b][1]].data(), bytes);
            }
            // The level is a single row of eight blocks, 32 texels wide, so one call passes
            // through all pairs in order and anything kept from block to block comes into play.
            blend->Convert(dest.data(), nullptr, nullptr, COUNT * bytes, source.data(), nullptr,
                           COUNT * bytes, {4 * COUNT, 4});
            for (unsigned b = 0; b < COUNT; ++b) {
                // The reference starts from the unblended destination block, as the level did, and
                // a call with one block has no earlier block in its level to draw on.
                const Block alone = Blend(format, flags, sources[pairs[b][0]], dests[pairs[b][1]]);
                EXPECT_EQ(memcmp(&dest[b * bytes], alone.data(), bytes), 0) << "block " << b;
            }
        }
    }
}
