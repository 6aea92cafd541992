// ImgRectTest.cpp: rectangle conversion over mip levels against an oracle that converts the whole rectangle
// and rebuilds the levels whose grids no longer line up, and the refusal of a rectangle without a whole
// block.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A mip chain filled with repeatable noise. It owns its memory, and a copy would free the same
// pointer twice, so pass it by reference.
struct Chain {
    void** bits;
    unsigned format;
    Coord2u dims;
    // The seed runs on from level to level, so two chains with equal arguments hold equal bytes.
    // The test relies on this to start dest and oracle alike.
    Chain(unsigned f, Coord2u d, unsigned levels, uint32_t seed) : format(f), dims(d) {
        bits = ImgMemAlloc(f, d, levels, nullptr);
        for (unsigned level = 0; level < levels; ++level)
            for (size_t i = 0; i < Bytes(level); ++i)
                ((uint8_t*)bits[level])[i] = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    }
    ~Chain() { MemFree(bits); }
    size_t Bytes(unsigned level) const { return (size_t)ImgCalcFormatLevelSize(format, dims, level); }
    // Asks for the pitches of levels 0 to level and returns the last; level must be below
    // MAX_LEVEL_COUNT.
    unsigned Pitch(unsigned level) const {
        unsigned p[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(format, dims.x, level + 1, p);
        return p[level];
    }
    // Copies the blocks of rect (pixels of this level) from another chain of the same shape.
    void CopyRect(const Chain& from, unsigned level, ImgRect rect) const {
        // The corners of rect must be multiples of the block's sides, since the divisions below
        // drop any remainder. Both chains are addressed with this chain's pitch, hence the need
        // for the same shape. For DXT1 a block is 4 x 4 at 4 bits, 8 bytes, so (4, 4)-(8, 8)
        // copies the 8 bytes at one pitch + 8.
        Coord2u block;
        ImgFmtGetBlockSize(&block, format);
        const unsigned blockBytes = ImgFmtGetBitCount(format) * block.x * block.y / 8;
        for (uint32_t by = rect.y0 / block.y; by < rect.y1 / block.y; ++by)
            memcpy((uint8_t*)bits[level] + by * Pitch(level) + rect.x0 / block.x * blockBytes,
                   (const uint8_t*)from.bits[level] + by * Pitch(level) + rect.x0 / block.x * blockBytes,
                   (rect.x1 - rect.x0) / block.x * blockBytes);
    }
};

struct RectCase {
    const char* what;
    unsigned destFormat;
    Coord2u destDims;
    Coord2u destPos;
    ImgRect sourceRect;
    unsigned levels;
    // Must be at least 1, because a rebuilt level is made from the one above it.
    unsigned directLevels; // levels converted whole; later levels rebuilt by the mip filter
};

} // namespace

