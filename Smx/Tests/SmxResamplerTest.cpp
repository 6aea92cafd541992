// The resampler units: exact copies at speed 1 in every method, interpolation across blocks and the ring's
// wrap, the truncated speed, a source that ends mid-block, start and end clocks, the loop hold, and the
// input resampler reading its DSP inputs.
#include "Smx/src/SmxResampler.h"

#include "SmxDspTestUnits.h"

#include <cstring>

using namespace SmxTest;

namespace {

// Writes frame k of the source as k × step (float) or, for 16-bit rings, k odd → 16384; ends after length.
struct RampSource {
    // Counts over successive reads, so a read continues the ramp where the previous one stopped.
    // It runs on past length, where the frames are written as silence; setting it to 0 rewinds the
    // source.
    unsigned next = 0;
    unsigned length = ~0u;
    float step = 0.001f;
    int format = SAMPLEFORMAT_FLOAT32;
};

Result RampRead(DSPState* state, float*, float* out, unsigned frames, int, int channels) {
    RampSource& s = *static_cast<RampSource*>(state->pluginData);
    for (unsigned f = 0; f < frames; ++f, ++s.next) {
        const bool inside = s.next < s.length;
        for (int c = 0; c < channels; ++c) {
            // In this format the ring holds 16-bit elements, so the float type of out is only
            // nominal.
            if (s.format == SAMPLEFORMAT_INT16)
                reinterpret_cast<int16_t*>(out)[f * channels + c] = int16_t(inside && s.next % 2 ? 16384 : 0);
            else
                out[f * channels + c] = inside ? float(s.next) * s.step : 0.0f;
        }
    }
    // The end is reported by the very read that reaches it: with a length of 1500, as soon as next
    // is 1500.
    return s.next >= s.length ? RESULT_END_OF_DATA : RESULT_OK;
}

struct SmxResamplerFixture : testing::Test {
    SystemI system;
    std::vector<DSPI*> units;
    RampSource source;
    DSPResampler* unit = nullptr;

