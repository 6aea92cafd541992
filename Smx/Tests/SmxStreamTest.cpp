// SmxStreamTest.cpp: streams: the ring and refill sizes, the initial position, the stream pass keeping the
// ring ahead of the voices, loops, the end, decode failures and seeks. A counting codec serves a ramp
// (sample i holds i + 1) so that what reached the ring and the mix can be checked sample by sample.
#include "Smx/Tests/SmxTestSystem.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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
    unsigned decoded = 0;             // samples served by reads
    std::vector<unsigned> subLengths; // when given: one sub-sound of each length
};
RampSetup s_ramp;
int s_streamErrors = 0;

void CountStreamErrors(const char*) {
    ++s_streamErrors;
}

struct RampFields {
    WaveFormat wave[4];
    unsigned position;
    int subSound;
};

// Sample i of sub-sound k: each sub-sound tells itself apart from the others.
int16_t SubValue(int k, unsigned i) {
    return int16_t(k * 10000 + int(i % 10000) + 1);
}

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
    const size_t count = s_ramp.subLengths.empty() ? 1 : s_ramp.subLengths.size();
    for (size_t k = 0; k < count && k < std::size(f->wave); ++k) {
        WaveFormat& w = f->wave[k];
        w = {};
        std::snprintf(w.name, sizeof(w.name), "ramp %zu", k);
        w.format = SAMPLEFORMAT_INT16;
        w.channels = s_ramp.channels;
        w.frequency = s_ramp.frequency;
        w.lengthPcm = s_ramp.subLengths.empty() ? s_ramp.length : s_ramp.subLengths[k];
        w.lengthBytes = w.lengthPcm * 2u * unsigned(s_ramp.channels);
        w.blockAlign = s_ramp.blockAlignBytes;
        w.mode = s_ramp.mode;
    }
    f->position = 0;
    f->subSound = 0;
    state->waveFormat = f->wave;
    state->numSubsounds = int(s_ramp.subLengths.size());
    return RESULT_OK;
}

Result RampCodecRead(CodecState* state, void* buffer, unsigned bytes, unsigned* read) {
    RampFields* f = codecFields<RampFields>(state);
    const unsigned frameBytes = 2u * unsigned(s_ramp.channels);
    unsigned frames = bytes / frameBytes;
    if (f->position + frames > s_ramp.failAt) return RESULT_FILE_FAILED;
    const bool subs = !s_ramp.subLengths.empty();
    const unsigned length = f->wave[subs ? f->subSound : 0].lengthPcm;
    const unsigned left = f->position < length ? length - f->position : 0;
    if (frames > left) frames = left;
    int16_t* out = static_cast<int16_t*>(buffer);
    for (unsigned i = 0; i < frames; ++i)
        for (int c = 0; c < s_ramp.channels; ++c)
            out[i * unsigned(s_ramp.channels) + unsigned(c)] =
                subs ? SubValue(f->subSound, f->position + i) : RampValue(f->position + i);
    f->position += frames;
    s_ramp.decoded += frames;
    *read = frames * frameBytes;
    return frames * frameBytes < bytes ? RESULT_END_OF_DATA : RESULT_OK;
}

