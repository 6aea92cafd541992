// Mp3SynthWindow.cpp: the windowing of the polyphase synthesis, a scalar form and an SSE2 form. Both sum
// the 16 taps of a sample in four lanes (p mod 4) added as (lane 0 + lane 2) + (lane 1 + lane 3), so the
// two forms give the same samples bit for bit.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <cmath>
#include <emmintrin.h>

namespace {

// Tap weights: all taps, the even or odd taps only, and the even taps minus the odd ones.
alignas(16) const float ALL[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
alignas(16) const float EVEN[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
alignas(16) const float ODD[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
alignas(16) const float EVEN_MINUS_ODD[16] = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};

// The taps of sample 16 + m run backwards through the window: tap p reads window[last - p].
float DotScalar(const float* h, const float* w, int wStep, const float* weight) {
    float lane[4] = {0, 0, 0, 0};
    for (int q = 0; q < 4; ++q)
        for (int l = 0; l < 4; ++l) {
            const int p = 4 * q + l;
            lane[l] += h[p] * w[p * wStep] * weight[p];
        }
    return (lane[0] + lane[2]) + (lane[1] + lane[3]);
}

__m128 LoadWindow(const float* w, int wStep, int p) {
    if (wStep == 1)
        return _mm_loadu_ps(w + p);
    const __m128 v = _mm_loadu_ps(w - p - 3);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// The four lanes of a sample's taps. Weights of 1 are left out: a product times 1 is the product, so the
// sums stay those of the scalar form.
__m128 LanesSse(const float* h, const float* w, int wStep, const float* weight) {
    __m128 acc = _mm_setzero_ps();
    for (int p = 0; p < 16; p += 4) {
        const __m128 product = _mm_mul_ps(_mm_load_ps(h + p), LoadWindow(w, wStep, p));
        acc = _mm_add_ps(acc, weight == ALL ? product : _mm_mul_ps(product, _mm_load_ps(weight + p)));
    }
    return acc;
}

// The sums of four samples' lanes at once, each added in the scalar form's order.
__m128 SumFour(__m128 a, __m128 b, __m128 c, __m128 d) {
    _MM_TRANSPOSE4_PS(a, b, c, d); // a holds every sample's lane 0, b lane 1, ...
    return _mm_add_ps(_mm_add_ps(a, c), _mm_add_ps(b, d));
}

__m128 DotSse(const float* h, const float* w, int wStep, const float* weight) {
    const __m128 acc = LanesSse(h, w, wStep, weight);
    const __m128 pairs = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));               // lanes 0+2, 1+3
    return _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1))); // lane 0 holds the sum
}

} // namespace

int16_t Mp3RoundSample(float sum) {
    if (!(sum > -32768.0f)) // NaN from a crafted stream lands here too, as in the SSE form
        return -32768;
    if (sum > 32767.0f)
        return 32767;
    return int16_t(std::nearbyint(sum));
}

void Mp3SynthWindowScalar(const float* half, const float* window, int bo, int16_t* out, int step, int toggle) {
    for (int j = 0; j < 16; ++j)
        out[j * step] = Mp3RoundSample(DotScalar(half + 16 * j, window + 32 * j + 16 - bo, 1, ALL));
    out[16 * step] = Mp3RoundSample(DotScalar(half + 256, window + 512 + 16 - bo, 1, toggle ? EVEN : ODD));
    for (int m = 1; m < 16; ++m) {
        const int v = 16 - m;
        const float diff = DotScalar(half + 16 * v, window + 32 * v + bo + 15, -1, EVEN_MINUS_ODD);
        out[(16 + m) * step] = Mp3RoundSample(toggle ? -diff : diff);
    }
}

void Mp3SynthWindowSse(const float* half, const float* window, int bo, int16_t* out, int step, int toggle) {
    alignas(16) float sums[32];
    const auto front = [&](int j) { return LanesSse(half + 16 * j, window + 32 * j + 16 - bo, 1, ALL); };
    for (int j = 0; j < 16; j += 4)
        _mm_store_ps(sums + j, SumFour(front(j), front(j + 1), front(j + 2), front(j + 3)));
    _mm_store_ss(sums + 16, DotSse(half + 256, window + 512 + 16 - bo, 1, toggle ? EVEN : ODD));
    const __m128 flip = _mm_set1_ps(toggle ? -1.0f : 1.0f);
    const auto back = [&](int m) {
        const int v = 16 - m;
        return LanesSse(half + 16 * v, window + 32 * v + bo + 15, -1, EVEN_MINUS_ODD);
    };
    for (int m = 1; m < 13; m += 4)
        _mm_storeu_ps(sums + 16 + m, _mm_mul_ps(SumFour(back(m), back(m + 1), back(m + 2), back(m + 3)), flip));
    for (int m = 13; m < 16; ++m) {
        const int v = 16 - m;
        _mm_store_ss(sums + 16 + m,
                     _mm_mul_ss(DotSse(half + 16 * v, window + 32 * v + bo + 15, -1, EVEN_MINUS_ODD), flip));
    }
    // Clamp before converting so that values beyond 32 bits saturate instead of turning into -2^31.
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    for (int i = 0; i < 32; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_load_ps(sums + i), low), high);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_load_ps(sums + i + 4), low), high);
        alignas(16) int16_t packed[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        for (int k = 0; k < 8; ++k)
            out[(i + k) * step] = packed[k];
    }
}
