// Spectrum and wave-data snapshots: the transform against a double-precision DFT for every window, the
// argument checks, the clamp and the zero ring, and the snapshots of a software voice's head unit.
#include "Smx/src/SmxSpectrum.h"

#include "Smx/src/SmxChannelSoftware.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSampleSoftware.h"

#include "SmxDspTestUnits.h"

#include <cmath>
#include <vector>

using namespace Smx;

namespace {

// Checks the ring readers against answers worked out independently. The transform tests fill a
// ring, call spectrumOfRing and compare each value with Dft, which rebuilds the result from the
// same ring using WindowAt, or with a value known in closed form. The wave-data test uses a ring
// small enough to list by hand. The fixture then drives a real voice whose sample encodes its own
// frame number, so a snapshot shows exactly which frames were kept. There the order matters: play,
// a first query that creates the ring, mixed blocks, then the queries that are checked.
constexpr unsigned RING = SPECTRUM_HISTORY_FRAMES;
// Channels are interleaved: channel c of frame f sits at f * STRIDE + c. Tests on a single-channel
// ring pass a stride of 1 instead.
constexpr int STRIDE = 2;

// A stereo ring whose channel 1 holds a mix of two tones and a ramp; channel 0 holds a loud square,
// which must not leak into channel 1's spectrum.
std::vector<float> MakeRing() {
    std::vector<float> ring(size_t(RING) * STRIDE);
    for (unsigned f = 0; f < RING; ++f) {
        ring[f * STRIDE] = (f / 7) % 2 ? 1.0f : -1.0f;
        // The amplitudes add up to at most 0.35, so even scaled by 2.5 no bin can pass 0.875 and
        // the clamp never hides a difference.
        ring[f * STRIDE + 1] =
            0.2f * float(sin(f * 0.05)) + 0.1f * float(cos(f * 1.3)) + 0.05f * float(f % 100) / 100.0f;
    }
    return ring;
}

// The windows are periodic: they divide by n, not n - 1, so the peak of 1 falls on i = n / 2 and
// the last point does not mirror the first. The cases are bare numbers, so they must stay in step
// with the SPECTRUM_WINDOW_ values the tests pass in.
double WindowAt(int kind, int i, int n) {
    const double c1 = cos(2 * M_PI * i / n), c2 = cos(4 * M_PI * i / n), c3 = cos(6 * M_PI * i / n);
    switch (kind) {
    case 1:
        return 1.0 - fabs(2.0 * i / n - 1.0);
    case 2:
        return 0.54 - 0.46 * c1;
    case 3:
        return 0.5 * (1 - c1);
    case 4:
        return 0.42 - 0.5 * c1 + 0.08 * c2;
    case 5:
        return 0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3;
    default:
        return 1.0;
    }
}

// min(2.5 |X_k| / N, 1) of the windowed N frames of channel 1 before position, by a plain DFT in doubles.
std::vector<double> Dft(const std::vector<float>& ring, unsigned position, int numValues, int window) {
    const int n = 2 * numValues;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        // The frame at position itself is left out. With position 300 and n = 1024 the first frame
        // is 15660; 724 frames run to the ring's end and 0 .. 299 follow.
        const unsigned frame = (position + RING - unsigned(n) + unsigned(i)) % RING;
        // Dividing by n here makes the magnitudes below already |X_k| / N.
        x[i] = ring[frame * STRIDE + 1] * WindowAt(window, i, n) / n;
    }
    std::vector<double> out(numValues);
    for (int k = 0; k < numValues; ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            const double a = -2 * M_PI * double(k) * i / n;
            re += x[i] * cos(a);
            im += x[i] * sin(a);
        }
        out[k] = std::min(2.5 * sqrt(re * re + im * im), 1.0);
    }
    return out;
}

