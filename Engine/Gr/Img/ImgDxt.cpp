// ImgDxt.cpp: the 4x4 block codec of the DXT family: colour halves searched in a luma/chroma space with a
// least-squares line and step-wise refinement, explicit and interpolated alpha halves, and their decoders.
// Built with -ffp-contract=off: the fitted endpoints, and so the encoded bytes, are fixed exactly.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// Turns 16 pixels into the words of a DXT block and back. A block is an optional alpha half
// followed by a colour half; the encoder settles alpha first, because some colour modes scale the
// colour by the alpha that will be decoded, and then searches for two 565 endpoints. Encoder and
// decoder build their colours with the same palette routine, so the search measures the colours
// that decoding gives. The order of the two endpoints selects the palette mode in both kinds of
// half, so code that changes an endpoint must keep or restore that order.
constexpr unsigned PIXELS = DXT_BLOCK_CX * DXT_BLOCK_CY;
constexpr uint32_t GREY_CHROMA = 8388480; // 128 * 65535: the chroma of every grey

struct Ycc {
    uint32_t y, cb, cr;
};

// Each result lies in 0..16777215: white has y = 255 * 65793 = 16777215, and full red and green
// without blue bring cb down to exactly 0. Partial sums may wrap in unsigned arithmetic, but the
// final value is right.
Ycc ToYcc(uint32_t r, uint32_t g, uint32_t b) {
    return {13992 * r + 47053 * g + 4748 * b, 32897 * b - 25356 * g - 7540 * r + GREY_CHROMA,
            32897 * r - 29881 * g - 3015 * b + GREY_CHROMA};
}

uint32_t AbsDiff(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// Luma counts double. One distance is at most 4 * 16777215, so the sum over 16 pixels still fits
// in 32 bits.
uint32_t YccDistance(const Ycc& a, const Ycc& b) {
    return AbsDiff(a.cr, b.cr) + 2 * AbsDiff(a.y, b.y) + AbsDiff(a.cb, b.cb);
}

uint32_t Clamp255(int64_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : (uint32_t)v);
}

// high(x) is floor(x / 2^32).
int64_t High(int64_t x) {
    return x >> 32;
}

// The inverse of ToYcc in 64-bit fixed point. Clamping matters even for plain colours: black gives
// -11112064 for red, which High floors to -1.
void YccToRgb(const Ycc& c, uint32_t* r, uint32_t* g, uint32_t* b) {
    const int64_t y = (int64_t)c.y * 65536, cb = c.cb, cr = c.cr;
    *r = Clamp255(High(y + 103197 * cr - 865677082624ll));
    *g = Clamp255(High(y - 12272 * cb - 30688 * cr + 360378793984ll));
    *b = Clamp255(High(y + 121613 * cb - 1020160638976ll));
}

// ---- Alpha halves ----------------------------------------------------------------------------------------

void EncodeExplicitAlpha(uint32_t* out, const uint32_t* pixels) {
    out[0] = out[1] = 0;
    // Eight 4-bit levels to a word, pixel 0 lowest: pixel 9 goes to bits 4..7 of out[1].
    for (unsigned i = 0; i < PIXELS; ++i) out[i / 8] |= ImgBlendLevel(PixA(pixels[i])) << (4 * (i % 8));
}

// Replaces the alpha and keeps the colour. The table entries are ORed in unshifted, so they must
// already sit in the top byte.
void DecodeExplicitAlpha(uint32_t* pixels, const uint8_t* half) {
    for (unsigned i = 0; i < PIXELS; ++i) {
        const unsigned nibble = (half[i / 2] >> (4 * (i % 2))) & 0xF;
        pixels[i] = (pixels[i] & 0xFFFFFF) | g_alphaExpandTable[nibble];
    }
}

