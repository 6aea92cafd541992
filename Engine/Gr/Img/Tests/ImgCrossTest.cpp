// ImgCrossTest.cpp: direct converters against the road through ARGB 8888, and the transcoders' block cases.
#include "Engine/Gr/Img/ImgLocal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The state is stepped through the pointer, and the comma makes the returned value the new state
// without its low 8 bits. The result therefore has 24 bits and its top byte is 0.
uint32_t NextRandom(uint32_t* seed) {
    return *seed = *seed * 1103515245 + 12345, *seed >> 8;
}

unsigned Pitch(unsigned format, uint32_t width) {
    unsigned pitch;
    ImgBltCalcPitches(format, width, 1, &pitch);
    return pitch;
}
// Size of the largest level alone, used for buffers that hold exactly one level.
size_t LevelBytes(unsigned format, Coord2u dims) {
    return (size_t)ImgCalcFormatLevelSize(format, dims, 0);
}

// A registry key in the order the lookup takes it: destination first, then source, then flags.
struct Member {
    unsigned dest, source;
    uint32_t flags;
};

// One converter on one level of tight rows.
void Apply(const ImgBltConverter* c, void* dest, const void* source, const uint32_t* palette, Coord2u dims) {
    // The destination palette and the inverse table are null, so no paletted format may be the
    // destination here. The palette given is the source's. Pitches come from the formats stored in
    // the converter, so they fit whatever the lookup returned; c must not be null.
    c->Convert(dest, nullptr, nullptr, Pitch(c->destFormat, dims.x), source, palette,
               Pitch(c->sourceFormat, dims.x), dims);
}

// out is taken by value and holds the destination before the call, which blends and the keep flags
// read. The default of 1 x 1 pixel still covers one whole block of a DXT format, so the block
// cases can compare all 8 or 16 bytes.
std::vector<uint8_t> ConvertedBytes(unsigned dest, unsigned source, uint32_t flags,
                                    const std::vector<uint8_t>& in, std::vector<uint8_t> out,
                                    Coord2u dims = {1, 1}) {
    const ImgBltConverter* c = ImgBltRegistryFind({dest, source, flags});
    EXPECT_NE(c, nullptr) << dest << " from " << source;
    // Without a converter the destination comes back unchanged after the failure is noted, so the
    // remaining cases still run.
    if (c) Apply(c, out.data(), in.data(), nullptr, dims);
    return out;
}

} // namespace

