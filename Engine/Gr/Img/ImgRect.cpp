// ImgRect.cpp: conversion of a rectangle over several mip levels. At each level the part that maps whole
// blocks onto whole blocks is converted; border blocks covered only in part are rebuilt from the level above
// with the mip filter, and once the grids stop lining up every later level is rebuilt that way.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <bit>

namespace {

// Zero has no single bit set, so the asserts built on this also refuse an image with a zero side.
bool MathIsPow2(uint32_t v) {
    return std::has_single_bit(v);
}

// One axis of one format at level 0, in that format's blocks; the value at level L is v / 2^L.
struct Axis {
    // destEnd is exclusive. No source end is kept, because the length always follows from the
    // destination.
    uint32_t destStart, destEnd, sourceStart;
    unsigned destShift, sourceShift; // log2 of the block sides
};

uint32_t Floor(uint32_t v, unsigned level) {
    return v >> level;
}
uint32_t Ceil(uint32_t v, unsigned level) {
    // The sum is done in 64 bits so that a v near the 32-bit limit cannot wrap. For v = 5 at level
    // 1 it gives (5 + 1) >> 1 = 3.
    return (uint32_t)(((uint64_t)v + (1ull << level) - 1) >> level);
}
uint32_t Fraction(uint64_t v, unsigned level) {
    // These are the low bits that Floor drops: how far v lies past the start of its block at that
    // level.
    return (uint32_t)(v & ((1ull << level) - 1));
}

// Inner starts of the direct part at a level, the two grids matched (step b of the walk).
void InnerStart(const Axis& a, unsigned level, uint32_t* dest, uint32_t* source) {
    *dest = Ceil(a.destStart, level);
    *source = Ceil(a.sourceStart, level);
    // The format with the wider blocks decides where the direct part starts, and the other side is
    // moved by the same distance in pixels. With equal block sides both ceilings stand, which
    // match because the caller has tested Aligned first.
    const uint64_t one = 1ull << level;
    if (a.destShift > a.sourceShift) {
        // With 4-pixel destination blocks, 1-pixel source blocks, destStart 1 and sourceStart 4,
        // level 1 gives *dest = 1, moved = 4 + (2 - 1) * 4 = 8 and *source = 4, the pixel where
        // destination block 1 begins.
        const uint64_t moved =
            a.sourceStart + ((uint64_t)*dest * one - a.destStart) * (1u << (a.destShift - a.sourceShift));
        *source = (uint32_t)(moved >> level);
    } else if (a.sourceShift > a.destShift) {
        // Here the destination may start later than its own ceiling; the blocks skipped that way
        // fall into the border bands.
        const uint64_t moved =
            a.destStart + ((uint64_t)*source * one - a.sourceStart) * (1u << (a.sourceShift - a.destShift));
        *dest = (uint32_t)(moved >> level);
    }
}

// Whether the two starts still line up at a level: equal fractions in pixels and in the narrower blocks.
bool Aligned(const Axis& a, unsigned level) {
    const uint64_t destPixels = (uint64_t)a.destStart << a.destShift,
                   sourcePixels = (uint64_t)a.sourceStart << a.sourceShift;
    if (Fraction(destPixels, level) != Fraction(sourcePixels, level)) return false;
    if (!a.destShift && !a.sourceShift) return true;
    // Equal pixel fractions are not enough for block formats. With 4-pixel blocks on both sides
    // and starts at blocks 1 and 2, level 1 sees pixels 4 and 8, both with fraction 0, but the
    // block fractions are 1 and 0, so the grids do not match.
    const unsigned narrow = a.destShift < a.sourceShift ? a.destShift : a.sourceShift;
    return Fraction(destPixels >> narrow, level) == Fraction(sourcePixels >> narrow, level);
}

} // namespace

