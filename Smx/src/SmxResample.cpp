#include "Smx/src/SmxResample.h"

#include <cstring>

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

// Each kernel evaluates one channel at frame p with t in 0..1; s(k) is the sample of frame p + k.
struct KernelNone {
    template <typename S> static float value(S s, double) { return s(0); }
};
struct KernelLinear {
    template <typename S> static float value(S s, double td) {
        const float t = float(td), s0 = s(0), s1 = s(1);
        return s0 * (1.0f - t) + s1 * t;
    }
};
struct KernelCubic {
    template <typename S> static float value(S s, double td) {
        const float t = float(td);
        const float sm1 = s(-1), s0 = s(0), s1 = s(1), s2 = s(2);
        return s0 + t * ((s1 - sm1) * 0.5f + t * (sm1 + 2.0f * s1 - (5.0f * s0 + s2) * 0.5f +
                                                  t * (s2 + 3.0f * (s0 - s1) - sm1) * 0.5f));
    }
};
// Coefficients up to 126 over six points lose more than 1e-6 in float, so the spline works in double.
struct KernelSpline {
    template <typename S> static float value(S s, double t) {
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
    for (unsigned f = 0; f < frames; ++f) {
        const int64_t p = int64_t(position >> 32);
        const double t = double(uint32_t(position)) * FRACTION_SCALE;
        for (int c = 0; c < n; ++c) {
            auto sample = [&](int k) { return Read::at(data, (p + k) * n + c); };
            *out++ = Kernel::value(sample, t);
        }
        position += speed;
    }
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

} // namespace

void resampleNone(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                  uint64_t speed, int channels) {
    byFormat<KernelNone>(out, frames, data, format, position, speed, channels);
}

void resampleLinear(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                    uint64_t speed, int channels) {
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