// A direct converter is a shortcut and must give the bytes of decoding to ARGB 8888 and encoding
// from there, also in its rounding. A new direct pair can be covered by adding its key to the
// table, as long as both ARGB halves of the road are registered.
TEST(ImgCross, EveryDirectConverterEqualsTheRoadThroughArgb) {
    const Member members[] = {
        {GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0},
        {GR_FORMAT_RGB_565, GR_FORMAT_L_8, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_P_8, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_ARGB_4444, 0},
        {GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, 0},
        {GR_FORMAT_RGB_565, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_L_8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_A_8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5, 0},
        {GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA, 0},
        {GR_FORMAT_RGB_565, GR_FORMAT_DXTL, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXT2, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXT3, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXT4, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXT5, 0},
        {GR_FORMAT_ABGR_8888, GR_FORMAT_DXTL, 0},
        {GR_FORMAT_BGR_888, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_BGR_888, GR_FORMAT_DXT2, 0},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 0},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, GR_BLT_BLEND},
    };
    // The sizes mix whole and cut blocks: 4 x 4 is exactly one, 13 x 7 needs 4 x 2 blocks with the
    // last column one pixel wide, and 32 x 9 needs a third block row for a single pixel row.
    const Coord2u sizes[] = {{1, 1}, {3, 5}, {4, 4}, {13, 7}, {32, 9}};
    uint32_t seed = 99;
    std::vector<uint32_t> palette(256);
    // NextRandom leaves the top byte 0, which would make each entry's alpha 0. Multiplying by a
    // large odd number carries the low bits up into it.
    for (uint32_t& p : palette) p = NextRandom(&seed) * 0x9E3779B1u;
    for (const Member& m : members) {
        for (const Coord2u dims : sizes) {
            std::vector<uint8_t> source(LevelBytes(m.source, dims)), dest(LevelBytes(m.dest, dims));
            for (uint8_t& b : source) b = (uint8_t)NextRandom(&seed);
            // Noise in the destination gives the blend a background. For plain conversions it
            // means that bytes a converter does not write, such as padding, are equal in both
            // results only if both roads leave them alone.
            for (uint8_t& b : dest) b = (uint8_t)NextRandom(&seed);
            // Both roads get their own copy of the same starting bytes.
            std::vector<uint8_t> direct = dest, road = dest;
            Apply(ImgBltRegistryFind({m.dest, m.source, m.flags}), direct.data(), source.data(),
                  palette.data(), dims);
            std::vector<uint32_t> argb((size_t)dims.x * dims.y);
            // Decoding uses flags 0, whatever the member has. The flags act on the destination and
            // so belong to the second step alone.
            Apply(ImgBltRegistryFind({GR_FORMAT_ARGB_8888, m.source, 0}), argb.data(), source.data(),
                  palette.data(), dims);
            Apply(ImgBltRegistryFind({m.dest, GR_FORMAT_ARGB_8888, m.flags}), road.data(), argb.data(),
                  nullptr, dims);
            EXPECT_EQ(direct, road) << m.dest << " from " << m.source << " flags " << m.flags << " at "
                                    << dims.x << "x" << dims.y;
        }
    }
}

// out is the destination before the call and must be as long as expected, since the whole buffers
// are compared.
struct BlockCase {
    const char* what;
    unsigned dest, source;
    uint32_t flags;
    std::vector<uint8_t> in, out, expected;
};

