// ImgMip.cpp: mip generation. Each format with a routine set registers one object whose three routines halve
// a level in both directions, in x only or in y only; ImgMipBuild walks down the chain level by level.
// Uncompressed levels are filtered in their own storage with integer arithmetic; block levels are decoded,
// filtered as ARGB 8888 and encoded again.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Log.h"

namespace {

constexpr unsigned SHRINK_SLOTS = 32;
// The format objects below add themselves from their constructors at program start. Constant
// initialisation guarantees the table is ready before the first of them runs.
constinit TImgRegistry<CImgMipShrink, SHRINK_SLOTS> s_shrinkTable = {};

// ---- Filters of 2 or 4 stored pixels ---------------------------------------------------------------------
enum MipRule {
    RULE_ALPHA_WEIGHTED, // colour weighted by alpha unless all alphas are equal; alpha averaged, truncated
    RULE_OPAQUE_COUNT,   // one-bit alpha: the opaque pixels decide
    RULE_BOX,            // rounded average of every channel
};

// The channels of a stored pixel: CHANNELS fields of `bits` bits at `shift`; the last one is alpha when the
// rule reads alpha.
template <unsigned CHANNELS> struct MipLayout {
    uint8_t shift[CHANNELS];
    uint8_t bits[CHANNELS];
};

// Extracts one channel, moved down to bit 0. With s_565, channel 2 of 0xF800 is (0xF800 >> 11) &
// 31 = 31.
template <unsigned N, const MipLayout<N>& L> uint32_t Field(uint32_t v, unsigned c) {
    return (v >> L.shift[c]) & ((1u << L.bits[c]) - 1);
}

// Combines 2 or 4 pixels into one. The layout and rule are template arguments, so each format gets
// its own function and the rule tests are settled at compile time.
template <unsigned N, const MipLayout<N>& L, MipRule RULE>
uint32_t Filter(const uint32_t* v, unsigned count) {
    constexpr unsigned A = N - 1;
    // Makes the division round to nearest: values 1 and 2 give (3 + 1) / 2 = 2.
    const uint32_t half = count / 2;
    uint32_t out = 0;
    bool equalAlphas = true;
    // The alpha comparison decides whether plain averaging will do. Under RULE_BOX its result is
    // ignored, because there the last field is averaged like the others.
    for (unsigned i = 1; i < count; ++i) equalAlphas &= Field<N, L>(v[i], A) == Field<N, L>(v[0], A);
    if (RULE == RULE_BOX || equalAlphas) {
        // The box rule averages every field. The other rules average the colours here and copy the
        // shared alpha unchanged below.
        const unsigned colours = RULE == RULE_BOX ? N : A;
        for (unsigned c = 0; c < colours; ++c) {
            uint32_t sum = 0;
            for (unsigned i = 0; i < count; ++i) sum += Field<N, L>(v[i], c);
            out |= (sum + half) / count << L.shift[c];
        }
        if (RULE != RULE_BOX) out |= Field<N, L>(v[0], A) << L.shift[A];
        return out;
    }
    if (RULE == RULE_ALPHA_WEIGHTED) {
        // Reached only when the alphas differ, so at least one is above zero and alphaSum cannot
        // be a zero divisor.
        uint32_t alphaSum = 0;
        for (unsigned i = 0; i < count; ++i) alphaSum += Field<N, L>(v[i], A);
        // Weighting keeps the colour of transparent pixels from bleeding in. For colour 200 at
        // alpha 255 and colour 100 at alpha 0, the result is 200 * 255 / 255 = 200, with alpha 255
        // / 2 = 127.
        for (unsigned c = 0; c < A; ++c) {
            uint32_t sum = 0;
            for (unsigned i = 0; i < count; ++i) sum += Field<N, L>(v[i], c) * Field<N, L>(v[i], A);
            out |= sum / alphaSum << L.shift[c];
        }
        return out | alphaSum / count << L.shift[A];
    }
    // Mixed one-bit alphas: a pair takes its opaque pixel; a group of four averages its opaque pixels and is
    // opaque when most of them are.
    unsigned opaque = 0;
    uint32_t sum[N] = {};
    for (unsigned i = 0; i < count; ++i) {
        if (!Field<N, L>(v[i], A)) continue;
        // The alphas are known to differ, so in a pair exactly one pixel has a non-zero alpha when
        // alpha is one bit, and it is returned whole.
        if (count == 2) return v[i];
        ++opaque;
        for (unsigned c = 0; c < A; ++c) sum[c] += Field<N, L>(v[i], c);
    }
    // At least one pixel was counted, because alphas that differ cannot all be zero.
    for (unsigned c = 0; c < A; ++c) out |= sum[c] / opaque << L.shift[c];
    // Two opaque pixels of four are enough for full alpha. With a single one the colour is still
    // stored, but alpha stays 0.
    return opaque >= 2 ? out | ((1u << L.bits[A]) - 1) << L.shift[A] : out;
}

// Fields are listed from the lowest bits upwards, with alpha last, where the filter looks for it.
constexpr MipLayout<4> s_8888 = {{0, 8, 16, 24}, {8, 8, 8, 8}};
constexpr MipLayout<4> s_4444 = {{0, 4, 8, 12}, {4, 4, 4, 4}};
constexpr MipLayout<4> s_1555 = {{0, 5, 10, 15}, {5, 5, 5, 1}};
constexpr MipLayout<3> s_888 = {{0, 8, 16}, {8, 8, 8}};
constexpr MipLayout<3> s_565 = {{0, 5, 11}, {5, 6, 5}};
constexpr MipLayout<3> s_555 = {{0, 5, 10}, {5, 5, 5}};
constexpr MipLayout<2> s_al88 = {{0, 8}, {8, 8}};
constexpr MipLayout<2> s_al44 = {{0, 4}, {4, 4}};
constexpr MipLayout<1> s_8 = {{0}, {8}};

// Every filter has this one signature, so a pixel or block set can take it as a template argument
// whatever the layout behind it.
typedef uint32_t (*MipFilter)(const uint32_t* v, unsigned count);

// A pitch of 0 means tightly packed rows. The block sets pass a width in blocks: 10 pixels make
// (10 + 3) / 4 = 3 blocks, so 8-byte blocks give a pitch of 24.
unsigned PackedPitch(unsigned pitch, unsigned bytes, uint32_t width) {
    return pitch ? pitch : width * bytes;
}

// The three shrinks of a set as one routine of SET, Shrink(..., sx, sy), that halves by the factors given.
template <class SET> class TMipByFactors : public CImgMipShrink {
public:
    // Constructing the object is what registers it, through the CImgMipShrink constructor.
    explicit TMipByFactors(unsigned format) : CImgMipShrink(format) {}
    void ShrinkXY(void* dest, unsigned destPitch, const Coord2u& next, const void* source,
                  unsigned sourcePitch) const override {
        // The last two arguments are the source pixels read per result pixel in x and in y. SET is
        // the deriving class itself, so its static Shrink is reached without a further virtual
        // call.
        SET::Shrink(dest, destPitch, next, source, sourcePitch, 2, 2);
    }
    void ShrinkX(void* dest, unsigned destPitch, const Coord2u& next, const void* source,
                 unsigned sourcePitch) const override {
        SET::Shrink(dest, destPitch, next, source, sourcePitch, 2, 1);
    }
    void ShrinkY(void* dest, unsigned destPitch, const Coord2u& next, const void* source,
                 unsigned sourcePitch) const override {
        SET::Shrink(dest, destPitch, next, source, sourcePitch, 1, 2);
    }
};

// ---- Uncompressed sets
// -------------------------------------------------------------------------------------
template <unsigned BYTES, MipFilter FILTER>
class CMipPixels final : public TMipByFactors<CMipPixels<BYTES, FILTER>> {
public:
    explicit CMipPixels(unsigned format) : TMipByFactors<CMipPixels>(format) {}
    static void Shrink(void* dest, unsigned destPitch, const Coord2u& next, const void* source,
                       unsigned sourcePitch, unsigned sx, unsigned sy) {
        destPitch = PackedPitch(destPitch, BYTES, next.x);
        // The source width is taken as exactly next.x * sx, which holds for the even sides that
        // ImgMipBuild asserts.
        sourcePitch = PackedPitch(sourcePitch, BYTES, next.x * sx);
        for (uint32_t y = 0; y < next.y; ++y) {
            // The size_t casts keep the row offset from wrapping at 32 bits on large levels.
            const uint8_t* row0 = (const uint8_t*)source + (size_t)y * sy * sourcePitch;
            // With sy of 1 this is row0 itself, and it is then not read.
            const uint8_t* row1 = row0 + (sy - 1) * (size_t)sourcePitch;
            uint8_t* out = (uint8_t*)dest + (size_t)y * destPitch;
            for (size_t x = 0; x < next.x; ++x) {
                uint32_t v[4];
                unsigned n = 0;
                // Gathers sx pixels of the upper row, then as many of the lower one when y is
                // halved, so the filter sees 2 or 4 values.
                for (unsigned dx = 0; dx < sx; ++dx) v[n++] = LoadPixel(row0 + (x * sx + dx) * BYTES, BYTES);
                if (sy == 2)
                    for (unsigned dx = 0; dx < sx; ++dx)
                        v[n++] = LoadPixel(row1 + (x * sx + dx) * BYTES, BYTES);
                StorePixel(out + x * BYTES, BYTES, FILTER(v, n));
            }
        }
    }
};

// ---- Block sets
// --------------------------------------------------------------------------------------------
uint32_t UnpremultiplyAll(uint32_t v) {
    return ImgMipUnpremultiply(v);
}
uint32_t Unchanged(uint32_t v) {
    return v;
}

// PREPARE runs on decoded pixels before filtering. The premultiplied formats pass UnpremultiplyAll
// there, because the filter weights by alpha itself and would otherwise apply alpha twice.
template <unsigned FORMAT, MipFilter FILTER, uint32_t (*PREPARE)(uint32_t), unsigned COLOR_MODE>
class CMipBlocks final : public TMipByFactors<CMipBlocks<FORMAT, FILTER, PREPARE, COLOR_MODE>> {
public:
    explicit CMipBlocks(unsigned format) : TMipByFactors<CMipBlocks>(format) {}
    static void Shrink(void* dest, unsigned destPitch, const Coord2u& next, const void* source,
                       unsigned sourcePitch, unsigned sx, unsigned sy) {
        const ImgDxtParams& params = ImgDxtGetParams(FORMAT);
        const unsigned bytes = params.blockBytes;
        // Pitches here span a row of 4x4 blocks, with a partial block at the right edge counted as
        // a whole one.
        destPitch = PackedPitch(destPitch, bytes, (next.x + 3) / 4);
        sourcePitch = PackedPitch(sourcePitch, bytes, (next.x * sx + 3) / 4);
        // Why: a block's words depend on its 16 filtered pixels alone, and a level of flat art shrinks to
        // runs of equal blocks; a block equal to the one before takes its words unsearched.
        uint32_t lastResult[16], lastWords[4];
        unsigned lastCount = 0;
        bool haveLast = false;
        for (uint32_t by = 0; by < next.y; by += 4) {
            uint8_t* out = (uint8_t*)dest + (size_t)(by / 4) * destPitch;
            // Each result block row consumes sy source block rows, so with sy of 2 result row 1
            // starts at source block row 2.
            const uint8_t* in = (const uint8_t*)source + (size_t)(by / 4) * sy * sourcePitch;
            for (uint32_t bx = 0; bx < next.x; bx += 4, out += bytes) {
                // The source blocks feeding this block; one that lies outside the level repeats the last
                // decoded.
                uint32_t px[2][2][16];
                // The block at i = 0, j = 0 can never be outside the level, so this is set before
                // the copy below needs it.
                const uint32_t* last = nullptr;
                for (unsigned j = 0; j < sy; ++j)
                    for (unsigned i = 0; i < sx; ++i) {
                        // A second source block exists only if the result has more than 2 pixels
                        // left in that direction. A result 2 wide comes from a source 4 wide,
                        // which is one block; a result 4 wide comes from two. Filling the missing
                        // one keeps the pixels beyond the level defined for the filter, the
                        // comparison and the encoder.
                        if ((i && bx + 2 >= next.x) || (j && by + 2 >= next.y)) {
                            memcpy(px[j][i], last, sizeof px[j][i]);
                            continue;
                        }
                        const uint8_t* block =
                            in + j * (size_t)sourcePitch + ((size_t)bx / 4 * sx + i) * bytes;
                        // Premultiplied formats are also decoded in straight mode; converting them
                        // is left to PREPARE.
                        ImgDxtDecodeBlock(px[j][i], block, params.alphaEnc,
                                          COLOR_MODE == DXT_COLOR_NONE ? DXT_COLOR_NONE : DXT_COLOR_STRAIGHT);
                        for (uint32_t& p : px[j][i]) p = PREPARE(p);
                        last = px[j][i];
                    }
                uint32_t result[16], words[4];
                for (unsigned r = 0; r < 4; ++r)
                    for (unsigned c = 0; c < 4; ++c) {
                        // Pixel (r, c) reads sx x sy pixels of the block feeding its half or quadrant.
                        const unsigned bi = sx == 2 ? c / 2 : 0, bj = sy == 2 ? r / 2 : 0;
                        // With both directions halved, result pixel r = 3, c = 1 uses the lower
                        // left block (bj = 1, bi = 0) from r0 = 2, c0 = 2, that is its pixels 10,
                        // 11, 14 and 15. In a direction that is not halved the coordinate is used
                        // as it is.
                        const unsigned c0 = sx == 2 ? 2 * (c % 2) : c, r0 = sy == 2 ? 2 * (r % 2) : r;
                        uint32_t v[4];
                        unsigned n = 0;
                        for (unsigned dy = 0; dy < sy; ++dy)
                            for (unsigned dx = 0; dx < sx; ++dx) v[n++] = px[bj][bi][(r0 + dy) * 4 + c0 + dx];
                        result[r * 4 + c] = FILTER(v, n);
                    }
                // The remembered block carries over from one block row to the next, so equal
                // blocks are caught across row ends too.
                if (!haveLast || memcmp(result, lastResult, sizeof(result)) != 0) {
                    memcpy(lastResult, result, sizeof(result)); // the encoder changes result
                    ImgDxtEncodeBlock(lastWords, &lastCount, result, params.alphaEnc, COLOR_MODE);
                    haveLast = true;
                }
                memcpy(words, lastWords, sizeof(words));
                // The encoder reports how many 32-bit words it produced, and that many are stored.
                memcpy(out, words, 4 * lastCount);
            }
        }
    }
};

// ---- Registrations
// -----------------------------------------------------------------------------------------
constexpr MipFilter F8888 = Filter<4, s_8888, RULE_ALPHA_WEIGHTED>;
// Used where alpha must not influence colour: the fields are averaged independently of each other.
constexpr MipFilter FBox8888 = Filter<4, s_8888, RULE_BOX>;
// With 8-bit alpha, any non-zero value counts as opaque under this rule.
constexpr MipFilter FBit8888 = Filter<4, s_8888, RULE_OPAQUE_COUNT>;

typedef CMipPixels<4, F8888> CMip8888;
typedef CMipPixels<3, Filter<3, s_888, RULE_BOX>> CMip888;
typedef CMipPixels<1, Filter<1, s_8, RULE_BOX>> CMip8;

const CMip8888 s_mipArgb(GR_FORMAT_ARGB_8888);
// Swapping red and blue does not matter to the filter, as it treats the three colour fields alike
// and needs only alpha on top. One class therefore serves both orders.
const CMip8888 s_mipAbgr(GR_FORMAT_ABGR_8888);
const CMip8888 s_mipXrgb(GR_FORMAT_XRGB_8888); // its X byte is filtered as alpha
const CMipPixels<2, Filter<4, s_4444, RULE_ALPHA_WEIGHTED>> s_mip4444(GR_FORMAT_ARGB_4444);
const CMipPixels<2, Filter<4, s_1555, RULE_OPAQUE_COUNT>> s_mip1555(GR_FORMAT_ARGB_1555);
const CMip888 s_mip888(GR_FORMAT_RGB_888);
const CMip888 s_mipBgr(GR_FORMAT_BGR_888);
const CMipPixels<2, Filter<3, s_565, RULE_BOX>> s_mip565(GR_FORMAT_RGB_565);
const CMipPixels<2, Filter<3, s_555, RULE_BOX>> s_mip555(GR_FORMAT_RGB_555); // the top bit is written 0
// Field 0 is weighted by the alpha in the high byte, just as the colours of the four-channel
// formats are.
const CMipPixels<2, Filter<2, s_al88, RULE_ALPHA_WEIGHTED>> s_mipAl88(GR_FORMAT_AL_88);
const CMipPixels<1, Filter<2, s_al44, RULE_ALPHA_WEIGHTED>> s_mipAl44(GR_FORMAT_AL_44);
const CMip8 s_mipAl8(GR_FORMAT_AL_8);
const CMip8 s_mipL8(GR_FORMAT_L_8);
const CMip8 s_mipA8(GR_FORMAT_A_8);
// DXT1 takes the opaque-count rule, so mixed groups of four come out with alpha 0 or 255 and never
// a value between.
const CMipBlocks<GR_FORMAT_DXT1, FBit8888, Unchanged, DXT_COLOR_STRAIGHT> s_mipDxt1(GR_FORMAT_DXT1);
const CMipBlocks<GR_FORMAT_DXT2, F8888, UnpremultiplyAll, DXT_COLOR_PREMULTIPLIED> s_mipDxt2(GR_FORMAT_DXT2);
const CMipBlocks<GR_FORMAT_DXT3, F8888, Unchanged, DXT_COLOR_STRAIGHT> s_mipDxt3(GR_FORMAT_DXT3);
const CMipBlocks<GR_FORMAT_DXT4, F8888, UnpremultiplyAll, DXT_COLOR_PREMULTIPLIED> s_mipDxt4(GR_FORMAT_DXT4);
const CMipBlocks<GR_FORMAT_DXT5, F8888, Unchanged, DXT_COLOR_STRAIGHT> s_mipDxt5(GR_FORMAT_DXT5);
const CMipBlocks<GR_FORMAT_DXTA, FBox8888, Unchanged, DXT_COLOR_NONE> s_mipDxta(GR_FORMAT_DXTA);
const CMipBlocks<GR_FORMAT_DXTL, FBox8888, Unchanged, DXT_COLOR_STRAIGHT> s_mipDxtl(GR_FORMAT_DXTL);

} // namespace

