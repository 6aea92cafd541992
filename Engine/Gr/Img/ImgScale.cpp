// ImgScale.cpp: bicubic resampling of ARGB 8888 images with a sharpness-controlled cubic kernel, the source
// repeating as a tile. Built with -ffp-contract=off: the output is fixed bit for bit, and the halving path
// must equal the general path exactly.
#include "Engine/Gr/Img/ImgLocal.h"

#include "Base/Rtl/Mem.h"

#include <cmath>
#include <emmintrin.h>

namespace {

// Weights of the taps at fraction t past the nearer tap (B2) and one further (B3); the taps before the
// sample use the same functions at 1 - t, so t = 0.5 gives the same numbers on both sides.
float B2(float t, float s) {
    return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
}
float B3(float t, float s) {
    return s * t * t * t - s * t * t;
}

struct Taps {
    uint32_t index[4];
    float weight[4];
};

uint32_t Wrap(int64_t i, uint32_t size) {
    const int64_t m = i % (int64_t)size;
    return (uint32_t)(m < 0 ? m + size : m);
}

Taps GeneralTaps(uint32_t d, uint32_t destSize, uint32_t sourceSize, float sharpness) {
    const float f = (float)sourceSize * ((float)d + 0.5f) * (1.0f / (float)destSize) - 0.5f;
    const float fl = floorf(f);
    const float t = f - fl;
    const int64_t i = (int64_t)fl;
    Taps taps;
    for (int k = 0; k < 4; ++k) taps.index[k] = Wrap(i - 1 + k, sourceSize);
    taps.weight[0] = B3(1 - t, sharpness);
    taps.weight[1] = B2(1 - t, sharpness);
    taps.weight[2] = B2(t, sharpness);
    taps.weight[3] = B3(t, sharpness);
    return taps;
}

// Each lane clamped to 0..255 and rounded as roundf does (halves away from zero), without the library call:
// the fraction v - trunc(v) of a float below 256 is exact.
__m128i Round255x4(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(v);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f));
    return _mm_sub_epi32(whole, _mm_castps_si128(up)); // the mask is -1 where the fraction rounds up
}

__m128 Texel(uint32_t pixel) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)pixel), zero), zero));
}

// One destination pixel from 4 x 4 taps. Both paths come here, so they agree bit for bit.
// Why vectors: the four channels of a tap are summed in one SSE register, each lane doing the scalar sum's
// multiplications and additions in the same order (no contraction in this file), so the results are those of
// a channel-by-channel loop (blue, green, red, alpha) at a fraction of the cost.
uint32_t Filter(const uint32_t* const* rows, const Taps& ty, const Taps& tx) {
    const __m128 columnWeights = _mm_loadu_ps(tx.weight);
    __m128 w[4];
    __m128 plain = _mm_setzero_ps();
    for (unsigned j = 0; j < 4; ++j) {
        w[j] = _mm_mul_ps(_mm_set1_ps(ty.weight[j]), columnWeights);
        const uint32_t* row = rows[j];
        plain = _mm_add_ps(plain, _mm_mul_ps(_mm_shuffle_ps(w[j], w[j], 0x00), Texel(row[tx.index[0]])));
        plain = _mm_add_ps(plain, _mm_mul_ps(_mm_shuffle_ps(w[j], w[j], 0x55), Texel(row[tx.index[1]])));
        plain = _mm_add_ps(plain, _mm_mul_ps(_mm_shuffle_ps(w[j], w[j], 0xAA), Texel(row[tx.index[2]])));
        plain = _mm_add_ps(plain, _mm_mul_ps(_mm_shuffle_ps(w[j], w[j], 0xFF), Texel(row[tx.index[3]])));
    }
    __m128i rounded = Round255x4(plain);
    const uint32_t a = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(rounded, 0xFF));
    if (a != 0 && a != 255) {
        // Why: weighting colour by alpha keeps transparent neighbours from darkening the edge.
        const float alpha = _mm_cvtss_f32(_mm_shuffle_ps(plain, plain, 0xFF));
        const float clamped = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
        __m128 weighted = _mm_setzero_ps();
        for (unsigned j = 0; j < 4; ++j) {
            alignas(16) float wj[4];
            _mm_store_ps(wj, w[j]);
            for (unsigned i = 0; i < 4; ++i) {
                const uint32_t pixel = rows[j][tx.index[i]];
                weighted =
                    _mm_add_ps(weighted, _mm_mul_ps(_mm_set1_ps(wj[i] * (float)PixA(pixel)), Texel(pixel)));
            }
        }
        rounded = Round255x4(_mm_div_ps(weighted, _mm_set1_ps(clamped)));
    }
    const __m128i packed16 = _mm_packs_epi32(rounded, rounded);
    const uint32_t bgr = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(packed16, packed16)) & 0xFFFFFF;
    return a << 24 | bgr;
}

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

void ScaleHalving(uint32_t* dest, const Coord2u& destDims, const uint32_t* source, const Coord2u& sourceDims,
                  float sharpness) {
    const float b12 = B2(0.5f, sharpness), b03 = B3(0.5f, sharpness);
    ASSERT(b12 == B2(0.5f, sharpness));
    ASSERT(b03 == B3(0.5f, sharpness));
    const uint32_t maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    Taps tx = {{0, 0, 0, 0}, {b03, b12, b12, b03}}, ty = tx;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const uint32_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k) rows[k] = source + (size_t)((2 * y - 1 + k) & maskY) * sourceDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            for (uint32_t k = 0; k < 4; ++k) tx.index[k] = (2 * x - 1 + k) & maskX;
            dest[(size_t)y * destDims.x + x] = Filter(rows, ty, tx);
        }
    }
}

} // namespace

void ImgScaleBicubicGeneral(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                            const Coord2u& sourceDims, float sharpness) {
    Taps* columns = (Taps*)MEM_ALLOC((unsigned)(sizeof(Taps) * destDims.x));
    for (uint32_t x = 0; x < destDims.x; ++x)
        columns[x] = GeneralTaps(x, destDims.x, sourceDims.x, sharpness);
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const Taps ty = GeneralTaps(y, destDims.y, sourceDims.y, sharpness);
        const uint32_t* rows[4];
        for (unsigned k = 0; k < 4; ++k) rows[k] = source + (size_t)ty.index[k] * sourceDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x)
            dest[(size_t)y * destDims.x + x] = Filter(rows, ty, columns[x]);
    }
    MemFree(columns);
}

void ImgScaleBicubic(uint32_t* dest, const Coord2u& destDims, const uint32_t* source,
                     const Coord2u& sourceDims, float sharpness) {
    ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
    const bool halving = IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x &&
                         sourceDims.y == 2 * destDims.y;
    if (halving)
        ScaleHalving(dest, destDims, source, sourceDims, sharpness);
    else
        ImgScaleBicubicGeneral(dest, destDims, source, sourceDims, sharpness);
}
