// ImgMipTest.cpp: mip generation: the filters of each rule, the halving directions along a chain, block
// levels, and the refusal of formats without routines.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

uint32_t NextRandomPixel(uint32_t* seed) {
    // The state is advanced first and then rotated right by 8 bits, which puts its low byte in the
    // alpha position.
    return *seed = *seed * 1103515245 + 12345, *seed >> 8 | *seed << 24;
}

// Builds level 1 of a 2-level chain whose level 0 holds the given stored pixels; answers level 1's first
// pixel.
uint32_t Shrink(unsigned format, Coord2u dims, const std::vector<uint32_t>& pixels) {
    void** bits = ImgMemAlloc(format, dims, 2, nullptr);
    const unsigned bytes = ImgFmtGetBitCount(format) / 8;
    // Pixels are packed row after row, and only as many bytes of each value are stored as the
    // format uses.
    for (size_t i = 0; i < pixels.size(); ++i) StorePixel((uint8_t*)bits[0] + i * bytes, bytes, pixels[i]);
    // An EXPECT is used because a gtest ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(ImgMipBuild(bits, format, dims, nullptr, 1, 2), 1u);
    const uint32_t out = LoadPixel((const uint8_t*)bits[1], bytes);
    MemFree(bits);
    return out;
}

// The sides choose the filter: 2 x 1 and 1 x 2 average a pair and 2 x 2 averages four pixels.
// Level 1 is a single pixel in each case, so Shrink sees the whole result.
struct FilterCase {
    const char* what;
    unsigned format;
    Coord2u dims;
    std::vector<uint32_t> pixels;
    uint32_t expected;
};

} // namespace

TEST(ImgMip, RegistrationsAndSets) {
    EXPECT_EQ(ImgMipRegistryCount(), 21u);
    // Formats sharing a routine set share its class, so (without type information) its virtual table.
    std::set<const void*> sets;
    for (unsigned format = 0; format < GR_FORMATS; ++format)
        if (const CImgMipShrink* s = ImgMipFindShrink(format)) {
            const void* table;
            // Copies the first pointer-sized bytes of the object, which is where common ABIs keep
            // the virtual table pointer.
            memcpy(&table, (const void*)s, sizeof table);
            sets.insert(table);
        }
    EXPECT_EQ(sets.size(), 16u);
}

