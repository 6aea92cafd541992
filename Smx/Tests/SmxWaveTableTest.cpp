// The wave table: copying at speed 1 in every method, interpolation, the truncated speed, forward and
// ping-pong loops with their counts, backward play, start and end clocks, and the sample's end.
#include "Smx/src/SmxWaveTable.h"

#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Smx;

namespace {

struct SmxWaveTableFixture : testing::Test {
    SystemI system;
    ChannelReal voice;
    DSPWaveTable unit;
    SampleSoftware* sample = nullptr;
    std::vector<float> block;

    void SetUp() override {
        system.dspBufferLength = 1024;
        system.maxInputChannels = 8;
        system.outputRate = 48000;
        ASSERT_EQ(system.initDSP(), RESULT_OK);
        unit.system = &system;
        DSPDescriptor d = {};
        std::strcpy(d.name, "SMX WaveTable Unit");
        d.unitKind = DSP_UNIT_WAVETABLE;
        d.setPosition = DSPWaveTable::positionCallback;
        d.setParameter = DSPWaveTable::setParameterCallback;
        d.getParameter = DSPWaveTable::getParameterCallback;
        ASSERT_EQ(unit.setDescription(&d), RESULT_OK);
        unit.channel = &voice;
        block.resize(1024 * 8);
    }
    void TearDown() override {
        if (sample) sample->release(true);
    }
    // A 16-bit sample whose frame k holds value(k) in every channel, aimed at by the unit.
    template <typename F> void make(unsigned frames, int channels, F value) {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = channels;
        d.lengthPcm = frames;
        ASSERT_EQ(createSoftwareSample(&system, 0, &d, &sample), RESULT_OK);
        int16_t* data = reinterpret_cast<int16_t*>(sample->data);
        for (unsigned k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c) data[k * channels + c] = int16_t(value(k));
        unit.sound = sample;
        voice.sound = sample;
    }
    void loop(unsigned mode, unsigned start, unsigned length, int loops) {
        sample->setLoopRange(start, UNIT_SAMPLES, start + length - 1, UNIT_SAMPLES);
        sample->setModeBits(mode);
        voice.mode = mode;
        voice.loopStart = start;
        voice.loopLength = length;
        voice.loopsLeft = loops;
    }
    // Reads frames frames; returns channel 0 of each, in 16-bit units.
    std::vector<float> read(unsigned frames) {
        float* out = nullptr;
        unsigned length = frames;
        int channels = 0;
        result = unit.readBlock(block.data(), &out, &length, 2, &channels, SPEAKERS_2);
        std::vector<float> first;
        for (unsigned f = 0; out && f < length; ++f) first.push_back(out[f * channels] * 32768.0f);
        return first;
    }
    Result result = RESULT_OK;
};

TEST_F(SmxWaveTableFixture, SpeedOneCopiesInEveryMethod) {
    make(64, 2, [](unsigned k) { return int(k * k * 7 % 3001) - 1500; });
    for (int method : {0, 1, 2, 3, 7}) {
        system.resampleMethod = method;
        unit.position = 0;
        unit.setFrequency(48000);
        const std::vector<float> out = read(32);
        for (unsigned k = 0; k < 32; ++k) ASSERT_EQ(out[k], float(int(k * k * 7 % 3001) - 1500)) << method;
    }
}

TEST_F(SmxWaveTableFixture, InterpolatesAtTheFractionAndMethod7IsLinear) {
    make(16, 1, [](unsigned k) { return k % 2 ? 16384 : 0; });
    for (int method : {1, 7}) {
        system.resampleMethod = method;
        unit.position = 0;
        unit.setFrequency(24000);
        const std::vector<float> out = read(4);
        EXPECT_EQ(out[1], 8192.0f) << method; // 0.25 of full scale halfway between 0 and 16384
    }
}

TEST_F(SmxWaveTableFixture, TruncatedSpeedFallsShortOfTheWholeSecond) {
    make(50000, 1, [](unsigned) { return 0; });
    unit.setFrequency(44100);
    EXPECT_EQ(unit.speed, uint64_t(44100.0 / 48000.0 * 4294967296.0));
    for (int b = 0; b < 46; ++b) read(1024);
    read(48000 - 46 * 1024);
    EXPECT_EQ(unit.position >> 32, 44099u);
}

TEST_F(SmxWaveTableFixture, ForwardLoopWithTwoLeftPlaysThreeTimesThenRunsToTheEnd) {
    make(10, 1, [](unsigned k) { return int(k); });
    loop(MODE_LOOP_FORWARD, 2, 4, 2);
    unit.setFrequency(48000);
    const std::vector<float> out = read(24);
    const std::vector<float> expected = {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3,
                                         4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(voice.loopsLeft, 0);
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(unit.position >> 32, 10u);
}

TEST_F(SmxWaveTableFixture, InterpolationAcrossTheLoopEndReadsTheLoopStartOnlyWhileLooping) {
    make(12, 1, [](unsigned k) { return int(k) * 100; });
    struct Case {
        unsigned mode;
        int loops, direction;
        float value;
    } cases[] = {
        {MODE_LOOP_FORWARD, -1, 0, 350}, // halfway from frame 5 to the copy of frame 2
        {MODE_LOOP_FORWARD, 0, 0, 550},  // past the last loop: frame 6 itself
        {MODE_LOOP_PINGPONG, 0, 0, 550}, // a ping-pong voice with no turns left, likewise
        {MODE_LOOP_FORWARD, 0, 1, 550},  // and backwards
    };
    for (const Case& c : cases) {
        loop(c.mode, 2, 4, c.loops);
        unit.setFrequency(c.direction ? -24000.0f : 24000.0f);
        unit.position = (uint64_t(5) << 32) | 0x80000000u;
        EXPECT_EQ(read(1)[0], c.value) << c.mode << " " << c.loops << " " << c.direction;
    }
}

TEST_F(SmxWaveTableFixture, ALoopOfNoLengthPlaysOnToTheEnd) {
    make(6, 1, [](unsigned k) { return int(k); });
    for (unsigned mode : {MODE_LOOP_FORWARD, MODE_LOOP_PINGPONG}) {
        voice.mode = mode;
        voice.loopStart = 2;
        voice.loopLength = 0;
        voice.loopsLeft = -1;
        unit.position = 0;
        unit.direction = 0;
        unit.clearFlag(DSP_FLAG_IDLE);
        unit.setFrequency(48000);
        EXPECT_EQ(read(8), (std::vector<float>{0, 1, 2, 3, 4, 5, 0, 0})) << mode;
        EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    }
}

// A play list of two sub-sounds, A (100, 101, 102, 103) and B (200, 201, 202), played A, B, A.
struct SmxWaveTablePlayListFixture : SmxWaveTableFixture {
    SampleSoftware* parent = nullptr;
    void SetUp() override {
        SmxWaveTableFixture::SetUp();
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = 1;
        ASSERT_EQ(createSoftwareSample(&system, MODE_SOFTWARE_MIX, &d, &parent), RESULT_OK);
        parent->subSoundCount = 2;
        parent->subSounds = static_cast<SoundI**>(SMX_CALLOC(2 * sizeof(SoundI*)));
        for (int i = 0; i < 2; ++i) {
            d.lengthPcm = i == 0 ? 4 : 3;
            SampleSoftware* sub = nullptr;
            ASSERT_EQ(createSoftwareSample(&system, MODE_SOFTWARE_MIX, &d, &sub), RESULT_OK);
            for (unsigned k = 0; k < d.lengthPcm; ++k)
                reinterpret_cast<int16_t*>(sub->data)[k] = int16_t(100 * (i + 1) + k);
            ASSERT_EQ(parent->setSubSoundAt(i, sub), RESULT_OK);
        }
        const int order[] = {0, 1, 0};
        ASSERT_EQ(parent->setPlayList(order, 3), RESULT_OK);
        unit.sound = parent;
        voice.sound = parent;
        unit.setFrequency(48000);
    }
    void TearDown() override {
        parent->release(true);
        SmxWaveTableFixture::TearDown();
    }
};

TEST_F(SmxWaveTablePlayListFixture, PlaysTheEntriesInTurnAndEndsAfterTheLast) {
    EXPECT_EQ(read(12), (std::vector<float>{100, 101, 102, 103, 200, 201, 202, 100, 101, 102, 103, 0}));
    EXPECT_EQ(voice.playListEntry, 2);
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(unit.position >> 32, 11u);
}

TEST_F(SmxWaveTablePlayListFixture, ALoopOverTheWholeListComesBackToTheFirstEntry) {
    voice.mode = MODE_LOOP_FORWARD;
    voice.loopStart = 0;
    voice.loopLength = 11;
    voice.loopsLeft = -1;
    read(11);
    EXPECT_EQ(voice.playListEntry, 0);
    EXPECT_EQ(read(5), (std::vector<float>{100, 101, 102, 103, 200}));
    EXPECT_EQ(voice.playListEntry, 1);
}

TEST_F(SmxWaveTablePlayListFixture, BackwardPlayStepsIntoThePreviousEntries) {
    unit.position = uint64_t(10) << 32;
    voice.playListEntry = 2;
    unit.setFrequency(-48000);
    const std::vector<float> out = read(12);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{103, 102, 101}));
    EXPECT_EQ(out[3], 202.0f); // a step back into the middle entry
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(voice.playListEntry, 0);
}

