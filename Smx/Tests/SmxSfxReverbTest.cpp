// SmxSfxReverbTest.cpp: the SFX reverb: the unit's parameters (rounding, the values reported before and
// after a block, the conversions into the engine), its channel bits, and the engine's taps, ramps, line
// layout and dry path; and the decay of the tail against the decay time asked for.
#include "Smx/Tests/SmxTestSystem.h"

#include "Smx/lib/sfx/foreverb/SmxSfxReverbEngine.h"
#include "Smx/src/SmxSfxReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace SmxTest {
namespace {

// Also turns block numbers into seconds in the decay test, so that measurement holds only if the
// system runs the unit at this rate.
constexpr float RATE = 48000.0f;

class SmxSfxReverbFixture : public SystemFixture {
protected:
    DSPI* unit = nullptr;

    void SetUp() override {
        start(2, 2);
        ASSERT_EQ(system->createDSPByType(DSPTYPE_SFXREVERB, &unit), RESULT_OK);
    }
    void TearDown() override {
        // The unit goes before the system that created it is torn down.
        if (unit) unit->release(true);
        SystemFixture::TearDown();
    }
    // Calls the callback in the unit's description directly, with the state passed by hand.
    Result set(int index, float value) { return unit->description.setParameter(&unit->state, index, value); }
    float get(int index, char* text = nullptr) {
        // An unlikely starting value, so a callback that reports success without writing fails the
        // comparison.
        float v = -12345.0f;
        EXPECT_EQ(unit->description.getParameter(&unit->state, index, &v, text), RESULT_OK);
        return v;
    }
    // One block of channels channels through the unit.
    std::vector<float> block(const std::vector<float>& in, int channels) {
        std::vector<float> out(in.size());
        // The read callback takes a writable input, so it gets a copy and the caller's block stays
        // as it was.
        std::vector<float> copy = in;
        EXPECT_EQ(unit->description.read(&unit->state, copy.data(), out.data(),
                                         unsigned(in.size() / size_t(channels)), channels, channels),
                  RESULT_OK);
        return out;
    }
    static std::vector<float> impulse(int frames, int channels) {
        std::vector<float> v(size_t(frames) * size_t(channels), 0.0f);
        // Samples are interleaved, so the first frame is the first channels entries.
        for (int c = 0; c < channels; ++c) v[size_t(c)] = 1.0f;
        return v;
    }
    SfxReverbEngine& engine() { return *sfxReverbEngine(unit); }
};

// An engine of its own for the signal cases, with every gain and line silent.
class SfxEngine : public testing::Test {
protected:
    SfxReverbEngine e = {};

    void SetUp() override {
        // init reports success as 0, while setBufferLength returns true. The 256 is the longest
        // block, in frames, that these tests may process.
        ASSERT_EQ(e.init(RATE), 0);
        ASSERT_TRUE(e.setBufferLength(256));
        e.lineCount = SFX_LINES;
        // All four copies of each gain are cleared together, so no fade from an earlier gain can
        // leak into a test's output.
        for (int k = 0; k < SFX_LINES; ++k)
            e.gainTarget[k] = e.gainCurrent[k] = e.gainLast[k] = e.gainPrevious[k] = 0.0f;
    }
    void TearDown() override { e.release(); }
};

} // namespace

