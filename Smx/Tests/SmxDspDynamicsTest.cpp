// The compressor, the normalizer and the distortion: the compressor against a plain model and its peak's
// fall, the normalizer's fade and its gain on silence, and the distortion's curve on both of its paths.
#include "Smx/src/SmxDspDynamics.h"
#include "Smx/Tests/SmxEffectFixture.h"

using namespace SmxTest;

using SmxDynamics = EffectFixture;

namespace {

// A plain model of the compressor for every channel on.
std::vector<float> Compressed(const std::vector<float>& in, int channels, float thresholdDb, float attackMs,
                              float releaseMs, float makeUpDb) {
    const float rate = 48000, fall = 10 / rate, threshold = powf(10, thresholdDb / 20);
    const float attack = expf(-1000 / (attackMs * rate)), release = expf(-1000 / (releaseMs * rate));
    const float makeUp = powf(10, makeUpDb / 20);
    std::vector<float> peak(size_t(channels), 0.0f), out(in.size());
    float envelope = 1;
    for (size_t f = 0; f < in.size() / unsigned(channels); ++f) {
        float m = 0;
        for (int c = 0; c < channels; ++c) {
            float& p = peak[unsigned(c)];
            p = std::max(fabsf(in[f * unsigned(channels) + unsigned(c)]), p - fall);
            m = std::max(m, p);
        }
        const float l = m / threshold;
        envelope = l + (l > 1 ? attack : release) * (envelope - l);
        for (int c = 0; c < channels; ++c) {
            const float x = in[f * unsigned(channels) + unsigned(c)];
            out[f * unsigned(channels) + unsigned(c)] = envelope <= 1 ? x * makeUp : x * makeUp / envelope;
        }
    }
    return out;
}

} // namespace

TEST_F(SmxDynamics, CompressorEqualsThePlainModel) {
    struct Case {
        float threshold, attack, release, makeUp;
        int channels;
    };
    std::vector<float> in = sine(220, 48000, 9600, 1, 0.9);
    for (size_t i = 4800; i < in.size(); ++i) in[i] *= 0.1f; // loud, then quiet: attack and release
    for (Case c : {Case{0, 50, 50, 6, 1}, Case{-20, 10, 200, 0, 1}, Case{-12, 30, 500, 12, 2}}) {
        SCOPED_TRACE(c.threshold);
        DSPI* unit = make(DSPTYPE_COMPRESSOR);
        const float values[] = {c.threshold, c.attack, c.release, c.makeUp};
        for (int i = 0; i < 4; ++i) ASSERT_EQ(unit->setParameter(i, values[i]), RESULT_OK);
        std::vector<float> block(in.size() * unsigned(c.channels));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = in[i / unsigned(c.channels)] * (i % 2 ? -0.5f : 1.0f);
        const std::vector<float> out = run(unit, block, c.channels);
        EXPECT_EQ(out, Compressed(block, c.channels, c.threshold, c.attack, c.release, c.makeUp));
        if (c.threshold == 0) // peaks never above 1: only the make-up gain
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], block[i] * powf(10, 0.3f)) << i;
    }
}

// A peak of 1.0 falls by 10 a second: with instant attack and release the gain follows the peak, which
// gives the input back unchanged once the peak is under the threshold, 0.1 s after the impulse.
TEST_F(SmxDynamics, CompressorPeakFallsInATenthOfASecond) {
    DSPI* unit = make(DSPTYPE_COMPRESSOR);
    ASSERT_EQ(unit->setParameter(0, -60), RESULT_OK);
    ASSERT_EQ(unit->description.setParameter(&unit->state, 1, 1e-3f), RESULT_OK); // coefficients 0
    ASSERT_EQ(unit->description.setParameter(&unit->state, 2, 1e-3f), RESULT_OK);
    std::vector<float> in(7200, 1e-4f);
    in[0] = 1.0f;
    const std::vector<float> out = run(unit, in, 1);
    size_t back = 0;
    while (back < out.size() && out[back] != in[back]) ++back;
    EXPECT_NEAR(double(back), 4800.0, 10.0);
    EXPECT_NEAR(out[2400] / in[2400], 0.001 / 0.5, 1e-4); // half way down, peak 0.5
}

