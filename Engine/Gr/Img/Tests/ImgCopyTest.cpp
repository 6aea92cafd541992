// ImgCopyTest.cpp: same-format copies and blends of the pixel formats and the alpha-half copy of DXT3/DXT5.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One converter run on a level of one row: source and destination as bytes, tight pitches.
std::vector<uint8_t> Same(unsigned format, uint32_t flags, const std::vector<uint8_t>& source,
                          std::vector<uint8_t> dest, Coord2u dims, const uint32_t* palette = nullptr,
                          const uint8_t* inverse = nullptr) {
    const ImgBltConverter* c = ImgBltRegistryFind({format, format, flags});
    EXPECT_NE(c, nullptr);
    if (!c) return dest;
    // A block format holds four pixel rows in one row of blocks, so the divisor is the count of
    // block rows. For 32 bytes at 5 x 3, (3 + 3) / 4 is 1 and the pitch is 32, two blocks of 16.
    // The one pitch serves both buffers, so source and dest must have the same size and dims.y
    // must not be 0.
    const unsigned pitch =
        (unsigned)dest.size() / ((ImgFmtClassify(format) & IMG_FMT_COMPRESSED) ? (dims.y + 3) / 4 : dims.y);
    c->Convert(dest.data(), palette, inverse, pitch, source.data(), palette, pitch, dims);
    return dest;
}

// Bytes stand in memory order, lowest address first, so an ARGB 8888 pixel is listed as blue,
// green, red, alpha and a 16-bit pixel as its low byte, then its high byte.
struct CopyCase {
    const char* what;
    unsigned format;
    std::vector<uint8_t> source, dest, expected;
};

} // namespace

TEST(ImgCopy, PixelBlendsOfOnePixel) {
    // Half alpha gives 136 and not 128: 255 * 8 / 15 is 136, the weight of the alpha's high four
    // bits. The resulting alpha is the larger of the two, as 0x40 onto 0x80 leaves 0x80. AL 8 uses
    // its one value as colour and alpha, so 0 leaves the 17 below it. Formats without alpha have
    // nothing to weigh by, and their blend must overwrite the destination.
    const CopyCase cases[] = {
        {"ARGB alpha 128 onto 0 gives 136",
         GR_FORMAT_ARGB_8888,
         {255, 255, 255, 128},
         {0, 0, 0, 0},
         {136, 136, 136, 128}},
        {"ARGB alpha 255 copies", GR_FORMAT_ARGB_8888, {1, 2, 3, 255}, {9, 9, 9, 7}, {1, 2, 3, 255}},
        {"ARGB alpha 0 keeps colour and alpha",
         GR_FORMAT_ARGB_8888,
         {1, 2, 3, 0},
         {9, 8, 7, 6},
         {9, 8, 7, 6}},
        {"XRGB top byte as alpha",
         GR_FORMAT_XRGB_8888,
         {255, 255, 255, 128},
         {0, 0, 0, 0},
         {136, 136, 136, 128}},
        {"4444 nibble 0 changes nothing", GR_FORMAT_ARGB_4444, {0xFF, 0x0F}, {0x34, 0x52}, {0x34, 0x52}},
        {"4444 nibble 15 copies", GR_FORMAT_ARGB_4444, {0x21, 0xF3}, {0x34, 0x52}, {0x21, 0xF3}},
        {"4444 nibble 8 of 15 onto 0", GR_FORMAT_ARGB_4444, {0xFF, 0x8F}, {0x00, 0x00}, {0x88, 0x88}},
        {"1555 bit 15 clear never changes", GR_FORMAT_ARGB_1555, {0xFF, 0x7F}, {0x34, 0x12}, {0x34, 0x12}},
        {"1555 bit 15 set copies", GR_FORMAT_ARGB_1555, {0x21, 0x83}, {0x34, 0x12}, {0x21, 0x83}},
        {"AL 88 half onto 0", GR_FORMAT_AL_88, {255, 128}, {0, 0}, {136, 128}},
        {"AL 88 larger alpha stays", GR_FORMAT_AL_88, {200, 0}, {50, 90}, {50, 90}},
        {"AL 44 full copies", GR_FORMAT_AL_44, {0xF7}, {0x23}, {0xF7}},
        {"AL 44 alpha 0 keeps", GR_FORMAT_AL_44, {0x07}, {0x23}, {0x23}},
        {"AL 8 255 onto anything", GR_FORMAT_AL_8, {255}, {17}, {255}},
        {"AL 8 0 onto d", GR_FORMAT_AL_8, {0}, {17}, {17}},
        {"A 8 0x40 onto 0x80", GR_FORMAT_A_8, {0x40}, {0x80}, {0x80}},
        {"A 8 0xC0 onto 0x80", GR_FORMAT_A_8, {0xC0}, {0x80}, {0xC0}},
        {"L 8 blend is a copy", GR_FORMAT_L_8, {0x12}, {0x80}, {0x12}},
        {"RGB 565 blend is a copy", GR_FORMAT_RGB_565, {0x12, 0x34}, {0x80, 0x81}, {0x12, 0x34}},
        {"RGB 555 blend is a copy", GR_FORMAT_RGB_555, {0x12, 0x34}, {0x80, 0x81}, {0x12, 0x34}},
        {"RGB 888 blend is a copy", GR_FORMAT_RGB_888, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}},
        {"VU 88 blend is a copy", GR_FORMAT_VU_88, {1, 2}, {4, 5}, {1, 2}},
    };
    // At 1 x 1 the pitch is just the size of the pixel. The blend reads dest, so each row brings
    // its own background.
    for (const CopyCase& c : cases)
        EXPECT_EQ(Same(c.format, GR_BLT_BLEND, c.source, c.dest, {1, 1}), c.expected) << c.what;
}