TEST(SmxSpectrum, MatchesADoublePrecisionDftForEveryWindow) {
    const std::vector<float> ring = MakeRing();
    struct Case {
        int numValues;
        int window;
        unsigned position; // below the window's length: the frames wrap around the ring's end
    };
    // Positions 300, 77 and 40 split the window across the ring's end, and 0 takes the ring's last
    // 128 frames. The others read one unbroken stretch.
    const Case cases[] = {
        {512, SPECTRUM_WINDOW_HAMMING, 300},    {512, SPECTRUM_WINDOW_RECT, 5000},
        {64, SPECTRUM_WINDOW_TRIANGLE, 0},      {256, SPECTRUM_WINDOW_HANN, 16383},
        {128, SPECTRUM_WINDOW_BLACKMAN, 77},    {1024, SPECTRUM_WINDOW_BLACKMAN_HARRIS, 9000},
        {64, 9, 40} /* unknown: rectangular */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numValues << " values, window " << c.window);
        // A magnitude is never negative, so a bin left unwritten keeps -1 and fails the
        // comparison.
        std::vector<float> out(c.numValues, -1.0f);
        ASSERT_EQ(spectrumOfRing(ring.data(), RING, c.position, STRIDE, 1, c.numValues, c.window, out.data()),
                  RESULT_OK);
        const std::vector<double> expected = Dft(ring, c.position, c.numValues, c.window);
        for (int k = 0; k < c.numValues; ++k) ASSERT_NEAR(out[k], expected[k], 1e-4) << "bin " << k;
    }
}

TEST(SmxSpectrum, TheLargestTransformFindsItsTone) {
    // 16,384 points over the whole ring: a sine at bin 1,000 of amplitude 0.1 reads 2.5 × 0.05 there.
    std::vector<float> ring(RING);
    // The tone makes 1,000 whole turns in the ring, so it has no jump at the wrap. Starting at
    // position 1234 changes only its phase, and nothing leaks into bin 999.
    for (unsigned f = 0; f < RING; ++f) ring[f] = 0.1f * float(sin(2 * M_PI * 1000.0 * f / RING));
    std::vector<float> out(SPECTRUM_MAX_VALUES);
    ASSERT_EQ(spectrumOfRing(ring.data(), RING, 1234, 1, 0, SPECTRUM_MAX_VALUES, 0, out.data()), RESULT_OK);
    EXPECT_NEAR(out[1000], 0.125f, 1e-4);
    EXPECT_NEAR(out[999], 0.0f, 1e-4);
    EXPECT_NEAR(out[SPECTRUM_MAX_VALUES - 1], 0.0f, 1e-4);
}

TEST(SmxSpectrum, AFullScaleSineAtABinIsClampedAndZerosReadNothing) {
    std::vector<float> ring(RING);
    // 16 whole turns in 1,024 frames put the tone on bin 16, where it would read 2.5 × 0.5 = 1.25.
    // The clamp makes it exactly 1, hence the exact comparison.
    for (unsigned f = 0; f < RING; ++f) ring[f] = float(sin(2 * M_PI * 16.0 * f / 1024.0));
    std::vector<float> out(512);
    ASSERT_EQ(spectrumOfRing(ring.data(), RING, 0, 1, 0, 512, SPECTRUM_WINDOW_RECT, out.data()), RESULT_OK);
    EXPECT_EQ(out[16], 1.0f);

    const std::vector<float> zeros(RING);
    // The buffer is reused on purpose: bin 16 still holds 1 from the sine, so a call that wrote
    // nothing would fail.
    ASSERT_EQ(spectrumOfRing(zeros.data(), RING, 0, 1, 0, 512, SPECTRUM_WINDOW_HANN, out.data()), RESULT_OK);
    for (float v : out) ASSERT_LT(v, 1e-4f);
}

