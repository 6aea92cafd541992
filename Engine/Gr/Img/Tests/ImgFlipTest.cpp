// ImgFlipTest.cpp: flips of pixel and block levels, inside one block and through ARGB 8888.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Image memory of random bytes; block levels hold encoded black and white pixels of alpha 0 or 255, which
// every block format stores exactly, so a level encoded again gives back the same pixels.
void** RandomImage(unsigned format, Coord2u dims, uint32_t seed) {
    // A level count of 0 asks for the full chain, and the table slot after the last level is null.
    // That null ends the level loops here and in Snapshot.
    void** bits = ImgMemAlloc(format, dims, 0, nullptr);
    const bool blocks = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    for (unsigned level = 0; bits[level]; ++level)
        for (size_t i = 0; i < (size_t)ImgCalcFormatLevelSize(format, dims, level); ++i)
            ((uint8_t*)bits[level])[i] = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    if (blocks) {
        const unsigned levels = ImgCalcLevelCount(dims);
        // Sized for level 0, the largest, so each smaller level can copy its pixels from the front
        // of the same array.
        std::vector<uint32_t> argb((size_t)dims.x * dims.y);
        for (uint32_t& p : argb) {
            seed = seed * 1103515245 + 12345;
            // Bit 16 picks white or black and bit 17 picks alpha 255 or 0, so a pixel is one of
            // four values.
            p = (seed >> 16 & 1 ? 0xFFFFFF : 0) | (seed >> 17 & 1 ? 0xFF000000 : 0);
        }
        void** source = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
        for (unsigned level = 0; level < levels; ++level)
            memcpy(source[level], argb.data(),
                   (size_t)ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, dims, level));
        // This overwrites the random bytes written above, so block levels end up holding encoder
        // output rather than arbitrary block bits.
        ImgBltConvert(bits, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, dims,
                      levels, 0, nullptr);
        MemFree(source);
    }
    return bits;
}

std::vector<uint8_t> Snapshot(void** bits, unsigned format, Coord2u dims) {
    // Levels are joined largest first and without the padding between them, so one vector
    // comparison covers the whole chain.
    std::vector<uint8_t> all;
    for (unsigned level = 0; bits[level]; ++level)
        all.insert(all.end(), (uint8_t*)bits[level],
                   (uint8_t*)bits[level] + (size_t)ImgCalcFormatLevelSize(format, dims, level));
    return all;
}

} // namespace

TEST(ImgFlip, RegistryHoldsEveryUnitAndDirection) {
    // Eight units times three directions.
    EXPECT_EQ(ImgFlipperCount(), 24u);
    for (unsigned unit : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 32u}) {
        EXPECT_EQ(ImgFlipperFind({unit, 0, 0}), nullptr);
        // Bit 0 of dir is horizontal and bit 1 is vertical, so 1, 2 and 3 mean horizontal,
        // vertical and both. Direction 0 has no flipper, which is why the loop starts at 1.
        for (unsigned dir = 1; dir < 4; ++dir)
            EXPECT_NE(ImgFlipperFind({unit, dir & 1, dir >> 1}), nullptr) << unit;
    }
}