// Maps a step counted upward from the smallest alpha to its stored code. Here the larger endpoint
// is stored first, so step 0 is code 1 and step 7 is code 0.
constexpr uint8_t s_remapEight[8] = {1, 7, 6, 5, 4, 3, 2, 0};
// The smaller endpoint is stored first in this mode, so step 0 is code 0 and step 5 is code 1.
constexpr uint8_t s_remapSix[6] = {0, 2, 3, 4, 5, 1};

// Only the low 16 index bits fit beside the endpoints. The index of pixel 5 covers bits 15..17 and
// is therefore split between the two words.
void PackInterpAlpha(uint32_t* out, uint32_t a0, uint32_t a1, uint64_t indices) {
    out[0] = a0 | a1 << 8 | (uint32_t)(indices & 0xFFFF) << 16;
    out[1] = (uint32_t)(indices >> 16);
}

// The 16 three-bit indices after the two endpoints: one little-endian 48-bit word.
uint64_t Indices48(const uint8_t* half) {
    return Load16(half + 2) | (uint64_t)Load32(half + 4) << 16;
}

// ---- Colour halves ----------------------------------------------------------------------------------------

uint32_t Expand565(uint32_t c) {
    return PixMake(0, Up5(c >> 11), Up6((c >> 5) & 0x3F), Up5(c & 0x1F));
}

// The three colour channels of a word, each in a 21-bit lane of its own (blue lowest), so that sums and the
// division below work on all three at once without carrying between channels.
uint64_t PaletteLanes(uint32_t c) {
    return (c & 0xFF) | (uint64_t)(c & 0xFF00) << 13 | (uint64_t)(c & 0xFF0000) << 26;
}
uint32_t PaletteWord(uint64_t lanes) {
    // The masks also discard the fraction bits that a shifted division leaves in the upper part of
    // the lane below.
    return (uint32_t)((lanes & 0xFF) | (lanes >> 13 & 0xFF00) | (lanes >> 26 & 0xFF0000));
}
constexpr uint64_t PALETTE_LANE_ONES = 1 | 1ull << 21 | 1ull << 42;

// (2a + b + 1) / 3 in every channel: a lane sum stays below 767, where x * 683 >> 11 is x / 3 exactly.
uint32_t PaletteThird(uint64_t a, uint64_t b) {
    // With 255 and 0: (510 + 0 + 1) * 683 >> 11 = 170.
    return PaletteWord((2 * a + b + PALETTE_LANE_ONES) * 683 >> 11);
}

// The four colours of a pair of endpoints (alpha 0); returns true in four-colour mode.
bool BuildPalette(uint32_t c0, uint32_t c1, uint32_t* entry) {
    const uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    entry[0] = e0;
    entry[1] = e1;
    const uint64_t a = PaletteLanes(e0), b = PaletteLanes(e1);
    // The raw 565 words are compared, not the expanded colours. Equal words count as the midpoint
    // mode.
    if (c0 > c1) {
        entry[2] = PaletteThird(a, b);
        entry[3] = PaletteThird(b, a);
    } else {
        // Rounded up, so 255 and 0 give 128. Entry 3 has the same colour and differs only when
        // ImgDxtColorPalette clears its alpha.
        entry[2] = entry[3] = PaletteWord((a + b + PALETTE_LANE_ONES) >> 1);
    }
    return c0 > c1;
}

// Least-squares line of y against x over n points; falls back to the mean of y for a flat or steep fit.
void FitLine(const double* x, const double* y, unsigned n, double* slope, double* intercept) {
    // n must not be 0; EncodeColorBlock returns before the fit when no pixel is opaque.
    double sumX = 0, sumY = 0;
    for (unsigned i = 0; i < n; ++i) sumX += x[i], sumY += y[i];
    const double meanX = sumX / n, meanY = sumY / n;
    double num = 0, den = 0;
    for (unsigned i = 0; i < n; ++i) {
        const double dx = x[i] - meanX;
        // Using y instead of its distance from the mean gives the same sum, because the dx values
        // add up to zero.
        num += dx * y[i];
        den += dx * dx;
    }
    *slope = den < 1 ? 0 : num / den;
    // den stays below 1 when all x are practically equal, where a slope would be meaningless.
    if (den < 1 || *slope > 100 || *slope < -100) {
        *slope = 0;
        *intercept = meanY;
        return;
    }
    *intercept = (sumY - *slope * sumX) / n;
}

