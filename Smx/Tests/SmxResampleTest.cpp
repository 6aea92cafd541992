// Interpolation kernels: every kernel, format and layout against a double-precision evaluation of its
// formula, 16-bit mono linear's blocks against its frames one by one, the exact copy at speed 1.0, the
// method choice and the truncated 32.32 speed.
#include "Smx/src/SmxResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace Smx;

namespace {

// The widest formula, the spline, reads from frame p - 2 to p + 3, so four frames on either side
// are enough.
constexpr int MARGIN = 4; // frames readable before and after the played range, as in the resampler's ring

// Source data of one format with its elements' exact values, MARGIN frames in front of frame 0.
struct Source {
    int format;
    int channels;
    std::vector<uint8_t> bytes;
    // Doubles hold the 32-bit samples exactly, so the reference carries no rounding from its
    // input.
    std::vector<double> values; // one per element, same order

    int width() const {
        return format == SAMPLEFORMAT_INT8    ? 1
               : format == SAMPLEFORMAT_INT16 ? 2
               : format == SAMPLEFORMAT_INT24 ? 3
                                              : 4;
    }
    // Skips the margin, so a kernel may index before the returned address: with 16-bit stereo it
    // lies 4 * 2 * 2 = 16 bytes in.
    const void* frame0() const { return bytes.data() + size_t(MARGIN) * channels * width(); }
    // Frames from -MARGIN up to the last margin frame are valid; MARGIN is added before the
    // conversion to size_t so that frame -2 doesn't turn into a huge index.
    double at(int64_t frame, int channel) const {
        return values[size_t((frame + MARGIN) * channels + channel)];
    }
};

Source MakeSource(int format, int channels, int frames, uint32_t seed) {
    Source s{format, channels, {}, {}};
    std::mt19937 rng(seed);
    const int elements = (frames + 2 * MARGIN) * channels;
    s.bytes.resize(size_t(elements) * s.width());
    for (int i = 0; i < elements; ++i) {
        uint8_t* b = s.bytes.data() + size_t(i) * s.width();
        uint32_t r = rng();
        switch (format) {
        case SAMPLEFORMAT_INT8: {
            int8_t v = int8_t(r);
            b[0] = uint8_t(v);
            // Full scale is the negative end: -128 becomes -1.0 and 127 becomes 0.9921875. The
            // wider integer formats follow the same rule.
            s.values.push_back(v / 128.0);
            break;
        }
        case SAMPLEFORMAT_INT16: {
            int16_t v = int16_t(r);
            std::memcpy(b, &v, 2);
            s.values.push_back(v / 32768.0);
            break;
        }
        case SAMPLEFORMAT_INT24: {
            // Moving the low 24 bits up and back down spreads their sign bit: 0x800000 becomes
            // -8388608, or -1.0.
            int32_t v = int32_t(r << 8) >> 8;
            b[0] = uint8_t(v), b[1] = uint8_t(v >> 8), b[2] = uint8_t(v >> 16);
            s.values.push_back(v / 8388608.0);
            break;
        }
        case SAMPLEFORMAT_INT32: {
            int32_t v = int32_t(r);
            std::memcpy(b, &v, 4);
            s.values.push_back(v / 2147483648.0);
            break;
        }
        default: {
            // The conversion to float rounds to 24 significant bits; values takes the rounded v,
            // not r, so that it matches the stored bytes.
            float v = float(int32_t(r)) / 2147483648.0f;
            std::memcpy(b, &v, 4);
            s.values.push_back(v);
            break;
        }
        }
    }
    return s;
}

// The kernels' formulas in double precision; k(i) is the sample of frame p + i.
template <typename K> double Reference(int method, K k, double t) {
    switch (method) {
    case RESAMPLE_NONE:
        return k(0);
    case RESAMPLE_CUBIC:
        // At t = 0 this is k(0) and at t = 1 it is k(1); a ramp k(i) = i at t = 0.5 gives 0.5.
        return k(0) + t * ((k(1) - k(-1)) / 2 + t * (k(-1) + 2 * k(1) - (5 * k(0) + k(2)) / 2 +
                                                     t * (k(2) + 3 * (k(0) - k(1)) - k(-1)) / 2));
    case RESAMPLE_SPLINE:
        // Six frames, nested by powers of t. At t = 1 the factors of k(1) add up to 16 + 16 + 66 -
        // 124 + 50 = 24, which the division by 24 turns into exactly k(1), while the other five
        // frames cancel out.
        return k(0) +
               t / 24 *
                   (2 * (k(-2) - k(2)) + 16 * (k(1) - k(-1)) +
                    t * (16 * (k(-1) + k(1)) - k(-2) - 30 * k(0) - k(2) +
                         t * (66 * k(1) - 70 * k(0) - 33 * k(2) + 7 * k(3) + 39 * k(-1) - 9 * k(-2) +
                              t * (126 * k(0) - 124 * k(1) + 61 * k(2) - 64 * k(-1) - 12 * k(3) + 13 * k(-2) +
                                   t * (25 * (k(-1) - k(2)) + 50 * (k(1) - k(0)) + 5 * (k(3) - k(-2)))))));
    // Linear, and also any unlisted method, as resampleKernel falls back to linear too.
    default:
        return k(0) * (1 - t) + k(1) * t;
    }
}

struct KernelCase {
    int method;
    const char* name;
};
const KernelCase KERNELS[] = {{RESAMPLE_NONE, "none"},
                              {RESAMPLE_LINEAR, "linear"},
                              {RESAMPLE_CUBIC, "cubic"},
                              {RESAMPLE_SPLINE, "spline"}};
const int FORMATS[] = {SAMPLEFORMAT_INT8, SAMPLEFORMAT_INT16, SAMPLEFORMAT_INT24, SAMPLEFORMAT_INT32,
                       SAMPLEFORMAT_FLOAT32};
const int LAYOUTS[] = {1, 2, 6};

} // namespace