// Pixels of equal alpha take a plain mean that rounds halves up: 0x20 and 0x21 give 0x21. With
// different alphas each colour is weighted by its alpha, so opaque red at 0x80 beside a
// transparent pixel keeps red 0xFF while alpha falls to 0x40.
TEST(ImgMip, FiltersOfEachRule) {
    // In the four weighted row, black at alpha 255 faces three whites at alpha 1: the colour is 3
    // * 255 / 258, just under 3 and kept as 2, and the alpha is 258 / 4, kept as 64. For 1555 only
    // opaque pixels give colour, and two of four are needed to set the alpha bit: blues 31 and 16
    // give 23, hence 0x8017. In the 565 row 31 / 4 gives 8 and 63 / 4 gives 16, hence 0x4208.
    const FilterCase cases[] = {
        {"ARGB equal alphas: box", GR_FORMAT_ARGB_8888, {2, 1}, {0xFF102030, 0xFF112131}, 0xFF112131},
        {"ARGB transparent pixel does not darken",
         GR_FORMAT_ARGB_8888,
         {2, 1},
         {0x80FF0000, 0x00000000},
         0x40FF0000},
        {"ARGB four weighted",
         GR_FORMAT_ARGB_8888,
         {2, 2},
         {0xFF000000, 0x01FFFFFF, 0x01FFFFFF, 0x01FFFFFF},
         0x40020202},
        {"XRGB X filtered as alpha", GR_FORMAT_XRGB_8888, {1, 2}, {0x80FF0000, 0x00000000}, 0x40FF0000},
        {"4444 four-bit weights", GR_FORMAT_ARGB_4444, {2, 1}, {0x8F00, 0x0000}, 0x4F00},
        {"1555 one opaque of four", GR_FORMAT_ARGB_1555, {2, 2}, {0x801F, 0x7C00, 0x7C00, 0x7C00}, 0x001F},
        {"1555 two opaque of four", GR_FORMAT_ARGB_1555, {2, 2}, {0x801F, 0x8010, 0x7C00, 0x7C00}, 0x8017},
        {"1555 mixed pair takes the opaque pixel", GR_FORMAT_ARGB_1555, {2, 1}, {0x7FFF, 0x8421}, 0x8421},
        {"1555 equal bits: box", GR_FORMAT_ARGB_1555, {2, 1}, {0x0001, 0x0002}, 0x0002},
        {"RGB 555 top bit 0", GR_FORMAT_RGB_555, {2, 2}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x7FFF},
        {"RGB 565 box", GR_FORMAT_RGB_565, {2, 2}, {0xF800, 0x0000, 0x07E0, 0x001F}, 0x4208},
        {"RGB 888 box", GR_FORMAT_RGB_888, {2, 1}, {0x010203, 0x020304}, 0x020304},
        {"AL 88 weighted", GR_FORMAT_AL_88, {2, 1}, {0x80FF, 0x0000}, 0x40FF},
        {"AL 44 equal alphas", GR_FORMAT_AL_44, {2, 1}, {0xF1, 0xF2}, 0xF2},
        {"A 8 box", GR_FORMAT_A_8, {2, 2}, {0, 1, 1, 1}, 1},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(Shrink(c.format, c.dims, c.pixels), c.expected) << c.what;
    // The alphas sum to zero here, so there is no weight to divide by.
    EXPECT_EQ(ImgMipAverage4(0, 0, 0, 0), 0u);
    // 0x40 * 255 / 0x80 is 127.5, kept as 0x7F.
    EXPECT_EQ(ImgMipUnpremultiply(0x80404040), 0x807F7F7Fu);
    // Red is larger than alpha, so the division would pass 255 and the channel stays at 0xFF.
    EXPECT_EQ(ImgMipUnpremultiply(0x10FF0000), 0x10FF0000u);
    // With alpha 0 there is nothing to divide by and the pixel comes back unchanged.
    EXPECT_EQ(ImgMipUnpremultiply(0x00123456), 0x00123456u);
}

TEST(ImgMip, ChainsHalveTheSidesThatCan) {
    // 256 x 64 halves both sides down to 4 x 1, then the width; 1 x 8 halves the height.
    for (const Coord2u dims : {Coord2u{256, 64}, Coord2u{1, 8}}) {
        const unsigned levels = ImgCalcLevelCount(dims);
        void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
        uint32_t seed = 5;
        for (uint32_t i = 0; i < dims.x * dims.y; ++i) ((uint32_t*)bits[0])[i] = NextRandomPixel(&seed);
        ASSERT_EQ(ImgMipBuild(bits, GR_FORMAT_ARGB_8888, dims, nullptr, 1, levels), 1u);
        Coord2u prev = dims;
        for (unsigned level = 1; level < levels; ++level) {
            const Coord2u next = {prev.x > 1 ? prev.x / 2 : 1, prev.y > 1 ? prev.y / 2 : 1};
            // The expected pixels are computed from the level above as it was built, because each
            // level is made from the previous one and not from level 0.
            const uint32_t* in = (const uint32_t*)bits[level - 1];
            const uint32_t* out = (const uint32_t*)bits[level];
            // Each step is 2 for a side that halves and 1 for a side that is already 1.
            const unsigned sx = prev.x / next.x, sy = prev.y / next.y;
            for (uint32_t y = 0; y < next.y; ++y)
                for (uint32_t x = 0; x < next.x; ++x) {
                    // The first source pixel of the group. In the step from 256 x 64, the pixel x
                    // = 3, y = 1 starts at 2 * 256 + 6 = 518.
                    const uint32_t* at = in + (size_t)y * sy * prev.x + x * sx;
                    // These are the helpers for single groups, so this test covers which pixels
                    // are read and in which direction. The filter values are checked in
                    // FiltersOfEachRule.
                    const uint32_t expected = sx == 2 && sy == 2
                                                  ? ImgMipAverage4(at[0], at[1], at[prev.x], at[prev.x + 1])
                                              : sx == 2 ? ImgMipAverage2(at[0], at[1])
                                                        : ImgMipAverage2(at[0], at[prev.x]);
                    ASSERT_EQ(out[y * next.x + x], expected) << level << " at " << x << "," << y;
                }
            prev = next;
        }
        MemFree(bits);
    }
}

TEST(ImgMip, BlockLevels) {
    // DXT1 4 x 4 to 2 x 2: the one source block feeds all four quadrants.
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 2, nullptr);
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xC6};
    memcpy(bits[0], block, 8);
    ASSERT_EQ(ImgMipBuild(bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 2), 1u);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, bits[1], DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(px[r * 4 + c], px[(r % 2) * 4 + c % 2]) << r << "," << c;
    MemFree(bits);

    // DXT2: a group of four transparent pixels stays transparent and black.
    bits = ImgMemAlloc(GR_FORMAT_DXT2, {8, 8}, 2, nullptr);
    memset(bits[0], 0, 64);
    // The first 8 bytes of each block are the alpha half and stay zero. The colour half gets other
    // bytes, so a black result proves that the colour of transparent pixels does not leak through.
    for (unsigned b = 0; b < 4; ++b) memset((uint8_t*)bits[0] + 16 * b + 8, 0xAB, 8);
    ASSERT_EQ(ImgMipBuild(bits, GR_FORMAT_DXT2, {8, 8}, nullptr, 1, 2), 1u);
    ImgDxtDecodeBlock(px, bits[1], DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
    for (uint32_t p : px) EXPECT_EQ(p, 0u);
    MemFree(bits);

    // A tall DXT5 chain (4 x 64) reads a new block row for every block row.
    bits = ImgMemAlloc(GR_FORMAT_DXT5, {4, 64}, 0, nullptr);
    for (unsigned b = 0; b < 16; ++b) {
        uint32_t solid[16];
        // Block b is a flat grey of b * 16 per channel, so a decoded value tells which source
        // block it came from.
        for (uint32_t& p : solid) p = 0xFF000000 | b * 0x101010;
        unsigned count;
        ImgDxtEncodeBlock((uint32_t*)((uint8_t*)bits[0] + 16 * b), &count, solid, DXT_ALPHA_INTERPOLATED,
                          DXT_COLOR_STRAIGHT);
    }
    ASSERT_EQ(ImgMipBuild(bits, GR_FORMAT_DXT5, {4, 64}, nullptr, 1, ImgCalcLevelCount({4, 64})), 1u);
    ImgDxtDecodeBlock(px, (uint8_t*)bits[1] + 16 * 7, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // Level 1 (2 x 32), block 7: its upper half from source block 14, its lower half from block 15.
    EXPECT_NEAR((double)PixR(px[0]), 14 * 16, 4.0);
    // Index 8 is the first pixel of row 2, the start of the lower half. The tolerance of 4 leaves
    // room for the 5-bit red of the block endpoints.
    EXPECT_NEAR((double)PixR(px[8]), 15 * 16, 4.0);
    MemFree(bits);
}

TEST(ImgMip, ABlockLevelShrinksEachBlockAsItWouldAlone) {
    // Level 0 of 6 x 2 blocks feeds 3 blocks of level 1, each from a 2 x 2 group of flat art: the first two
    // groups equal, the third equal but for its last texel, which changes the lower right quarter of its
    // level 1 block. Each block of level 1 equals the level 1 of its group alone, in every block format.
    std::vector<uint32_t> groupPx[2];
    groupPx[0].assign(64, 0xFF204060);
    groupPx[1] = groupPx[0];
    groupPx[1][63] = 0xFFE0C0A0;
    // Relies on the block formats having consecutive numbers from DXT1 to DXTL.
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format) {
        SCOPED_TRACE(format);
        const unsigned bytes = ImgDxtGetParams(format).blockBytes;
        const ImgBltConverter* encode = ImgBltRegistryFind({format, GR_FORMAT_ARGB_8888, 0});
        ASSERT_NE(encode, nullptr);
        // One 8 x 8 group in its own 2-level chain, and the three groups side by side in another.
        std::vector<uint8_t> groupBlocks[2];
        std::vector<uint8_t> alone[2];
        for (unsigned g = 0; g < 2; ++g) {
            void** bits = ImgMemAlloc(format, {8, 8}, 2, nullptr);
            // The pitches are 2 blocks per destination row and 8 pixels of 4 bytes, 32 in all, per
            // source row.
            encode->Convert(bits[0], nullptr, nullptr, 2 * bytes, groupPx[g].data(), nullptr, 32, {8, 8});
            groupBlocks[g].assign((uint8_t*)bits[0], (uint8_t*)bits[0] + 4 * bytes);
            ASSERT_EQ(ImgMipBuild(bits, format, {8, 8}, nullptr, 1, 2), 1u);
            // Level 1 of an 8 x 8 image is 4 x 4, exactly one block.
            alone[g].assign((uint8_t*)bits[1], (uint8_t*)bits[1] + bytes);
            MemFree(bits);
        }
        // The first two groups are equal and the third differs, so a result carried over from the
        // neighbouring group would pass for block 1 and fail for block 2.
        const unsigned groups[3] = {0, 0, 1};
        void** bits = ImgMemAlloc(format, {24, 8}, 2, nullptr);
        // Group k fills block columns 2k and 2k + 1 in both block rows. The second row of group 1
        // goes from its own block 2 to block 6 + 2 = 8 of the wide level.
        for (unsigned k = 0; k < 3; ++k)
            for (unsigned row = 0; row < 2; ++row)
                memcpy((uint8_t*)bits[0] + row * 6 * bytes + 2 * k * bytes,
                       groupBlocks[groups[k]].data() + row * 2 * bytes, 2 * bytes);
        ASSERT_EQ(ImgMipBuild(bits, format, {24, 8}, nullptr, 1, 2), 1u);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(memcmp((uint8_t*)bits[1] + k * bytes, alone[groups[k]].data(), bytes), 0)
                << "block " << k;
        MemFree(bits);
    }
}

