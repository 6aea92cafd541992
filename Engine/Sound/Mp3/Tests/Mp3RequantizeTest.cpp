// Mp3RequantizeTest.cpp: gains, mid/side and intensity stereo, short-block reordering and alias reduction.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Drives the decoder stages between Huffman decoding and the IMDCT with hand-set state instead of
// a bitstream, and compares chosen spectral lines with values worked out by hand. A test writes
// side information, scale factors and nonzero counts straight into an Mp3Decoder, runs one stage
// on arrays of 576 lines and reads the output. gtest builds a new fixture for each test, so
// nothing carries over between tests, but a loop over cases has to put back what the previous case
// changed.
class Mp3RequantizeTest : public testing::Test {
protected:
    void SetUp() override {
        Mp3Start();
        m_mp->header.mpeg1 = 1; // 44,100 Hz
        m_mp->channels = 1;
        m_mp->nonzero[0] = m_mp->nonzero[1] = 576;
    }
    std::unique_ptr<Mp3Decoder> m_mp = std::make_unique<Mp3Decoder>();
    int16_t m_lines[578] = {};
    float m_values[2][576] = {};
    float m_out[2][576] = {};
};

// The expected value is sign * |q|^(4/3) * 2^((global_gain - 210) / 4), lowered by 2^-2 per step
// of subblock gain and by 2^-0.5 (2^-1 with scalefac_scale 1) per step of scale factor plus
// pretab. So 8 gives 16, gain 214 gives 2, and pretab 2 with scalefac_scale 1 gives 0.25.
TEST_F(Mp3RequantizeTest, GainsOfLongAndShortBands) {
    struct Case {
        int globalGain, scalefacScale, preflag, blockType, subblockGain, scalefac;
        int line;      // 134 starts long band 15 (pretab 2); 36 starts short band 3, window 0; 40 its window 1
        int16_t quantised;
        float value;
    };
    const Case cases[] = {
        {210, 0, 0, 0, 0, 0, 0, 1, 1.0f},
        {210, 0, 0, 0, 0, 0, 0, 8, 16.0f},
        {210, 0, 0, 0, 0, 0, 0, 1 | MP3_LINE_NEGATIVE, -1.0f},
        {214, 0, 0, 0, 0, 0, 0, 1, 2.0f},
        {210, 1, 0, 0, 0, 1, 0, 1, 0.5f},
        {210, 1, 1, 0, 0, 0, 134, 1, 0.25f},
        {210, 0, 1, 0, 0, 0, 134, 1, 0.5f},
        {210, 0, 1, 0, 0, 0, 110, 1, 0.70710677f}, // band 14: pretab 1
        {210, 0, 0, 2, 1, 0, 36, 1, 0.25f},
        {210, 0, 0, 2, 1, 0, 40, 1, 1.0f}, // window 1 has its own subblock gain
        {210, 1, 0, 2, 0, 2, 36, 1, 0.25f},
    };
    for (const Case& c : cases) {
        Mp3SideChannel& s = m_mp->side[0][0];
        s = {};
        s.global_gain = c.globalGain;
        s.scalefac_scale = c.scalefacScale;
        s.preflag = c.preflag;
        s.window_switching_flag = c.blockType != 0;
        s.block_type = c.blockType;
        s.subblock_gain[0] = c.subblockGain;
        for (int i = 0; i < 62; ++i)
            m_mp->scalefac[0][0][i] = c.scalefac;
        m_lines[c.line] = c.quantised;
        Mp3Requantize(m_mp.get(), 0, 0, m_lines, m_values[0]);
        EXPECT_FLOAT_EQ(m_values[0][c.line], c.value) << c.line << " " << c.globalGain;
        m_lines[c.line] = 0;
    }
}