uint32_t ClampToU32(double v) {
    // Written as a negated test so that a NaN also becomes 0. Converting a double outside the
    // range of uint32_t is undefined, hence both bounds.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
}

// Only the first n entries are valid: the opaque pixels in block order, packed without gaps.
struct Opaque {
    Ycc ycc[PIXELS];
    unsigned n;
};

// Takes the component with the widest range as the axis, fits the other two as lines along it, and
// reads both lines at the two ends of the range. op.n must be at least 1.
void ChooseEndpoints(const Opaque& op, bool transparent, uint32_t* endpoint) {
    uint32_t lo[3] = {~0u, ~0u, ~0u}, hi[3] = {0, 0, 0};
    double comp[3][PIXELS];
    for (unsigned i = 0; i < op.n; ++i) {
        const uint32_t v[3] = {op.ycc[i].y, op.ycc[i].cb, op.ycc[i].cr};
        for (unsigned c = 0; c < 3; ++c) {
            lo[c] = v[c] < lo[c] ? v[c] : lo[c];
            hi[c] = v[c] > hi[c] ? v[c] : hi[c];
            comp[c][i] = v[c];
        }
    }
    // Luma is doubled to match its weight in YccDistance. Ties go to luma, then to cb.
    const uint32_t dY = 2 * (hi[0] - lo[0]), dCb = hi[1] - lo[1], dCr = hi[2] - lo[2];
    const unsigned principal = dCr > (dY > dCb ? dY : dCb) ? 2 : (dCb > dY ? 1 : 0);
    uint32_t a[3], b[3];
    a[principal] = lo[principal];
    b[principal] = hi[principal];
    for (unsigned c = 0; c < 3; ++c) {
        if (c == principal) continue;
        double slope, intercept;
        FitLine(comp[principal], comp[c], op.n, &slope, &intercept);
        a[c] = ClampToU32(slope * lo[principal] + intercept);
        b[c] = ClampToU32(slope * hi[principal] + intercept);
    }
    uint32_t ra, ga, ba, rb, gb, bb;
    YccToRgb({a[0], a[1], a[2]}, &ra, &ga, &ba);
    YccToRgb({b[0], b[1], b[2]}, &rb, &gb, &bb);
    // The low end is rounded down and the high end up, so that the pair tends to enclose the
    // colours: 100 becomes 12 at the low end and 13 at the high end in five bits.
    uint32_t ca = (ra * 31 / 255) << 11 | (ga * 63 / 255) << 5 | (ba * 31 / 255);
    uint32_t cb = ((rb * 31 + 254) / 255) << 11 | ((gb * 63 + 254) / 255) << 5 | ((bb * 31 + 254) / 255);
    // Equal endpoints would select the midpoint mode. Moving one blue step apart, away from the
    // limit at 31, never carries into green.
    if (ca == cb) {
        if ((cb & 0x1F) == 31)
            --ca;
        else
            ++cb;
    }
    // An opaque block needs the larger word first, one with transparent pixels the smaller.
    if ((ca < cb) != transparent)
        endpoint[0] = cb, endpoint[1] = ca;
    else
        endpoint[0] = ca, endpoint[1] = cb;
}

// One trial of the search with its result. channelError sums pixel minus palette colour, so a
// positive value means that the chosen entries are too low in that channel.
struct Candidate {
    uint32_t endpoint[2];
    uint32_t indices;
    uint32_t error;
    int32_t channelError[3]; // blue, green, red
};