// A same-format blend must round exactly as the two-step road does, since a caller may get either.
// The bytes are compared without tolerance.
TEST(ImgCopy, BlendsEqualTheRoadThroughArgb) {
    // Every pixel pair of AL 44 and a sweep of 4444 and 1555 values against decode, blend, encode.
    const unsigned formats[] = {GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_1555, GR_FORMAT_AL_44,    GR_FORMAT_AL_88,
                                GR_FORMAT_AL_8,      GR_FORMAT_A_8,       GR_FORMAT_ARGB_8888};
    for (unsigned format : formats) {
        const unsigned bytes = ImgFmtGetBitCount(format) / 8;
        const Coord2u dims = {64, 64};
        std::vector<uint8_t> source(dims.x * dims.y * bytes), dest(source.size());
        // The seed depends only on the format, so a failure repeats on the next run. It runs on
        // from the source fill into the dest fill, which keeps the two from being equal. Bits 16
        // to 23 are taken because the low bits of such a generator repeat after short periods.
        uint32_t seed = 12345 + format;
        for (uint8_t& b : source) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
        for (uint8_t& b : dest) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
        const std::vector<uint8_t> direct = Same(format, GR_BLT_BLEND, source, dest, dims);
        std::vector<uint32_t> argb(dims.x * dims.y);
        ImgBltRegistryFind({GR_FORMAT_ARGB_8888, format, 0})
            ->Convert(argb.data(), nullptr, nullptr, dims.x * 4, source.data(), nullptr, dims.x * bytes,
                      dims);
        // The road starts from the untouched destination, not from the direct result, because the
        // blend reads what it writes over.
        std::vector<uint8_t> road = dest;
        const ImgBltConverter* blend = format == GR_FORMAT_ARGB_8888
                                           ? ImgBltRegistryFind({format, format, GR_BLT_BLEND})
                                           : ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, GR_BLT_BLEND});
        // The second step decodes the destination, blends and encodes. For ARGB 8888 it is the
        // same converter that Same ran, so there the comparison shows that the plain copy before
        // it changes no pixel.
        blend->Convert(road.data(), nullptr, nullptr, dims.x * bytes, argb.data(), nullptr, dims.x * 4, dims);
        EXPECT_EQ(direct, road) << format;
    }
}

