#include "Smx/src/SmxResample.h"

#include <cstring>
#include <emmintrin.h>

namespace Smx {

namespace {

// One reader per source format turns the element at an index into a float in -1..1.
struct ReadInt8 {
    static float at(const void* d, int64_t i) { return float(static_cast<const int8_t*>(d)[i]) / 128.0f; }
};
struct ReadInt16 {
    static float at(const void* d, int64_t i) {
        int16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(d) + i * 2, 2);
        return float(v) / 32768.0f;
    }
};
struct ReadInt24 {
    static float at(const void* d, int64_t i) {
        const uint8_t* b = static_cast<const uint8_t*>(d) + i * 3;
        int32_t v = int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
    }
};
struct ReadInt32 {
    static float at(const void* d, int64_t i) {
        int32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(d) + i * 4, 4);
        return float(double(v) / 2147483648.0);
    }
};
struct ReadFloat {
    static float at(const void* d, int64_t i) {
        float v;
        std::memcpy(&v, static_cast<const uint8_t*>(d) + i * 4, 4);
        return v;
    }
};

constexpr double FRACTION_SCALE = 1.0 / 4294967296.0;

// The fraction as a float t in 0..1. Why in float: rounding fraction to 24 bits and scaling by 2^-32 gives
// the same float as the exact double product rounded once, without the double conversions per frame.
float FractionFloat(uint32_t fraction) {
    return float(fraction) * float(FRACTION_SCALE);
}

// Each kernel evaluates one channel at frame p, fraction being the position's 32-bit fraction past p; s(k)
// is the sample of frame p + k.
struct KernelNone {
    template <typename S> static float value(S s, uint32_t) { return s(0); }
};
struct KernelLinear {
    template <typename S> static float value(S s, uint32_t fraction) {
        const float t = FractionFloat(fraction), s0 = s(0), s1 = s(1);
        return s0 * (1.0f - t) + s1 * t;
    }
};
struct KernelCubic {
    template <typename S> static float value(S s, uint32_t fraction) {
        const float t = FractionFloat(fraction);
        const float sm1 = s(-1), s0 = s(0), s1 = s(1), s2 = s(2);
        return s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                                  t * (s2 + 3.0f * (s0 - s1) - sm1) * 0.5f));
    }
};
// Coefficients up to 126 over six points lose more than 1e-6 in float, so the spline works in double.
struct KernelSpline {
    template <typename S> static float value(S s, uint32_t fraction) {
        const double t = double(fraction) * FRACTION_SCALE;
        const double sm2 = s(-2), sm1 = s(-1), s0 = s(0), s1 = s(1), s2 = s(2), s3 = s(3);
        const double c5 = 25.0 * (sm1 - s2) + 50.0 * (s1 - s0) + 5.0 * (s3 - sm2);
        const double c4 = 126.0 * s0 - 124.0 * s1 + 61.0 * s2 - 64.0 * sm1 - 12.0 * s3 + 13.0 * sm2 + t * c5;
        const double c3 = 66.0 * s1 - 70.0 * s0 - 33.0 * s2 + 7.0 * s3 + 39.0 * sm1 - 9.0 * sm2 + t * c4;
        const double c2 = 16.0 * (sm1 + s1) - sm2 - 30.0 * s0 - s2 + t * c3;
        const double c1 = 2.0 * (sm2 - s2) + 16.0 * (s1 - sm1) + t * c2;
        return float(s0 + t / 24.0 * c1);
    }
};

// Channels is a template constant for mono so that its loop has no inner channel loop to step.
template <typename Kernel, typename Read, int FixedChannels>
void run(float* out, unsigned frames, const void* data, uint64_t& position, uint64_t speed, int channels) {
    const int n = FixedChannels > 0 ? FixedChannels : channels;
    // Why: stepping a local keeps the position in a register; through the reference every frame waited on
    // a store and a reload.
    uint64_t at = position;
    for (unsigned f = 0; f < frames; ++f) {
        const int64_t p = int64_t(at >> 32);
        for (int c = 0; c < n; ++c) {
            auto sample = [&](int k) { return Read::at(data, (p + k) * n + c); };
            *out++ = Kernel::value(sample, uint32_t(at));
        }
        at += speed;
    }
    position = at;
}

template <typename Kernel, typename Read>
void byLayout(float* out, unsigned frames, const void* data, uint64_t& position, uint64_t speed,
              int channels) {
    if (channels == 1)
        run<Kernel, Read, 1>(out, frames, data, position, speed, 1);
    else
        run<Kernel, Read, 0>(out, frames, data, position, speed, channels);
}