    void SetUp() override {
        system.dspBufferLength = 1024;
        system.outputRate = 48000;
        system.outputChannels = 2;
        system.maxInputChannels = 2;
        ASSERT_EQ(system.initDSP(), RESULT_OK);
    }
    void TearDown() override {
        // Units point at system and source, so they go while both members still exist.
        for (DSPI* u : units) u->release(true);
        system.flushDSPRequests(false);
    }
    void makeUnit(int format = SAMPLEFORMAT_FLOAT32, int blockLength = 64) {
        unit = memNew<DSPResampler>(__FILE__, __LINE__, 0);
        unit->system = &system;
        // Listed before setDescription, so that TearDown releases the unit even if the assertion
        // below fails.
        units.push_back(unit);
        DSPDescriptor d = {};
        std::strcpy(d.name, "resampler");
        d.read = RampRead;
        d.channels = 1;
        d.blockLength = blockLength;
        d.format = format;
        // One source serves the whole fixture; a test that makes several units has to reset it in
        // between.
        d.pluginData = &source;
        source.format = format;
        ASSERT_EQ(unit->setDescription(&d), RESULT_OK);
    }
    std::vector<float> read(unsigned frames) {
        std::vector<float> buffer(size_t(frames) * 8, -9.0f);
        float* out = nullptr;
        unsigned length = frames;
        int channels = 0;
        // The samples are taken from where out points after the call, and for the length it left,
        // not from the start of buffer.
        EXPECT_EQ(unit->readBlock(buffer.data(), &out, &length, 1, &channels, SPEAKERS_2), RESULT_OK);
        EXPECT_EQ(channels, 1);
        return std::vector<float>(out, out + length);
    }
};

TEST_F(SmxResamplerFixture, SpeedOneCopiesInEveryMethodAcrossBlocks) {
    for (int method : {0, 1, 2, 3, 7}) {
        makeUnit();
        source = {};
        system.resampleMethod = method;
        unit->setFrequency(48000);
        // 1000 is 15 * 64 + 40, so the second read starts inside one of the 64-frame source
        // blocks.
        std::vector<float> out = read(1000);
        const std::vector<float> more = read(1000);
        out.insert(out.end(), more.begin(), more.end());
        for (unsigned k = 0; k < 2000; ++k) ASSERT_EQ(out[k], float(k) * 0.001f) << method << " " << k;
    }
}

TEST_F(SmxResamplerFixture, InterpolatesARampExactlyThroughTheRingsWrap) {
    makeUnit();
    system.resampleMethod = RESAMPLE_LINEAR;
    unit->setFrequency(36000); // 0.75 source frames a frame
    const std::vector<float> out = read(1000);
    // Linear interpolation of a straight line stays on it, so a wrong neighbour at a block edge or
    // the wrap shows up; output frame 4 sits at source frame 3, or 0.003.
    for (unsigned j = 0; j < 1000; ++j) ASSERT_NEAR(out[j], j * 0.75f * 0.001f, 2e-5) << j;
    // 0.75 is exact in 32.32, so no fraction is lost.
    EXPECT_EQ(unit->totalPosition >> 32, 750u);
}

TEST_F(SmxResamplerFixture, SixteenBitHalfwayIsAQuarter) {
    makeUnit(SAMPLEFORMAT_INT16);
    // Half speed puts output frame 1 at position 0.5, between 0 and 16384 / 32768 = 0.5.
    unit->setFrequency(24000);
    const std::vector<float> out = read(4);
    EXPECT_EQ(out[1], 0.25f);
}

TEST_F(SmxResamplerFixture, TruncatedSpeedFallsShortOfTheWholeSecond) {
    makeUnit();
    unit->setFrequency(44100);
    EXPECT_EQ(unit->speed, uint64_t(44100.0 / 48000.0 * 4294967296.0));
    unsigned left = 48000;
    while (left > 0) left -= unsigned(read(std::min(left, 1024u)).size());
    EXPECT_EQ(unit->totalPosition >> 32, 44099u);
}

TEST_F(SmxResamplerFixture, ASourceEndingMidBlockGoesSilentAndIdleInThatRead) {
    makeUnit(SAMPLEFORMAT_FLOAT32, 1024);
    source.length = 1500;
    unit->setFrequency(48000);
    read(1024);
    EXPECT_FALSE(unit->hasFlag(DSP_FLAG_IDLE));
    const std::vector<float> out = read(1024);
    // The second read begins at source frame 1024, so index 475 is frame 1499, the last of 1500.
    EXPECT_EQ(out[475], 1499 * 0.001f);
    for (unsigned j = 476; j < 1024; ++j) ASSERT_EQ(out[j], 0.0f) << j;
    EXPECT_TRUE(unit->hasFlag(DSP_FLAG_IDLE));
}

TEST_F(SmxResamplerFixture, ClocksSilenceTheFramesOutsideThem) {
    makeUnit();
    unit->setFrequency(48000);
    // Output frame 0 is at clock 1000, so a start at 1300 silences 300 frames. The source's own
    // frame 0 is 0.0 at index 300, which makes 301 the first to show sound.
    system.dspClock = 1000;
    unit->startClock = 1300;
    std::vector<float> out = read(1024);
    EXPECT_EQ(out[299], 0.0f);
    EXPECT_EQ(out[301], 0.001f);
    unit->startClock = 0;
    // These reads don't advance dspClock, so this one covers 1000 to 2023 again and ends after 100
    // frames.
    unit->endClock = 1100;
    out = read(1024);
    EXPECT_NE(out[99], 0.0f);
    for (unsigned j = 100; j < 1024; ++j) ASSERT_EQ(out[j], 0.0f) << j;
    EXPECT_TRUE(unit->hasFlag(DSP_FLAG_IDLE));
}

TEST_F(SmxResamplerFixture, PositionIsHeldInTheLoopOrAtTheLength) {
    makeUnit();
    unit->setFrequency(48000);
    unit->sourceLength = 500;
    unit->mode = MODE_LOOP_FORWARD;
    unit->loopStart = 100;
    unit->loopLength = 200;
    read(1000);
    // The loop runs from 100 to 300, and going round it four times takes off 800: 1000 - 800 =
    // 200.
    EXPECT_EQ(unit->totalPosition >> 32, 1000u - 4 * 200u);
    // Without loops left, playback runs past 300 and the position stops at sourceLength.
    unit->loopsLeft = 0;
    read(1000);
    EXPECT_EQ(unit->totalPosition >> 32, 500u);
}

TEST_F(SmxResamplerFixture, RewindsOnSetPositionAndRefusesSources) {
    makeUnit();
    unit->setFrequency(48000);
    read(100);
    // The test's source knows nothing of setPosition, so it is rewound by hand. A 0.001 at index 1
    // then shows that frames left in the ring from before were dropped.
    source.next = 0;
    ASSERT_EQ(unit->setPosition(40, false), RESULT_OK);
    EXPECT_EQ(unit->totalPosition, uint64_t(40) << 32);
    EXPECT_EQ(read(3)[1], 0.001f);
    EXPECT_EQ(unit->addSource(unit), RESULT_CONNECTION_REFUSED);
}

TEST_F(SmxResamplerFixture, FramesWiderThanTheMixBuffersAreRefused) {
    unit = memNew<DSPResampler>(__FILE__, __LINE__, 0);
    unit->system = &system;
    units.push_back(unit);
    DSPDescriptor d = {};
    d.read = RampRead;
    d.unitKind = DSP_UNIT_CODEC;
    // setDescription accepts the four channels; the refusal comes at the read, where the buffer
    // has room for two.
    d.channels = 4; // the system mixes at most 2
    d.blockLength = 64;
    d.pluginData = &source;
    ASSERT_EQ(unit->setDescription(&d), RESULT_OK);
    std::vector<float> buffer(1024 * 2);
    float* out = nullptr;
    unsigned length = 1024;
    int channels = 0;
    EXPECT_EQ(unit->readBlock(buffer.data(), &out, &length, 2, &channels, SPEAKERS_2), RESULT_BAD_FORMAT);
}

// An input resampler over a constant source and a ramp unit of the graph.
struct SmxInputResamplerFixture : GraphFixture {
    DSPInputResampler* resampler = nullptr;

