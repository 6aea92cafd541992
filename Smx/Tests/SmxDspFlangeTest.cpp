// The flange and the chorus: the 16-bit stored form, ring lengths seen as the delay of an impulse, the
// flange tap's sweep, frozen taps at rate 0, chorus channel bits clearing only their history, and blocks
// wider than the ring passing through.
#include "Smx/src/SmxDspFlange.h"
#include "Smx/Tests/SmxEffectFixture.h"

#include <algorithm>

using namespace SmxTest;

using SmxFlange = EffectFixture;

TEST_F(SmxFlange, StoredForm) {
    struct Case {
        float v;
        int stored;
    };
    for (Case c : {Case{32768.0f, 32767}, Case{32767.5f, 32767}, Case{-32768.0f, -32768},
                   Case{-40000.0f, -32768}, Case{100.7f, 100}, Case{-100.7f, -100}, Case{NAN, -32768}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(flangeLimited(c.v), c.stored);
    }
}

// With rate 0 the tap stays at its distance, so an impulse returns after ring length minus the distance:
// depth 0.01 at 48 kHz makes the shortest ring, 4 frames; an input of 1.0 comes back as 32767 / 32768.
TEST_F(SmxFlange, ShortestRingAndFullScale) {
    DSPI* unit = make(DSPTYPE_FLANGE);
    ASSERT_EQ(unit->setParameter(0, 0.0f), RESULT_OK);
    ASSERT_EQ(unit->setParameter(1, 1.0f), RESULT_OK);
    ASSERT_EQ(unit->setParameter(3, 0.0f), RESULT_OK);
    ASSERT_EQ(unit->setParameter(2, 0.01f), RESULT_OK);
    std::vector<float> in(16, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = run(unit, in, 1);
    // Distance (4 - 1) x 0.01 x 0.5 = 0.015: the tap reads 4 frames back, 1.5 % of the way to 3.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[3], 0.015f * 32767 / 32768, 1e-5);
    EXPECT_NEAR(out[4], 0.985f * 32767 / 32768, 1e-5);
    float sum = 0; // no feedback: the impulse returns once
    for (float v : out) sum += v;
    EXPECT_NEAR(sum, 32767.0f / 32768, 1e-5);
}

// The tap sweeps from 0 to (ring length - 1) x depth and back once per 1 / rate seconds: on a ramp the
// wet output tells the distance of every frame.
TEST_F(SmxFlange, TapSweepsOncePerPeriod) {
    struct Case {
        float depth;
        int ring;
    };
    for (Case c : {Case{1.0f, 480}, Case{0.5f, 240}}) {
        SCOPED_TRACE(c.depth);
        DSPI* unit = make(DSPTYPE_FLANGE);
        ASSERT_EQ(unit->setParameter(0, 0.0f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(1, 1.0f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(2, c.depth), RESULT_OK);
        ASSERT_EQ(unit->setParameter(3, 10.0f), RESULT_OK); // 4,800 frames a period
        std::vector<float> in(12000);
        for (size_t i = 0; i < in.size(); ++i) in[i] = float(i) / 32768.0f;
        const std::vector<float> out = run(unit, in, 1);
        const double top = (c.ring - 1) * c.depth;
        double low = 1e9, high = -1e9;
        for (size_t i = size_t(c.ring) + 1; i < in.size(); ++i) {
            const double distance = double(out[i]) * 32768.0 - double(i) + c.ring;
            const double expected =
                (cos(2 * M_PI * (double(i - 1) * 10.0 / 48000 - 0.25)) + 1) * (c.ring - 1) * c.depth * 0.5;
            ASSERT_NEAR(distance, expected, 0.25) << i;
            low = std::min(low, distance);
            high = std::max(high, distance);
        }
        EXPECT_NEAR(low, 0.0, 0.1);
        EXPECT_NEAR(high, top, 0.1);
    }
}

TEST_F(SmxFlange, ChorusRingAndFrozenTaps) {
    DSPI* unit = make(DSPTYPE_CHORUS);
    ASSERT_EQ(unit->setParameter(5, 0.0f), RESULT_OK); // rate 0
    ASSERT_EQ(unit->setParameter(6, 0.0f), RESULT_OK); // depth 0: every tap at half the ring
    ASSERT_EQ(unit->setParameter(4, 40.0f), RESULT_OK);
    std::vector<float> in(2 * 6000, 0.0f);
    in[0] = in[1] = 0.5f;
    in[2 * 100] = 0.25f;
    const std::vector<float> out = run(unit, in, 2);
    // A ring of 3,840 frames read half way: each impulse returns 1,920 frames later from all three taps.
    const float back = 1.5f * float(int(0.5f * 32767)) / 32767,
                later = 1.5f * float(int(0.25f * 32767)) / 32767;
    for (size_t f = 1; f < 6000; ++f) {
        const float expected = f == 1920   ? back
                               : f == 2020 ? later
                               : f == 100  ? 0.125f * 32768 / 32767
                                           : 0.0f;
        ASSERT_FLOAT_EQ(out[2 * f], expected) << f;
    }
    EXPECT_FLOAT_EQ(out[2 * 1920 + 1], back);
    EXPECT_FLOAT_EQ(out[2 * 2020 + 1], 0.0f);
    EXPECT_FLOAT_EQ(out[0], 0.25f * 32768 / 32767); // dry 0.5 only, in 16-bit units
}

// Switching channel bits off and on clears those channels' history only, one or several at once.
TEST_F(SmxFlange, ChorusBitsClearOnlyTheirChannels) {
    for (uint16_t off : {uint16_t(0x1), uint16_t(0x5)}) {
        SCOPED_TRACE(off);
        DSPI* unit = make(DSPTYPE_CHORUS);
        ASSERT_EQ(unit->setParameter(5, 0.0f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(6, 0.0f), RESULT_OK);
        ASSERT_EQ(unit->setParameter(4, 1.0f), RESULT_OK); // a ring of 96 frames, read 48 back
        run(unit, std::vector<float>(4 * 20, 0.5f), 4);
        unit->state.channelMask = uint16_t(0xFFFF & ~off);
        run(unit, std::vector<float>(4 * 1, 0.0f), 4);
        unit->state.channelMask = 0xFFFF;
        const std::vector<float> out = run(unit, std::vector<float>(4 * 40, 0.0f), 4);
        for (int c = 0; c < 4; ++c) {
            float peak = 0;
            for (size_t f = 0; f < 40; ++f) peak = std::max(peak, out[f * 4 + unsigned(c)]);
            if (off & (1u << c))
                EXPECT_EQ(peak, 0.0f) << c;
            else
                EXPECT_GT(peak, 0.5f) << c;
        }
    }
}

// The rings are sized for the output's channels at creation: a wider block passes through unchanged.
TEST_F(SmxFlange, BlocksWiderThanTheRingPass) {
    for (int type : {DSPTYPE_FLANGE, DSPTYPE_CHORUS}) {
        SCOPED_TRACE(type);
        DSPI* unit = make(type);
        ASSERT_EQ(unit->setParameter(type == DSPTYPE_FLANGE ? 2 : 4, 100.0f), RESULT_OK); // the longest
        const std::vector<float> wide = sine(440, 48000, 64, 16);
        EXPECT_EQ(run(unit, wide, 16), wide);
        const std::vector<float> stereo = sine(440, 48000, 64, 2);
        EXPECT_NE(run(unit, stereo, 2), stereo);
    }
}