TEST(ImgRect, DirectLevelsThenRebuiltLevelsEqualTheOracle) {
    // A level is direct while the rectangle still falls on whole blocks. For DXT1, position 8 and
    // size 16 become 4 and 8 at level 1, on the grid of 4, but 2 and 4 at level 2. For ARGB the
    // block is one pixel: position 2 becomes 1 at level 1 and would be a half at level 2.
    const RectCase cases[] = {
        {"16 x 16 at (8, 8) of a 64 x 64 DXT1", GR_FORMAT_DXT1, {64, 64}, {8, 8}, {0, 0, 16, 16}, 3, 2},
        {"(0, 0)-(8, 8) at (2, 2) of a 16 x 16 ARGB",
         GR_FORMAT_ARGB_8888,
         {16, 16},
         {2, 2},
         {0, 0, 8, 8},
         4,
         2},
    };
    for (const RectCase& c : cases) {
        const Coord2u sourceDims = {16, 16};
        Chain source(GR_FORMAT_ARGB_8888, sourceDims, c.levels, 1),
            dest(c.destFormat, c.destDims, c.levels, 2);
        // Same seed as dest, so bytes outside the rectangle agree from the start and must still
        // agree at the end.
        Chain oracle(c.destFormat, c.destDims, c.levels, 2);
        // The oracle: the source rectangle converted whole into a copy of the destination at each direct
        // level...
        const uint32_t w = c.sourceRect.x1 - c.sourceRect.x0, h = c.sourceRect.y1 - c.sourceRect.y0;
        for (unsigned level = 0; level < c.directLevels; ++level) {
            Chain converted(c.destFormat, c.destDims, level + 1, 3);
            const ImgRect at = {c.destPos.x >> level, c.destPos.y >> level, (c.destPos.x + w) >> level,
                                (c.destPos.y + h) >> level};
            const Coord2u levelDims = {w >> level, h >> level};
            const ImgBltConverter *one, *two;
            // Just the first converter is run, so the oracle makes the conversion in one step,
            // matching the single pass expected of ImgBltConvertRect.
            ImgBltFindConverter(c.destFormat, GR_FORMAT_ARGB_8888, 0, 1, &one, &two);
            const uint8_t* in = (const uint8_t*)source.bits[level] +
                                (c.sourceRect.y0 >> level) * source.Pitch(level) +
                                (c.sourceRect.x0 >> level) * 4;
            // Side of a block in pixels and its size in bytes: 4 and 8 for DXT1, 1 and 4 for ARGB.
            const unsigned side = c.destFormat == GR_FORMAT_DXT1 ? 4 : 1,
                           unit = c.destFormat == GR_FORMAT_DXT1 ? 8 : 4;
            one->Convert(
                (uint8_t*)converted.bits[level] + at.y0 / side * converted.Pitch(level) + at.x0 / side * unit,
                nullptr, nullptr, converted.Pitch(level), in, nullptr, source.Pitch(level), levelDims);
            oracle.CopyRect(converted, level, at);
        }
        // ... and below them the whole level rebuilt from the one above, kept only under the rectangle.
        for (unsigned level = c.directLevels; level < c.levels; ++level) {
            Chain rebuilt(c.destFormat, c.destDims, c.levels, 4);
            // The whole level above is copied, because the filter near the rectangle's edge also
            // reads destination pixels outside it.
            memcpy(rebuilt.bits[level - 1], oracle.bits[level - 1], oracle.Bytes(level - 1));
            ASSERT_EQ(ImgMipBuild(rebuilt.bits + level - 1, c.destFormat,
                                  {c.destDims.x >> (level - 1), c.destDims.y >> (level - 1)}, nullptr, 1, 2),
                      1u);
            // Rounds the rectangle outwards to whole blocks. For DXT1 at level 2 the start is 8 >>
            // 2 = 2, masked to 0, and the end is (24 + 3) >> 2 = 6, rounded up to 8. For ARGB the
            // mask keeps all bits, and the end at level 2 is (10 + 3) >> 2 = 3.
            const uint32_t mask = c.destFormat == GR_FORMAT_DXT1 ? ~3u : ~0u;
            const ImgRect at = {(c.destPos.x >> level) & mask, (c.destPos.y >> level) & mask,
                                (((c.destPos.x + w + (1u << level) - 1) >> level) + ~mask) & mask,
                                (((c.destPos.y + h + (1u << level) - 1) >> level) + ~mask) & mask};
            oracle.CopyRect(rebuilt, level, at);
        }
        unsigned passes = 0;
        ImgBltConvertRect(dest.bits, nullptr, c.destFormat, c.destPos, c.destDims, nullptr, source.bits,
                          nullptr, GR_FORMAT_ARGB_8888, c.sourceRect, sourceDims, nullptr, c.levels, 0,
                          &passes);
        EXPECT_EQ(passes, 1u) << c.what;
        // Whole levels are compared, so a write outside the rectangle fails the test as well as a
        // wrong pixel inside it.
        for (unsigned level = 0; level < c.levels; ++level)
            EXPECT_EQ(memcmp(dest.bits[level], oracle.bits[level], dest.Bytes(level)), 0)
                << c.what << " level " << level;
    }
}

TEST(ImgRectDeathTest, RectangleWithoutAWholeBlock) {
    Chain source(GR_FORMAT_ARGB_8888, {16, 16}, 1, 1), dest(GR_FORMAT_ARGB_8888, {16, 16}, 1, 2);
    // The destination starts at x = 16 in an image 16 wide, so none of the rectangle lies inside.
    // EXPECT_DEATH runs the call in a child process, which leaves both chains usable for the next
    // check.
    EXPECT_DEATH(ImgBltConvertRect(dest.bits, nullptr, GR_FORMAT_ARGB_8888, {16, 0}, {16, 16}, nullptr,
                                   source.bits, nullptr, GR_FORMAT_ARGB_8888, {0, 0, 8, 8}, {16, 16}, nullptr,
                                   1, 0, nullptr),
                 "level");
    // Here the position is fine but the height of 12 is no power of two. The pattern is a regular
    // expression matched against the failure text, so the parentheses are escaped.
    EXPECT_DEATH(ImgBltConvertRect(dest.bits, nullptr, GR_FORMAT_ARGB_8888, {0, 0}, {16, 12}, nullptr,
                                   source.bits, nullptr, GR_FORMAT_ARGB_8888, {0, 0, 8, 8}, {16, 16}, nullptr,
                                   1, 0, nullptr),
                 "MathIsPow2\\(destDims.y\\)");
}
