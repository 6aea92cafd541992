// ImgCalc.cpp: mip-chain arithmetic: level counts, level and chain sizes in 64 bits, the load limits.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/RtlMath.h"

namespace {

// Works out how many mip levels an image has and how many bytes they take, and holds the total
// against the load limits. A level's sides are halved once per level but stay at least 1, then
// rounded up to whole blocks and multiplied in 64 bits; the chain size is the sum of its levels.
uint32_t RoundUpMultiple(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    if (multiple & (multiple - 1)) ASSERT_TEXT("MathIsPow2(multiple)");
    return (uint32_t)(((uint64_t)value + multiple - 1) & ~(uint64_t)(multiple - 1));
}

uint32_t LevelSide(uint32_t side, unsigned level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels go straight to side 1.
    const uint32_t v = level < 32 ? side >> level : 0;
    return v ? v : 1;
}

} // namespace

unsigned ImgCalcLevelCount(const Coord2u& dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    const unsigned h = MathHighBitPos(m);
    const bool pow2 = !(m & (m - 1));
    // A side of one and a half times a power of two or more counts one level extra: 192 gives 9
    // like 256, while 160 gives 8.
    return (h > 0 && !pow2 && (m >> (h - 1) & 1)) ? h + 2 : h + 1;
}

uint64_t ImgCalcLevelSize(unsigned bitCount, const Coord2u& blockSize, const Coord2u& dims, unsigned level) {
    const uint64_t x = RoundUpMultiple(LevelSide(dims.x, level), blockSize.x);
    const uint64_t y = RoundUpMultiple(LevelSide(dims.y, level), blockSize.y);
    return x * y * bitCount / 8;
}

uint64_t ImgCalcFormatLevelSize(unsigned format, const Coord2u& dims, unsigned level) {
    Coord2u block;
    ImgFmtGetBlockSize(&block, format);
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), block, dims, level);
}

uint64_t ImgCalcChainSize(unsigned format, const Coord2u& dims, unsigned levels) {
    const unsigned full = ImgCalcLevelCount(dims);
    // Zero asks for the full chain, and larger counts are cut to it.
    if (!levels || levels > full) levels = full;
    uint64_t total = 0;
    for (unsigned level = 0; level < levels; ++level) total += ImgCalcFormatLevelSize(format, dims, level);
    return total;
}

unsigned ImgCalcFitsLoadLimits(unsigned format, const Coord2u& dims, unsigned levels) {
    if (format >= GR_FORMATS || !dims.x || !dims.y) return 0;
    if (dims.x > IMG_LOAD_MAX_SIDE || dims.y > IMG_LOAD_MAX_SIDE) return 0;
    return ImgCalcChainSize(format, dims, levels) <= IMG_LOAD_MAX_CHAIN_BYTES ? 1 : 0;
}
