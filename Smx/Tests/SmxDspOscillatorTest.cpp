// The oscillator: the first samples of each waveform, frequencies measured by zero crossings (the square
// and the triangle repeat at half the set frequency), noise's range, and the triangle's phase kept across a
// frequency change.
#include "Smx/src/SmxDspOscillator.h"
#include "Smx/Tests/SmxEffectFixture.h"

#include <algorithm>

using namespace SmxTest;

using SmxOscillator = EffectFixture;

namespace {

std::vector<float> Generate(DSPI* unit, unsigned frames) {
    std::vector<float> in(frames, 0.0f), out(frames, -7.0f);
    EXPECT_EQ(unit->description.read(&unit->state, in.data(), out.data(), frames, 1, 1), RESULT_OK);
    return out;
}

} // namespace

TEST_F(SmxOscillator, WaveformsAndTheirFrequencies) {
    struct Case {
        int type;
        float hz;
        const char* name;
        float first, second; // the first two samples
        double measured;
    };
    const float s220 = 220.0f / 48000.0f;
    for (Case c :
         {Case{0, 220, "sine", 0.0f, sinf(2 * 3.14159265f * s220), 220},
          Case{1, 1000, "square", 1.0f, 1.0f, 500}, Case{2, 220, "saw up", -1.0f, -1.0f + 2 * s220, 220},
          Case{3, 220, "saw down", 1.0f, 1.0f - 2 * s220, 220},
          // The triangle holds one sample at each turn: 2 / s + 2 samples a period.
          Case{4, 220, "triangle", 0.0f, 2 * s220, 48000 / (2 * 48000 / 220.0 + 2)}}) {
        SCOPED_TRACE(c.name);
        DSPI* unit = make(DSPTYPE_OSCILLATOR);
        EXPECT_EQ(unit->description.channels, 1);
        ASSERT_EQ(unit->setParameter(0, float(c.type)), RESULT_OK);
        ASSERT_EQ(unit->setParameter(1, c.hz), RESULT_OK);
        std::string text;
        EXPECT_EQ(value(unit, 0, &text), float(c.type));
        EXPECT_EQ(text, c.name);
        const std::vector<float> out = Generate(unit, 48000);
        EXPECT_EQ(out[0], c.first);
        EXPECT_NEAR(out[1], c.second, 1e-6);
        // Saw down falls through zero: measured on its negation.
        std::vector<float> rising = out;
        if (c.type == 3)
            for (float& v : rising) v = -v;
        EXPECT_NEAR(frequencyOf(rising, 48000), c.measured, c.measured * 2e-3);
        if (c.type == 1) { // the sign flips about every 48 samples
            int flips = 0;
            for (size_t i = 1; i < out.size(); ++i) flips += out[i] != out[i - 1];
            EXPECT_NEAR(flips, 1000, 2);
        }
    }
}

TEST_F(SmxOscillator, NoiseStaysBelowOne) {
    DSPI* unit = make(DSPTYPE_OSCILLATOR);
    ASSERT_EQ(unit->setParameter(0, 5), RESULT_OK);
    std::string text;
    value(unit, 0, &text);
    EXPECT_EQ(text, "noise");
    const std::vector<float> out = Generate(unit, 1 << 20);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*high, 1.0f - 1.0f / 16384);
    EXPECT_EQ(*low, -1.0f);
    double mean = 0;
    for (float v : out) mean += v;
    EXPECT_NEAR(mean / double(out.size()), 0.0, 0.01);
}

// A frequency change keeps the running triangle's phase and sets it climbing again.
TEST_F(SmxOscillator, TriangleKeepsItsPhaseOnAFrequencyChange) {
    DSPI* unit = make(DSPTYPE_OSCILLATOR);
    ASSERT_EQ(unit->setParameter(0, 4), RESULT_OK);
    ASSERT_EQ(unit->setParameter(1, 480), RESULT_OK);    // slope 0.02 a sample
    const std::vector<float> first = Generate(unit, 75); // up to 1, then falling
    ASSERT_LT(first[74], first[73]);
    ASSERT_EQ(unit->setParameter(1, 240), RESULT_OK);
    const std::vector<float> second = Generate(unit, 3);
    const float last = first[74] - 0.02f;
    EXPECT_NEAR(second[0], last, 1e-5);
    EXPECT_NEAR(second[1], last + 0.01f, 1e-5);
    EXPECT_NEAR(second[2], last + 0.02f, 1e-5);
}

// The oscillator as the source of a graph: it feeds an echo whose output the root mixes.
TEST_F(SmxOscillator, FeedsAGraph) {
    DSPI* oscillator = make(DSPTYPE_OSCILLATOR);
    DSPI* echo = make(DSPTYPE_ECHO);
    ASSERT_EQ(oscillator->setParameter(0, 1), RESULT_OK); // square
    ASSERT_EQ(echo->setParameter(0, 1), RESULT_OK);       // 48 frames
    ASSERT_EQ(echo->setParameter(1, 0), RESULT_OK);
    ASSERT_EQ(echo->addInputNow(oscillator, true, nullptr, nullptr, true), RESULT_OK);
    oscillator->setFlag(DSP_FLAG_ACTIVE);
    echo->setFlag(DSP_FLAG_ACTIVE);
    system->lockDSP();
    float* out = nullptr;
    unsigned length = 256;
    int channels = 0;
    const Result result =
        echo->execute(system->mixBuffer[0], &out, &length, 1, &channels, system->speakerMode);
    echo->resetExecuted();
    system->unlockDSP();
    ASSERT_EQ(result, RESULT_OK);
    ASSERT_EQ(channels, 1);
    // The square holds +1 for its first 218 samples: dry 1 plus the echo of 1 from 48 frames before.
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[50], 1.0f + 32767.0f / 32767);
}
