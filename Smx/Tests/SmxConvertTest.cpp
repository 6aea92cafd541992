// Sample conversion: each width's limits, truncation, NaN, refused pairs, strides and the vector road.
#include "Smx/src/SmxConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Smx;

namespace {

// Converts one float and rebuilds the result from its bytes, lowest first, as a sign-extended
// 32-bit value, so one expected type serves every width.
int32_t FromFloat(int format, float x) {
    uint8_t out[4] = {};
    EXPECT_EQ(convertSamples(out, &x, format, SAMPLEFORMAT_FLOAT32, 1, 1, 1, 1.0f), RESULT_OK);
    switch (format) {
    case SAMPLEFORMAT_INT8:
        return int8_t(out[0]);
    case SAMPLEFORMAT_INT16:
        return int16_t(out[0] | out[1] << 8);
    case SAMPLEFORMAT_INT24:
        // The three bytes go into the top of the word so that the shift down by 8 copies the sign:
        // 00 00 80 becomes 0x80000000, then -8388608.
        return int32_t(uint32_t(out[0]) << 8 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 24) >> 8;
    default:
        return int32_t(uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
                       uint32_t(out[3]) << 24);
    }
}

} // namespace

TEST(SmxConvert, FloatToIntegerLimits) {
    struct Case {
        int format;
        float x;
        int32_t expected;
    };
    // Scaling truncates toward zero: 0.99999 * 32768 = 32767.67 gives 32767, and -0.00001 * 32768
    // = -0.33 gives 0, not -1. Below -1.0 the 32-bit format stops at -2147483647, one above its
    // minimum, while the narrower ones reach theirs.
    const Case cases[] = {
        {SAMPLEFORMAT_INT8, 1.0f, 127},         {SAMPLEFORMAT_INT8, -1.0f, -128},
        {SAMPLEFORMAT_INT8, -1.5f, -128},       {SAMPLEFORMAT_INT16, 1.0f, 32767},
        {SAMPLEFORMAT_INT16, -1.0f, -32768},    {SAMPLEFORMAT_INT16, -1.5f, -32768},
        {SAMPLEFORMAT_INT16, 0.99999f, 32767},  {SAMPLEFORMAT_INT16, -0.00001f, 0},
        {SAMPLEFORMAT_INT24, 1.0f, 8388607},    {SAMPLEFORMAT_INT24, -1.0f, -8388608},
        {SAMPLEFORMAT_INT24, -1.5f, -8388608},  {SAMPLEFORMAT_INT32, 1.0f, 2147483647},
        {SAMPLEFORMAT_INT32, -1.0f, INT32_MIN}, {SAMPLEFORMAT_INT32, -1.5f, -2147483647},
        {SAMPLEFORMAT_INT16, NAN, 0},           {SAMPLEFORMAT_INT32, NAN, 0},
        {SAMPLEFORMAT_INT8, 1e30f, 127},        {SAMPLEFORMAT_INT16, -INFINITY, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << c.x);
        EXPECT_EQ(FromFloat(c.format, c.x), c.expected);
    }
}

TEST(SmxConvert, ToFloatAndFloatClamp) {
    // Division by 32768 gives exactly -1.0 and 0.5, so the floats can be compared for equality.
    const int16_t s16[] = {-32768, 16384};
    float out[2];
    ASSERT_EQ(convertSamples(out, s16, SAMPLEFORMAT_FLOAT32, SAMPLEFORMAT_INT16, 2, 1, 1, 1.0f), RESULT_OK);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
    const uint8_t s24[] = {0x00, 0x00, 0x80}; // -8388608
    // The last argument is a gain: full negative scale, -1.0, times 0.5 gives -0.5.
    ASSERT_EQ(convertSamples(out, s24, SAMPLEFORMAT_FLOAT32, SAMPLEFORMAT_INT24, 1, 1, 1, 0.5f), RESULT_OK);
    EXPECT_EQ(out[0], -0.5f);
    // Float to float is no plain copy: it limits the range and turns NaN into 0 as well.
    const float f[] = {1.5f, NAN};
    ASSERT_EQ(convertSamples(out, f, SAMPLEFORMAT_FLOAT32, SAMPLEFORMAT_FLOAT32, 2, 1, 1, 1.0f), RESULT_OK);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(SmxConvert, IntegerToIntegerWritesNothing) {
    const int16_t src[] = {1000};
    // The filler bytes must survive, since the pair is refused before the first write.
    uint8_t dst[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(convertSamples(dst, src, SAMPLEFORMAT_INT24, SAMPLEFORMAT_INT16, 1, 1, 1, 1.0f),
              RESULT_DSP_KIND);
    EXPECT_EQ(dst[0], 0xAA);
    EXPECT_EQ(dst[2], 0xAA);
}

TEST(SmxConvert, StridesPickAndFillOneChannel) {
    // Strides count samples, destination before source: a source step of 2 picks 0.5 and 0.25,
    // which scale to 16384 and 8192.
    const float stereo[] = {0.5f, -0.5f, 0.25f, -0.25f};
    int16_t left[2] = {};
    ASSERT_EQ(convertSamples(left, stereo, SAMPLEFORMAT_INT16, SAMPLEFORMAT_FLOAT32, 2, 1, 2, 1.0f),
              RESULT_OK);
    EXPECT_EQ(left[0], 16384);
    EXPECT_EQ(left[1], 8192);
    int16_t mono[] = {16384, -16384};
    // 9 is outside the sample range and marks untouched slots. Starting at slot 1 with a step of 2
    // writes slots 1 and 3.
    float interleaved[4] = {9, 9, 9, 9};
    ASSERT_EQ(convertSamples(interleaved + 1, mono, SAMPLEFORMAT_FLOAT32, SAMPLEFORMAT_INT16, 2, 2, 1, 1.0f),
              RESULT_OK);
    EXPECT_EQ(interleaved[0], 9.0f);
    EXPECT_EQ(interleaved[1], 0.5f);
    EXPECT_EQ(interleaved[3], -0.5f);
}

TEST(SmxConvert, VectorRoadEqualsScalar) {
    std::mt19937 random(47);
    // With the gain of 0.8 the inputs reach 1.04, so some results need clamping.
    std::uniform_real_distribution<float> value(-1.3f, 1.3f);
    // An odd count leaves samples over after any whole vectors.
    std::vector<float> src(1003);
    for (float& x : src) x = value(random);
    src[5] = NAN;
    src[6] = 1.0f;
    src[7] = -1.0f;
    std::vector<int16_t> vec(src.size()), scalar(src.size());
    convertSamples(vec.data(), src.data(), SAMPLEFORMAT_INT16, SAMPLEFORMAT_FLOAT32, unsigned(src.size()), 1,
                   1, 0.8f);
    // The switch holds for later calls too, so it is set back below.
    convertForceScalar(true);
    convertSamples(scalar.data(), src.data(), SAMPLEFORMAT_INT16, SAMPLEFORMAT_FLOAT32, unsigned(src.size()),
                   1, 1, 0.8f);
    convertForceScalar(false);
    EXPECT_EQ(vec, scalar);
}