void AssignIndices(const uint32_t* pixels, const bool* opaque, const Ycc* pixelYcc, unsigned n,
                   Candidate* cand) {
    // Equal endpoints may arise during refinement and are let through: all entries then have one
    // colour, and every opaque pixel takes index 0.
    if (cand->endpoint[0] != cand->endpoint[1] && (cand->endpoint[0] > cand->endpoint[1]) != (n == PIXELS))
        ASSERT_TEXT("(endpoint[0] > endpoint[1]) == (!transparent)");
    uint32_t entry[4];
    BuildPalette(cand->endpoint[0], cand->endpoint[1], entry);
    Ycc entryYcc[4];
    for (unsigned e = 0; e < 4; ++e) entryYcc[e] = ToYcc(PixR(entry[e]), PixG(entry[e]), PixB(entry[e]));
    // With transparent pixels present, entry 3 is reserved for them and may not be chosen for an
    // opaque one.
    const unsigned choices = n == PIXELS ? 4 : 3;
    cand->indices = 0;
    cand->error = 0;
    cand->channelError[0] = cand->channelError[1] = cand->channelError[2] = 0;
    for (unsigned i = 0; i < PIXELS; ++i) {
        if (!opaque[i]) {
            cand->indices |= 3u << (2 * i);
            continue;
        }
        unsigned best = 0;
        uint32_t bestDistance = YccDistance(pixelYcc[i], entryYcc[0]);
        for (unsigned e = 1; e < choices; ++e) {
            const uint32_t d = YccDistance(pixelYcc[i], entryYcc[e]);
            // The strict comparison gives ties to the lowest index, which keeps the output fixed.
            if (d < bestDistance) bestDistance = d, best = e;
        }
        cand->indices |= best << (2 * i);
        cand->error += bestDistance;
        for (unsigned ch = 0; ch < 3; ++ch)
            cand->channelError[ch] +=
                (int32_t)((pixels[i] >> (8 * ch)) & 0xFF) - (int32_t)((entry[best] >> (8 * ch)) & 0xFF);
    }
}

constexpr uint32_t s_step[3] = {1, 0x20, 0x800};
constexpr uint32_t s_mask[3] = {0x1F, 0x7E0, 0xF800};

// Pixels with alpha at or above the threshold are opaque. A threshold of 0 makes all of them
// opaque, and the block then uses four colours.
void EncodeColorBlock(uint32_t* out, const uint32_t* pixels, unsigned threshold) {
    bool opaque[PIXELS];
    Ycc pixelYcc[PIXELS];
    Opaque op = {};
    for (unsigned i = 0; i < PIXELS; ++i) {
        opaque[i] = PixA(pixels[i]) >= threshold;
        pixelYcc[i] = ToYcc(PixR(pixels[i]), PixG(pixels[i]), PixB(pixels[i]));
        if (opaque[i]) op.ycc[op.n++] = pixelYcc[i];
    }
    // Nothing visible: any pair in ascending order with all indices 3 will do. The first pixel's
    // colour k is kept as the pair k - 1 and k, or 0 and 1 when k is 0.
    if (op.n == 0) {
        const uint32_t k = Rgb565FromPixel(pixels[0]);
        out[0] = k > 0 ? (k - 1) | k << 16 : 0x10000;
        out[1] = 0xFFFFFFFF;
        return;
    }
    const bool transparent = op.n < PIXELS;
    Candidate best = {}, cand = {};
    best.error = 0xFFFFFFFF;
    ChooseEndpoints(op, transparent, cand.endpoint);
    // t numbers six moves: each endpoint in blue, then green, then red. A move that helps steps t
    // back so that it is tried again from the new best; one that fails lets t go on. The loop ends
    // because each accepted trial lowers the error and t stops at 6.
    for (unsigned t = 0;;) {
        AssignIndices(pixels, opaque, pixelYcc, op.n, &cand);
        if (cand.error < best.error) {
            best = cand;
            // Good enough: a grey off by one level costs 2 * 65793 + 1 + 1 = 131588, so the limit
            // is an average of just under four grey levels per opaque pixel.
            if (best.error < op.n * (1u << 19)) break;
            if (t > 0) --t;
        }
        if (t / 2 == 3) break;
        const unsigned ch = t / 2, k = t % 2;
        const uint32_t v = best.endpoint[k];
        const uint32_t moved = best.channelError[ch] > 0 ? v + s_step[ch] : v - s_step[ch];
        // The mask keeps a step inside its channel. Blue 31 plus one wraps to 0 without touching
        // green, and such a trial is kept only if its error is lower.
        cand.endpoint[k] = (moved & s_mask[ch]) | (v & ~s_mask[ch]);
        cand.endpoint[1 - k] = best.endpoint[1 - k];
        // A step can reverse the order and so the mode. Swapping is harmless, as the indices are
        // worked out afresh for every trial.
        if ((cand.endpoint[0] < cand.endpoint[1]) != transparent) {
            const uint32_t swap = cand.endpoint[0];
            cand.endpoint[0] = cand.endpoint[1];
            cand.endpoint[1] = swap;
        }
        ++t;
    }
    out[0] = best.endpoint[0] | best.endpoint[1] << 16;
    out[1] = best.indices;
}