// Filters the blocks of rect, given in blocks of this level, from the twice as large area one
// level up in the same destination. That level must therefore be finished before this call.
void ImgBltRebuildRect(void* const* destBits, unsigned destFormat, const Coord2u& destDims,
                       const unsigned* destPitches, const Coord2u& blockSize, unsigned blockBytes,
                       const ImgRect& rect, unsigned level) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    // Doubling the offset doubles both the block row and the block column, which leads to the
    // matching place in the level above.
    void* region[2] = {
        (uint8_t*)destBits[level - 1] +
            2 * ((size_t)destPitches[level - 1] * rect.y0 + (size_t)rect.x0 * blockBytes),
        (uint8_t*)destBits[level] + (size_t)destPitches[level] * rect.y0 + (size_t)rect.x0 * blockBytes,
    };
    // The size is in pixels of the level above. Near the end of the chain one block can be larger
    // than that whole level, so the size is cut: with destDims.x = 8, 4-pixel blocks and level 2,
    // the 8 pixels asked for become 8 >> 1 = 4. It never drops below 1.
    Coord2u dims = {2 * (rect.x1 - rect.x0) * blockSize.x, 2 * (rect.y1 - rect.y0) * blockSize.y};
    if ((uint64_t)dims.x << (level - 1) > destDims.x)
        dims.x = destDims.x >> (level - 1) ? destDims.x >> (level - 1) : 1;
    if ((uint64_t)dims.y << (level - 1) > destDims.y)
        dims.y = destDims.y >> (level - 1) ? destDims.y >> (level - 1) : 1;
    const unsigned pitches[2] = {destPitches[level - 1], destPitches[level]};
    ImgMipBuild(region, destFormat, dims, pitches, 1, 2);
}