TEST_F(SmxSfxReverbFixture, IntegerPropertiesRoundHalfAwayFromZero) {
    // The halves tell this rounding from the others: 0.5 would give 0 if rounded to even, and
    // -2601.5 would give -2601 if truncated.
    const struct {
        float given;
        float stored;
    } cases[] = {{-2601.5f, -2602.0f}, {0.5f, 1.0f}, {-0.5f, -1.0f}, {-2601.4f, -2601.0f}};
    for (const auto& c : cases) {
        ASSERT_EQ(set(SFXREVERB_REFLECTIONSLEVEL, c.given), RESULT_OK);
        // The stored value is reported only once a block has run.
        block(impulse(64, 2), 2);
        char text[16] = {};
        EXPECT_EQ(get(SFXREVERB_REFLECTIONSLEVEL, text), c.stored) << c.given;
        EXPECT_STREQ(text, std::to_string(int(c.stored)).c_str()) << c.given;
    }
    EXPECT_EQ(set(SFXREVERB_PARAMETERS, 0.0f), RESULT_BAD_ARGUMENT);
    float v = 0;
    EXPECT_EQ(unit->description.getParameter(&unit->state, -1, &v, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxSfxReverbFixture, ChangesWaitForTheNextBlockExceptTheDryLevel) {
    ASSERT_EQ(set(SFXREVERB_ROOM, -1000.0f), RESULT_OK);
    ASSERT_EQ(set(SFXREVERB_DECAYTIME, 2.0f), RESULT_OK);
    ASSERT_EQ(set(SFXREVERB_DENSITY, 50.0f), RESULT_OK);
    ASSERT_EQ(set(SFXREVERB_DRYLEVEL, -600.0f), RESULT_OK);
    ASSERT_EQ(set(SFXREVERB_DECAYTIME, 3.0f), RESULT_OK); // the last of two changes wins
    // Still the values from before the changes, as no block has run; only the dry level shows at
    // once.
    EXPECT_EQ(get(SFXREVERB_ROOM), -10000.0f);
    EXPECT_EQ(get(SFXREVERB_DECAYTIME), 1.0f);
    EXPECT_EQ(get(SFXREVERB_DRYLEVEL), -600.0f);
    // Taken before the block that applies the changes, to show afterwards that the gain really
    // moved.
    const float oldGain = engine().gainTarget[0];
    block(impulse(64, 2), 2);
    EXPECT_EQ(get(SFXREVERB_ROOM), -1000.0f);
    EXPECT_EQ(get(SFXREVERB_DECAYTIME), 3.0f);
    EXPECT_EQ(get(SFXREVERB_DENSITY), 50.0f);
    // Density's shorter lines and the new decay time both reached the line gains.
    const float d = 0.5f, s = 0.1f + 0.9f * d * d * d;
    // With density 50 %, s is 0.1 + 0.9 × 0.125 = 0.2125, which shortens the first line from 61 ms
    // to about 12.96 ms.
    EXPECT_NEAR(engine().lineTime[0], 0.061f * s, 1e-6f);
    // A decay of 60 dB is a factor of 10^-3 over the decay time, and one trip through the line
    // takes its share of that: 10^(-3 × 0.01296 / 3), about 0.9706.
    EXPECT_NEAR(engine().gainTarget[0], std::pow(10.0f, -3.0f * engine().lineTime[0] / 3.0f), 1e-6f);
    EXPECT_NE(engine().gainTarget[0], oldGain);
    // Out-of-range values are held to the range once applied.
    ASSERT_EQ(set(SFXREVERB_DECAYHFRATIO, 7.0f), RESULT_OK);
    block(impulse(64, 2), 2);
    EXPECT_EQ(get(SFXREVERB_DECAYHFRATIO), 2.0f);
}

TEST_F(SmxSfxReverbFixture, HighFrequencyConversionsCapAtUnitGain) {
    // Room HF 0 mB: no high-frequency loss, weight 1.
    ASSERT_EQ(set(SFXREVERB_ROOMHF, 0.0f), RESULT_OK);
    block(impulse(64, 2), 2);
    // Compared exactly, since unit gain must leave the signal untouched rather than nearly so.
    EXPECT_EQ(engine().roomHF.target, 1.0f);
    ASSERT_EQ(set(SFXREVERB_ROOMHF, -1200.0f), RESULT_OK);
    block(impulse(64, 2), 2);
    EXPECT_LT(engine().roomHF.target, 1.0f);
    // Decay 20 s with an HF ratio of 2: the HF gains come out above 1 and are capped, coefficient 0.
    ASSERT_EQ(set(SFXREVERB_DECAYTIME, 20.0f), RESULT_OK);
    // The high frequencies would then ring for 40 s against 20 s for the rest, which asks for an
    // HF gain above 1.
    ASSERT_EQ(set(SFXREVERB_DECAYHFRATIO, 2.0f), RESULT_OK);
    block(impulse(64, 2), 2);
    for (int k = 0; k < SFX_LINES; ++k) EXPECT_EQ(engine().hfTarget[k], 1.0f) << k;
    // Gains of 1 and above give coefficient 0, and gain 0 stops at 0.99, so the filter's pole
    // stays below 1 and the filter stays stable.
    const struct { float gain, expected; } poles[] = {{1.0f, 0.0f}, {1.5f, 0.0f}, {0.0f, 0.99f}};
    for (const auto& p : poles)
        EXPECT_NEAR(sfxOnePoleCoefficient(p.gain, 5000.0f, RATE), p.expected, 1e-6f) << p.gain;
    // A gain between the limits must land strictly between the two end values, so the conversion
    // is not just a switch.
    const float mid = sfxOnePoleCoefficient(0.5f, 5000.0f, RATE);
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 0.99f);
}

TEST_F(SmxSfxReverbFixture, ClearedChannelBitsPassTheInputAndCutTheTail) {
    ASSERT_EQ(set(SFXREVERB_ROOM, 0.0f), RESULT_OK);
    ASSERT_EQ(set(SFXREVERB_DRYLEVEL, -10000.0f), RESULT_OK);
    std::vector<float> in = impulse(1024, 2);
    // Replaces the impulse with a dense pattern between -0.5 and 0.5, so that each frame feeds the
    // network. Entry 3 is 111 mod 101 = 10, giving 10 / 101 - 0.5, about -0.40.
    for (size_t i = 0; i < in.size(); ++i) in[i] = float((i * 37) % 101) / 101.0f - 0.5f;
    block(in, 2); // the network now rings
    // With every bit cleared the input must come through bit for bit, although the dry level is at
    // -10000.
    unit->state.channelMask = 0;
    const std::vector<float> passed = block(in, 2);
    EXPECT_EQ(passed, in);
    unit->state.channelMask = 0xFFFF;
    // Silent input, so whatever is heard could only come from the block played before the bits
    // were cleared.
    const std::vector<float> after = block(std::vector<float>(2048, 0.0f), 2);
    float loudest = 0.0f;
    for (float v : after) loudest = std::fmax(loudest, std::fabs(v));
    EXPECT_LT(loudest, 1e-9f); // starts from silence: nothing of the earlier tail
}

TEST_F(SmxSfxReverbFixture, RoomRolloffChangesNothingHeard) {
    DSPI* other = nullptr;
    ASSERT_EQ(system->createDSPByType(DSPTYPE_SFXREVERB, &other), RESULT_OK);
    // Both units get the same settings, and the rolloff factor set below is the only difference
    // between them.
    for (DSPI* u : {unit, other}) {
        u->description.setParameter(&u->state, SFXREVERB_ROOM, 0.0f);
        u->description.setParameter(&u->state, SFXREVERB_REFLECTIONSLEVEL, 0.0f);
    }
    other->description.setParameter(&other->state, SFXREVERB_ROOMROLLOFFFACTOR, 5.0f);
    std::vector<float> in = impulse(512, 2), a(in.size()), b(in.size());
    for (int k = 0; k < 4; ++k) {
        std::vector<float> ia = in, ib = in;
        unit->description.read(&unit->state, ia.data(), a.data(), 512, 2, 2);
        other->description.read(&other->state, ib.data(), b.data(), 512, 2, 2);
        EXPECT_EQ(a, b) << "block " << k;
        // Only the first block carries the impulse. The other three compare the tails, where a
        // difference in the networks' state would show up.
        in.assign(in.size(), 0.0f);
    }
    // Both the value and the text pointer may be null.
    EXPECT_EQ(other->description.getParameter(&other->state, SFXREVERB_ROOMROLLOFFFACTOR, nullptr, nullptr),
              RESULT_OK);
    other->release(true);
}

TEST_F(SmxSfxReverbFixture, TheTailFallsSixtyDecibelsInTheDecayTime) {
    for (float decay : {1.0f, 2.0f, 5.0f}) {
        // A fresh unit for each decay time, so no tail from the last one adds to the energy.
        DSPI* u = nullptr;
        ASSERT_EQ(system->createDSPByType(DSPTYPE_SFXREVERB, &u), RESULT_OK);
        auto setU = [&](int i, float v) { u->description.setParameter(&u->state, i, v); };
        setU(SFXREVERB_ROOM, 0.0f);
        // The dry path is turned down so the impulse itself stays out of the measurement. The HF
        // ratio of 1 makes high and low frequencies fall at the same rate, which gives one
        // straight line in dB.
        setU(SFXREVERB_DRYLEVEL, -10000.0f);
        setU(SFXREVERB_DECAYHFRATIO, 1.0f);
        setU(SFXREVERB_DECAYTIME, decay);
        const int frames = 1024;
        // Covers 0.8 of the decay time, about 48 dB of fall and so more than the 35 dB the fit
        // needs. For 1 s that is 37 + 8 = 45 blocks.
        const int blocks = int(decay * RATE / frames * 0.8f) + 8;
        std::vector<float> in(frames, 0.0f), out(frames);
        in[0] = 1.0f;
        std::vector<double> energy;
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> copy = in;
            u->description.read(&u->state, copy.data(), out.data(), frames, 1, 1);
            double e = 0;
            for (float v : out) e += double(v) * v;
            energy.push_back(e);
            in.assign(frames, 0.0f);
        }
        u->release(true);
        // The reverb builds up before it falls, so the fit starts from the loudest block and not
        // from the first.
        size_t peak = 0;
        for (size_t b = 0; b < energy.size(); ++b)
            if (energy[b] > energy[peak]) peak = b;
        // Least squares over the blocks between -5 and -35 dB after the peak.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        for (size_t b = peak; b < energy.size(); ++b) {
            // Energy is already a square, hence 10 and not 20 times the logarithm.
            const double dB = 10.0 * std::log10(energy[b] / energy[peak]);
            if (dB > -5.0 || dB < -35.0) continue;
            const double t = double(b) * frames / RATE;
            sx += t;
            sy += dB;
            sxx += t * t;
            sxy += t * dB;
            ++n;
        }
        // With too few points the slope means little, and with a single one the division below
        // would be by zero.
        ASSERT_GT(n, 4) << decay;
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        // The slope is in dB per second and negative: -30 dB/s gives -60 / -30 = 2 s. A tenth of
        // the decay time is allowed as error.
        EXPECT_NEAR(-60.0 / slope, decay, 0.1 * decay) << decay;
    }
}

