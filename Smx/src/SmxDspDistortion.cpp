// SmxDspDistortion.cpp: the soft clip y = (1 + k) x / (1 + k |x|). On processors with SSE the curve runs
// four samples at a time with the approximate reciprocal (about 12 bits) in place of the division.
#include "Smx/src/SmxDspDynamics.h"

#include "Smx/src/SmxDspEffect.h"

#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
// Bends samples along a curve that lifts quiet ones and leaves -1, 0 and 1 in place. This macro
// marks x86 builds, where both routes are compiled; elsewhere only DistortExact is.
// DistortionCreate records in each unit whether the processor has SSE, and DistortionRead picks
// the route from that for every block. The channel mask is honoured on both: a channel with its
// bit clear is copied through.
#define SMX_DISTORTION_SSE 1
#endif

namespace Smx {

// Level 0 gives k = 0, which leaves the sound unchanged, and 0.5 gives k = 2, which turns 0.5 into
// 3 x 0.5 / 2 = 0.75. From level 1 up a fixed value is used, as the formula would divide by 0
// there.
float distortionHardness(float level) {
    return level < 1 ? 2 * level / (1 - level) : 19994.682f;
}

namespace {

struct Distortion {
    float level;
    uint8_t hasSse;
};

bool ProcessorHasSse() {
#ifdef SMX_DISTORTION_SSE
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Bit 25 of edx in CPUID leaf 1 reports SSE. __get_cpuid returns 0 when the leaf is not
    // supported, and the registers are then not looked at.
    return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 25));
#else
    return false;
#endif
}

Result DistortionSet(DSPState* state, int, float value) {
    effectFields<Distortion>(state).level = value;
    return RESULT_OK;
}

Result DistortionGet(DSPState* state, int, float* value, char* text) {
    return effectPrint(effectFields<Distortion>(state).level, "%.02f", value, text);
}

// Exact: each channel with its bit set, frame by frame.
void DistortExact(const float* in, float* out, unsigned length, int channels, uint16_t mask, float k) {
    const float gain = 1 + k;
    for (int c = 0; c < channels; ++c) {
        if (!effectChannelOn(mask, c)) {
            effectCopyChannel(in, out, length, channels, c);
            continue;
        }
        for (unsigned i = 0; i < length; ++i) {
            const size_t at = size_t(i) * unsigned(channels) + unsigned(c);
            const float x = in[at];
            // k is at least 0 for levels of 0 and up, so the divisor is never below 1.
            out[at] = gain * x / (1 + k * fabsf(x));
        }
    }
}

#ifdef SMX_DISTORTION_SSE
// The one-sample form of the vector loop, so leftover samples and blocks worked in place get the
// approximate curve too, not the exact one.
float ApproxCurve(float x, float gain, float k) {
    const __m128 d = _mm_set_ss(1 + k * fabsf(x));
    return gain * x * _mm_cvtss_f32(_mm_rcp_ss(d));
}

// The whole interleaved block four at a time, then the rest one at a time with the same approximation;
// then channels with their bit clear are put back from in (a block in place computes them only when every
// channel is on, so nothing is lost).
void DistortApprox(const float* in, float* out, unsigned length, int channels, uint16_t mask, float k) {
    const float gain = 1 + k;
    const size_t n = size_t(length) * unsigned(channels);
    // The channel count is tested first because shifting a 32-bit 1 by 32 or more is undefined.
    // Above 16 channels this is false.
    const bool everyOn =
        channels <= EFFECT_MASK_CHANNELS && (mask & ((1u << channels) - 1)) == (1u << channels) - 1;
    // In place, the fast loop would overwrite the samples needed to restore the channels that are
    // off, so only those that are on are touched.
    if (!everyOn && in == out) {
        for (int c = 0; c < channels; ++c) {
            if (!effectChannelOn(mask, c)) continue;
            for (unsigned i = 0; i < length; ++i) {
                const size_t at = size_t(i) * unsigned(channels) + unsigned(c);
                out[at] = ApproxCurve(in[at], gain, k);
            }
        }
        return;
    }
    const __m128 vGain = _mm_set1_ps(gain), vK = _mm_set1_ps(k), one = _mm_set1_ps(1.0f);
    // Clearing the top bit of a float clears its sign, which gives |x| without a branch.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    size_t i = 0;
    // With 22 samples this loop does 0 to 15, the next one 16 to 19, and the last two go one at a
    // time.
    for (; i + 8 <= n; i += 8) {
        const __m128 x0 = _mm_loadu_ps(in + i), x1 = _mm_loadu_ps(in + i + 4);
        const __m128 d0 = _mm_add_ps(one, _mm_mul_ps(vK, _mm_and_ps(x0, absMask)));
        const __m128 d1 = _mm_add_ps(one, _mm_mul_ps(vK, _mm_and_ps(x1, absMask)));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_mul_ps(vGain, x0), _mm_rcp_ps(d0)));
        _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_mul_ps(vGain, x1), _mm_rcp_ps(d1)));
    }
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        const __m128 d = _mm_add_ps(one, _mm_mul_ps(vK, _mm_and_ps(x, absMask)));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_mul_ps(vGain, x), _mm_rcp_ps(d)));
    }
    for (; i < n; ++i) out[i] = ApproxCurve(in[i], gain, k);
    if (!everyOn)
        for (int c = 0; c < channels; ++c)
            if (!effectChannelOn(mask, c)) effectCopyChannel(in, out, length, channels, c);
}
#endif

Result DistortionRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Distortion& f = effectFields<Distortion>(state);
    const uint16_t mask = state->channelMask;
    if (!effectAnyChannelOn(mask, inChannels)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    // Worked out afresh for each block, so a new level takes effect at the next block, without a
    // ramp.
    const float k = distortionHardness(f.level);
#ifdef SMX_DISTORTION_SSE
    if (f.hasSse) {
        DistortApprox(in, out, length, inChannels, mask, k);
        return RESULT_OK;
    }
#endif
    DistortExact(in, out, length, inChannels, mask, k);
    return RESULT_OK;
}

Result DistortionCreate(DSPState* state) {
    effectFields<Distortion>(state).hasSse = ProcessorHasSse();
    return effectSetDefaults(state);
}

const DSPParameterDesc s_distortionParameters[] = {
    {0, 1, 0.5f, "Level", "", "Distortion value.  0.0 to 1.0.  Default = 0.5."},
};

const DSPDescriptor s_distortion =
    effectDescriptor("SMX Distortion", DSPTYPE_DISTORTION, s_distortionParameters, 1, sizeof(Distortion),
                     DistortionCreate, dspNoOp, dspNoOp, DistortionRead, DistortionSet, DistortionGet);

} // namespace

// Can turn the vector route off, but turns it on only where the processor has SSE. The unit must
// be a distortion unit, since its fields are taken to be a Distortion.
void distortionUseVector(DSPI* unit, bool vector) {
    effectFields<Distortion>(&unit->state).hasSse = vector && ProcessorHasSse();
}

const DSPDescriptor* dspDistortionDescriptor() {
    return &s_distortion;
}

} // namespace Smx
