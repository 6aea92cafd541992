// Software voices: the chain from wave table through head into the group's unit, start, pause and stop,
// reverb source, positions, volume and frequency with the channel's gains, pan and speaker levels, and a
// whole mix through the sound-card unit compared with a straightforward computation.
#include "Smx/src/SmxChannelSoftware.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSoundCard.h"

#include "SmxDspTestUnits.h"

#include <cmath>
#include <cstring>

using namespace Smx;

namespace {

// A software voice feeding a group unit, which feeds the root. The tests write the parent's gains,
// clocks and pan where a channel would, then look at the connections and units the voice has
// built.
struct SmxChannelSoftwareFixture : SmxTest::GraphFixture {
    DSPFilter* group = nullptr;
    VoiceParent parent;
    ChannelSoftware voice;
    SampleSoftware* sample = nullptr;

    void SetUp() override {
        GraphFixture::SetUp();
        group = make(nullptr, 0);
        // The rate has to be set before voice.init, which takes the wave table's rate from the
        // group unit.
        group->defaultFrequency = float(system.outputRate);
        root->addInputNow(group, false, nullptr, nullptr, true);
        parent.groupUnit = group;
        ASSERT_EQ(voice.init(0, &system, nullptr, group), RESULT_OK);
        voice.parent = &parent;
    }
    void TearDown() override {
        // The voice goes first because it reads from the sample. The flush then carries out the
        // disconnections still queued, before the graph they refer to is taken down.
        voice.close();
        if (sample) sample->release(true);
        system.flushDSPRequests(false);
        GraphFixture::TearDown();
    }
    // A 16-bit sample of frames frames and channels channels, frame k holding k in every channel.
    void makeSample(int channels, unsigned frames, unsigned mode = 0) {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = channels;
        d.lengthPcm = frames;
        ASSERT_EQ(createSoftwareSample(&system, mode, &d, &sample), RESULT_OK);
        // Samples are interleaved, so dividing the index by the channel count gives the frame: in
        // stereo, index 5 is frame 2. The value has to fit 16 bits, which limits a useful ramp to
        // 32768 frames. The sample pointer is overwritten, so an earlier sample must be released
        // before this is called again.
        int16_t* data = reinterpret_cast<int16_t*>(sample->data);
        for (unsigned i = 0; data && i < frames * unsigned(channels); ++i) data[i] = int16_t(i / channels);
        voice.sound = sample;
    }
    // Allocating connects the voice's units and start sets them going; start is skipped if
    // allocation fails. Graph changes are queued, so the flush is needed before a test can count
    // inputs or read connections.
    Result play() {
        Result r = voice.allocForSound();
        if (r == RESULT_OK) r = voice.start();
        system.flushDSPRequests(false);
        return r;
    }
    // Rows × columns of the head connection's target levels.
    std::vector<float> levels(int columns) {
        // Two rows for the stereo outputs, stored row by row: the level from input c to output r
        // is at r * columns + c.
        std::vector<float> out(2 * size_t(columns));
        voice.headConnection->getLevels(out.data(), columns);
        return out;
    }
};

// Before any sound is given, both units already exist and idle. The lowest frequency is the
// highest one negated, since a negative frequency means backward play.
TEST_F(SmxChannelSoftwareFixture, InitMakesIdleHeadAndWaveTableAtTheGroupsRate) {
    EXPECT_STREQ(voice.head->description.name, "SMX Channel DSPHead Unit");
    EXPECT_STREQ(voice.waveTable->description.name, "SMX WaveTable Unit");
    EXPECT_EQ(voice.waveTable->description.unitKind, DSP_UNIT_WAVETABLE);
    EXPECT_TRUE(voice.head->hasFlag(DSP_FLAG_IDLE));
    EXPECT_TRUE(voice.waveTable->hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(voice.waveTable->userData, system.outputRate);
    EXPECT_EQ(voice.minFrequency, -voice.maxFrequency);
    DSPI* head = nullptr;
    voice.getDspHead(&head);
    EXPECT_EQ(head, voice.head);
}

// The chain is wave table into head into group, so the group and the head each show one input.
// Stopping empties the group's inputs, idles the wave table and clears headConnection, which must
// not be used again until the next allocation.
TEST_F(SmxChannelSoftwareFixture, PlayBuildsTheChainAndStopTakesItDown) {
    makeSample(1, 1000);
    ASSERT_EQ(play(), RESULT_OK);
    int count = 0;
    group->getInputCount(&count, true);
    EXPECT_EQ(count, 1);
    voice.head->getInputCount(&count, true);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(voice.head->hasFlag(DSP_FLAG_ACTIVE));
    EXPECT_TRUE(voice.waveTable->hasFlag(DSP_FLAG_ACTIVE));
    EXPECT_FALSE(voice.waveTable->hasFlag(DSP_FLAG_IDLE));
    bool playing = false;
    voice.isPlaying(&playing);
    EXPECT_TRUE(playing);

    ASSERT_EQ(voice.stop(true, true, true), RESULT_OK);
    system.flushDSPRequests(false);
    group->getInputCount(&count, true);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(voice.waveTable->hasFlag(DSP_FLAG_IDLE));
    EXPECT_EQ(voice.headConnection, nullptr);
    voice.isPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(voice.voiceFlags & VOICE_STOPPED);
}

// A unit delivers at the mixer's rate, so the voice puts a resampler of its own behind it to let
// the frequency be changed. The unit stays inactive until start, not merely until it is connected.
TEST_F(SmxChannelSoftwareFixture, ADspUnitPlaysThroughItsOwnResampler) {
    DSPFilter* unit = source(3);
    ASSERT_EQ(voice.allocForDsp(unit), RESULT_OK);
    ASSERT_NE(voice.resampler, nullptr);
    EXPECT_STREQ(voice.resampler->description.name, "SMX Resampler Unit");
    EXPECT_EQ(voice.reverbSource, voice.resampler);
    EXPECT_FALSE(unit->hasFlag(DSP_FLAG_ACTIVE));
    voice.setFrequency(float(system.outputRate));
    voice.start();
    EXPECT_TRUE(unit->hasFlag(DSP_FLAG_ACTIVE));
    EXPECT_EQ(block()[0], 3.0f);
    bool playing = false;
    voice.isPlaying(&playing);
    EXPECT_TRUE(playing);
    unsigned position = 1;
    // A unit has no length or place to report, so the call succeeds and writes 0 over the 1 set
    // above.
    EXPECT_EQ(voice.getPosition(&position, UNIT_MILLISECONDS), RESULT_OK);
    EXPECT_EQ(position, 0u);

    ASSERT_EQ(voice.stop(true, true, true), RESULT_OK);
    system.flushDSPRequests(false);
    // Stopping gives up the voice's own resampler but only disconnects the unit, which belongs to
    // whoever passed it in and can still be asked for its outputs.
    EXPECT_EQ(voice.resampler, nullptr);
    int outputs = -1;
    unit->getOutputCount(&outputs, true);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(block()[0], 0.0f);
}

TEST_F(SmxChannelSoftwareFixture, LoopingVoicesSharingASampleKeepPlayingPastItsLength) {
    makeSample(1, 40);
    sample->setLoopRange(0, UNIT_SAMPLES, 0, UNIT_SAMPLES);
    sample->setModeBits(MODE_LOOP_FORWARD);
    VoiceParent parents[2];
    ChannelSoftware voices[2];
    for (int i = 0; i < 2; ++i) {
        parents[i].groupUnit = group;
        ASSERT_EQ(voices[i].init(i, &system, nullptr, group), RESULT_OK);
        voices[i].parent = &parents[i];
        voices[i].sound = sample;
        voices[i].setModeBits(MODE_LOOP_FORWARD);
        ASSERT_EQ(voices[i].allocForSound(), RESULT_OK);
        // Each output frame moves 1.5 source frames, so the voices cross the loop end between
        // output frames and not just exactly on it. Each voice must keep looping while the other
        // reads the same sample.
        voices[i].setFrequency(float(system.outputRate) * 1.5f);
        voices[i].start();
    }
    for (int b = 0; b < 10; ++b) block(); // 160 frames: 240 source frames, six times round the loop
    for (ChannelSoftware& v : voices) {
        bool playing = false;
        v.isPlaying(&playing);
        EXPECT_TRUE(playing);
        unsigned position = 0;
        v.getPosition(&position, UNIT_SAMPLES);
        EXPECT_LT(position, 40u);
    }
    // These voices are locals and would be gone before TearDown runs, so they close here while the
    // group and the shared sample still exist.
    for (ChannelSoftware& v : voices) v.close();
}

TEST_F(SmxChannelSoftwareFixture, PositionsWithinAPlayList) {
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 1;
    // The outer sample is made with no frames of its own; the audio is in two subsounds of 10
    // frames, played in the order 1, 0.
    ASSERT_EQ(createSoftwareSample(&system, MODE_SOFTWARE_MIX, &d, &sample), RESULT_OK);
    sample->defaultFrequency = 1000;
    sample->subSoundCount = 2;
    sample->subSounds = static_cast<SoundI**>(SMX_CALLOC(2 * sizeof(SoundI*)));
    for (int i = 0; i < 2; ++i) {
        d.lengthPcm = 10;
        SampleSoftware* sub = nullptr;
        ASSERT_EQ(createSoftwareSample(&system, MODE_SOFTWARE_MIX, &d, &sub), RESULT_OK);
        sample->setSubSoundAt(i, sub);
    }
    const int order[] = {1, 0};
    ASSERT_EQ(sample->setPlayList(order, 2), RESULT_OK);
    voice.sound = sample;
    ASSERT_EQ(play(), RESULT_OK);
    voice.setFrequency(float(system.outputRate));
    // At the output rate one block uses 16 source frames: 10 from subsound 1, then 6 from subsound
    // 0. That is entry 1, 6 samples in, which is 6 ms at 1000 Hz and 12 bytes at 2 bytes a sample.
    block(); // 16 frames: 6 into the second entry
    struct Case {
        unsigned unit, value;
    } cases[] = {{UNIT_SAMPLES, 16},        {UNIT_LIST_SAMPLES, 6}, {UNIT_LIST_MILLISECONDS, 6},
                 {UNIT_LIST_PCM_BYTES, 12}, {UNIT_LIST_ENTRY, 1},   {UNIT_LIST_SUBSOUND, 0}};
    for (const Case& c : cases) {
        // The start value is one no case expects, so the 0 for the subsound has to be written by
        // the call.
        unsigned value = ~0u;
        EXPECT_EQ(voice.getPosition(&value, c.unit), RESULT_OK) << c.unit;
        EXPECT_EQ(value, c.value) << c.unit;
    }
}

// Each refusal has its own result: a sound kept compressed is a bad format, a sound that is not a
// software sample is a bad argument, and panning with no sound at all is a bad handle.
TEST_F(SmxChannelSoftwareFixture, RefusedSounds) {
    makeSample(1, 100);
    sample->mode |= MODE_KEEP_COMPRESSED;
    EXPECT_EQ(voice.allocForSound(), RESULT_BAD_FORMAT);
    Sample plain;
    voice.sound = &plain;
    EXPECT_EQ(voice.allocForSound(), RESULT_BAD_ARGUMENT);
    // Besides setting up the next checks, this drops the pointer to a local sound that is
    // destroyed before TearDown closes the voice.
    voice.sound = nullptr;
    EXPECT_EQ(voice.setPan(0, 0), RESULT_BAD_HANDLE);
    EXPECT_EQ(voice.setSpeakerMix(1, 0, 0, 0, 0, 0, 0, 0), RESULT_BAD_HANDLE);
}

TEST_F(SmxChannelSoftwareFixture, ReverbSourceIsTheHeadOnlyAfterEffects) {
    makeSample(1, 100);
    for (bool after : {false, true}) {
        // The flag has to be set before play(), because the voice chooses its reverb source while
        // it is being set up. With the flag the reverb is fed from the head, the last unit of the
        // chain; without it, from the wave table.
        system.initFlags = after ? INIT_REVERB_AFTER_EFFECTS : 0;
        ASSERT_EQ(play(), RESULT_OK);
        EXPECT_EQ(voice.reverbSource, after ? static_cast<DSPI*>(voice.head) : voice.waveTable) << after;
        voice.stop(true, true, false);
    }
}

// The pause flag is set before allocation and has to survive it. start() still succeeds and the
// chain is built, but nothing runs until setPaused(false) makes both units active.
TEST_F(SmxChannelSoftwareFixture, AVoicePausedAtStartWaitsWithHeadAndReverbSourceInactive) {
    makeSample(1, 100);
    voice.voiceFlags |= VOICE_PAUSED;
    ASSERT_EQ(play(), RESULT_OK);
    EXPECT_FALSE(voice.head->hasFlag(DSP_FLAG_ACTIVE));
    EXPECT_FALSE(voice.reverbSource->hasFlag(DSP_FLAG_ACTIVE));
    voice.setPaused(false);
    EXPECT_TRUE(voice.head->hasFlag(DSP_FLAG_ACTIVE));
    EXPECT_TRUE(voice.reverbSource->hasFlag(DSP_FLAG_ACTIVE));
    voice.setPaused(true);
    EXPECT_FALSE(voice.head->hasFlag(DSP_FLAG_ACTIVE));
}

// A looping voice may be placed only up to the loop's last sample: 499 is accepted and 500
// refused, though the sound has 1000. Without a loop the limit is the last frame, 999. In 16-bit
// stereo a frame takes 4 bytes, so 400 bytes are frame 100. At 1000 Hz milliseconds and samples
// are the same number.
TEST_F(SmxChannelSoftwareFixture, PositionsAreLimitedByTheLoopOrTheLength) {
    makeSample(2, 1000);
    sample->defaultFrequency = 1000;
    sample->setLoopRange(100, UNIT_SAMPLES, 499, UNIT_SAMPLES);
    ASSERT_EQ(play(), RESULT_OK);
    struct Case {
        unsigned mode, position, unit;
        Result result;
        unsigned samples;
    } cases[] = {
        {MODE_LOOP_FORWARD, 499, UNIT_MILLISECONDS, RESULT_OK, 499},
        {MODE_LOOP_FORWARD, 500, UNIT_MILLISECONDS, RESULT_BAD_ARGUMENT, 0},
        {MODE_LOOP_FORWARD, 400, UNIT_PCM_BYTES, RESULT_OK, 100},
        {MODE_NO_LOOP, 999, UNIT_SAMPLES, RESULT_OK, 999},
        {MODE_NO_LOOP, 1000, UNIT_SAMPLES, RESULT_BAD_ARGUMENT, 0},
        {MODE_NO_LOOP, 1, UNIT_FILE_BYTES, RESULT_BAD_FORMAT, 0},
    };
    for (const Case& c : cases) {
        voice.mode = c.mode;
        EXPECT_EQ(voice.setPosition(c.position, c.unit), c.result) << c.position;
        if (c.result != RESULT_OK) continue;
        unsigned samples = 0, ms = 0;
        voice.getPosition(&samples, UNIT_SAMPLES);
        voice.getPosition(&ms, UNIT_MILLISECONDS | UNIT_BUFFERED);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(ms, c.samples);
    }
    unsigned out = 0;
    EXPECT_EQ(voice.getPosition(&out, UNIT_LIST_ENTRY), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxChannelSoftwareFixture, VolumeAndFrequencyTakeTheChannelsGains) {
    makeSample(1, 100);
    ASSERT_EQ(play(), RESULT_OK);
    parent.fadeVolume = 0.5f;
    parent.distanceGain = 0.5f;
    parent.panLevel3D = 0.5f; // distance counts half: 0.75
    parent.groupVolume = 0.8f;
    parent.occlusionGain = 0.5f;
    SoundGroupI soundGroup;
    soundGroup.volume = 0.5f;
    sample->soundGroup = &soundGroup;
    voice.setVolume(1.0f);
    // The 3D level blends the distance gain towards 1: 1 + (0.5 - 1) x 0.5 = 0.75. Occlusion is
    // not blended and counts in full. The product of fade, distance, group, occlusion and sound
    // group is 0.075.
    EXPECT_FLOAT_EQ(voice.headConnection->volume.load(), 0.5f * 0.75f * 0.8f * 0.5f * 0.5f);
    // The sound group is a local, so the sample must not keep pointing to it after the test.
    sample->soundGroup = nullptr;
    // Occlusion is given as the part blocked, so 0.75 leaves a gain of 0.25. The call also sends
    // the new volume to the connection, without another setVolume.
    voice.set3DOcclusion(0.75f, 0.1f);
    EXPECT_FLOAT_EQ(parent.occlusionGain, 0.25f);
    EXPECT_FLOAT_EQ(voice.headConnection->volume.load(), 0.5f * 0.75f * 0.8f * 0.25f);

    parent.dopplerPitch = 2.0f; // half of it counts
    parent.groupPitch = 0.5f;
    // The doppler pitch of 2 at half 3D level counts as 1.5, and the group pitch halves it: 48000
    // x 1.5 x 0.5 = 36000.
    voice.setFrequency(48000);
    EXPECT_EQ(voice.waveTable->frequency, 36000.0f);
    // The sign goes into the wave table's direction, 1 for backward, and the frequency is stored
    // as a magnitude, limited to the voice's maximum.
    voice.setFrequency(-2.0e7f);
    EXPECT_EQ(voice.waveTable->frequency, voice.maxFrequency);
    EXPECT_EQ(voice.waveTable->direction, 1);
}

// Mono uses a constant-power law: with b = (pan + 1) / 2 the gains are sqrt(1 - b) and sqrt(b),
// both 0.7071 at the centre. Stereo is a balance: at 0.5 to the right the left input drops to 0.5,
// the right stays at 1 and nothing crosses over. With the each-mono mask both inputs go to both
// outputs at a fixed 0.707, whatever the pan.
TEST_F(SmxChannelSoftwareFixture, PanLaws) {
    struct Case {
        const char* what;
        int channels;
        unsigned mask;
        float pan;
        std::vector<float> levels; // left row then right row, two columns
    } cases[] = {
        {"mono centre", 1, 0, 0.0f, {0.70710677f, 0, 0.70710677f, 0}},
        {"mono left", 1, 0, -1.0f, {1, 0, 0, 0}},
        {"stereo half right", 2, 0, 0.5f, {0.5f, 0, 0, 1}},
        {"stereo left", 2, 0, -1.0f, {1, 0, 0, 0}},
        {"stereo of two monos", 2, CHANNELMASK_EACH_MONO, 0.5f, {0.707f, 0.707f, 0.707f, 0.707f}},
    };
    for (const Case& c : cases) {
        makeSample(c.channels, 100);
        sample->channelMask = c.mask;
        ASSERT_EQ(play(), RESULT_OK);
        ASSERT_EQ(voice.setPan(c.pan, 0), RESULT_OK);
        const std::vector<float> got = levels(2);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.levels[i], 1e-6) << c.what << " " << i;
        // The voice must stop reading before the sample is released. The pointer is then cleared
        // so that TearDown does not release the sample a second time.
        voice.stop(true, true, false);
        sample->release(true);
        sample = nullptr;
    }
}

TEST_F(SmxChannelSoftwareFixture, SpeakerLevelsScaleByTheInputLevels) {
    makeSample(2, 100);
    ASSERT_EQ(play(), RESULT_OK);
    // A centred stereo pan is the identity matrix, which gives the first output's row a known
    // value, 1 and 0, to compare with afterwards.
    voice.setPan(0, 0);
    parent.inputLevels[1] = 0.5f;
    const float row[2] = {0.25f, 0.8f};
    // Only the second output's row is replaced, and each level is multiplied by its input's own
    // level: 0.25 x 1 = 0.25 and 0.8 x 0.5 = 0.4. Output 16 and a row of 17 levels are both out of
    // range.
    ASSERT_EQ(voice.setSpeakerLevels(1, row, 2), RESULT_OK);
    EXPECT_EQ(levels(2), (std::vector<float>{1, 0, 0.25f, 0.4f}));
    EXPECT_EQ(voice.setSpeakerLevels(16, row, 2), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(voice.setSpeakerLevels(0, row, 17), RESULT_BAD_ARGUMENT);
    // A voice with a higher inputIndex accepts the call but changes nothing: the first level stays
    // 1 and does not become 0.25.
    voice.inputIndex = 1;
    EXPECT_EQ(voice.setSpeakerLevels(0, row, 2), RESULT_OK);
    EXPECT_EQ(levels(2)[0], 1.0f);
}

// The move makes a new connection to the other group, and a new connection knows nothing of the
// old one's settings. The pan levels and the volume have to be carried over, or the sound would
// jump.
TEST_F(SmxChannelSoftwareFixture, MovingGroupsCarriesTheLevelsAlong) {
    makeSample(1, 100);
    ASSERT_EQ(play(), RESULT_OK);
    voice.setPan(-1, 0);
    voice.setVolume(0.5f);
    DSPFilter* other = make(nullptr, 0);
    ASSERT_EQ(voice.moveToGroup(group, other), RESULT_OK);
    system.flushDSPRequests(false);
    int count = 0;
    group->getInputCount(&count, true);
    EXPECT_EQ(count, 0);
    other->getInputCount(&count, true);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(levels(2), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(voice.headConnection->volume.load(), 0.5f);
}

TEST_F(SmxChannelSoftwareFixture, DelayAndEndOfTheSample) {
    makeSample(1, 40);
    ASSERT_EQ(play(), RESULT_OK);
    parent.startClock = 7;
    parent.endClock = 9;
    voice.applyDelay();
    EXPECT_EQ(voice.waveTable->startClock, 7u);
    EXPECT_EQ(voice.waveTable->endClock, 9u);
    // The clocks are cleared before mixing so that the sample's own end finishes the voice, not
    // the end clock at 9. Three blocks of 16 frames ask for 48, more than the 40 there are.
    voice.waveTable->startClock = voice.waveTable->endClock = 0;
    voice.setFrequency(float(system.outputRate));
    for (int b = 0; b < 3; ++b) block();
    bool playing = true;
    voice.isPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(voice.voiceFlags & VOICE_PLAYING);
}

// A 16-bit mono 22,050 Hz sample at 1.5 times its rate, pan 0.3, mixed into 16-bit stereo at 48 kHz through
// head, group unit and sound card: each output sample is the linear interpolation of the source at the
// truncated 32.32 speed, times the constant-power pan gain, truncated to 16 bits.
TEST(SmxSoftwareMix, MatchesAStraightforwardComputationAfterTheRamp) {
    // The format, rate and buffer length are set before initDSP, which sets up the mixer from
    // them. The sound card unit then becomes the head of the graph with the group as its input, so
    // reading from the output pulls the voice through the whole chain.
    SystemI system;
    system.outputRate = 48000;
    system.dspBufferLength = 256;
    system.outputChannels = 2;
    system.maxInputChannels = 8;
    system.outputFormat = SAMPLEFORMAT_INT16;
    ASSERT_EQ(system.initDSP(), RESULT_OK);
    DSPSoundCard card;
    DSPFilter group;
    card.system = group.system = &system;
    DSPDescriptor d = {};
    d.unitKind = DSP_UNIT_SOUNDCARD;
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 2;
    ASSERT_EQ(card.setDescription(&d), RESULT_OK);
    d = {};
    ASSERT_EQ(group.setDescription(&d), RESULT_OK);
    group.defaultFrequency = 48000;
    // The units are switched on by hand, since no system start does it here.
    card.setFlag(DSP_FLAG_ACTIVE);
    group.setFlag(DSP_FLAG_ACTIVE);
    card.addInputNow(&group, false, nullptr, nullptr, true);
    system.dspHead = &card;
    Output output;
    output.system = &system;

    const unsigned frames = 6000;
    WaveFormat wave = {};
    wave.format = SAMPLEFORMAT_INT16;
    wave.channels = 1;
    wave.lengthPcm = frames;
    SampleSoftware* sample = nullptr;
    ASSERT_EQ(createSoftwareSample(&system, 0, &wave, &sample), RESULT_OK);
    sample->defaultFrequency = 22050;
    int16_t* data = reinterpret_cast<int16_t*>(sample->data);
    // The two sines reach at most 25000 together, so neither the source nor the panned result
    // clips. Clipping would break the comparison.
    for (unsigned k = 0; k < frames; ++k)
        data[k] = int16_t(20000.0 * std::sin(k * 0.05) + 5000.0 * std::sin(k * 0.71));

    VoiceParent parent;
    parent.groupUnit = &group;
    ChannelSoftware voice;
    ASSERT_EQ(voice.init(0, &system, &output, &group), RESULT_OK);
    voice.parent = &parent;
    voice.sound = sample;
    voice.setModeBits(MODE_NO_LOOP);
    ASSERT_EQ(voice.allocForSound(), RESULT_OK);
    voice.setFrequency(22050.0f * 1.5f);
    voice.setPan(0.3f, 0);
    voice.setVolume(1.0f);
    voice.start();

    const unsigned outFrames = 2048;
    std::vector<int16_t> out(outFrames * 2);
    ASSERT_EQ(Output::readFromMixer(&output.state, out.data(), outFrames), RESULT_OK);

    // The voice moves 33075 / 48000 = 0.689 source frames per output frame. The fraction is cut
    // off at 32 bits as in the mixer, so the two positions do not drift apart over the run.
    const uint64_t speed = uint64_t(33075.0 / 48000.0 * 4294967296.0);
    // For a pan of 0.3, b is 0.65, and the gains are 0.592 on the left and 0.806 on the right.
    const double b = (0.3 + 1.0) / 2.0, gains[2] = {std::sqrt(1.0 - b), std::sqrt(b)};
    uint64_t position = 0;
    for (unsigned j = 0; j < outFrames; ++j, position += speed) {
        // The upper 32 bits are the source frame and the lower 32 the way to the next. Output
        // frame 2 is at 1.378: frame 1, with 0.378 of frame 2 mixed in. The last output frame is
        // near 1411, so p + 1 stays well inside the 6000 frames.
        const unsigned p = unsigned(position >> 32);
        const double t = double(uint32_t(position)) / 4294967296.0;
        const double v = (data[p] * (1.0 - t) + data[p + 1] * t) / 32768.0;
        // While the connection ramps to its levels the output does not yet carry the final gains,
        // so these frames are not compared. The loop header still advances the position.
        if (j < DSP_RAMP_SAMPLES) continue;
        for (int c = 0; c < 2; ++c) {
            // One step of difference is allowed, because the mixer's arithmetic may round to the
            // other side of a whole number before the truncation.
            const double want = std::trunc(v * gains[c] * 32768.0);
            ASSERT_NEAR(out[j * 2 + c], want, 1.0) << j << " " << c;
        }
    }
    // The voice closes and its queued disconnections are carried out before the sample is
    // released, and before the local group, card and system are destroyed.
    voice.close();
    system.flushDSPRequests(false);
    sample->release(true);
}

} // namespace