TEST(ImgMip, FormatsWithoutRoutinesAreRefused) {
    for (unsigned format :
         {GR_FORMAT_DXTN, GR_FORMAT_R_32F, GR_FORMAT_P_8, GR_FORMAT_VU_88, GR_FORMAT_UV_88}) {
        void* palette = nullptr;
        // The palette pointer is passed for every format because P 8 is in the list.
        void** bits = ImgMemAlloc(format, {8, 8}, 0, &palette);
        const size_t bytes = (size_t)ImgCalcChainSize(format, {8, 8}, 0);
        memset(bits[0], 0x5A, (size_t)ImgCalcFormatLevelSize(format, {8, 8}, 0));
        for (unsigned level = 1; bits[level]; ++level)
            memset(bits[level], 0xC3, (size_t)ImgCalcFormatLevelSize(format, {8, 8}, level));
        // The smallest level has the lowest address, so a copy that starts there and runs for the
        // chain size covers all levels.
        std::vector<uint8_t> before((uint8_t*)bits[ImgCalcLevelCount({8, 8}) - 1],
                                    (uint8_t*)bits[ImgCalcLevelCount({8, 8}) - 1] + bytes);
        // The queue is created before the call so that it catches the message. A refusal must
        // return 0, log exactly one error and leave the pixels as they were.
        LogQueue queue = LogQueueCreate(0);
        EXPECT_EQ(ImgMipBuild(bits, format, {8, 8}, nullptr, 1, ImgCalcLevelCount({8, 8})), 0u) << format;
        unsigned severity, errors = 0;
        while (LogQueueRead(queue, &severity)) errors += severity == LOG_ERROR;
        LogQueueDestroy(queue);
        EXPECT_EQ(errors, 1u) << format;
        EXPECT_EQ(memcmp(before.data(), bits[ImgCalcLevelCount({8, 8}) - 1], bytes), 0) << format;
        MemFree(bits);
    }
}

TEST(ImgMipDeathTest, CallerInvariants) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    EXPECT_DEATH(ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {4, 4}, nullptr, 0, 3), "levelsProvided");
    EXPECT_DEATH(ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {4, 4}, nullptr, 3, 2),
                 "levelsProvided <= levelsRequested");
    // A side must be 1 or even to be halved, so a width of 3 is refused.
    EXPECT_DEATH(ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {3, 4}, nullptr, 1, 2), "prevDims.x == 1");
    // With as many levels provided as requested, the call succeeds at once.
    EXPECT_EQ(ImgMipBuild(bits, GR_FORMAT_ARGB_8888, {4, 4}, nullptr, 2, 2), 1u); // nothing to build
    MemFree(bits);
}