template <typename Kernel>
void byFormat(float* out, unsigned frames, const void* data, int format, uint64_t& position, uint64_t speed,
              int channels) {
    if (channels <= 0) return;
    switch (format) {
    case SAMPLEFORMAT_INT8:
        return byLayout<Kernel, ReadInt8>(out, frames, data, position, speed, channels);
    case SAMPLEFORMAT_INT16:
        return byLayout<Kernel, ReadInt16>(out, frames, data, position, speed, channels);
    case SAMPLEFORMAT_INT24:
        return byLayout<Kernel, ReadInt24>(out, frames, data, position, speed, channels);
    case SAMPLEFORMAT_INT32:
        return byLayout<Kernel, ReadInt32>(out, frames, data, position, speed, channels);
    case SAMPLEFORMAT_FLOAT32:
        return byLayout<Kernel, ReadFloat>(out, frames, data, position, speed, channels);
    default:
        return;
    }
}

// Linear over 16-bit mono, the wave table's common case, four frames at a time: each lane does the float
// operations of KernelLinear with ReadInt16 in the same order, so the output is the scalar loop's bit for
// bit. The frames past the last group of four take the scalar loop.
void resampleLinearMono16(float* out, unsigned frames, const void* data, uint64_t& position, uint64_t speed) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const __m128 sampleScale = _mm_set1_ps(1.0f / 32768.0f), one = _mm_set1_ps(1.0f);
    const __m128 fractionScale = _mm_set1_ps(float(FRACTION_SCALE)), halfScale = _mm_set1_ps(65536.0f);
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    const uint32_t step = uint32_t(speed);
    // Why 32-bit lanes: the fraction of position + i x speed is the low word's sum, wrapping alike.
    const uint32_t first = uint32_t(position);
    __m128i fraction = _mm_setr_epi32(int32_t(first), int32_t(first + step), int32_t(first + 2 * step),
                                      int32_t(first + 3 * step));
    const __m128i fractionStep = _mm_set1_epi32(int32_t(4 * step));
    uint64_t at = position;
    unsigned f = 0;
    for (; f + 4 <= frames; f += 4) {
        // Frames p and p + 1 are one 32-bit word: p in the low half, p + 1 in the high half.
        int32_t pair[4];
        for (int32_t& word : pair) {
            std::memcpy(&word, bytes + int64_t(at >> 32) * 2, 4);
            at += speed;
        }
        const __m128i pairs = _mm_setr_epi32(pair[0], pair[1], pair[2], pair[3]);
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16), high = _mm_srai_epi32(pairs, 16);
        const __m128 s0 = _mm_mul_ps(_mm_cvtepi32_ps(low), sampleScale);
        const __m128 s1 = _mm_mul_ps(_mm_cvtepi32_ps(high), sampleScale);
        // Why two halves: SSE2 converts only signed words; the two exact halves summed round once, as
        // FractionFloat's one conversion does.
        const __m128 whole = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 16)), halfScale),
                                        _mm_cvtepi32_ps(_mm_and_si128(fraction, lowHalf)));
        const __m128 t = _mm_mul_ps(whole, fractionScale);
        _mm_storeu_ps(out + f, _mm_add_ps(_mm_mul_ps(s0, _mm_sub_ps(one, t)), _mm_mul_ps(s1, t)));
        fraction = _mm_add_epi32(fraction, fractionStep);
    }
    position = at;
    run<KernelLinear, ReadInt16, 1>(out + f, frames - f, data, position, speed, 1);
}

} // namespace

void resampleNone(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                  uint64_t speed, int channels) {
    byFormat<KernelNone>(out, frames, data, format, position, speed, channels);
}

void resampleLinear(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                    uint64_t speed, int channels) {
    if (format == SAMPLEFORMAT_INT16 && channels == 1)
        return resampleLinearMono16(out, frames, data, position, speed);
    byFormat<KernelLinear>(out, frames, data, format, position, speed, channels);
}

void resampleCubic(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                   uint64_t speed, int channels) {
    byFormat<KernelCubic>(out, frames, data, format, position, speed, channels);
}

void resampleSpline(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                    uint64_t speed, int channels) {
    byFormat<KernelSpline>(out, frames, data, format, position, speed, channels);
}

ResampleKernel resampleKernel(int method) {
    switch (method) {
    case RESAMPLE_NONE:
        return resampleNone;
    case RESAMPLE_CUBIC:
        return resampleCubic;
    case RESAMPLE_SPLINE:
        return resampleSpline;
    default:
        return resampleLinear;
    }
}

uint64_t resampleSpeed(float frequency, int outputRate) {
    if (outputRate <= 0 || !(frequency > 0.0f)) return 0;
    // Past 2^63 the conversion is undefined; no source plays 2^31 times faster than the output anyway.
    const double speed = double(frequency) / double(outputRate) * 4294967296.0;
    return speed >= 9223372036854775808.0 ? uint64_t(1) << 63 : uint64_t(speed);
}

} // namespace Smx