// ---- Solid colours -------------------------------------------------------------------------------------

struct SolidChannel {
    uint32_t first, second;
    // Place of the value between two neighbouring levels, in twelfths.
    unsigned frac;
    bool differs;
};

// Picks the endpoint levels of one channel for a single value 0..255. The subtraction keeps the
// top value in range: 255 gives (255 - 7) >> 3 = 31, and 100 gives 12.
SolidChannel SolidPair(uint32_t v, unsigned bits) {
    const uint32_t lo = bits == 5 ? (v - v / 32) >> 3 : (v - v / 64) >> 2;
    const uint32_t expLo = EQ_UP(8, bits, lo), expHi = EQ_UP(8, bits, lo + 1);
    const unsigned frac = (v - expLo) * 12 / (expHi - expLo);
    SolidChannel c = {lo, lo, frac, false};
    // Rounds to the nearest third. Entry 2 of a palette is two parts first and one part second, so
    // 2..5 twelfths use (lo, lo + 1) and 6..9 use (lo + 1, lo); the ends need one level only.
    if (frac >= 10)
        c.first = c.second = lo + 1;
    else if (frac >= 6)
        c.first = lo + 1;
    else if (frac >= 2)
        c.second = lo + 1;
    c.differs = c.first != c.second;
    return c;
}

} // namespace

// lo and hi leave out 0 and 255, which the six-step mode stores exactly through codes 6 and 7. All
// eight steps are spent on the full range only when the inner range is at least 5/7 of it.
void ImgDxtEncodeInterpAlpha(uint32_t* out, const uint32_t* pixels) {
    uint32_t lo = 255, hi = 0, minAll = 255, maxAll = 0;
    for (unsigned i = 0; i < PIXELS; ++i) {
        const uint32_t a = PixA(pixels[i]);
        if (a && a < lo) lo = a;
        if (a < 255 && a > hi) hi = a;
        minAll = a < minAll ? a : minAll;
        maxAll = a > maxAll ? a : maxAll;
    }
    uint64_t indices = 0;
    // Alphas of 0, 100..150 and 255 give 350 < 1275 and take the six-step mode. The test hi > lo
    // also guarantees that span is not 0.
    if (hi > lo && 7 * (hi - lo) >= 5 * (maxAll - minAll)) {
        const uint32_t span = maxAll - minAll;
        for (unsigned i = 0; i < PIXELS; ++i) {
            // Adding span / 14 rounds to the nearest step. For alphas 100..170, a pixel of 124
            // gives (5 + 24) * 7 / 70 = 2, stored as code 6, which decodes to 120.
            const unsigned index = (span / 14 + PixA(pixels[i]) - minAll) * 7 / span;
            ASSERT(index < arrsize(s_remapEight));
            indices |= (uint64_t)s_remapEight[index] << (3 * i);
        }
        PackInterpAlpha(out, maxAll, minAll, indices);
        return;
    }
    // The cap at 254 leaves room for f = e + 1 in a byte. f must exceed e, both to select the
    // six-step mode and to avoid dividing by zero; this also covers blocks holding nothing but 0
    // and 255.
    const uint32_t e = lo < 254 ? lo : 254;
    const uint32_t f = hi > e + 1 ? hi : e + 1;
    for (unsigned i = 0; i < PIXELS; ++i) {
        const uint32_t v = PixA(pixels[i]);
        uint64_t stored;
        if (v == 0)
            stored = 6;
        else if (v == 255)
            stored = 7;
        else {
            const unsigned index = ((f - e) / 10 + v - e) * 5 / (f - e);
            ASSERT(index <= 5);
            stored = s_remapSix[index];
        }
        indices |= stored << (3 * i);
    }
    PackInterpAlpha(out, e, f, indices);
}