CImgMipShrink::CImgMipShrink(unsigned mipFormat) : format(mipFormat) {
    ASSERT(mipFormat < GR_FORMATS);
    // Checked before adding, so a second object for the same format is caught instead of hiding
    // behind the first or replacing it.
    ASSERT(!ImgMipFindShrink(mipFormat));
    s_shrinkTable.Add(this, mipFormat);
}

const CImgMipShrink* ImgMipFindShrink(unsigned format) {
    // A list from the table may hold objects of other formats, so the format is compared on every
    // entry.
    for (const CImgMipShrink* s = s_shrinkTable.First(format); s; s = s->m_next)
        if (s->format == format) return s;
    return nullptr;
}

unsigned ImgMipRegistryCount() {
    return s_shrinkTable.count;
}

uint32_t ImgMipAverage2(uint32_t a, uint32_t b) {
    const uint32_t v[2] = {a, b};
    // Uses the alpha-weighted rule: opaque black and opaque white give (0 + 255 + 1) / 2 = 128 in
    // each colour, or 0xFF808080.
    return F8888(v, 2);
}

uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t v[4] = {a, b, c, d};
    return F8888(v, 4);
}

uint32_t ImgMipUnpremultiply(uint32_t v) {
    const uint32_t a = PixA(v);
    // Alpha 0 leaves nothing to divide by, so the pixel is passed through as stored.
    if (!a) return v;
    uint32_t c[3] = {PixR(v), PixG(v), PixB(v)};
    // Colour 64 at alpha 128 becomes 127, truncated. Colour 200 at alpha 100 would give 510 and is
    // held at 255, so it cannot spill into the next channel.
    for (uint32_t& x : c) x = x * 255 / a > 255 ? 255 : x * 255 / a;
    return PixMake(a, c[0], c[1], c[2]);
}