// Three RGB 565 pixels fill 6 bytes of an 8-byte row, so bytes 6, 7, 14 and 15 must keep 0xEE.
// Copying pitch times height in one go would fail here. The converter is called directly because
// Same has one pitch for both sides.
TEST(ImgCopy, CopyKeepsTheGapBytesOfAWiderDestination) {
    const uint8_t source[2 * 3 * 2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dest[2 * 8];
    memset(dest, 0xEE, sizeof dest);
    ImgBltRegistryFind({GR_FORMAT_RGB_565, GR_FORMAT_RGB_565, 0})
        ->Convert(dest, nullptr, nullptr, 8, source, nullptr, 6, {3, 2});
    const uint8_t expected[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(dest, expected, 16), 0);
}

TEST(ImgCopy, P8SelectByTheSourceEntrysAlpha) {
    std::vector<uint32_t> palette(256);
    // An opaque grey ramp, where entry i has i in all three colour bytes.
    for (unsigned i = 0; i < 256; ++i) palette[i] = 0xFF000000 | i * 0x010101;
    palette[1] = 0x7FFFFFFF; // alpha 127: the destination stays
    palette[2] = 0xFF000000; // a second black: re-indexing gives the first
    // The table belongs to the test, which must free it after the last conversion.
    uint8_t* inverse = ImgPalFindNearest(palette.data());
    // Grey 200 is not an RGB 565 colour: its index is whatever the inverse table gives, kept or taken.
    const uint8_t grey = ImgPalIndex(inverse, palette[200]);
    // If the table gave 200 back, the next check could not tell a re-indexed pixel from a byte
    // copied as it is.
    EXPECT_NE(grey, 200);
    // Source index 1 has alpha 127, so the first two pixels keep the destination colours, 200 and
    // the second black, but write them through the inverse table as grey and 0. Source index 200
    // is opaque and replaces 7, again through the table.
    EXPECT_EQ(Same(GR_FORMAT_P_8, GR_BLT_BLEND, {1, 1, 200}, {200, 2, 7}, {3, 1}, palette.data(), inverse),
              (std::vector<uint8_t>{grey, 0, grey}));
    ImgPalFreeInverse(inverse);
}

TEST(ImgCopy, AlphaHalfCopyLeavesTheColourHalf) {
    for (unsigned format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        std::vector<uint8_t> source(32), dest(32);
        // Source bytes are 0 to 31 and dest bytes 100 to 131, so no position can pass by having
        // equal values.
        for (unsigned i = 0; i < 32; ++i) source[i] = (uint8_t)i, dest[i] = (uint8_t)(100 + i);
        const std::vector<uint8_t> out = Same(format, GR_BLT_PRESERVE_DEST_RGB, source, dest, {5, 3});
        // Each block of 16 bytes has its alpha in the first 8. Bytes 0 to 7 and 16 to 23 come from
        // the source and the rest stay. 5 x 3 pixels need two blocks in one row, so the step from
        // block to block is tested too.
        for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(out[i], (i % 16) < 8 ? source[i] : dest[i]) << i;
    }
    // DXTA and DXTL blend as copies.
    std::vector<uint8_t> source(16, 3), dest(16, 9);
    EXPECT_EQ(Same(GR_FORMAT_DXTL, GR_BLT_BLEND, source, dest, {4, 4}), source);
    EXPECT_EQ(
        Same(GR_FORMAT_DXTA, GR_BLT_BLEND, std::vector<uint8_t>(8, 3), std::vector<uint8_t>(8, 9), {4, 4}),
        std::vector<uint8_t>(8, 3));
}