TEST(SfxRamp, AChangeCrossfadesInAStraightLineOverExactlyOneBlock) {
    SfxRamp r = {};
    r.set(0.2f);
    r.target = 1.0f;
    // Starts the block that fades from 0.2 to 1.0. Halfway, at frame 4 of 8, the value is 0.6, and
    // the last frame reaches 0.9; the full 1.0 comes with the next block.
    r.step();
    const int n = 8;
    for (int j = 0; j < n; ++j) EXPECT_FLOAT_EQ(r.at(j, n), 0.2f + 0.8f * float(j) / n) << j;
    r.step(); // the next block holds the new value
    for (int j = 0; j < n; ++j) EXPECT_FLOAT_EQ(r.at(j, n), 1.0f) << j;
}

TEST_F(SfxEngine, AOneSampleTapReadsTheFrameJustWritten) {
    e.setReflectionsDelay(0.0f, RATE); // at least one sample
    // A delay of zero is raised to one sample.
    EXPECT_EQ(e.tapDelay[0], 1);
    std::vector<float> in(64), out(64);
    for (int j = 0; j < 64; ++j) in[size_t(j)] = float(j + 1);
    e.process(in.data(), out.data(), 1, 64, RATE, 0.0f, 0xFFFF);
    // The crossfade block from the old delay is over; the next block reads at the write position.
    e.process(in.data(), out.data(), 1, 64, RATE, 0.0f, 0xFFFF);
    // The changed flag drops once a block has run with the delay left alone.
    EXPECT_FALSE(e.tapChanged[0]);
    EXPECT_EQ(e.tapRead[0], e.inputWrite);
}

