// SmxConvert.cpp: the conversion loops; float to 16-bit has a vector road for plain interleaved copies.
#include "Smx/src/SmxConvert.h"

#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace Smx {

namespace {

// Converts runs of samples between float and the integer formats, applying a gain on the way.
// convertSamples picks the direction: ToFloat when the target is float, FromFloat when only the
// source is; integer to integer is refused. Strides count samples, not bytes, so one channel can
// be taken from or put into interleaved data. Full scale is 1.0 in float, and values beyond an
// integer's range are clipped, not wrapped.
bool s_convertForceScalar = false;
// The processor is asked once, on the first call, while the force flag is looked at each time, so
// switching it takes effect at the next conversion.
bool HasSse2() {
    static const bool sse = __builtin_cpu_supports("sse2");
    return sse && !s_convertForceScalar;
}

// Why: clamped before the cast, since a float out of an integer's range does not convert; NaN is 0.
int32_t ToInt(float v, float lo, float hi) {
    if (!(v == v)) return 0;
    if (v <= lo) return int32_t(lo);
    if (v >= hi) return int32_t(hi);
    // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(v);
}

float FromInt24(const uint8_t* p) {
    // The three bytes go to the top of the word so that the shift back down copies the sign: FF FF
    // FF becomes 0xFFFFFF00 and then -1.
    int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    return float(v);
}

// Divides by the size of the negative range, so 16-bit -32768 gives exactly -1.0 and 32767 a
// little less than 1.0 at gain 1. Integer input is not clipped after the gain; float input is.
Result ToFloat(float* dst, const void* src, int srcFormat, unsigned count, int ds, int ss, float gain) {
    switch (srcFormat) {
    case SAMPLEFORMAT_INT8: {
        const int8_t* s = (const int8_t*)src;
        for (unsigned i = 0; i < count; ++i) dst[i * ds] = gain * float(s[i * ss]) / 128.0f;
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT16: {
        const int16_t* s = (const int16_t*)src;
        for (unsigned i = 0; i < count; ++i) dst[i * ds] = gain * float(s[i * ss]) / 32768.0f;
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT24: {
        const uint8_t* s = (const uint8_t*)src;
        // 24-bit samples are packed without padding, so a step of one sample is three bytes.
        for (unsigned i = 0; i < count; ++i)
            dst[i * ds] = gain * FromInt24(s + size_t(i) * ss * 3) / 8388608.0f;
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT32: {
        const int32_t* s = (const int32_t*)src;
        // Worked in double because a float holds only 24 significant bits; the value is rounded
        // once, at the final cast.
        for (unsigned i = 0; i < count; ++i) dst[i * ds] = float(double(gain) * s[i * ss] / 2147483648.0);
        return RESULT_OK;
    }
    case SAMPLEFORMAT_FLOAT32: {
        const float* s = (const float*)src;
        for (unsigned i = 0; i < count; ++i) {
            float v = gain * s[i * ss];
            // NaN is the one value unequal to itself and becomes silence; 1.5 becomes 1.0.
            dst[i * ds] = !(v == v) ? 0.0f : v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        }
        return RESULT_OK;
    }
    default:
        return RESULT_OK;
    }
}

// Converts whole groups of eight and reports in done how many samples that was; the caller
// finishes the rest. For 19 samples it does 16 and leaves 3. Loads and stores are unaligned, so
// the buffers need no special alignment.
void FloatTo16Sse(int16_t* dst, const float* src, unsigned count, float gain, unsigned* done) {
    const __m128 scale = _mm_set1_ps(32768.0f * gain);
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    unsigned i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(src + i), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(src + i + 4), scale);
        // NaN lanes become 0, then everything is held to the 16-bit range before the truncating cast.
        a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
        b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
        // Without this, a huge value such as 1e10 would leave the 32-bit range in the cast, turn
        // into the lowest integer and come out as -32768 instead of 32767.
        a = _mm_min_ps(_mm_max_ps(a, lo), hi);
        b = _mm_min_ps(_mm_max_ps(b, lo), hi);
        __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
        _mm_storeu_si128((__m128i*)(dst + i), packed);
    }
    *done = i;
}

Result FromFloat(void* dst, const float* s, int dstFormat, unsigned count, int ds, int ss, float gain) {
    switch (dstFormat) {
    case SAMPLEFORMAT_INT8: {
        int8_t* d = (int8_t*)dst;
        // 0.5 gives 64, while 1.0 scales to 128, one past the top, and is held to 127.
        for (unsigned i = 0; i < count; ++i) d[i * ds] = int8_t(ToInt(128.0f * gain * s[i * ss], -128, 127));
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT16: {
        int16_t* d = (int16_t*)dst;
        unsigned i = 0;
        // The vector loop handles only adjacent samples on both sides. It leaves i at the first
        // sample not done, where the scalar loop carries on; otherwise i stays 0 and the scalar
        // loop does them all.
        if (ds == 1 && ss == 1 && HasSse2()) FloatTo16Sse(d, s, count, gain, &i);
        for (; i < count; ++i) d[i * ds] = int16_t(ToInt(32768.0f * gain * s[i * ss], -32768, 32767));
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT24: {
        uint8_t* d = (uint8_t*)dst;
        for (unsigned i = 0; i < count; ++i) {
            int32_t v = ToInt(8388608.0f * gain * s[i * ss], -8388608.0f, 8388607.0f);
            uint8_t* p = d + size_t(i) * ds * 3;
            // Stores the low byte first, the order FromInt24 reads.
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        }
        return RESULT_OK;
    }
    case SAMPLEFORMAT_INT32: {
        int32_t* d = (int32_t*)dst;
        for (unsigned i = 0; i < count; ++i) {
            // Compared in double because 2147483647 has no exact float; it would round up to
            // 2147483648, outside the range.
            double v = 2147483648.0 * double(gain * s[i * ss]);
            // Below the range gives -2147483647, not the lowest value; exactly -1.0 keeps -2147483648.
            d[i * ds] = !(v == v)           ? 0
                        : v < -2147483648.0 ? -2147483647
                        : v >= 2147483647.0 ? 2147483647
                                            : int32_t(v);
        }
        return RESULT_OK;
    }
    case SAMPLEFORMAT_FLOAT32:
        return ToFloat((float*)dst, s, SAMPLEFORMAT_FLOAT32, count, ds, ss, gain);
    default:
        return RESULT_OK;
    }
}

} // namespace

// Turns the vector road off or on for later conversions in the whole process, for instance to
// compare it with the scalar loop.
void convertForceScalar(bool scalar) {
    s_convertForceScalar = scalar;
}

Result convertSamples(void* dst, const void* src, int dstFormat, int srcFormat, unsigned count, int dstStride,
                      int srcStride, float gain) {
    if (!dst || !src || dstStride < 1 || srcStride < 1) return RESULT_BAD_ARGUMENT;
    if (dstFormat == SAMPLEFORMAT_FLOAT32)
        return ToFloat((float*)dst, src, srcFormat, count, dstStride, srcStride, gain);
    // One side has to be float. Going from one integer format to another takes two calls with a
    // float buffer between them.
    if (srcFormat != SAMPLEFORMAT_FLOAT32) return RESULT_DSP_KIND;
    return FromFloat(dst, (const float*)src, dstFormat, count, dstStride, srcStride, gain);
}

} // namespace Smx