void ImgBltConvertRect(void* const* destBits, uint32_t* destPalette, unsigned destFormat,
                       const Coord2u& destPos, const Coord2u& destDims, const unsigned* destPitches,
                       const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                       const ImgRect& sourceRect, const Coord2u& sourceDims, const unsigned* sourcePitches,
                       unsigned levels, uint32_t bltFlags, unsigned* passes) {
    // Palettes passed for unpaletted formats are dropped. Two such formats then compare as having
    // equal palettes in the converter search, and no inverse table is made for the destination.
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)
        ASSERT(destPalette);
    else
        destPalette = nullptr;
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    Coord2u destBlock, sourceBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    ImgFmtGetBlockSize(&sourceBlock, sourceFormat);
    const unsigned destBlockBytes = ImgFmtGetBitCount(destFormat) * destBlock.x * destBlock.y / 8;
    const unsigned sourceBlockBytes = ImgFmtGetBitCount(sourceFormat) * sourceBlock.x * sourceBlock.y / 8;
    const uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    const uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    // Level 0 must consist of whole blocks; only the smaller levels may be narrower than one.
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    const uint32_t width = sourceRect.x1 - sourceRect.x0, height = sourceRect.y1 - sourceRect.y0;
    // Nothing is scaled: what does not fit is cut off at the right and bottom. With destDims.x =
    // 64, destPos.x = 48 and a width of 32, x1 becomes 48 + 16 = 64. The asserts on destPos keep
    // the subtractions from wrapping.
    const ImgRect destRect = {
        destPos.x, destPos.y, destPos.x + (width < destDims.x - destPos.x ? width : destDims.x - destPos.x),
        destPos.y + (height < destDims.y - destPos.y ? height : destDims.y - destPos.y)};
    ASSERT(levels);
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    const ImgBltConverter *passOne, *passTwo;
    ImgBltFindConverter(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    uint32_t* scratch = nullptr;
    if (passTwo) {
        GrPerfBltHook(__FILE__, __LINE__, "ImgBltConvertRect", destFormat, sourceFormat, 0);
        // Four bytes for each pixel of level 0. Later levels convert fewer pixels, so one buffer
        // serves them all.
        const uint64_t bytes = (uint64_t)(destRect.x1 - destRect.x0) * (destRect.y1 - destRect.y0) * 4;
        if (!(bytes < MAX_ALLOC)) ASSERT_TEXT("bytes < MAX_ALLOC");
        if (bytes) scratch = (uint32_t*)MEM_ALLOC((unsigned)bytes);
    }
    // Bounds the two local pitch arrays below.
    ASSERT(levels < MAX_LEVEL_COUNT);
    unsigned destPitch[MAX_LEVEL_COUNT], sourcePitch[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims.x, levels, destPitch);
        destPitches = destPitch;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourcePitch);
        sourcePitches = sourcePitch;
    }
    uint8_t* inverse = destPalette ? ImgPalFindNearest(destPalette) : nullptr;

    // Counting trailing zeros gives log2 only for powers of two, which the block masks above need
    // as well.
    const unsigned destShiftX = (unsigned)std::countr_zero(destBlock.x),
                   destShiftY = (unsigned)std::countr_zero(destBlock.y);
    const unsigned sourceShiftX = (unsigned)std::countr_zero(sourceBlock.x),
                   sourceShiftY = (unsigned)std::countr_zero(sourceBlock.y);
    // The shifts lose nothing, since the asserts above require the rectangle edges to lie on block
    // borders.
    const Axis ax = {destRect.x0 >> destShiftX, destRect.x1 >> destShiftX, sourceRect.x0 >> sourceShiftX,
                     destShiftX, sourceShiftX};
    const Axis ay = {destRect.y0 >> destShiftY, destRect.y1 >> destShiftY, sourceRect.y0 >> sourceShiftY,
                     destShiftY, sourceShiftY};

    unsigned level = 0;
    for (; level < levels; ++level) {
        const uint32_t x0 = Floor(ax.destStart, level), y0 = Floor(ay.destStart, level);
        const uint32_t x1d = Floor(ax.destEnd, level), y1d = Floor(ay.destEnd, level);
        const uint32_t x1u = Ceil(ax.destEnd, level), y1u = Ceil(ay.destEnd, level);
        // A level with no whole block left, or with starts that differ, ends direct conversion for
        // good: starts whose low bits differ at one level also differ at every later one. A range
        // of blocks 4 to 5 at level 1 has x0 = x1d = 2 and stops here.
        if (level && (x1d <= x0 || y1d <= y0 || !Aligned(ax, level) || !Aligned(ay, level))) break;
        uint32_t dx, dy, sx, sy;
        InnerStart(ax, level, &dx, &sx);
        InnerStart(ay, level, &dy, &sy);
        // Moving the start inwards can use up what the test above let through: blocks 1 to 3 at
        // level 1 give x0 = 0 and x1d = 1, but dx = 1. At level 0 the start does not move, so only
        // an empty rectangle would reach the assert.
        if (dx >= x1d || dy >= y1d) {
            ASSERT(level);
            break;
        }
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        uint8_t* dest =
            (uint8_t*)destBits[level] + (size_t)dx * destBlockBytes + (size_t)dy * destPitches[level];
        const uint8_t* source = (const uint8_t*)sourceBits[level] + (size_t)sx * sourceBlockBytes +
                                (size_t)sy * sourcePitches[level];
        const Coord2u levelDims = {(x1d - dx) * destBlock.x, (y1d - dy) * destBlock.y};
        if (!passTwo) {
            passOne->Convert(dest, destPalette, inverse, destPitches[level], source, sourcePalette,
                             sourcePitches[level], levelDims);
        } else {
            // The scratch pixels are packed without gaps and have no palette, so the destination
            // palette and its inverse go to the second pass only.
            passOne->Convert(scratch, nullptr, nullptr, levelDims.x * 4, source, sourcePalette,
                             sourcePitches[level], levelDims);
            passTwo->Convert(dest, destPalette, inverse, destPitches[level], scratch, nullptr,
                             levelDims.x * 4, levelDims);
        }
        // The bands and the converted part tile the touched area without overlap. Blocks 3 to 10
        // at level 2, with matching grids, give a left band 0 to 1, direct part 1 to 2 and right
        // band 2 to 3. Border blocks also cover pixels outside the rectangle, so they are filtered
        // from the destination, not taken from the source. At level 0 all bands are empty.
        const ImgRect bands[4] = {
            {x0, y0, x1u, dy}, {x0, y1d, x1u, y1u}, {x0, dy, dx, y1d}, {x1d, dy, x1u, y1d}};
        for (const ImgRect& band : bands)
            if (band.x1 > band.x0 && band.y1 > band.y0)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes,
                                  band, level);
    }
    // Rebuild mode: the rest of the chain from the level above.
    for (; level < levels; ++level) {
        // Rounding outwards takes in every block the rectangle touches, so even a range of blocks
        // 4 to 5 at level 3 still gives 0 to 1.
        const ImgRect rect = {Floor(ax.destStart, level), Floor(ay.destStart, level), Ceil(ax.destEnd, level),
                              Ceil(ay.destEnd, level)};
        ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, rect,
                          level);
    }
    if (inverse) ImgPalFreeInverse(inverse);
    if (passes) *passes = passTwo ? 2 : 1;
    MemFree(scratch);
}