TEST(SmxResample, EveryKernelFormatAndLayoutMatchesItsFormula) {
    const int frames = 64;
    for (const KernelCase& kc : KERNELS) {
        for (int format : FORMATS) {
            for (int channels : LAYOUTS) {
                SCOPED_TRACE(testing::Message()
                             << kc.name << " format " << format << " channels " << channels);
                const Source src = MakeSource(format, channels, frames, uint32_t(format * 31 + channels));
                // An odd speed below 1 touches many fractions; 41 output frames stay inside 64 - 4 frames.
                const uint64_t speed = uint64_t(0.7318 * 4294967296.0) | 1;
                const int produced = 41;
                // Frame 2 with a fraction of about 0.07, so the first output frame already
                // interpolates. The kernel takes position by reference and moves it on, which is
                // why start keeps a copy.
                uint64_t position = (uint64_t(2) << 32) | 0x12345678u;
                const uint64_t start = position;
                std::vector<float> out(size_t(produced) * channels, -7.0f);
                resampleKernel(kc.method)(out.data(), produced, src.frame0(), format, position, speed,
                                          channels);
                EXPECT_EQ(position, start + uint64_t(produced) * speed);
                uint64_t pos = start;
                for (int f = 0; f < produced; ++f, pos += speed) {
                    // The upper 32 bits are the frame and the lower 32 the fraction: 0x280000000
                    // is frame 2 and 0.5.
                    const int64_t p = int64_t(pos >> 32);
                    const double t = double(uint32_t(pos)) / 4294967296.0;
                    for (int c = 0; c < channels; ++c) {
                        const double want = Reference(
                            kc.method, [&](int k) { return src.at(p + k, c); }, t);
                        ASSERT_NEAR(out[size_t(f) * channels + c], want, 1e-6)
                            << "frame " << f << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(SmxResample, SpeedOneCopiesInEveryMethod) {
    for (const KernelCase& kc : KERNELS) {
        for (int format : FORMATS) {
            SCOPED_TRACE(testing::Message() << kc.name << " format " << format);
            const Source src = MakeSource(format, 2, 16, 7);
            std::vector<float> out(16 * 2);
            // The fraction has to start at 0: every formula then reduces to k(0), and a step of
            // exactly one frame keeps it there, so the outputs can be compared for equality.
            uint64_t position = 0;
            resampleKernel(kc.method)(out.data(), 16, src.frame0(), format, position, RESAMPLE_ONE, 2);
            EXPECT_EQ(position, uint64_t(16) << 32);
            for (int i = 0; i < 32; ++i) ASSERT_EQ(out[size_t(i)], float(src.at(i / 2, i % 2))) << i;
        }
    }
}

TEST(SmxResample, LinearHalfwayBetweenZeroAnd16384IsAQuarter) {
    // 16384 / 32768 is 0.5, and half way from 0 to that is 0.25; position 0.5 then moves on by 1
    // to 1.5.
    const int16_t data[] = {0, 16384, 16384};
    float out = -1.0f;
    uint64_t position = RESAMPLE_ONE / 2;
    resampleLinear(&out, 1, data, SAMPLEFORMAT_INT16, position, RESAMPLE_ONE, 1);
    EXPECT_FLOAT_EQ(out, 0.25f);
    EXPECT_EQ(position, RESAMPLE_ONE + RESAMPLE_ONE / 2);
}

// 16-bit mono linear takes four frames at a time; a block must equal the same frames resampled one by one
// (each a lone frame, which takes the frame-by-frame loop) bit for bit, whatever the fractions and the tail.
TEST(SmxResample, LinearMono16BlockEqualsFrameByFrame) {
    struct Case {
        uint64_t start;
        uint64_t speed;
        unsigned frames;
    };
    // The frame counts exercise the groups of four and their tail: 41 leaves one frame after ten
    // groups, 7 leaves three, 12 and 4 leave none, and 0 must neither write nor move the position.
    const Case cases[] = {
        {(uint64_t(3) << 32) | 0xFFFFFFF0u, uint64_t(0.7318 * 4294967296.0) | 1, 41}, // fraction wraps
        {uint64_t(1) << 32, RESAMPLE_ONE / 3, 7},                                     // tail of three
        {(uint64_t(2) << 32) | 0x80000001u, uint64_t(2.37 * 4294967296.0), 9},        // faster than 1
        {(uint64_t(1) << 32) | 0x80000081u, RESAMPLE_ONE, 5},                         // bit 0 rounds
        {uint64_t(5) << 32, 1, 12},                                                   // fraction crawls
        {0x7FFFFFFFu, RESAMPLE_ONE + 0xFFFFFFFFu, 4},                                 // one group only
        {uint64_t(1) << 32, RESAMPLE_ONE, 0},
    };
    const Source src = MakeSource(SAMPLEFORMAT_INT16, 1, 64, 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " speed " << c.speed << " frames " << c.frames);
        // The extra element guards the end and keeps block[0] valid for the case of no frames.
        std::vector<float> block(c.frames + 1, -7.0f), single(c.frames + 1, -7.0f);
        uint64_t blockPosition = c.start, singlePosition = c.start;
        resampleLinear(block.data(), c.frames, src.frame0(), SAMPLEFORMAT_INT16, blockPosition, c.speed, 1);
        for (unsigned f = 0; f < c.frames; ++f)
            resampleLinear(&single[f], 1, src.frame0(), SAMPLEFORMAT_INT16, singlePosition, c.speed, 1);
        EXPECT_EQ(blockPosition, singlePosition);
        EXPECT_EQ(block[c.frames], -7.0f); // nothing written past the block
        // The bytes are compared because == would take 0.0 and -0.0 for the same.
        for (unsigned f = 0; f < c.frames; ++f)
            ASSERT_EQ(std::memcmp(&block[f], &single[f], sizeof(float)), 0)
                << "frame " << f << ": " << block[f] << " against " << single[f];
    }
}

TEST(SmxResample, UnknownFormatOrNoChannelsProducesNothing) {
    const uint8_t data[64] = {};
    // IMA4 is a named format that the kernel doesn't take; like an unknown number, it must leave
    // both the output and the position alone.
    for (int format : {int(SAMPLEFORMAT_NONE), int(SAMPLEFORMAT_IMA4), 99}) {
        float out[4] = {9, 9, 9, 9};
        uint64_t position = 0;
        resampleCubic(out, 4, data + 16, format, position, RESAMPLE_ONE, 1);
        EXPECT_EQ(out[0], 9.0f);
        EXPECT_EQ(position, 0u);
    }
    float out = 9.0f;
    uint64_t position = 0;
    resampleLinear(&out, 1, data, SAMPLEFORMAT_INT16, position, RESAMPLE_ONE, 0);
    EXPECT_EQ(out, 9.0f);
}

TEST(SmxResample, MethodChoice) {
    const struct {
        int method;
        ResampleKernel kernel;
    } cases[] = {{RESAMPLE_NONE, resampleNone},
                 {RESAMPLE_LINEAR, resampleLinear},
                 {RESAMPLE_CUBIC, resampleCubic},
                 {RESAMPLE_SPLINE, resampleSpline},
                 {7, resampleLinear},
                 {-1, resampleLinear}};
    // Numbers outside the list, here 7 and -1, must give the linear kernel rather than a null
    // pointer.
    for (const auto& c : cases) EXPECT_EQ(resampleKernel(c.method), c.kernel) << c.method;
}

TEST(SmxResample, SpeedIsTruncated) {
    const uint64_t speed = resampleSpeed(44100.0f, 48000);
    // 0.91875 * 2^32 is 3946001203.2, and the lost 0.2 adds up over 48000 frames to 9600 units of
    // 2^-32, enough to fall just short of frame 44100.
    EXPECT_EQ(speed, uint64_t(0.91875 * 4294967296.0));
    // The truncation loses a frame over a second of output.
    EXPECT_EQ((speed * 48000) >> 32, 44099u);
    EXPECT_EQ(resampleSpeed(48000.0f, 48000), RESAMPLE_ONE);
    // A negative or NaN frequency and a rate of 0 give speed 0, at which a position stands still;
    // a ratio too large for 32.32 is capped at 2^63.
    const struct {
        float frequency;
        int rate;
        uint64_t speed;
    } cases[] = {{22050.0f, 44100, RESAMPLE_ONE / 2},
                 {-44100.0f, 48000, 0},
                 {44100.0f, 0, 0},
                 {NAN, 48000, 0},
                 {1e30f, 8000, uint64_t(1) << 63}};
    for (const auto& c : cases)
        EXPECT_EQ(resampleSpeed(c.frequency, c.rate), c.speed) << c.frequency << " / " << c.rate;
}
