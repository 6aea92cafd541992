// SmxStreamTest.cpp: streams: the ring and refill sizes, the initial position, the stream pass keeping the
// ring ahead of the voices, loops, the end, decode failures and seeks. A counting codec serves a ramp
// (sample i holds i + 1) so that what reached the ring and the mix can be checked sample by sample.
#include "Smx/Tests/SmxTestSystem.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace SmxTest {
namespace {

// The ramp codec's shape for the next open, and what it did.
struct RampSetup {
    int channels = 1;
    int frequency = 48000;
    unsigned length = 20000;
    unsigned blockAlignBytes = 0;
    unsigned failAt = 0xFFFFFFFFu; // reads reaching this sample fail
    unsigned mode = MODE_LOOP_FORWARD;
    unsigned decoded = 0; // samples served by reads
};
RampSetup s_ramp;
int s_errors = 0;

void CountError(const char*) {
    ++s_errors;
}

struct RampFields {
    WaveFormat wave;
    unsigned position;
};

int16_t RampValue(unsigned frame) {
    return int16_t(frame % 30000 + 1);
}

Result RampOpen(CodecState* state, unsigned, CreateSoundInfo*) {
    char tag[4] = {};
    unsigned got = 0;
    if (state->fileSeek(state->file, 0) != RESULT_OK ||
        state->fileRead(state->file, tag, 4, &got) != RESULT_OK || got != 4 || memcmp(tag, "RAMP", 4) != 0)
        return RESULT_BAD_FORMAT;
    RampFields* f = codecFields<RampFields>(state);
    f->wave = {};
    std::strcpy(f->wave.name, "ramp");
    f->wave.format = SAMPLEFORMAT_INT16;
    f->wave.channels = s_ramp.channels;
    f->wave.frequency = s_ramp.frequency;
    f->wave.lengthPcm = s_ramp.length;
    f->wave.lengthBytes = s_ramp.length * 2u * unsigned(s_ramp.channels);
    f->wave.blockAlign = s_ramp.blockAlignBytes;
    f->wave.mode = s_ramp.mode;
    f->position = 0;
    state->waveFormat = &f->wave;
    state->numSubsounds = 0;
    return RESULT_OK;
}

Result RampRead(CodecState* state, void* buffer, unsigned bytes, unsigned* read) {
    RampFields* f = codecFields<RampFields>(state);
    const unsigned frameBytes = 2u * unsigned(s_ramp.channels);
    unsigned frames = bytes / frameBytes;
    if (f->position + frames > s_ramp.failAt) return RESULT_FILE_FAILED;
    const unsigned left = s_ramp.length - f->position;
    if (frames > left) frames = left;
    int16_t* out = static_cast<int16_t*>(buffer);
    for (unsigned i = 0; i < frames; ++i)
        for (int c = 0; c < s_ramp.channels; ++c)
            out[i * unsigned(s_ramp.channels) + unsigned(c)] = RampValue(f->position + i);
    f->position += frames;
    s_ramp.decoded += frames;
    *read = frames * frameBytes;
    return frames * frameBytes < bytes ? RESULT_END_OF_DATA : RESULT_OK;
}

Result RampSetPosition(CodecState* state, int, unsigned position, unsigned) {
    codecFields<RampFields>(state)->position = position;
    return RESULT_OK;
}

Result RampGetPosition(CodecState* state, unsigned* position, unsigned) {
    *position = codecFields<RampFields>(state)->position;
    return RESULT_OK;
}

CodecDescription RampCodec() {
    CodecDescription d = {};
    d.name = "ramp codec";
    d.timeUnits = UNIT_SAMPLES;
    d.open = RampOpen;
    d.read = RampRead;
    d.setPosition = RampSetPosition;
    d.getPosition = RampGetPosition;
    d.type = 21;
    d.size = codecInstanceSize<RampFields>();
    return d;
}

const char RAMP_FILE[] = "RAMP";

class SmxStreamFixture : public SystemFixture {
protected:
    Stream* stream = nullptr;