// Fills v in the order of the stored codes. Equal endpoints fall into the second mode, where codes
// 6 and 7 are fixed at 0 and 255.
void ImgDxtAlphaPalette(uint32_t* v, const uint8_t* half) {
    const uint32_t a0 = half[0], a1 = half[1];
    v[0] = a0;
    v[1] = a1;
    if (a0 > a1) {
        for (unsigned k = 1; k < 7; ++k) v[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (unsigned k = 1; k < 5; ++k) v[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        v[6] = 0;
        v[7] = 255;
    }
}

void ImgDxtDecodeInterpAlpha(uint32_t* pixels, const void* half) {
    uint32_t v[8];
    ImgDxtAlphaPalette(v, (const uint8_t*)half);
    const uint64_t indices = Indices48((const uint8_t*)half);
    for (unsigned i = 0; i < PIXELS; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | v[(indices >> (3 * i)) & 7] << 24;
}

// Without bitAlpha the entries keep alpha 0, so that a separately decoded alpha can be ORed in.
// Returns nonzero in four-colour mode.
unsigned ImgDxtColorPalette(uint32_t* entry, const uint8_t* half, bool bitAlpha) {
    const bool four = BuildPalette(Load16(half), Load16(half + 2), entry);
    if (bitAlpha) {
        for (unsigned e = 0; e < 4; ++e) entry[e] |= 0xFF000000;
        if (!four) entry[3] &= 0xFFFFFF;
    }
    return four;
}

// Writes 2 or 4 words and reports how many. The pixels are working storage: some modes overwrite
// their alpha and colour, so a caller must not count on them afterwards.
void ImgDxtEncodeBlock(uint32_t* out, unsigned* wordCount, uint32_t* pixels, unsigned alphaEnc,
                       unsigned colorMode) {
    *wordCount = 0;
    if (colorMode == DXT_COLOR_INTENSITY)
        for (unsigned i = 0; i < PIXELS; ++i) {
            const uint32_t r = PixR(pixels[i]), g = PixG(pixels[i]), b = PixB(pixels[i]);
            // The brightest channel becomes the alpha; the colour is then divided by it, and the
            // decoder multiplies it back.
            const uint32_t m = r > g ? (r > b ? r : b) : (g > b ? g : b);
            pixels[i] = (pixels[i] & 0xFFFFFF) | m << 24;
        }
    const bool alphaHalf = alphaEnc == DXT_ALPHA_EXPLICIT || alphaEnc == DXT_ALPHA_INTERPOLATED;
    if (alphaEnc == DXT_ALPHA_EXPLICIT)
        EncodeExplicitAlpha(out, pixels);
    else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
        ImgDxtEncodeInterpAlpha(out, pixels);
    if (alphaHalf) *wordCount = 2;
    if (colorMode == DXT_COLOR_NONE) return;
    if (alphaHalf && (colorMode == DXT_COLOR_PREMULTIPLIED || colorMode == DXT_COLOR_INTENSITY)) {
        // The colour is treated with the alpha the reader will see.
        uint8_t half[8];
        memcpy(half, out, 8);
        if (alphaEnc == DXT_ALPHA_EXPLICIT)
            DecodeExplicitAlpha(pixels, half);
        else
            ImgDxtDecodeInterpAlpha(pixels, half);
    }
    if (colorMode == DXT_COLOR_PREMULTIPLIED || colorMode == DXT_COLOR_INTENSITY)
        for (unsigned i = 0; i < PIXELS; ++i) {
            const uint32_t a = PixA(pixels[i]);
            uint32_t c[3] = {PixR(pixels[i]), PixG(pixels[i]), PixB(pixels[i])};
            // For intensity, green 50 with alpha 100 is stored as (12750 + 50) / 100 = 128 and
            // decodes to (12800 + 128) / 255 = 50. The limit of 255 is needed because the coded
            // alpha may be smaller than the channel.
            for (uint32_t& v : c) {
                if (colorMode == DXT_COLOR_PREMULTIPLIED)
                    v = (v * a + 128) / 255;
                else if (a > 0)
                    v = (v * 255 + a / 2) / a > 255 ? 255 : (v * 255 + a / 2) / a;
                else
                    v = 0;
            }
            pixels[i] = PixMake(a, c[0], c[1], c[2]);
        }
    EncodeColorBlock(out + *wordCount, pixels, alphaEnc == DXT_ALPHA_BIT ? 128 : 0);
    *wordCount += 2;
}

void ImgDxtDecodeBlock(uint32_t* pixels, const void* blockData, unsigned alphaEnc, unsigned colorMode) {
    const uint8_t* block = (const uint8_t*)blockData;
    uint32_t entry[4] = {0, 0, 0, 0};
    // A separate alpha half comes first and pushes the colour to byte 8. With DXT_COLOR_NONE this
    // pointer lies behind an 8-byte block and must not be read.
    const uint8_t* colorHalf = alphaEnc == DXT_ALPHA_BIT ? block : block + 8;
    if (alphaEnc < DXT_ALPHA_BIT || alphaEnc > DXT_ALPHA_INTERPOLATED) ASSERT_NO_CASE(alphaEnc);
    if (colorMode != DXT_COLOR_NONE) ImgDxtColorPalette(entry, colorHalf, alphaEnc == DXT_ALPHA_BIT);
    const uint32_t indices = colorMode != DXT_COLOR_NONE ? Load32(colorHalf + 4) : 0;
    if (alphaEnc == DXT_ALPHA_INTERPOLATED) {
        // Why one loop: each pixel is written once, its colour (alpha 0 here) with its alpha.
        uint32_t alpha[8];
        ImgDxtAlphaPalette(alpha, block);
        const uint64_t alphaIndices = Indices48(block);
        for (unsigned i = 0; i < PIXELS; ++i)
            pixels[i] = entry[(indices >> (2 * i)) & 3] | alpha[(alphaIndices >> (3 * i)) & 7] << 24;
    } else {
        for (unsigned i = 0; i < PIXELS; ++i) pixels[i] = entry[(indices >> (2 * i)) & 3];
        if (alphaEnc == DXT_ALPHA_EXPLICIT) DecodeExplicitAlpha(pixels, block);
    }
    if (colorMode == DXT_COLOR_PREMULTIPLIED) {
        for (unsigned i = 0; i < PIXELS; ++i) {
            const uint32_t a = PixA(pixels[i]);
            // With alpha 0 the division is impossible, so the stored colour is left as it is.
            if (!a) continue;
            uint32_t c[3] = {PixR(pixels[i]), PixG(pixels[i]), PixB(pixels[i])};
            for (uint32_t& v : c) v = (v * 255 + a / 2) / a > 255 ? 255 : (v * 255 + a / 2) / a;
            pixels[i] = PixMake(a, c[0], c[1], c[2]);
        }
    } else if (colorMode == DXT_COLOR_INTENSITY) {
        for (unsigned i = 0; i < PIXELS; ++i) {
            const uint32_t a = PixA(pixels[i]);
            // Alpha is used up as the brightness, and the result is opaque.
            pixels[i] = PixMake(255, (PixR(pixels[i]) * a + 128) / 255, (PixG(pixels[i]) * a + 128) / 255,
                                (PixB(pixels[i]) * a + 128) / 255);
        }
    }
}

// Encodes a block of one colour without a search: each channel proposes a pair of levels, and a
// single index is chosen for all 16 pixels.
void ImgDxtCompress(uint32_t* out, uint32_t color, unsigned allowThreeColour) {
    const SolidChannel ch[3] = {SolidPair(PixR(color), 5), SolidPair(PixG(color), 6),
                                SolidPair(PixB(color), 5)};
    uint32_t first = ch[0].first << 11 | ch[1].first << 5 | ch[2].first;
    uint32_t second = ch[0].second << 11 | ch[1].second << 5 | ch[2].second;
    unsigned sum = 0, m = 0;
    for (const SolidChannel& c : ch) {
        if (!c.differs) continue;
        // Channels may run in opposite directions, so each fraction is turned to count from first
        // to second before averaging.
        sum += c.first < c.second ? c.frac : 12 - c.frac; // from first toward second
        ++m;
    }
    unsigned s = m ? (sum + m / 2) / m : 0;
    // The exact midpoint suits an average of 5 or 6 twelfths. It also serves equal endpoints,
    // whose midpoint is the colour itself.
    const bool three = allowThreeColour && (s == 5 || s == 6 || m == 0);
    if (m == 0 && !three) {
        // Four-colour mode needs unequal endpoints. One is moved by a step, and s points at the
        // end that kept the colour; 0xFFFF cannot go up, so the other word goes down.
        if (second == 0xFFFF)
            --first, s = 12;
        else
            ++second, s = 0;
    }
    if ((second >= first) != three) {
        const uint32_t swap = first;
        first = second;
        second = swap;
        s = 12 - s;
    }
    // s now counts from the final first endpoint: 4 selects entry 2, a third of the way, and 8
    // selects entry 3.
    unsigned index;
    if (three)
        index = 2;
    else
        index = s <= 1 ? 0 : (s <= 5 ? 2 : (s <= 9 ? 3 : 1));
    out[0] = first | second << 16;
    // Repeats the two bits 16 times: index 2 gives 0xAAAAAAAA.
    out[1] = index * 0x55555555u;
}

void ImgDxtEncodeAlphaBlock(uint32_t* out, unsigned alpha) {
    ASSERT(alpha <= 0xff);
    out[0] = alpha | alpha << 8;
    // Every pixel takes code 0, the first endpoint, so the alpha comes back exactly.
    out[1] = 0;
}

const ImgDxtParams& ImgDxtGetParams(unsigned format) {
    static constexpr ImgDxtParams s_params[] = {
        {DXT_ALPHA_BIT, DXT_COLOR_STRAIGHT, 8},                // DXT1
        {DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED, 16},     // DXT2
        {DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT, 16},          // DXT3
        {DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED, 16}, // DXT4
        {DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, 16},      // DXT5
        {DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE, 8},           // DXTA
        {DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY, 16},     // DXTL
        {DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, 16},      // DXTN, after its channel move
    };
    // The table is indexed by distance from DXT1, so its rows must follow the order of the format
    // numbers; this checks only their count.
    static_assert(arrsize(s_params) == GR_FORMAT_DXTN - GR_FORMAT_DXT1 + 1);
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    return s_params[format - GR_FORMAT_DXT1];
}