TEST_F(SmxWaveTableFixture, PingPongTurnsAtBothEndsForAnyCountButZero) {
    make(10, 1, [](unsigned k) { return int(k); });
    for (int loops : {-1, 3}) {
        loop(MODE_LOOP_PINGPONG, 2, 4, loops);
        unit.position = 0;
        unit.direction = 0;
        unit.clearFlag(DSP_FLAG_IDLE);
        unit.setFrequency(48000);
        // The frame past the loop end reads the mirrored spare frame.
        const std::vector<float> out = read(18);
        const std::vector<float> expected = {0, 1, 2, 3, 4, 5, 5, 5, 4, 3, 2, 3, 4, 5, 5, 5, 4, 3};
        EXPECT_EQ(out, expected) << loops;
        EXPECT_EQ(voice.loopsLeft, loops);
        EXPECT_FALSE(unit.hasFlag(DSP_FLAG_IDLE));
    }
}

TEST_F(SmxWaveTableFixture, BackwardPlayEndsAtTheStartWithThePositionAtTheLength) {
    make(10, 1, [](unsigned k) { return int(k) + 1; });
    unit.position = uint64_t(5) << 32;
    unit.setFrequency(-48000);
    EXPECT_EQ(unit.direction, 1);
    const std::vector<float> out = read(8);
    const std::vector<float> expected = {6, 5, 4, 3, 2, 0, 0, 0};
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(unit.position, uint64_t(10) << 32);
}

