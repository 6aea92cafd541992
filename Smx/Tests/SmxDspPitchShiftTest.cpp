// The pitch shifter: the transform against a plain DFT, parameter rules, the pass-through cases, the
// silence gate, the input reproduced at pitch 1 after the latency, an octave up, and two systems' shifters
// running at once on their own threads.
#include "Smx/src/SmxDspPitchShift.h"
#include "Smx/Tests/SmxEffectFixture.h"

#include <complex>
#include <thread>

using namespace SmxTest;

using SmxPitchShift = EffectFixture;

namespace {

// Power of a frequency in v (one channel), by correlation.
double PowerAt(const std::vector<float>& v, double hz, int rate, size_t first) {
    double re = 0, im = 0;
    for (size_t i = first; i < v.size(); ++i) {
        re += v[i] * cos(2 * M_PI * hz * double(i) / rate);
        im += v[i] * sin(2 * M_PI * hz * double(i) / rate);
    }
    return re * re + im * im;
}

// Runs in through the unit in blocks of 1,024 frames.
std::vector<float> Blocks(DSPI* unit, const std::vector<float>& in, int channels) {
    std::vector<float> out(in.size());
    const size_t block = 1024 * unsigned(channels);
    for (size_t at = 0; at < in.size(); at += block) {
        const size_t n = std::min(block, in.size() - at);
        EXPECT_EQ(unit->description.read(&unit->state, const_cast<float*>(in.data() + at), out.data() + at,
                                         unsigned(n / unsigned(channels)), channels, channels),
                  RESULT_OK);
    }
    return out;
}

} // namespace

TEST_F(SmxPitchShift, TransformMatchesAPlainDft) {
    for (int n : {8, 256, 4096}) {
        SCOPED_TRACE(n);
        std::vector<float> data(size_t(2 * n));
        for (int i = 0; i < n; ++i)
            data[size_t(2 * i)] = float(sin(0.3 * i) + 0.2 * cos(1.7 * i)),
                            data[size_t(2 * i + 1)] = float(0.1 * i / n);
        const std::vector<float> in = data;
        std::vector<float> scratch(size_t(2 * n));
        pitchShiftTransform(data.data(), n, -1, scratch.data());
        double worst = 0;
        for (int k = 0; k < n; k += n / 8 + 1) {
            std::complex<double> sum = 0;
            for (int i = 0; i < n; ++i)
                sum += std::complex<double>(in[size_t(2 * i)], in[size_t(2 * i + 1)]) *
                       std::polar(1.0, -2 * M_PI * double(k) * i / n);
            worst = std::max(
                worst, std::abs(sum - std::complex<double>(data[size_t(2 * k)], data[size_t(2 * k + 1)])));
        }
        EXPECT_LT(worst, 2e-3 * n / 8);
        pitchShiftTransform(data.data(), n, 1, scratch.data()); // back, unscaled: n times the input
        for (int i = 0; i < 2 * n; ++i) ASSERT_NEAR(data[size_t(i)] / float(n), in[size_t(i)], 2e-4) << i;
    }
}

TEST_F(SmxPitchShift, Parameters) {
    DSPI* unit = make(DSPTYPE_PITCHSHIFT);
    struct Case {
        int index;
        float set, read;
    };
    for (Case c : {Case{1, 1000, 1024}, Case{1, 300, 512}, Case{1, 5000, 4096}, Case{1, 256, 256},
                   Case{2, 8, 4}, Case{2, 1, 4}, Case{3, 2.7f, 2}, Case{0, 1.5f, 1.5f}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.set);
        ASSERT_EQ(unit->description.setParameter(&unit->state, c.index, c.set), RESULT_OK);
        EXPECT_EQ(value(unit, c.index), c.read);
    }
    ASSERT_EQ(unit->description.setParameter(&unit->state, 0, 0), RESULT_OK);
    EXPECT_EQ(value(unit, 0), 1.0f);
}