    void SetUp() override {
        GraphFixture::SetUp();
        resampler = memNew<DSPInputResampler>(__FILE__, __LINE__, 0);
        resampler->system = &system;
        units.push_back(resampler);
        DSPDescriptor d = {};
        std::strcpy(d.name, "SMX Resampler Unit");
        d.unitKind = DSP_UNIT_RESAMPLER;
        ASSERT_EQ(resampler->setDescription(&d), RESULT_OK);
        resampler->setFlag(DSP_FLAG_ACTIVE);
    }
};

Result CountingRead(DSPState* state, float*, float* out, unsigned length, int, int outChannels) {
    DSPI* unit = state->instance;
    // The running count lives in the unit's userData, so a test restarts the source by setting it
    // to 0.
    for (unsigned f = 0; f < length; ++f, ++unit->userData)
        for (int c = 0; c < outChannels; ++c) out[f * outChannels + c] = float(unit->userData);
    return RESULT_OK;
}

TEST_F(SmxInputResamplerFixture, CopiesAtSpeedOneAndInterpolatesOtherwise) {
    DSPFilter* counter = make(CountingRead, 0, 0);
    ASSERT_EQ(resampler->addSource(counter), RESULT_OK);
    root->addInputNow(resampler, false, nullptr, nullptr, true);
    system.flushDSPRequests(false);
    // By now the source is connected and the requests are flushed, so the work buffer has to
    // exist; the test below reads a resampler that has no source.
    ASSERT_NE(resampler->buffer, nullptr);
    resampler->setFrequency(float(system.outputRate));
    std::vector<float> first;
    for (int b = 0; b < 3; ++b) first.push_back(block()[0]);
    EXPECT_EQ(first, (std::vector<float>{0, 16, 32})); // the first frame of each block of 16

    resampler->setFrequency(float(system.outputRate) / 2);
    // Half speed uses 8 source frames per block of 16, hence 0, 8, 16. The position and the
    // counter are kept apart, so both are rewound.
    resampler->setPosition(0, false);
    counter->userData = 0;
    system.flushDSPRequests(false);
    first.clear();
    for (int b = 0; b < 3; ++b) first.push_back(block()[0]);
    EXPECT_EQ(first, (std::vector<float>{0, 8, 16}));
}

TEST_F(SmxInputResamplerFixture, RefusesToReadWithoutAWorkBuffer) {
    float out[64];
    float* data = nullptr;
    unsigned length = 16;
    int channels = 0;
    EXPECT_EQ(resampler->readBlock(out, &data, &length, 2, &channels, SPEAKERS_2), RESULT_NOT_CREATED);
}

} // namespace