TEST_F(SmxWaveTableFixture, ClocksSilenceTheFramesOutsideThem) {
    make(4096, 1, [](unsigned) { return 1000; });
    unit.setFrequency(48000);
    system.dspClock = 5000;
    unit.startClock = 5300;
    std::vector<float> out = read(1024);
    EXPECT_EQ(out[299], 0.0f);
    EXPECT_EQ(out[300], 1000.0f);
    EXPECT_EQ(unit.position >> 32, 1024u - 300u);
    EXPECT_FALSE(unit.hasFlag(DSP_FLAG_IDLE));

    unit.startClock = 0;
    unit.endClock = 5100;
    out = read(1024);
    EXPECT_EQ(out[99], 1000.0f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[1023], 0.0f);
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
}

TEST_F(SmxWaveTableFixture, PingPongKeepsItsDirectionOnAPositiveFrequency) {
    make(10, 1, [](unsigned) { return 0; });
    voice.mode = MODE_LOOP_PINGPONG;
    unit.setFrequency(-100);
    unit.setFrequency(100);
    EXPECT_EQ(unit.direction, 1);
    voice.mode = MODE_LOOP_FORWARD;
    unit.setFrequency(100);
    EXPECT_EQ(unit.direction, 0);
}

TEST_F(SmxWaveTableFixture, PositionParametersAndMissingData) {
    EXPECT_EQ(unit.setPosition(3, false), RESULT_BAD_ARGUMENT);
    read(16);
    EXPECT_EQ(result, RESULT_BAD_ARGUMENT);
    make(10, 1, [](unsigned) { return 0; });
    EXPECT_EQ(unit.setPosition(12, false), RESULT_OK);
    EXPECT_EQ(unit.position, uint64_t(10) << 32);
    EXPECT_EQ(unit.setParameter(0, 1.0f), RESULT_BAD_ARGUMENT);
    float value = 0;
    EXPECT_EQ(unit.getParameter(0, &value, nullptr, 0), RESULT_BAD_ARGUMENT);

    unit.setFrequency(48000);
    uint8_t* data = sample->data;
    sample->data = nullptr;
    block[0] = 5;
    const std::vector<float> out = read(16);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(unit.hasFlag(DSP_FLAG_IDLE));
    sample->data = data;
}

} // namespace