// Levels below levelsProvided must already hold pixels; the rest are written into memory the
// caller has set up in bits. Returns 0 without touching a level when the format cannot be
// filtered, and 1 otherwise, also when the two counts are equal and nothing is left to build.
unsigned ImgMipBuild(void* const* bits, unsigned format, const Coord2u& dims, const unsigned* pitches,
                     unsigned levelsProvided, unsigned levelsRequested) {
    // Why a refusal and not a stop: block formats without routines (DXTN) arrive in texture files.
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED) {
        LogMsg(LOG_ERROR, "Mip levels of paletted %S images cannot be built", ImgFmtGetName(format));
        return 0;
    }
    // At least one level is needed as a source, and the code below computes levelsProvided - 1.
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CImgMipShrink* shrink = ImgMipFindShrink(format);
    if (!shrink) {
        LogMsg(LOG_ERROR, "Mip levels of %S images cannot be built", ImgFmtGetName(format));
        return 0;
    }
    // The size of the last provided level. For 64x16 with 6 levels provided the shifts give 2x0,
    // and the zero side is raised to 1.
    Coord2u prevDims = {dims.x >> (levelsProvided - 1), dims.y >> (levelsProvided - 1)};
    if (!prevDims.x) prevDims.x = 1;
    if (!prevDims.y) prevDims.y = 1;
    unsigned sourcePitch = pitches ? pitches[levelsProvided - 1] : 0;
    // Each pass reads the level the previous pass wrote, so the order must run from large to
    // small.
    for (unsigned level = levelsProvided; level < levelsRequested; ++level) {
        // An odd side above 1 would lose its last row or column in halving, so sides must be even
        // until they reach 1.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        const Coord2u nextDims = {prevDims.x > 1 ? prevDims.x >> 1 : 1, prevDims.y > 1 ? prevDims.y >> 1 : 1};
        const unsigned destPitch = pitches ? pitches[level] : 0;
        // A side that has reached 1 stays there and the other goes on alone: 8x2 goes to 4x1 with
        // ShrinkXY, then to 2x1 and 1x1 with ShrinkX.
        if (prevDims.x > nextDims.x) {
            if (prevDims.y > nextDims.y)
                shrink->ShrinkXY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->ShrinkX(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            // Fails when both sides are already 1, that is when more levels are requested than the
            // dimensions allow.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
        prevDims = nextDims;
        sourcePitch = destPitch;
    }
    return 1;
}