// Two equal flips cancel out, so the chain must return to its start. Where single pixels land is
// checked in PixelsAndBlocksLandWhereTheyBelong.
TEST(ImgFlip, FlippingTwiceRestoresEveryLevel) {
    const unsigned formats[] = {GR_FORMAT_L_8,  GR_FORMAT_RGB_565, GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888,
                                GR_FORMAT_DXT1, GR_FORMAT_DXT3,    GR_FORMAT_DXT5,    GR_FORMAT_DXTA};
    // Whole blocks, then in-block levels (16 x 16); a partial block row (8 x 2, 12 x 2 horizontally); levels
    // that go through ARGB 8888 (12 x 12 below level 0, 4 x 2 and 8 x 2 vertically, 3 x 5).
    const Coord2u sizes[] = {{16, 16}, {12, 12}, {8, 2}, {12, 2}, {4, 2}, {3, 5}};
    for (unsigned format : formats)
        for (const Coord2u dims : sizes)
            for (unsigned dir = 1; dir < 4; ++dir) {
                const bool horizontal = dir & 1, vertical = dir >> 1;
                void** bits = RandomImage(format, dims, format * 31 + dir);
                void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
                const unsigned levels = ImgCalcLevelCount(dims);
                const std::vector<uint8_t> before = Snapshot(bits, format, dims);
                // The reference pixels are decoded before the flips, because ImgFlipLevels works
                // in place and the starting blocks are gone afterwards.
                ImgBltConvert(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, format, nullptr,
                              dims, levels, 0, nullptr);
                const std::vector<uint8_t> pixelsBefore = Snapshot(argb, GR_FORMAT_ARGB_8888, dims);
                ImgFlipLevels(bits, format, dims.x, dims.y, levels, horizontal, vertical);
                ImgFlipLevels(bits, format, dims.x, dims.y, levels, horizontal, vertical);
                // Block levels that neither fit whole blocks nor one block are encoded again: their pixels
                // come back, their bytes need not.
                bool reencoded = false;
                // Walks the side lengths of the chain to predict which path each level takes. For
                // pixel formats the loop body never runs and the bytes must match exactly.
                Coord2u at = dims;
                for (unsigned level = 0; level < levels && (ImgFmtClassify(format) & IMG_FMT_COMPRESSED);
                     ++level) {
                    // A horizontal flip needs a width of whole blocks, a vertical one needs both
                    // sides whole. 8 x 2 therefore fits horizontally but not vertically.
                    const bool fits =
                        (!horizontal || !(at.x % 4)) && (!vertical || (!(at.x % 4) && !(at.y % 4)));
                    // A level that does not fit but has both sides below 4 lies inside one block
                    // and is flipped there without loss. For 16 x 16 the levels 16, 8 and 4 fit
                    // and 2 and 1 stay in one block, so nothing is encoded again. For 12 x 12 the
                    // 6 x 6 level sets the flag.
                    reencoded |= !fits && (at.x >= 4 || at.y >= 4);
                    // Sides stop at 1, and a chain can repeat that size: 12 x 12 has the levels
                    // 12, 6, 3, 1 and 1.
                    at = {at.x > 1 ? at.x / 2 : 1, at.y > 1 ? at.y / 2 : 1};
                }
                if (reencoded) {
                    // The ARGB chain can be reused here, since its earlier content is already kept
                    // in pixelsBefore.
                    ImgBltConvert(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, format, nullptr,
                                  dims, levels, 0, nullptr);
                    EXPECT_EQ(Snapshot(argb, GR_FORMAT_ARGB_8888, dims), pixelsBefore)
                        << format << " " << dims.x << "x" << dims.y << " dir " << dir;
                } else {
                    EXPECT_EQ(Snapshot(bits, format, dims), before)
                        << format << " " << dims.x << "x" << dims.y << " dir " << dir;
                }
                MemFree(argb);
                MemFree(bits);
            }
}