Result RampSetPosition(CodecState* state, int subSound, unsigned position, unsigned) {
    if (subSound >= 0 && !s_ramp.subLengths.empty()) codecFields<RampFields>(state)->subSound = subSound;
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
    d.read = RampCodecRead;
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
    unsigned initFlags = INIT_STREAMS_IN_UPDATE; // exact steps: the test runs the stream pass itself

    void SetUp() override {
        s_ramp = RampSetup();
        s_streamErrors = 0;
        logSetHandler(CountStreamErrors);
        start(8, 4, initFlags);
        CodecDescription c = RampCodec();
        ASSERT_EQ(system->pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
    }
    void TearDown() override {
        if (stream) {
            EXPECT_EQ(stream->release(true), RESULT_OK);
        }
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
        s_streamErrors = 0;
        CreateSoundInfo info = {};
        info.initialSubsound = c.subSound;
        info.initialSeekUnit = c.unit;
        EXPECT_EQ(open(&info), RESULT_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(stream, nullptr) << c.what;
        EXPECT_GE(s_streamErrors, 1) << c.what;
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
    bool playing = true, paused = false;
    int steps = 0;
    for (; steps < 20 && playing; ++steps) {
        step();
        EXPECT_EQ(voice()->isPlaying(&playing), RESULT_OK);
    }
    EXPECT_EQ(steps, 5); // 5 blocks of 1024 pass the 5000th sample
    unsigned position = 0;
    EXPECT_EQ(voice()->getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 5000u);
    ASSERT_GE(voice()->subVoiceCount, 1);
    // The pass only asks: the mixer pauses its voices before its next block, under its own lock.
    voice()->subVoices[0]->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(system->voicePausesPending);
    mix();
    voice()->subVoices[0]->getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_FALSE(system->voicePausesPending);
    system->updateStreams();
    EXPECT_TRUE(stream->soundFlags & SOUNDFLAG_ENDED);
}

// A pause asked for while the voice goes to another sound is void: the voice's new sound plays on.
TEST_F(SmxStreamFixture, APauseRequestDiesWithTheVoicesSound) {
    SampleSoftware* other = sound();
    const unsigned handle = play(other);
    ChannelReal* voice = channel(handle)->voices[0];
    ASSERT_NE(voice, nullptr);
    voice->requestPause();
    ASSERT_EQ(channel(handle)->stop(), RESULT_OK);
    mix();                                             // the stopped voice comes free at the block's end
    ASSERT_EQ(channel(play(other))->voices[0], voice); // the same voice again
    mix();
    bool paused = true;
    voice->getPaused(&paused);
    EXPECT_FALSE(paused);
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
    EXPECT_GE(s_streamErrors, 1);
    unsigned handle = 0;
    EXPECT_EQ(system->playSound(CHANNEL_PICK, stream, false, &handle), RESULT_STILL_OPENING);
}

TEST_F(SmxStreamFixture, StartingAtPositionZeroDecodesNothingAgain) {
    openRing(8192, 2048);
    const unsigned before = s_ramp.decoded;
    play(stream, CHANNEL_PICK, true);
    EXPECT_EQ(s_ramp.decoded, before);
}

// A sub-sound selected before the play: the position 0 a starting channel sets decodes the selected
// sub-sound instead of keeping the ring of the one before.
TEST_F(SmxStreamFixture, StartingAfterASelectDecodesTheSelectedSubSound) {
    openRing(8192, 2048);
    WaveFormat* wave = stream->codec->state.waveFormat;
    wave[1] = wave[0];
    wave[1].lengthPcm = 5000;
    stream->codec->state.numSubsounds = 2;
    s_ramp.subLengths = {20000, 5000}; // the codec now serves each sub-sound's own values
    uint32_t self = 0;
    osThreadId(&self);
    system->mainThreadId = self;
    ASSERT_EQ(stream->selectSubSound(1, false), RESULT_OK);
    EXPECT_EQ(ringAt(0), RampValue(0)); // the select alone decodes nothing
    play(stream);
    EXPECT_EQ(ringAt(0), SubValue(1, 0));
    EXPECT_EQ(ringAt(4999), SubValue(1, 4999));
    EXPECT_EQ(stream->codec->currentSubsound, 1);
}

// A stream channel made virtual and then let go gets real voices again from the update's virtual pass,
// under its stream voice, and plays the stream from where it was.
TEST_F(SmxStreamFixture, AVirtualStreamChannelGetsRealVoicesAgain) {
    s_ramp.channels = 2;
    openRing(2048, 512);
    ChannelI* c = channel(play(stream));
    step();
    ASSERT_EQ(c->forceVirtual(true), RESULT_OK);
    EXPECT_TRUE(isVirtual(c));
    ASSERT_EQ(c->forceVirtual(false), RESULT_OK);
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_FALSE(isVirtual(c));
    ASSERT_EQ(c->voices[0], stream->streamChannel);
    EXPECT_EQ(c->voiceCount, 1);
    ASSERT_GE(voice()->subVoiceCount, 1);
    EXPECT_NE(voice()->subVoices[0], nullptr);
    EXPECT_FALSE(voice()->finished());
    unsigned before = 0, after = 0;
    ASSERT_EQ(voice()->getPosition(&before, UNIT_SAMPLES), RESULT_OK);
    std::vector<int16_t> mixed;
    for (int k = 0; k < 3; ++k) step(&mixed);
    ASSERT_EQ(voice()->getPosition(&after, UNIT_SAMPLES), RESULT_OK);
    EXPECT_GT(after, before);
    // What plays is the ramp, from where the stream stands.
    EXPECT_EQ(mixed[2 * 2048], RampValue(before + 2048));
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

TEST_F(SmxStreamFixture, SelectingASubSoundTakesItsFormatAndStopsItsChannels) {
    openRing(8192, 2048);
    // Two sub-sounds in the codec's table: the second mono at another rate with a loop inside it.
    WaveFormat table[2] = {stream->codec->state.waveFormat[0], {}};
    std::strcpy(table[1].name, "second");
    table[1].format = SAMPLEFORMAT_INT16;
    table[1].channels = 1;
    table[1].frequency = 22050;
    table[1].lengthPcm = 5000;
    table[1].loopStart = 100;
    table[1].loopEnd = 1099;
    table[1].channelMask = 0x4;
    WaveFormat* const own = stream->codec->state.waveFormat;
    stream->codec->state.waveFormat = table;
    stream->codec->state.numSubsounds = 2;

    uint32_t self = 0;
    osThreadId(&self);
    system->mainThreadId = self;
    ChannelI* c = channel(play(stream));
    ASSERT_EQ(stream->selectSubSound(1, false), RESULT_OK);
    EXPECT_EQ(c->currentSound(), nullptr); // the main thread's select stops the channels playing it
    EXPECT_EQ(stream->subSoundIndex, 1);
    EXPECT_EQ(stream->lengthPcm, 5000u);
    EXPECT_EQ(stream->defaultFrequency, 22050.0f);
    EXPECT_EQ(stream->loopStart, 100u);
    EXPECT_EQ(stream->loopLength, 1000u);
    EXPECT_EQ(stream->channelMask, 0x4u);
    EXPECT_EQ(stream->ringSample->channelMask, 0x4u);
    char name[16] = {};
    stream->getName(name, sizeof(name));
    EXPECT_STREQ(name, "second");

    // An index the codec does not have leaves the sound as it was.
    EXPECT_EQ(stream->selectSubSound(2, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(stream->subSoundIndex, 1);
    EXPECT_EQ(stream->lengthPcm, 5000u);
    // The stream pass's own select: no channel is stopped, the first sub-sound's whole length loops.
    ASSERT_EQ(stream->selectSubSound(0, true), RESULT_OK);
    EXPECT_EQ(stream->lengthPcm, table[0].lengthPcm);
    EXPECT_EQ(stream->loopLength, table[0].lengthPcm);

    stream->codec->state.waveFormat = own;
    stream->codec->state.numSubsounds = 0;
}

TEST_F(SmxStreamFixture, ABackgroundOpenedStreamSelectedFromTheMainThreadOnlyNotesTheIndex) {
    openRing(8192, 2048);
    uint32_t self = 0;
    osThreadId(&self);
    system->mainThreadId = self;
    stream->mode |= MODE_ASYNC_OPEN;
    const unsigned length = stream->lengthPcm;
    // Index 3 is not in the codec: the open thread, not this call, reads the format.
    EXPECT_EQ(stream->selectSubSound(3, false), RESULT_OK);
    EXPECT_EQ(stream->subSoundIndex, 3);
    EXPECT_EQ(stream->lengthPcm, length);
    stream->subSoundIndex = 0;
    stream->mode &= ~MODE_ASYNC_OPEN;
}

// Sub-sounds of 3,000, 5,000 and 2,000 samples: the stream plays them as one list of 10,000.
class SmxSubSoundStreamFixture : public SmxStreamFixture {
protected:
    void SetUp() override {
        SmxStreamFixture::SetUp();
        s_ramp.subLengths = {3000, 5000, 2000};
    }
    // Sample p of the list: which sub-sound, and where in it.
    static int16_t ListValue(unsigned p) {
        p %= 10000;
        if (p < 3000) return SubValue(0, p);
        if (p < 8000) return SubValue(1, p - 3000);
        return SubValue(2, p - 8000);
    }
    unsigned positionIn(unsigned unit) {
        unsigned v = 0xFFFFFFFFu;
        EXPECT_EQ(voice()->getPosition(&v, unit), RESULT_OK);
        return v;
    }
};

TEST_F(SmxSubSoundStreamFixture, TheListDecodesEachSubSoundInTurnAndLoopsRound) {
    openRing(8192, 2048);
    EXPECT_EQ(stream->subSoundCount, 3);
    ASSERT_EQ(stream->playListLength, 3);
    EXPECT_EQ(stream->lengthPcm, 10000u);
    EXPECT_EQ(stream->loopLength, 10000u);
    for (unsigned p : {0u, 2999u, 3000u, 7999u, 8000u, 8191u}) EXPECT_EQ(ringAt(p), ListValue(p)) << p;

    play(stream);
    for (int k = 0; k < 3; ++k) step(); // the first refill: the list's end, then its start again
    for (unsigned p : {0u, 1807u, 1808u, 2047u}) EXPECT_EQ(ringAt(p), ListValue(8192 + p)) << p;

    struct Case {
        unsigned unit, expected;
    } cases[] = {
        {UNIT_SAMPLES, 3072},    {UNIT_LIST_ENTRY, 1},       {UNIT_LIST_SUBSOUND, 1},
        {UNIT_LIST_SAMPLES, 72}, {UNIT_LIST_PCM_BYTES, 144},
    };
    for (const Case& c : cases) EXPECT_EQ(positionIn(c.unit), c.expected) << std::hex << c.unit;
}

// Stopping a sound stops the stream channels that play it as one of their sub-sounds; another stream's
// channel plays on.
TEST_F(SmxSubSoundStreamFixture, StoppingASubSoundStopsTheChannelPlayingIt) {
    openRing(8192, 2048);
    Stream* list = stream;
    ChannelI* c = channel(play(list));
    step();
    ASSERT_EQ(c->currentSound(), list);

    s_ramp.subLengths.clear();
    ASSERT_EQ(open(), RESULT_OK);
    Stream* other = stream;
    stream = list;
    ASSERT_EQ(system->stopSound(other), RESULT_OK);
    EXPECT_EQ(c->currentSound(), list);
    EXPECT_EQ(other->release(true), RESULT_OK);

    ASSERT_EQ(system->stopSound(list->subSounds[1]), RESULT_OK);
    EXPECT_EQ(c->currentSound(), nullptr);
    EXPECT_TRUE(list->streamChannel->finished());
}

TEST_F(SmxSubSoundStreamFixture, ASeekLandsInTheEntryThatHoldsThePosition) {
    openRing(8192, 2048);
    play(stream);
    step();
    ASSERT_EQ(voice()->setPosition(8500, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(ringAt(0), SubValue(2, 500));
    EXPECT_EQ(ringAt(1499), SubValue(2, 1999));
    EXPECT_EQ(ringAt(1500), SubValue(0, 0)); // looping: the list starts again
    EXPECT_EQ(positionIn(UNIT_LIST_ENTRY), 2u);
    EXPECT_EQ(positionIn(UNIT_LIST_SAMPLES), 500u);
    ASSERT_EQ(voice()->setPosition(3000, UNIT_SAMPLES), RESULT_OK); // an entry's first sample
    EXPECT_EQ(ringAt(0), SubValue(1, 0));
    EXPECT_EQ(voice()->setPosition(10000, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(positionIn(UNIT_SAMPLES), 3000u);

    // By entry: each starts where the ones before it end.
    struct Case {
        unsigned entry, position;
        int16_t first;
    } cases[] = {{2, 8000, SubValue(2, 0)}, {0, 0, SubValue(0, 0)}, {1, 3000, SubValue(1, 0)}};
    for (const Case& c : cases) {
        ASSERT_EQ(voice()->setPosition(c.entry, UNIT_LIST_ENTRY), RESULT_OK) << c.entry;
        EXPECT_EQ(positionIn(UNIT_SAMPLES), c.position) << c.entry;
        EXPECT_EQ(positionIn(UNIT_LIST_ENTRY), c.entry) << c.entry;
        EXPECT_EQ(ringAt(0), c.first) << c.entry;
    }
    EXPECT_EQ(voice()->setPosition(3, UNIT_LIST_ENTRY), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(positionIn(UNIT_SAMPLES), 3000u);
}

TEST_F(SmxSubSoundStreamFixture, ANonLoopingListEndsAtItsWholeLength) {
    s_ramp.mode = MODE_NO_LOOP;
    s_ramp.subLengths = {3000, 2000};
    openRing(4096, 1024, MODE_NO_LOOP);
    EXPECT_EQ(ringAt(2999), SubValue(0, 2999));
    EXPECT_EQ(ringAt(3000), SubValue(1, 0));
    play(stream);
    bool playing = true;
    for (int k = 0; k < 20 && playing; ++k) {
        step();
        voice()->isPlaying(&playing);
    }
    EXPECT_FALSE(playing);
    EXPECT_EQ(positionIn(UNIT_SAMPLES), 5000u);
}

TEST_F(SmxSubSoundStreamFixture, AnInitialSubSoundPlaysAloneWithItsOwnLength) {
    s_ramp.blockAlignBytes = 2048 * 2;
    CreateSoundInfo info = {};
    info.decodeBufferSize = 8192;
    info.initialSubsound = 2;
    ASSERT_EQ(open(&info), RESULT_OK);
    EXPECT_EQ(stream->playList, nullptr);
    EXPECT_EQ(stream->subSoundIndex, 2);
    EXPECT_EQ(stream->lengthPcm, 2000u);
    EXPECT_EQ(ringAt(0), SubValue(2, 0));
    EXPECT_EQ(ringAt(1999), SubValue(2, 1999));
    EXPECT_EQ(ringAt(2000), SubValue(2, 0)); // it loops over itself

    info = {};
    info.initialSubsound = 3;
    SoundI* kept = stream;
    stream = nullptr;
    s_streamErrors = 0;
    EXPECT_EQ(open(&info), RESULT_BAD_ARGUMENT);
    EXPECT_GE(s_streamErrors, 1);
    stream = static_cast<Stream*>(kept);
}

// Ends of background opens and sub-sound switches, as their completion callback reports them.
struct {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> results;
} s_done;

int CountDone(SoundI*, int result) {
    std::lock_guard<std::mutex> guard(s_done.lock);
    s_done.results.push_back(result);
    s_done.changed.notify_all();
    return 0;
}

void WaitForDone(size_t count) {
    std::unique_lock<std::mutex> guard(s_done.lock);
    s_done.changed.wait(guard, [&] { return s_done.results.size() >= count; });
}

TEST_F(SmxSubSoundStreamFixture, ABackgroundStreamSwitchesSubSoundOnTheOpenThread) {
    s_done.results.clear();
    s_ramp.blockAlignBytes = 2048 * 2;
    CreateSoundInfo info = {};
    info.decodeBufferSize = 8192;
    info.openDoneCallback = CountDone;
    ASSERT_EQ(open(&info, MODE_ASYNC_OPEN), RESULT_OK);
    WaitForDone(1);
    ASSERT_EQ(stream->openState, int(OPEN_DONE));

    SoundI* sub = nullptr;
    // The third is switched to and refilled on the open thread; the callback tells its end.
    ASSERT_EQ(stream->getSubSoundAt(2, &sub), RESULT_OK);
    ASSERT_EQ(sub, stream->subSounds[2]);
    WaitForDone(2);
    EXPECT_EQ(s_done.results[1], RESULT_OK);
    EXPECT_EQ(sub->openState, int(OPEN_DONE));
    EXPECT_EQ(stream->openState, int(OPEN_DONE));
    EXPECT_EQ(sub->lengthPcm, 2000u);
    EXPECT_EQ(ringAt(0), SubValue(2, 0));
    EXPECT_EQ(ringAt(1999), SubValue(2, 1999));

    // A switch still in progress answers that the sound is still opening.
    sub->openState = OPEN_REPOSITIONING;
    EXPECT_EQ(stream->getSubSoundAt(2, &sub), RESULT_STILL_OPENING);
    sub->openState = OPEN_DONE;
}

// Streams played on the offline WAV writer: the file it writes holds what the listener hears.
class SmxStreamWavWriterFixture : public SmxSubSoundStreamFixture {
protected:
    std::string path;
    void SetUp() override {
        s_ramp = RampSetup();
        s_streamErrors = 0;
        logSetHandler(CountStreamErrors);
        path = testing::TempDir() + "smx_stream_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        system = memNew<SystemI>(__FILE__, __LINE__, 0);
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(systemListAdd(system), RESULT_OK);
        ASSERT_EQ(system->createPluginFactory(), RESULT_OK);
        ASSERT_EQ(system->setOutput(OUTPUT_WAVE_FILE_OFFLINE), RESULT_OK);
        ASSERT_EQ(system->init(8, INIT_STREAMS_IN_UPDATE, (void*)path.c_str()), RESULT_OK);
        ASSERT_EQ(system->outputRate, 48000);
        CodecDescription c = RampCodec();
        ASSERT_EQ(system->pluginFactory->registerCodec(&c, nullptr), RESULT_OK);
    }
    // Plays the stream for blocks updates, closes the system (the writer completes its file) and gives back
    // the file's 16-bit stereo frames.
    std::vector<int16_t> render(int blocks) {
        play(stream);
        for (int i = 0; i < blocks; ++i) EXPECT_EQ(system->update(), RESULT_OK);
        EXPECT_EQ(stream->release(true), RESULT_OK);
        stream = nullptr;
        EXPECT_EQ(system->release(), RESULT_OK);
        system = nullptr;
        std::vector<int16_t> samples;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return samples;
        std::fseek(f, 68, SEEK_SET); // the writer's header
        int16_t buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 2, 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + n);
        std::fclose(f);
        std::remove(path.c_str());
        return samples;
    }
};

// A looping stereo stream at the mix rate, three times round through the writer: every frame of the file
// is the stream's, bit for bit.
TEST_F(SmxStreamWavWriterFixture, ALoopingStreamIsWrittenBitForBit) {
    s_ramp.channels = 2;
    s_ramp.length = 3000; // not a multiple of the ring or the block
    openRing(2048, 512);
    const std::vector<int16_t> file = render(10); // 10,240 frames
    ASSERT_GE(file.size(), size_t(3 * 3000 * 2));
    unsigned wrong = 0;
    for (unsigned f = 0; f < 3 * 3000; ++f)
        for (unsigned ch = 0; ch < 2; ++ch) wrong += file[f * 2 + ch] != RampValue(f % 3000);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(s_streamErrors, 0);
}

// A play list of three sub-sounds through the writer: the entries follow each other and the list loops.
TEST_F(SmxStreamWavWriterFixture, APlayListStreamIsWrittenEntryAfterEntry) {
    s_ramp.subLengths = {3000, 5000, 2000};
    s_ramp.channels = 2; // stereo in and out at unit gains: the file holds the entries' samples as they are
    openRing(8192, 2048);
    ASSERT_EQ(stream->playListLength, 3);
    const std::vector<int16_t> file = render(24); // 24,576 frames: twice round and more
    ASSERT_GE(file.size(), size_t(2 * 10000 * 2));
    unsigned wrong = 0;
    for (unsigned f = 0; f < 2 * 10000; ++f)
        for (unsigned ch = 0; ch < 2; ++ch) wrong += file[f * 2 + ch] != ListValue(f);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(s_streamErrors, 0);
}

namespace {

// The stream thread really runs: the test mixes block after block as a device's feed would, and before each
// block waits (polling the clock seam, with a bound) until the thread has taken in every frame mixed so far
// and refilled behind them, as a thread keeping up would have. Nothing is decided by time.
class SmxStreamThreadFixture : public SmxStreamFixture {
protected:
    SmxStreamThreadFixture() { initFlags = 0; }

    // Whether the stream pass has seen the position the mixer published last and decoded every whole block
    // played before it, or the stream finished.
    bool caughtUp() {
        ChannelStream* v = voice();
        osCritEnter(v->channelLock);
        bool done = v->isFinished;
        if (!done && v->subVoiceCount > 0 && v->subVoices[0]) {
            unsigned at = 0;
            v->subVoices[0]->getPlayedPosition(&at);
            done = at == v->lastVoicePosition && v->playedTotal - v->decodedTotal < stream->decodeBlock;
        }
        osCritLeave(v->channelLock);
        return done;
    }
    bool waitForThePass() {
        for (int i = 0; i < 100000; ++i) {
            if (caughtUp()) return true;
            osSleep(1);
        }
        return false;
    }
    void mixInto(std::vector<int16_t>* out) {
        std::vector<int16_t> block(size_t(system->dspBufferLength) * size_t(system->outputChannels));
        ASSERT_EQ(
            Output::readFromMixer(&system->output->state, block.data(), unsigned(system->dspBufferLength)),
            RESULT_OK);
        out->insert(out->end(), block.begin(), block.end());
    }
};

} // namespace

TEST_F(SmxStreamThreadFixture, TheStreamThreadKeepsTheRingAheadAndEndsTheStream) {
    ASSERT_TRUE(system->streamThreadRunning);
    s_ramp.channels = 2;
    s_ramp.length = 20000; // several rings, and not a multiple of the block
    s_ramp.mode = MODE_NO_LOOP;
    openRing(4096, 1024);
    const unsigned handle = play(stream);
    std::vector<int16_t> mixed;
    bool playing = true;
    for (int k = 0; k < 40 && playing; ++k) {
        ASSERT_TRUE(waitForThePass()) << k;
        mixInto(&mixed);
        voice()->isPlaying(&playing);
    }
    ASSERT_TRUE(waitForThePass());
    voice()->isPlaying(&playing);
    EXPECT_FALSE(playing);
    unsigned position = 0;
    EXPECT_EQ(voice()->getPosition(&position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 20000u);
    // Every frame the thread decoded reached the mix in order, and silence followed the end.
    ASSERT_GE(mixed.size(), size_t(2 * 20000));
    unsigned wrong = 0;
    for (size_t f = 0; f < mixed.size() / 2; ++f)
        for (size_t ch = 0; ch < 2; ++ch)
            if (mixed[f * 2 + ch] != (f < 20000 ? RampValue(unsigned(f)) : 0)) ++wrong;
    EXPECT_EQ(wrong, 0u);
    // The end's pause reaches the voices through the mixer's next block.
    mixInto(&mixed);
    bool paused = false;
    ASSERT_GE(voice()->subVoiceCount, 1);
    voice()->subVoices[0]->getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_EQ(channel(handle)->stop(), RESULT_OK);
}

} // namespace SmxTest
