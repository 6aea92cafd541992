// The echoes: delay lengths from the output rate, the 16-bit stored form and its saturation, impulses
// coming back after exactly the delay, channel bits clearing their memory, the channel limits, and the IT
// echo's mix and its first-two-channels rule.
#include "Smx/src/SmxDspEcho.h"
#include "Smx/Tests/SmxEffectFixture.h"

using namespace SmxTest;

using SmxEcho = EffectFixture;

namespace {

// An impulse of height a in frame 0 of channel 0, the rest silent.
std::vector<float> Impulse(unsigned frames, int channels, float a) {
    std::vector<float> v(size_t(frames) * unsigned(channels), 0.0f);
    v[0] = a;
    return v;
}

} // namespace

TEST_F(SmxEcho, StoredFormSaturates) {
    struct Case {
        float v;
        int stored;
    };
    for (Case c : {Case{1.0f, 32767}, Case{1.5f, 32767}, Case{-1.0f, -32767}, Case{-1.01f, -32768},
                   Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{NAN, -32768}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(echoStoredSample(c.v), c.stored);
    }
}

TEST_F(SmxEcho, DelayLengthFromTheOutputRate) {
    struct Case {
        int rate;
        float ms;
        unsigned frames;
    };
    for (Case c : {Case{48000, 500, 24000}, Case{44100, 1, 44}, Case{8000, 3, 24}}) {
        SCOPED_TRACE(c.rate);
        system->outputRate = c.rate;
        DSPI* unit = make(DSPTYPE_ECHO);
        ASSERT_EQ(unit->setParameter(0, c.ms), RESULT_OK);
        ASSERT_EQ(unit->setParameter(1, 0.5f), RESULT_OK);
        // An impulse comes back after exactly the delay, at the decay's height per repeat.
        const std::vector<float> out = run(unit, Impulse(3 * c.frames + 1, 1, 0.8f), 1);
        const float first = 0.8f * 32767 / 32767; // stored as the whole part of 0.8 x 32767
        EXPECT_EQ(out[0], 0.8f);
        for (unsigned i = 1; i < 3 * c.frames + 1; ++i) {
            if (i == c.frames) {
                EXPECT_NEAR(out[i], first, 1.0 / 32767);
            } else if (i == 2 * c.frames) {
                EXPECT_NEAR(out[i], first * 0.5f, 2.0 / 32767);
            } else if (i == 3 * c.frames) {
                EXPECT_NEAR(out[i], first * 0.25f, 3.0 / 32767);
            } else {
                ASSERT_EQ(out[i], 0.0f) << i;
            }
        }
    }
}

TEST_F(SmxEcho, FullScaleWithoutDecaySaturates) {
    system->outputRate = 8000;
    DSPI* unit = make(DSPTYPE_ECHO);
    ASSERT_EQ(unit->setParameter(0, 10), RESULT_OK); // 80 frames
    ASSERT_EQ(unit->setParameter(1, 1.0f), RESULT_OK);
    std::vector<float> in(2 * 400);
    for (size_t i = 0; i < in.size(); ++i) in[i] = i % 2 ? -1.0f : 1.0f;
    const std::vector<float> out = run(unit, in, 2);
    // From the second repeat on the stored samples stay at 32767 and -32768 however often they return.
    for (size_t i = 2 * 160; i < out.size(); i += 2) {
        ASSERT_FLOAT_EQ(out[i], 2.0f) << i;
        ASSERT_FLOAT_EQ(out[i + 1], -1.0f - 32768.0f / 32767.0f) << i;
    }
}

TEST_F(SmxEcho, ChannelLimitsPassTheBlock) {
    system->outputChannels = 8;
    DSPI* unit = make(DSPTYPE_ECHO);
    ASSERT_EQ(unit->setParameter(2, 2), RESULT_OK);
    const std::vector<float> in = sine(440, 48000, 30000, 8);
    EXPECT_EQ(run(unit, in, 8), in);
    ASSERT_EQ(unit->setParameter(2, 0), RESULT_OK); // all eight again: now it echoes
    EXPECT_NE(run(unit, in, 8), in);
}

// Turning a channel's bit off and on clears only that channel's memory.
TEST_F(SmxEcho, ChannelBitClearsOnlyItsMemory) {
    system->outputRate = 8000;
    for (int type : {DSPTYPE_ECHO, DSPTYPE_ITECHO}) {
        SCOPED_TRACE(type);
        DSPI* unit = make(type);
        ASSERT_EQ(unit->setParameter(type == DSPTYPE_ECHO ? 0 : 2, 10), RESULT_OK); // 80 frames
        ASSERT_EQ(unit->setParameter(type == DSPTYPE_ECHO ? 0 : 3, 10), RESULT_OK);
        std::vector<float> in(2 * 40, 0.5f);
        run(unit, in, 2); // half the memory holds 0.5 on both channels
        unit->state.channelMask = 0xFFFE;
        const std::vector<float> silence(2 * 40, 0.0f);
        run(unit, silence, 2);
        unit->state.channelMask = 0xFFFF;
        const std::vector<float> out = run(unit, silence, 2); // frames 80-119: the first 40 come back
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_EQ(out[i], 0.0f) << i;     // cleared
            ASSERT_GT(out[i + 1], 0.2f) << i; // kept
        }
    }
}

TEST_F(SmxEcho, ITEchoMixAndChannels) {
    system->outputRate = 8000;
    DSPI* unit = make(DSPTYPE_ITECHO);
    ASSERT_EQ(unit->setParameter(2, 10), RESULT_OK); // 80 frames left
    ASSERT_EQ(unit->setParameter(3, 5), RESULT_OK);  // 40 frames right
    ASSERT_EQ(unit->setParameter(0, 0), RESULT_OK);  // dry only, rings still filling
    std::string text;
    EXPECT_EQ(value(unit, 4, &text), 0.0f);
    EXPECT_EQ(text, "off");
    std::vector<float> in(6 * 80, 0.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i % 6 + 1) * 0.1f;
    EXPECT_EQ(run(unit, in, 6), in);
    ASSERT_EQ(unit->setParameter(0, 100), RESULT_OK); // wet only
    const std::vector<float> out = run(unit, std::vector<float>(6 * 80, 0.0f), 6);
    for (size_t f = 0; f < 80; ++f) {
        EXPECT_FLOAT_EQ(out[f * 6], 0.1f) << f;                      // left: 80 frames back
        EXPECT_FLOAT_EQ(out[f * 6 + 1], f < 40 ? 0.3f : 0.15f) << f; // right: 40 frames, fed back at 50 %
        for (int c = 2; c < 6; ++c) ASSERT_EQ(out[f * 6 + unsigned(c)], 0.0f); // 2-5 pass through
    }
}