TEST(SmxSpectrum, RefusedArguments) {
    const std::vector<float> ring = MakeRing();
    // Twice the largest valid count, so the row asking for 16,384 values also has a buffer of that
    // size.
    float out[SPECTRUM_MAX_VALUES * 2];
    struct Case {
        const char* what;
        const float* ring;
        unsigned frames;
        unsigned position;
        int channel;
        int numValues;
        float* out;
    };
    // 100 lies within 64 .. 8192 and 32 is a power of two, so those rows test separate rules. A
    // ring of 100 frames is too short because 64 values need 128 frames.
    const Case cases[] = {
        {"not a power of two", ring.data(), RING, 0, 0, 100, out},
        {"below 64", ring.data(), RING, 0, 0, 32, out},
        {"above 8192", ring.data(), RING, 0, 0, 16384, out},
        {"zero", ring.data(), RING, 0, 0, 0, out},
        {"negative", ring.data(), RING, 0, 0, -64, out},
        {"channel past the stride", ring.data(), RING, 0, 2, 64, out},
        {"negative channel", ring.data(), RING, 0, -1, 64, out},
        {"ring shorter than the transform", ring.data(), 100, 0, 0, 64, out},
        {"position past the ring", ring.data(), RING, RING, 0, 64, out},
        {"no ring", nullptr, RING, 0, 0, 64, out},
        {"no output", ring.data(), RING, 0, 0, 64, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spectrumOfRing(c.ring, c.frames, c.position, STRIDE, c.channel, c.numValues, 0, c.out),
                  RESULT_BAD_ARGUMENT);
    }
}

TEST(SmxWaveData, CopiesTheLastSamplesOfOneChannelAcrossTheWrap) {
    std::vector<float> ring(8 * STRIDE);
    // Frame f holds 2f in channel 0 and 2f + 1 in channel 1, so each copied value names its frame
    // and channel.
    for (int i = 0; i < 16; ++i) ring[i] = float(i);
    float out[8] = {};
    ASSERT_EQ(waveDataOfRing(ring.data(), 8, 2, STRIDE, 1, 5, out), RESULT_OK);
    const float expected[] = {11, 13, 15, 1, 3}; // frames 5, 6, 7, 0, 1
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    ASSERT_EQ(waveDataOfRing(ring.data(), 8, 0, STRIDE, 0, 8, out), RESULT_OK);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], float(2 * i)) << i;
    EXPECT_EQ(waveDataOfRing(ring.data(), 8, 0, STRIDE, 0, 9, out), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(waveDataOfRing(ring.data(), 8, 0, STRIDE, 2, 1, out), RESULT_BAD_ARGUMENT);
    // Zero samples is a valid request here, while a spectrum of zero values is refused.
    EXPECT_EQ(waveDataOfRing(ring.data(), 8, 0, STRIDE, 0, 0, out), RESULT_OK);
}

TEST(SmxSpectrum, CosTurnsFollowsTheQuarters) {
    // The inputs are in turns, not radians. They touch all four quarters, a negative angle and one
    // beyond a full turn.
    const float turns[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.6f, 0.9f, -0.3f, 2.25f};
    for (float x : turns) EXPECT_NEAR(cosTurns(x), cos(2 * M_PI * x), 2e-4) << x;
}

// A software voice playing a 16-bit sample whose frame k holds k / 32,768 in every channel.
struct SmxVoiceSnapshotFixture : SmxTest::GraphFixture {
    DSPFilter* group = nullptr;
    VoiceParent parent;
    ChannelSoftware voice;
    SampleSoftware* sample = nullptr;