TEST(ImgCross, BytesOfSwapsAndTranscodedBlocks) {
    // All sixteen alpha nibbles are 15. The colour half has the end colours 0xF800 and 0x001F, low
    // byte first, then one index byte for each row of four pixels.
    const std::vector<uint8_t> dxt3Opaque = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0x00, 0xF8, 0x1F, 0x00, 1,    2,    3,    4};
    // No two bytes are alike, so a byte that was wrongly kept, moved or overwritten shows up.
    const std::vector<uint8_t> dest16 = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                         0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11};
    const std::vector<uint8_t> dest8(dest16.begin(), dest16.begin() + 8);
    // The first colour being larger than the second selects four colours in DXT1; otherwise index
    // 3 is transparent. Transparent DXT3 therefore becomes two equal colours with all index bytes
    // 0xFF. Zero-intensity DXTL has alpha index 1 everywhere, which picks the second value, 0, and
    // becomes colours 1 and 0 with 0x55, index 1 everywhere: opaque black. For a DXT1 source with
    // index byte 3, only pixel 0 is transparent, so the DXT3 alpha starts with 0xF0, pixel 0 being
    // the low nibble.
    const BlockCase cases[] = {
        {"ABGR from ARGB",
         GR_FORMAT_ABGR_8888,
         GR_FORMAT_ARGB_8888,
         0,
         {10, 20, 30, 40},
         {0, 0, 0, 0},
         {30, 20, 10, 40}},
        {"ARGB from ABGR",
         GR_FORMAT_ARGB_8888,
         GR_FORMAT_ABGR_8888,
         0,
         {30, 20, 10, 40},
         {0, 0, 0, 0},
         {10, 20, 30, 40}},
        {"BGR from RGB", GR_FORMAT_BGR_888, GR_FORMAT_RGB_888, 0, {10, 20, 30}, {0, 0, 0}, {30, 20, 10}},
        {"BGR from ARGB",
         GR_FORMAT_BGR_888,
         GR_FORMAT_ARGB_8888,
         0,
         {10, 20, 30, 40},
         {0, 0, 0},
         {30, 20, 10}},
        {"UV from VU", GR_FORMAT_UV_88, GR_FORMAT_VU_88, 0, {1, 2}, {0, 0}, {2, 1}},
        {"4444 from A 8", GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0, {0x80}, {0, 0}, {0xFF, 0x8F}},
        {"DXT3 from four-colour DXT1",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT1,
         0,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         dest16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
        {"DXT3 from three-colour DXT1, pixel 0 transparent",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT1,
         0,
         {0x1F, 0x00, 0x00, 0xF8, 3, 0, 0, 0},
         dest16,
         {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xF8, 3, 0, 0, 0}},
        {"DXT5 from four-colour DXT1",
         GR_FORMAT_DXT5,
         GR_FORMAT_DXT1,
         0,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         dest16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
        {"DXT1 from opaque DXT3",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT3,
         0,
         dxt3Opaque,
         dest8,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
        {"DXT1 from transparent DXT3",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT3,
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         dest8,
         {0x00, 0xF8, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"DXT1 from zero-intensity DXTL",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXTL,
         0,
         {0, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 9, 8, 7, 6, 5, 4, 3, 2},
         dest8,
         {0x01, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}},
        {"DXT1 from full-intensity DXTL",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXTL,
         0,
         {255, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2},
         dest8,
         {9, 8, 7, 6, 5, 4, 3, 2}},
        {"DXT5 from DXTA",
         GR_FORMAT_DXT5,
         GR_FORMAT_DXTA,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8},
         dest16,
         {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0}},
        {"DXT5 alpha from DXTA",
         GR_FORMAT_DXT5,
         GR_FORMAT_DXTA,
         GR_BLT_PRESERVE_DEST_RGB,
         {1, 2, 3, 4, 5, 6, 7, 8},
         dest16,
         {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11}},
        {"DXT3 alpha from DXTA of 255",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXTA,
         GR_BLT_PRESERVE_DEST_RGB,
         {255, 0, 0, 0, 0, 0, 0, 0},
         dest16,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11}},
        {"DXT1 keep colour, four onto four",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT1,
         GR_BLT_PRESERVE_DEST_RGB,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         {0x00, 0x07, 0x1F, 0x00, 9, 9, 9, 9},
         {0x00, 0x07, 0x1F, 0x00, 9, 9, 9, 9}},
        {"DXT1 keep colour, pixels 0 and 1 transparent onto four",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT1,
         GR_BLT_PRESERVE_DEST_RGB,
         {0x1F, 0x00, 0x00, 0xF8, 0x0F, 0, 0, 0},
         {0x00, 0x07, 0x1F, 0x00, 9, 9, 9, 9},
         {0x1F, 0x00, 0x00, 0x07, 0x0F, 0, 0, 0}},
        {"DXT1 keep colour, four onto three",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT1,
         GR_BLT_PRESERVE_DEST_RGB,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         {0x1F, 0x00, 0x00, 0x07, 0xFF, 9, 9, 9},
         {0x1F, 0x00, 0x00, 0x07, 0, 0, 0, 0}},
        {"DXT1 keep colour, all transparent onto the same",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT1,
         GR_BLT_PRESERVE_DEST_RGB,
         {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x1F, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x1F, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"DXT3 from opaque DXT2 copies", GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND, dxt3Opaque, dest16,
         dxt3Opaque},
        {"DXT3 from transparent DXT2 stays",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT2,
         GR_BLT_BLEND,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         dest16,
         dest16},
        {"DXT3 from opaque DXT2 keeping alpha",
         GR_FORMAT_DXT3,
         GR_FORMAT_DXT2,
         GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
         dxt3Opaque,
         dest16,
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
        {"DXT1 from opaque DXT3 blend",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT3,
         GR_BLT_BLEND,
         dxt3Opaque,
         dest8,
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
        {"DXT1 from opaque DXT5 onto four colours",
         GR_FORMAT_DXT1,
         GR_FORMAT_DXT5,
         GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
         {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4},
         {0x00, 0x07, 0x1F, 0x00, 9, 9, 9, 9},
         {0x00, 0xF8, 0x1F, 0x00, 1, 2, 3, 4}},
    };
    // Opaque source blocks can be copied whole, and fully transparent ones leave the destination
    // as it is, so those blends are checked to the byte. Keeping the alpha is no obstacle when the
    // destination block has four colours, because such a DXT1 block is opaque already. The last
    // row, 0x0700 over 0x001F, is such a block.
    for (const BlockCase& c : cases)
        EXPECT_EQ(ConvertedBytes(c.dest, c.source, c.flags, c.in, c.out), c.expected) << c.what;
}

// These results are checked after decoding, as pixels, where the bytes alone would say little or
// could be chosen in more than one way.
TEST(ImgCross, DecodedPixelsOfTranscodedBlocks) {
    // DXT5 from a three-colour DXT1 with pixels 0 and 1 transparent: a0 254, a1 255; alphas 0 and 255.
    const std::vector<uint8_t> three = {0x1F, 0x00, 0x00, 0xF8, 0x0F, 0, 0, 0};
    const std::vector<uint8_t> dxt5 =
        ConvertedBytes(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, three, std::vector<uint8_t>(16));
    // With the first alpha below the second, a DXT5 block has 0 and 255 as fixed values at indexes
    // 6 and 7. That gives both alphas a DXT1 pixel can have without rounding.
    EXPECT_EQ(dxt5[0], 0xFE);
    EXPECT_EQ(dxt5[1], 0xFF);
    uint32_t px[16], ref[16];
    // The two blocks are decoded with their own alpha kinds, then compared as whole pixels. The
    // colour of the two transparent pixels has to agree as well, not just their alpha.
    ImgDxtDecodeBlock(px, dxt5.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    ImgDxtDecodeBlock(ref, three.data(), DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(px[i], ref[i]) << i;

    // ABGR from DXTN keeps the alpha half in alpha; ARGB from DXTN moves it into red.
    const std::vector<uint8_t> dxtn = {0x40, 0x40, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const std::vector<uint8_t> abgr =
        ConvertedBytes(GR_FORMAT_ABGR_8888, GR_FORMAT_DXTN, 0, dxtn, std::vector<uint8_t>(4));
    const std::vector<uint8_t> argb =
        ConvertedBytes(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN, 0, dxtn, std::vector<uint8_t>(4));
    // Both alpha ends are 0x40 with index 0, so the alpha half decodes to 0x40. In ABGR byte 3 is
    // alpha. In ARGB byte 2 is red, and its alpha must be filled with 0xFF.
    EXPECT_EQ(abgr[3], 0x40);
    EXPECT_EQ(argb[2], 0x40);
    EXPECT_EQ(argb[3], 0xFF);

    // DXT5 keeping the alpha onto a three-colour DXT1 with pixel 0 transparent: it stays transparent, and the
    // opaque source is blended rather than copied.
    const std::vector<uint8_t> opaque = {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // The destination has 0x001F below 0x0700, so three colours, and index byte 0x03 makes pixel 0
    // the transparent one. Copying the opaque source block would turn that pixel opaque, which the
    // keep-alpha flag forbids.
    const std::vector<uint8_t> out =
        ConvertedBytes(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, opaque,
                       {0x1F, 0x00, 0x00, 0x07, 0x03, 0, 0, 0});
    ImgDxtDecodeBlock(px, out.data(), DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    // Only the alpha of the transparent pixel is checked, since its colour is not seen.
    EXPECT_EQ(PixA(px[0]), 0u);
    // Source colour 0xF800 expands to full red, and at alpha 255 it must replace the old colour in
    // the other fifteen pixels.
    for (unsigned i = 1; i < 16; ++i) EXPECT_EQ(px[i], 0xFFFF0000u) << i;
}