TEST_F(Mp3RequantizeTest, LinesAboveTheNonzeroCountAreZero) {
    m_mp->side[0][0].global_gain = 210;
    for (int16_t& l : m_lines)
        l = 3;
    m_mp->nonzero[0] = 100;
    Mp3Requantize(m_mp.get(), 0, 0, m_lines, m_values[0]);
    EXPECT_NE(m_values[0][99], 0.0f);
    EXPECT_EQ(m_values[0][100], 0.0f);
    EXPECT_EQ(m_values[0][575], 0.0f);
}

// An MPEG-1 position p splits the left value by t = tan(p * pi / 12) into t / (1 + t) and 1 / (1 +
// t); p = 2 gives t = 0.57735, hence 0.3660 and 0.6340. The intensity rows need a right channel of
// zeros, because a nonzero line would keep its band out of intensity stereo.
TEST_F(Mp3RequantizeTest, StereoModes) {
    struct Case {
        int mpeg1, modeExtension, position, slen;
        float right;          // the right channel's value on every line
        float left, rightOut; // for a left value of 1
    };
    const float r2 = 0.70710677f;
    const Case cases[] = {
        {1, 0, 0, 0, 0.5f, 1.0f, 0.5f},                  // plain stereo
        {1, 2, 0, 0, 0.5f, 1.5f * r2, 0.5f * r2},        // mid/side
        {1, 1, 0, 0, 0.0f, 0.0f, 1.0f},                  // intensity position 0
        {1, 1, 6, 0, 0.0f, 1.0f, 0.0f},                  // position 6
        {1, 1, 7, 0, 0.0f, 1.0f, 0.0f},                  // position 7: no intensity, left stays, right stays 0
        {1, 3, 2, 0, 0.0f, 0.3660254f, 0.6339746f},       // position 2, mid/side unused on intensity lines
        {0, 1, 3, 3, 0.0f, 0.5f, 1.0f},                  // MPEG-2, intensity_scale 1: io squared
        {0, 1, 3, 2, 0.0f, 1.0f, 0.0f},                  // MPEG-2: 3 is the illegal position of a 2-bit band
        {0, 1, 7, 4, 0.0f, 0.25f, 1.0f},                 // MPEG-2: position 7 of a 4-bit band is intensity
    };
    m_mp->channels = 2;
    m_mp->header.mode = 1;
    for (const Case& c : cases) {
        m_mp->header.mpeg1 = c.mpeg1;
        m_mp->header.modeExtension = c.modeExtension;
        m_mp->intensityScale = 1;
        m_mp->side[0][0] = m_mp->side[0][1] = {};
        for (int i = 0; i < 62; ++i) {
            m_mp->scalefac[0][1][i] = c.position;
            // The highest value slen bits can hold is the illegal position in MPEG-2: position 3
            // is rejected with 2 bits, but valid with 3 bits, where the limit is 7.
            m_mp->lsfMaxPos[i] = (1 << c.slen) - 1;
        }
        for (int l = 0; l < 576; ++l)
            m_values[0][l] = 1.0f, m_values[1][l] = c.right;
        Mp3StereoReorder(m_mp.get(), 0, m_values, m_out);
        for (int l : {0, 100, 417, 575}) {
            EXPECT_NEAR(m_out[0][l], c.left, 1e-5) << c.mpeg1 << " " << c.modeExtension << " p" << c.position << " l" << l;
            EXPECT_NEAR(m_out[1][l], c.rightOut, 1e-5) << c.mpeg1 << " " << c.modeExtension << " p" << c.position << " l" << l;
        }
    }
}