TEST_F(SmxPitchShift, PassThroughCases) {
    const std::vector<float> six = sine(440, 48000, 2048, 6);
    DSPI* limited = make(DSPTYPE_PITCHSHIFT);
    ASSERT_EQ(limited->setParameter(3, 2), RESULT_OK);
    EXPECT_EQ(Blocks(limited, six, 6), six); // two states for six channels
    DSPI* off = make(DSPTYPE_PITCHSHIFT);
    off->state.channelMask = 0xFFC0;
    EXPECT_EQ(Blocks(off, six, 6), six);
    DSPI* one = make(DSPTYPE_PITCHSHIFT); // only channel 1 shifted; channel 0 copied
    one->state.channelMask = 0x2;
    const std::vector<float> stereo = sine(440, 48000, 2048, 2);
    const std::vector<float> out = Blocks(one, stereo, 2);
    for (size_t i = 0; i < stereo.size(); i += 2) ASSERT_EQ(out[i], stereo[i]);
    EXPECT_EQ(out[1], 0.0f); // the latency's silence
}

// Pitch 1: after the latency of 1,024 samples the input comes back at its level, its error 60 dB under the
// signal.
TEST_F(SmxPitchShift, PitchOneReproducesTheInput) {
    DSPI* unit = make(DSPTYPE_PITCHSHIFT);
    std::vector<float> in = sine(440, 48000, 48000, 1, 0.5);
    const std::vector<float> mixed = sine(1234.5, 48000, 48000, 1, 0.2);
    for (size_t i = 0; i < in.size(); ++i) in[i] += mixed[i];
    const std::vector<float> out = Blocks(unit, in, 1);
    double signal = 0, error = 0;
    for (size_t i = 4096; i < in.size(); ++i) {
        signal += double(in[i - 1024]) * in[i - 1024];
        error += (double(out[i]) - in[i - 1024]) * (double(out[i]) - in[i - 1024]);
    }
    EXPECT_LT(10 * log10(error / signal), -60.0) << error << " " << signal;
}

TEST_F(SmxPitchShift, PitchTwoDoublesTheFrequency) {
    DSPI* unit = make(DSPTYPE_PITCHSHIFT);
    ASSERT_EQ(unit->setParameter(0, 2.0f), RESULT_OK);
    const std::vector<float> out = Blocks(unit, sine(440, 48000, 24000), 1);
    const double octave = PowerAt(out, 880, 48000, 4096), original = PowerAt(out, 440, 48000, 4096);
    EXPECT_GT(octave, 100 * original);
    EXPECT_NEAR(frequencyOf(out, 48000, 1, 0, 4096), 880, 10);
}

// A block whose sum of |x| is under 0.001 gives exact silence and leaves the queues as they were: the
// signal after it continues as if the block had not been there.
TEST_F(SmxPitchShift, SilenceGate) {
    DSPI* gated = make(DSPTYPE_PITCHSHIFT);
    DSPI* plain = make(DSPTYPE_PITCHSHIFT);
    const std::vector<float> a = sine(440, 48000, 3000), b = sine(660, 48000, 3000);
    run(gated, a, 1);
    run(plain, a, 1);
    std::vector<float> quiet(512, 1e-6f);
    const std::vector<float> gap = run(gated, quiet, 1);
    for (float v : gap) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(run(gated, b, 1), run(plain, b, 1));
}

// Two systems' shifters mixed on two threads at once each give the output of a shifter run alone.
TEST(SmxPitchShiftThreads, TwoSystemsShiftAtOnce) {
    struct Host : EffectFixture {
        void TestBody() override {}
        using EffectFixture::make;
        using EffectFixture::SetUp;
        using EffectFixture::sine;
        using EffectFixture::TearDown;
    };
    Host hosts[2];
    hosts[0].SetUp();
    hosts[1].SetUp();
    DSPI* units[2] = {hosts[0].make(DSPTYPE_PITCHSHIFT), hosts[1].make(DSPTYPE_PITCHSHIFT)};
    ASSERT_EQ(units[0]->setParameter(0, 1.5f), RESULT_OK);
    ASSERT_EQ(units[1]->setParameter(0, 0.75f), RESULT_OK);
    const std::vector<float> inputs[2] = {Host::sine(440, 48000, 16384, 2), Host::sine(300, 48000, 16384, 2)};
    std::vector<float> together[2];
    std::thread first([&] { together[0] = Blocks(units[0], inputs[0], 2); });
    std::thread second([&] { together[1] = Blocks(units[1], inputs[1], 2); });
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(units[i]->reset(), RESULT_OK);
        EXPECT_EQ(Blocks(units[i], inputs[i], 2), together[i]) << i;
    }
    hosts[0].TearDown();
    hosts[1].TearDown();
}