    void SetUp() override {
        GraphFixture::SetUp();
        group = make(nullptr, 0);
        group->defaultFrequency = float(system.outputRate);
        root->addInputNow(group, false, nullptr, nullptr, true);
        parent.groupUnit = group;
        ASSERT_EQ(voice.init(0, &system, nullptr, group), RESULT_OK);
        voice.parent = &parent;
    }
    void TearDown() override {
        // The voice closes first because its sound still points at the sample. The sample is null
        // if play() never created one.
        voice.close();
        if (sample) sample->release(true);
        system.flushDSPRequests(false);
        GraphFixture::TearDown();
    }
    // A failed ASSERT in here leaves only this helper; the calling test carries on.
    void play(int channels) {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = channels;
        d.lengthPcm = 4096;
        ASSERT_EQ(createSoftwareSample(&system, 0, &d, &sample), RESULT_OK);
        int16_t* data = reinterpret_cast<int16_t*>(sample->data);
        // Integer division gives both samples of a stereo frame the same value: i = 6 and 7 both
        // store 3. The largest, 4095, fits in 16 bits.
        for (unsigned i = 0; i < d.lengthPcm * unsigned(channels); ++i) data[i] = int16_t(i / channels);
        voice.sound = sample;
        ASSERT_EQ(voice.allocForSound(), RESULT_OK);
        // At the output rate each mixed frame consumes one sample frame, so the tests can predict
        // values without interpolation.
        voice.setFrequency(float(system.outputRate));
        ASSERT_EQ(voice.start(), RESULT_OK);
        system.flushDSPRequests(false);
    }
};

TEST_F(SmxVoiceSnapshotFixture, WhatTheVoiceCanAnswer) {
    float out[SPECTRUM_MAX_VALUES];
    ChannelReal bare;
    EXPECT_EQ(bare.getSpectrum(out, 512, 0, 0), RESULT_NO_SOFTWARE_MIXER);
    EXPECT_EQ(bare.getWaveData(out, 16, 0), RESULT_NO_SOFTWARE_MIXER);
    EXPECT_EQ(voice.getSpectrum(out, 512, 0, 0), RESULT_BAD_HANDLE); // plays nothing yet
    EXPECT_EQ(voice.getWaveData(out, 16, 0), RESULT_BAD_HANDLE);

    play(2);
    EXPECT_EQ(voice.getSpectrum(out, 512, 2, 0), RESULT_BAD_ARGUMENT); // the sound has two channels
    EXPECT_EQ(voice.getSpectrum(out, 100, 0, 0), RESULT_BAD_ARGUMENT);
    // One frame more than the ring can hold.
    EXPECT_EQ(voice.getWaveData(out, 16385, 0), RESULT_BAD_ARGUMENT);
    DSPFilter* head = voice.head;
    voice.head = nullptr;
    EXPECT_EQ(voice.getSpectrum(out, 512, 0, 0), RESULT_UNIT_MISSING);
    // Put back so that TearDown closes the voice with its own head.
    voice.head = head;
}

TEST_F(SmxVoiceSnapshotFixture, SnapshotsReadWhatTheHeadPlayed) {
    play(2);
    float out[SPECTRUM_MAX_VALUES];
    // The first query makes the ring: nothing has been kept yet.
    ASSERT_EQ(voice.getSpectrum(out, 512, 1, SPECTRUM_WINDOW_HAMMING), RESULT_OK);
    for (int k = 0; k < 512; ++k) ASSERT_LT(out[k], 1e-4f) << k;

    // These blocks must come after the first query, since only then is there a ring to keep them.
    for (int i = 0; i < 3; ++i) block();
    ASSERT_EQ(voice.getWaveData(out, 20, 1), RESULT_OK);
    // 48 frames played, 0 .. 47; the 20 before them are 28 .. 47.
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(out[i], float(28 + i) / 32768.0f) << i;
    ASSERT_EQ(voice.getSpectrum(out, 64, 0, SPECTRUM_WINDOW_RECT), RESULT_OK);
    double sum = 0; // the DC bin: the mean of 128 frames, 80 of them still zero
    for (int f = 0; f < 48; ++f) sum += f / 32768.0;
    // At bin 0 the transform is a plain sum: 0 + 1 + .. + 47 = 1128, so about 0.00067 is expected.
    // The rectangular window leaves the frames unweighted.
    EXPECT_NEAR(out[0], 2.5 * sum / 128.0, 1e-5);
}

} // namespace