TEST_F(Mp3RequantizeTest, IntensityStartsAboveTheLastNonzeroRightLine) {
    m_mp->channels = 2;
    m_mp->header.mode = 1;
    m_mp->header.modeExtension = 1;
    for (int i = 0; i < 62; ++i)
        m_mp->scalefac[0][1][i] = 0; // position 0: everything to the right
    for (int l = 0; l < 576; ++l)
        m_values[0][l] = 1.0f, m_values[1][l] = 0.0f;
    m_values[1][50] = 0.25f; // long band 10 (52..61 at 44.1 kHz) is the first intensity band
    Mp3StereoReorder(m_mp.get(), 0, m_values, m_out);
    EXPECT_FLOAT_EQ(m_out[0][51], 1.0f);
    EXPECT_FLOAT_EQ(m_out[1][51], 0.0f);
    EXPECT_FLOAT_EQ(m_out[0][52], 0.0f);
    EXPECT_FLOAT_EQ(m_out[1][52], 1.0f);
    EXPECT_FLOAT_EQ(m_out[1][575], 1.0f);
}

TEST_F(Mp3RequantizeTest, ShortLinesGoToTheirSubbandsWindowByWindow) {
    m_mp->side[0][0].window_switching_flag = 1;
    m_mp->side[0][0].block_type = 2;
    struct Case {
        int mixed, line, position;
    };
    // 14: band 1 (4..7), window 0, offset 2 → subband 1, slot 0; 20: band 1, window 2 → subband 0, slot 16.
    for (const Case c : {Case{0, 14, 18}, Case{0, 20, 16}, Case{0, 0, 0}, Case{0, 4, 6}, Case{1, 14, 14},
                         Case{1, 36, 36}, Case{0, 575, 575}}) {
        m_mp->side[0][0].mixed_block_flag = c.mixed;
        for (float& v : m_values[0])
            v = 0;
        m_values[0][c.line] = 1.0f;
        Mp3StereoReorder(m_mp.get(), 0, m_values, m_out);
        EXPECT_EQ(m_out[0][c.position], 1.0f) << c.line;
    }
}

// A lone 1 just below a boundary shows both butterfly factors: it keeps 0.857 and puts -0.514 on
// its mirror line above. Pure short blocks skip the step; a mixed block takes it at boundary 1
// alone, the one between its two long subbands.
TEST_F(Mp3RequantizeTest, AliasReductionByBlockKind) {
    struct Case {
        int blockType, mixed;
        int boundary;     // the boundary whose lines 17/18 (k = 1) or 35/36 (k = 2) are tested
        bool processed;
    };
    for (const Case c : {Case{0, 0, 1, true}, Case{0, 0, 2, true}, Case{2, 0, 1, false}, Case{2, 1, 1, true},
                         Case{2, 1, 2, false}, Case{1, 0, 31, true}}) {
        Mp3SideChannel& s = m_mp->side[0][0];
        s = {};
        s.window_switching_flag = c.blockType != 0;
        s.block_type = c.blockType;
        s.mixed_block_flag = c.mixed;
        float out[576] = {};
        out[18 * c.boundary - 1] = 1.0f;
        Mp3Antialias(m_mp.get(), 0, 0, out);
        EXPECT_NEAR(out[18 * c.boundary - 1], c.processed ? 0.8574929f : 1.0f, 1e-6) << c.blockType << c.boundary;
        EXPECT_NEAR(out[18 * c.boundary], c.processed ? -0.5144957f : 0.0f, 1e-6) << c.blockType << c.boundary;
    }
}

TEST(Mp3Intensity, Mpeg2Factors) {
    struct Case {
        int position;
        float io, left, right;
    };
    const float io0 = 0.8408964f, io1 = 0.70710677f;
    for (const Case c : {Case{0, io1, 1, 1}, Case{1, io1, io1, 1}, Case{2, io1, 1, io1}, Case{3, io1, 0.5f, 1},
                         Case{4, io0, 1, io0 * io0}, Case{19, io1, std::pow(io1, 10.0f), 1}}) {
        float factors[1152] = {};
        Mp3LsfIntensityFactors(c.position, c.io, 5, factors);
        EXPECT_NEAR(factors[5], c.left, 1e-6) << c.position;
        EXPECT_NEAR(factors[576 + 5], c.right, 1e-6) << c.position;
    }
}

} // namespace