TEST_F(SfxEngine, ChannelsReadTheirOwnLinesAndEarlyTaps) {
    // Each line holds its own constant; input and reflections are silent.
    for (int k = 0; k < SFX_LINES; ++k)
        for (int i = 0; i < e.lineLength[k]; ++i) e.line[k][i] = float(1 << k);
    const struct {
        int channels;
        std::vector<float> expected;
    } cases[] = {
        {1, {255.0f}},
        {2, {1 + 4 + 16 + 64, 2 + 8 + 32 + 128}},
        {6, {1, 2, 4, 8, 16, 32}}, // lines 6 and 7 unheard
        {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Filled with -1, so a channel without a line must be written as silence and not merely
        // skipped.
        std::vector<float> in(size_t(c.channels), 0.0f), out(size_t(c.channels), -1.0f);
        // A single frame per case, so the lines still hold their constants for the next one.
        e.process(in.data(), out.data(), c.channels, 1, RATE, 0.0f, 0xFFFF);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(out[size_t(ch)], c.expected[size_t(ch)], 1e-5f)
                << c.channels << " channels, channel " << ch;
    }
}

TEST_F(SfxEngine, TheDryGainAddsTheUnalteredInputAndAClearedBitPassesIt) {
    // Bit n of the mask belongs to channel n, so 0x2 leaves only channel 1 processed. Its result
    // is 0.5 × -0.25 = -0.125.
    const struct {
        float dry;
        uint16_t mask;
        float expected0, expected1;
    } cases[] = {
        {0.0f, 0x3, 0.0f, 0.0f},     // wet only, and the network is silent
        {0.5f, 0x3, 0.25f, -0.125f}, // half the input
        {0.5f, 0x2, 0.5f, -0.125f},  // channel 0 off: its input as it came
    };
    for (const auto& c : cases) {
        const std::vector<float> in = {0.5f, -0.25f};
        std::vector<float> out(2, 9.0f);
        e.process(in.data(), out.data(), 2, 1, RATE, c.dry, c.mask);
        EXPECT_NEAR(out[0], c.expected0, 1e-6f) << c.dry << " " << c.mask;
        EXPECT_NEAR(out[1], c.expected1, 1e-6f) << c.dry << " " << c.mask;
    }
}

TEST_F(SfxEngine, WithoutABlockBufferTheEnginePassesBlocksThrough) {
    // Undoes the buffer length given in SetUp, which a new init alone must not bring back.
    e.release();
    ASSERT_EQ(e.init(RATE), 0);
    const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f};
    std::vector<float> out(4, 0.0f);
    // The dry gain is 0, so an output equal to the input can only be the block passed through, not
    // the dry path.
    e.process(in.data(), out.data(), 2, 2, RATE, 0.0f, 0xFFFF); // no setBufferLength yet
    EXPECT_EQ(out, in);
    // One frame of buffer against a block of two frames.
    ASSERT_TRUE(e.setBufferLength(1));
    e.process(in.data(), out.data(), 2, 2, RATE, 0.0f, 0xFFFF); // longer than the buffer
    EXPECT_EQ(out, in);
}

} // namespace SmxTest