TEST(ImgFlip, PixelsAndBlocksLandWhereTheyBelong) {
    // A 3 x 3 half turn.
    uint8_t grey[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    void* level[1] = {grey};
    // A half turn reverses the order of all nine pixels. With odd sides the centre pixel, 5, stays
    // where it is.
    ImgFlipLevels(level, GR_FORMAT_L_8, 3, 3, 1, 1, 1);
    const uint8_t turned[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(grey, turned, 9), 0);

    // A 4 x 4 DXT1 flipped vertically: endpoints stay, the index bytes reverse.
    uint8_t dxt1[8] = {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04};
    level[0] = dxt1;
    ImgFlipLevels(level, GR_FORMAT_DXT1, 4, 4, 1, 0, 1);
    // Each of the last four bytes holds the indices of one pixel row, so swapping rows 0 and 3 and
    // rows 1 and 2 reverses those bytes.
    const uint8_t vertical[8] = {0x12, 0x34, 0x56, 0x78, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(memcmp(dxt1, vertical, 8), 0);

    // A 2 x 2 DXT5 level flipped horizontally: pixels (0, 0) <-> (1, 0) and (0, 1) <-> (1, 1) only.
    uint32_t px[16];
    for (unsigned i = 0; i < 16; ++i) px[i] = PixMake(i * 17, i * 16, 255 - i * 16, i * 8);
    uint32_t block[4];
    unsigned count;
    uint32_t scratch[16];
    memcpy(scratch, px, sizeof px);
    ImgDxtEncodeBlock(block, &count, scratch, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    uint32_t before[16], after[16];
    // The expected pixels come from the encoded block and not from px, because encoding loses
    // precision that the flip must not be blamed for.
    ImgDxtDecodeBlock(before, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    level[0] = block;
    ImgFlipLevels(level, GR_FORMAT_DXT5, 2, 2, 1, 1, 0);
    ImgDxtDecodeBlock(after, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // Entry i names the old index of the pixel now at i. The level covers indices 0, 1, 4 and 5,
    // so 0 swaps with 1 and 4 with 5, while the twelve pixels outside the level must not move.
    const unsigned moved[16] = {1, 0, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[moved[i]]) << i;

    // A 12 x 12 DXT5 flipped horizontally mirrors the middle block column inside its blocks.
    void** bits = RandomImage(GR_FORMAT_DXT5, {12, 12}, 77);
    // A DXT5 block takes 16 bytes, so bytes 16 to 31 are the middle of the three blocks in the top
    // row. They are copied first because the flip is in place.
    std::vector<uint8_t> middle((uint8_t*)bits[0] + 16, (uint8_t*)bits[0] + 32);
    ImgFlipLevels(bits, GR_FORMAT_DXT5, 12, 12, 1, 1, 0);
    ImgDxtDecodeBlock(before, middle.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    ImgDxtDecodeBlock(after, (uint8_t*)bits[0] + 16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // Mirrors the column within its row: for i = 5 the row starts at 4 and the source is 4 + 3 - 1
    // = 6.
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[(i & ~3u) + 3 - i % 4]) << i;
    MemFree(bits);
}

TEST(ImgFlip, BufferedLevelsAndNoDirection) {
    // 4 x 2 DXT1 flipped vertically goes through ARGB 8888: its decoded pixels come out flipped.
    void** bits = RandomImage(GR_FORMAT_DXT1, {4, 2}, 5);
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, bits[0], DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    // The width of 4 is too large for ImgFlipInBlock, and the height of 2 is not a whole block
    // row.
    ImgFlipLevels(bits, GR_FORMAT_DXT1, 4, 2, 1, 0, 1);
    ImgDxtDecodeBlock(after, bits[0], DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT);
    // Indices 0 to 3 are row 0 and 4 to 7 are row 1. Rows 2 and 3 lie outside the level and are
    // not compared.
    for (unsigned x = 0; x < 4; ++x) {
        EXPECT_EQ(after[x], before[4 + x]) << x;
        EXPECT_EQ(after[4 + x], before[x]) << x;
    }
    const std::vector<uint8_t> snapshot = Snapshot(bits, GR_FORMAT_DXT1, {4, 2});
    // With neither direction set, the bytes must stay identical, which is stricter than equal
    // pixels.
    ImgFlipLevels(bits, GR_FORMAT_DXT1, 4, 2, 2, 0, 0);
    EXPECT_EQ(Snapshot(bits, GR_FORMAT_DXT1, {4, 2}), snapshot);
    MemFree(bits);
}

TEST(ImgFlipDeathTest, Refusals) {
    uint8_t block[16] = {};
    void* level[1] = {block};
    EXPECT_DEATH(ImgFlipLevels(level, GR_FORMAT_DXTN, 4, 4, 1, 1, 0),
                 "No valid case for switch variable 'format'");
    // The in-block flip takes only levels narrower than a block, so a width of exactly 4 is
    // refused.
    EXPECT_DEATH(ImgFlipInBlock(IMG_FLIP_UNIT_DXT1, block, {4, 1}, 1, 0), "dims.x < DXT_BLOCK_CX");
    // The whole-block vertical flipper needs a height that is a multiple of 4. The parentheses are
    // escaped because the expected text is a regular expression.
    EXPECT_DEATH(ImgFlipperFind({IMG_FLIP_UNIT_DXT1, 0, 1})->Flip(block, {4, 2}, 8),
                 "!\\(dims.y % DXT_BLOCK_CY\\)");
}
