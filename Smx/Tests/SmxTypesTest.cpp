// Sample and byte counts of every format, and the extra-info record's size check.
#include "Smx/Smx.h"

#include <gtest/gtest.h>

using namespace Smx;

TEST(SmxTypes, SamplesToBytes) {
    struct Case {
        unsigned samples;
        int channels;
        int format;
        unsigned bytes;
    };
    const Case cases[] = {
        {15, 2, SAMPLEFORMAT_BLOCK14, 32}, // two started frames of 8 bytes, two channels
        {1, 1, SAMPLEFORMAT_IMA4, 36},     // one started frame
        {64, 1, SAMPLEFORMAT_IMA4, 36},
        {65, 2, SAMPLEFORMAT_IMA4, 144},
        {29, 1, SAMPLEFORMAT_BLOCK28, 32},
        {100, 6, SAMPLEFORMAT_PASSTHROUGH_A, 100}, // channels ignored
        {100, 6, SAMPLEFORMAT_PASSTHROUGH_B, 100},
        {10, 2, SAMPLEFORMAT_INT24, 60},
        {10, 2, SAMPLEFORMAT_FLOAT32, 80},
        {10, 2, SAMPLEFORMAT_NONE, 0},
        {0x40000000, 1, SAMPLEFORMAT_INT32, 0}, // unsigned 32-bit arithmetic wraps as it did
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " x" << c.channels << " format " << c.format);
        unsigned bytes = 99;
        ASSERT_EQ(samplesToBytes(c.samples, &bytes, c.channels, c.format), RESULT_OK);
        EXPECT_EQ(bytes, c.bytes);
    }
    unsigned bytes = 0;
    EXPECT_EQ(samplesToBytes(1, &bytes, 1, 11), RESULT_BAD_FORMAT);
}

TEST(SmxTypes, BytesToSamples) {
    struct Case {
        unsigned bytes;
        int channels;
        int format;
        unsigned samples;
    };
    const Case cases[] = {
        {32, 2, SAMPLEFORMAT_BLOCK14, 28},
        {36, 1, SAMPLEFORMAT_IMA4, 64},
        {16, 1, SAMPLEFORMAT_BLOCK28, 28},
        {100, 6, SAMPLEFORMAT_PASSTHROUGH_A, 100},
        {100, 6, SAMPLEFORMAT_PASSTHROUGH_B, 100},
        {60, 2, SAMPLEFORMAT_INT24, 10},
        {0xFFFFFFFF, 1, SAMPLEFORMAT_INT8, 0xFFFFFFFF}, // bytes x 8 formed in 64 bits
        {7, 2, SAMPLEFORMAT_INT16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " x" << c.channels << " format " << c.format);
        unsigned samples = 99;
        ASSERT_EQ(bytesToSamples(c.bytes, &samples, c.channels, c.format), RESULT_OK);
        EXPECT_EQ(samples, c.samples);
    }
    unsigned samples = 0;
    EXPECT_EQ(bytesToSamples(10, &samples, 0, 99), RESULT_BAD_ARGUMENT); // channels before the format
    EXPECT_EQ(bytesToSamples(10, &samples, 1, 11), RESULT_BAD_FORMAT);
}

TEST(SmxTypes, BitsFromFormat) {
    const int expected[] = {0, 8, 16, 24, 32, 32, 0, 0, 0, 0, 0};
    for (int format = 0; format <= 10; ++format) {
        int bits = -1;
        ASSERT_EQ(bitsFromFormat(format, &bits), RESULT_OK);
        EXPECT_EQ(bits, expected[format]) << format;
    }
    int bits = 0;
    EXPECT_EQ(bitsFromFormat(11, &bits), RESULT_BAD_FORMAT);
    EXPECT_EQ(bitsFromFormat(-1, &bits), RESULT_BAD_FORMAT);
}

TEST(SmxTypes, CreateSoundInfoSize) {
    CreateSoundInfo info = {};
    EXPECT_EQ(checkCreateSoundInfo(nullptr), RESULT_OK);
    for (int delta : {-4, 4}) {
        info.size = int(sizeof(info)) + delta;
        EXPECT_EQ(checkCreateSoundInfo(&info), RESULT_BAD_ARGUMENT) << delta;
    }
    info.size = sizeof(info);
    EXPECT_EQ(checkCreateSoundInfo(&info), RESULT_OK);
}