    void SetUp() override {
        s_ramp = RampSetup();
        s_errors = 0;
        logSetHandler(CountError);
        start(8, 4, INIT_STREAMS_IN_UPDATE);
        CodecDescription c = RampCodec();
        ASSERT_EQ(system->pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
    }
    void TearDown() override {
        if (stream) EXPECT_EQ(stream->release(true), RESULT_OK);
        SystemFixture::TearDown();
        logSetHandler(nullptr);
    }
    Result open(CreateSoundInfo* info = nullptr, unsigned mode = 0) {
        CreateSoundInfo plain = {};
        plain.size = sizeof(plain);
        if (!info) info = &plain;
        info->size = sizeof(*info);
        info->length = 4;
        SoundI* made = nullptr;
        const Result r = system->createSound(
            RAMP_FILE, MODE_FROM_MEMORY | MODE_STREAMED | MODE_SOFTWARE_MIX | mode, info, &made);
        stream = static_cast<Stream*>(made);
        return r;
    }
    // A ring of ringLength refilled in blocks of block samples.
    void openRing(unsigned ringLength, unsigned block, unsigned mode = 0) {
        s_ramp.blockAlignBytes = block * 2u * unsigned(s_ramp.channels);
        CreateSoundInfo info = {};
        info.decodeBufferSize = ringLength;
        ASSERT_EQ(open(&info, mode), RESULT_OK);
        ASSERT_EQ(stream->ringSample->lengthPcm, ringLength);
        ASSERT_EQ(stream->decodeBlock, block);
    }
    // One mixed block, then the stream pass; the mix of the block is appended to out when given.
    void step(std::vector<int16_t>* out = nullptr) {
        std::vector<int16_t> block(size_t(system->dspBufferLength) * size_t(system->outputChannels));
        ASSERT_EQ(
            Output::readFromMixer(&system->output->state, block.data(), unsigned(system->dspBufferLength)),
            RESULT_OK);
        if (out) out->insert(out->end(), block.begin(), block.end());
        system->updateStreams();
    }
    ChannelStream* voice() { return stream->streamChannel; }
    int16_t ringAt(unsigned frame) {
        void *r1 = nullptr, *r2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        EXPECT_EQ(stream->ringSample->lock(frame * 2u * unsigned(stream->channels), 2, &r1, &r2, &l1, &l2),
                  RESULT_OK);
        const int16_t v = r1 ? *static_cast<int16_t*>(r1) : int16_t(-1);
        stream->ringSample->unlock(r1, r2, l1, l2);
        return v;
    }
};

} // namespace

TEST_F(SmxStreamFixture, RingAndRefillSizesFollowTheBlockAndTheDecodeBuffer) {
    struct Case {
        const char* what;
        int frequency;
        unsigned blockAlignBytes; // mono 16-bit: two bytes a sample
        unsigned decodeBuffer;
        unsigned refill, ring;
    } cases[] = {
        {"no block: one decode buffer, doubled", 44100, 0, 0, 17640, 35280},
        {"a block of 100 grows to 300", 44100, 200, 0, 300, 17400},
        {"a block of 2048 in 8192", 48000, 4096, 8192, 2048, 8192},
    };
    for (const Case& c : cases) {
        s_ramp.frequency = c.frequency;
        s_ramp.blockAlignBytes = c.blockAlignBytes;
        s_ramp.length = 100000;
        CreateSoundInfo info = {};
        info.decodeBufferSize = c.decodeBuffer;
        ASSERT_EQ(open(&info), RESULT_OK) << c.what;
        EXPECT_EQ(stream->decodeBlock, c.refill) << c.what;
        EXPECT_EQ(stream->ringSample->lengthPcm, c.ring) << c.what;
        EXPECT_TRUE(stream->mode & MODE_STREAMED) << c.what;
        EXPECT_EQ(ringAt(0), RampValue(0)) << c.what; // filled once already
        EXPECT_EQ(ringAt(c.ring - 1), RampValue(c.ring - 1)) << c.what;
        EXPECT_EQ(stream->release(true), RESULT_OK);
        stream = nullptr;
    }
}

TEST_F(SmxStreamFixture, TheInitialPositionIsWrittenBackInSamples) {
    s_ramp.frequency = 22050;
    s_ramp.length = 50000;
    CreateSoundInfo info = {};
    info.initialSeekPosition = 1000;
    info.initialSeekUnit = UNIT_MILLISECONDS;
    ASSERT_EQ(open(&info), RESULT_OK);
    EXPECT_EQ(info.initialSeekPosition, 22050u);
    EXPECT_EQ(info.initialSeekUnit, unsigned(UNIT_SAMPLES));
    EXPECT_EQ(stream->startPosition, 22050u);
    EXPECT_EQ(ringAt(0), RampValue(22050)); // the ring begins there
}

TEST_F(SmxStreamFixture, BadInitialSettingsFailWithAnErrorLineAndLeaveNoSound) {
    struct Case {
        const char* what;
        int subSound;
        unsigned unit;
    } cases[] = {
        {"a sub-sound outside the table", 1, 0},
        {"an unknown seek unit", 0, UNIT_FILE_BYTES},
    };
    for (const Case& c : cases) {
        s_errors = 0;
        CreateSoundInfo info = {};
        info.initialSubsound = c.subSound;
        info.initialSeekUnit = c.unit;
        EXPECT_EQ(open(&info), RESULT_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(stream, nullptr) << c.what;
        EXPECT_GE(s_errors, 1) << c.what;
        EXPECT_TRUE(system->streamSounds.empty()) << c.what;
    }
}

TEST_F(SmxStreamFixture, EachRefillDecodesOneBlockOnceABlockMoreHasPlayed) {
    s_ramp.length = 100000;
    openRing(8192, 2048);
    play(stream);
    const unsigned before = s_ramp.decoded;
    // The mix block is 1024 frames at the stream's own rate; the pass refills from what it had seen played
    // before the block, so each 2048 played show one refill on the pass after.
    const unsigned expected[] = {0, 0, 2048, 2048, 4096, 4096, 6144};
    for (unsigned k = 0; k < std::size(expected); ++k) {
        step();
        EXPECT_EQ(s_ramp.decoded - before, expected[k]) << "after block " << k + 1;
        EXPECT_EQ(voice()->decodedTotal, expected[k]) << "after block " << k + 1;
        EXPECT_EQ(voice()->playedTotal, 1024u * (k + 1)) << "after block " << k + 1;
    }
    unsigned position = 0;
    EXPECT_EQ(voice()->getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 1024u * std::size(expected));
}

TEST_F(SmxStreamFixture, ALoopingStreamPlaysItsSamplesRoundAndRoundExactly) {
    s_ramp.channels = 2;
    s_ramp.length = 3000; // not a multiple of the ring or the block
    s_ramp.mode = MODE_LOOP_FORWARD;
    openRing(2048, 512);
    play(stream);
    std::vector<int16_t> mixed;
    for (int k = 0; k < 10; ++k) step(&mixed); // 10240 frames: three times round and more
    // Stereo in, stereo out at the same rate and unit gains: every frame of the mix is the file's.
    unsigned wrong = 0;
    for (unsigned f = 0; f < 3 * 3000; ++f)
        for (unsigned ch = 0; ch < 2; ++ch)
            if (mixed[f * 2 + ch] != RampValue(f % 3000)) ++wrong;
    EXPECT_EQ(wrong, 0u);
    unsigned position = 0;
    voice()->getPosition(&position, UNIT_SAMPLES);
    EXPECT_LT(position, 3000u);
}

// The stream channel's reverb send is its real voices': they connect to a unit made while it plays.
TEST_F(SmxStreamFixture, AStreamSendsToTheReverbThroughItsRealVoices) {
    s_ramp.length = 3000;
    openRing(2048, 512);
    ChannelI* c = channel(play(stream));
    ASSERT_NE(c, nullptr);
    ReverbProperties room = reverbOffProperties(0);
    room.environment = 5;
    ASSERT_EQ(system->setReverbProperties(&room, false), RESULT_OK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(system->reverbGlobal.getChannelSend(0, c->index, nullptr, &connection), RESULT_OK);
    ASSERT_NE(connection, nullptr);
    ChannelReverbProperties mix = channelReverbDefaults(0);
    mix.room = -2000;
    ASSERT_EQ(c->setReverbMix(&mix), RESULT_OK);
    EXPECT_NEAR(connection->volume.load(), 0.1f, 1e-6f);
    ChannelReverbProperties got = {};
    ASSERT_EQ(c->getReverbMix(&got), RESULT_OK);
    EXPECT_EQ(got.room, -2000);
    step();
}

TEST_F(SmxStreamFixture, ANonLoopingStreamEndsAtItsLengthWithItsVoicesPaused) {
    s_ramp.length = 5000;
    s_ramp.mode = MODE_NO_LOOP;
    openRing(2048, 512);
    play(stream);
    for (int k = 0; k < 8; ++k) step();
    unsigned position = 0;
    EXPECT_EQ(voice()->getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 5000u);
    bool playing = true, paused = false;
    EXPECT_EQ(voice()->isPlaying(&playing), RESULT_OK);
    EXPECT_FALSE(playing);
    ASSERT_GE(voice()->subVoiceCount, 1);
    voice()->subVoices[0]->getPaused(&paused);
    EXPECT_TRUE(paused);
    system->updateStreams();
    EXPECT_TRUE(stream->soundFlags & SOUNDFLAG_ENDED);
}

TEST_F(SmxStreamFixture, AnEmptyStreamFinishesOnTheFirstPass) {
    for (unsigned mode : {unsigned(MODE_NO_LOOP), unsigned(MODE_LOOP_FORWARD)}) {
        s_ramp.length = 0;
        s_ramp.mode = mode;
        openRing(2048, 512);
        play(stream);
        step();
        bool playing = true;
        voice()->isPlaying(&playing);
        EXPECT_FALSE(playing) << mode;
        unsigned position = 1;
        voice()->getPosition(&position, UNIT_SAMPLES);
        EXPECT_EQ(position, 0u) << mode;
        EXPECT_EQ(stream->release(true), RESULT_OK);
        stream = nullptr;
    }
}

TEST_F(SmxStreamFixture, ADecodeFailureFailsTheStreamWithAnErrorLine) {
    s_ramp.length = 100000;
    s_ramp.failAt = 10000; // after the first fill and a refill or two
    openRing(8192, 1024);
    play(stream);
    for (int k = 0; k < 6; ++k) step();
    EXPECT_EQ(stream->openState, int(OPEN_FAILED));
    bool playing = true;
    voice()->isPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_GE(s_errors, 1);
    unsigned handle = 0;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, stream, false, &handle), RESULT_STILL_OPENING);
}

TEST_F(SmxStreamFixture, StartingAtPositionZeroDecodesNothingAgain) {
    openRing(8192, 2048);
    const unsigned before = s_ramp.decoded;
    play(stream, CHANNEL_PICK, true);
    EXPECT_EQ(s_ramp.decoded, before);
}

TEST_F(SmxStreamFixture, ASeekRefillsTheRingFromTheNewPositionAtOnce) {
    s_ramp.length = 100000;
    openRing(8192, 2048);
    play(stream);
    step();
    ASSERT_EQ(voice()->setPosition(40000, UNIT_SAMPLES), RESULT_OK);
    unsigned position = 0;
    voice()->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 40000u);
    EXPECT_EQ(ringAt(0), RampValue(40000));
    EXPECT_EQ(ringAt(8191), RampValue(48191));
    EXPECT_EQ(voice()->setPosition(100000, UNIT_SAMPLES), RESULT_BAD_ARGUMENT); // past the loop end
    voice()->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 40000u);
}

TEST_F(SmxStreamFixture, APendingSeekWaitsForTheOldRingToPlayOut) {
    // The seek a background-opened stream gets from the host's thread is carried out by the stream pass.
    s_ramp.length = 100000;
    openRing(8192, 2048);
    uint32_t self = 0;
    osThreadId(&self);
    system->mainThreadId = self;
    stream->mode |= MODE_ASYNC_OPEN;
    play(stream);
    step();
    ASSERT_EQ(voice()->setPosition(40000, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(voice()->pendingSeekPosition, 40000u);
    EXPECT_EQ(ringAt(0), RampValue(0)); // nothing refilled yet
    unsigned position = 0;
    for (int k = 0; k < 8; ++k) { // 8192 frames: one ring length
        step();
        voice()->getPosition(&position, UNIT_SAMPLES);
        EXPECT_EQ(position, 40000u) << "block " << k;
    }
    step();
    voice()->getPosition(&position, UNIT_SAMPLES);
    EXPECT_EQ(position, 40000u + 1024u);
    stream->mode &= ~MODE_ASYNC_OPEN;
}

} // namespace SmxTest