TEST_F(SmxDynamics, CompressorChannelsPastSixteenPass) {
    DSPI* unit = make(DSPTYPE_COMPRESSOR);
    ASSERT_EQ(unit->setParameter(3, 10), RESULT_OK);
    const std::vector<float> in = sine(440, 48000, 256, 18, 0.3);
    const std::vector<float> out = run(unit, in, 18);
    for (size_t i = 0; i < in.size(); ++i) {
        if (i % 18 >= 16)
            ASSERT_EQ(out[i], in[i]) << i;
        else
            ASSERT_EQ(out[i], in[i] * powf(10, 0.5f)) << i;
    }
}

TEST_F(SmxDynamics, NormalizerFadeAndLimits) {
    DSPI* unit = make(DSPTYPE_NORMALIZE);
    ASSERT_EQ(unit->setParameter(0, 0), RESULT_OK); // fade time 0: down to the lowest volume in a frame
    struct Case {
        float x, y;
    };
    const Case frames[] = {{1.0f, 1.0f}, {0.05f, 0.5f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {0.01f, 0.1f}};
    std::vector<float> in;
    for (Case c : frames) in.push_back(c.x);
    const std::vector<float> out = run(unit, in, 1);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_FLOAT_EQ(out[i], frames[i].y) << i;

    DSPI* defaults = make(DSPTYPE_NORMALIZE); // 5 s fade: on silence the level reaches 0.1, gain 10
    run(defaults, std::vector<float>(48000 * 5, 0.0f), 1);
    const std::vector<float> quiet = run(defaults, std::vector<float>(16, 0.001f), 1);
    for (float v : quiet) EXPECT_FLOAT_EQ(v, 0.01f);
    ASSERT_EQ(defaults->reset(), RESULT_OK); // level 1 again: no gain
    EXPECT_NEAR(run(defaults, std::vector<float>(1, 0.001f), 1)[0], 0.001f, 1e-8);
}

TEST_F(SmxDynamics, DistortionCurve) {
    EXPECT_EQ(distortionHardness(1.0f), 19994.682f);
    EXPECT_EQ(distortionHardness(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(distortionHardness(0.5f), 2.0f);
    struct Case {
        float level;
        int channels;
        uint16_t mask;
    };
    for (bool vector : {false, true}) {
        for (Case c : {Case{0.0f, 1, 0xFFFF}, Case{0.5f, 2, 0xFFFF}, Case{1.0f, 3, 0xFFFF},
                       Case{0.7f, 3, 0x5}, Case{0.9f, 18, 0xFFFF}}) {
            SCOPED_TRACE(testing::Message() << vector << " " << c.level << " " << c.channels);
            DSPI* unit = make(DSPTYPE_DISTORTION);
            distortionUseVector(unit, vector);
            unit->state.channelMask = c.mask;
            ASSERT_EQ(unit->setParameter(0, c.level), RESULT_OK);
            // 1,001 frames: the last frame of every channel is handled too.
            const std::vector<float> in = sine(300, 48000, 1001, c.channels, 0.8);
            const std::vector<float> out = run(unit, in, c.channels);
            const float k = distortionHardness(c.level);
            for (size_t i = 0; i < in.size(); ++i) {
                const int channel = int(i % unsigned(c.channels));
                if (channel >= 16 || !(c.mask & (1u << channel))) {
                    ASSERT_EQ(out[i], in[i]) << i;
                    continue;
                }
                const float exact = (1 + k) * in[i] / (1 + k * fabsf(in[i]));
                if (vector)
                    ASSERT_NEAR(out[i], exact, fabsf(exact) / 2048 + 1e-7f) << i;
                else
                    ASSERT_EQ(out[i], exact) << i;
            }
        }
    }
}

// In place, the channels whose bit is clear keep their samples on either path.
TEST_F(SmxDynamics, DistortionInPlaceKeepsClearedChannels) {
    for (bool vector : {false, true}) {
        DSPI* unit = make(DSPTYPE_DISTORTION);
        distortionUseVector(unit, vector);
        unit->state.channelMask = 0x2;
        const std::vector<float> in = sine(300, 48000, 99, 2, 0.8);
        std::vector<float> block = in;
        ASSERT_EQ(unit->description.read(&unit->state, block.data(), block.data(), 99, 2, 2), RESULT_OK);
        for (size_t i = 0; i < in.size(); i += 2) {
            ASSERT_EQ(block[i], in[i]) << i;
            if (in[i + 1] != 0) ASSERT_NE(block[i + 1], in[i + 1]) << i;
        }
    }
}
