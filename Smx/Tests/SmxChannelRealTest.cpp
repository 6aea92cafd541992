// Voices: the emulated voice's clock (ends, loops, backward play, hold conditions), the speaker mix folded
// into volume and pan, the DSP head in the group's unit, the voice pool and the sound group's count.
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxSystem.h"

#include "SmxDspTestUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Smx;

namespace {

// Records what the folding operations hand on.
struct RecordingVoice : ChannelEmulated {
    // The starting values lie outside anything the folding can give (a volume below 0, a pan
    // beyond 1), so a call that never came shows in the test.
    float volume = -1, pan = -9, frontBack = -9;
    // The override records and does not pass the value on, so the fields hold just what the voice
    // worked out, with none of the base class's own handling on top.
    Result setVolume(float v) override {
        volume = v;
        return RESULT_OK;
    }
    Result setPan(float p, float fb) override {
        pan = p;
        frontBack = fb;
        return RESULT_OK;
    }
};

// One emulated voice playing a mono 16-bit sound of 100000 samples, wired by hand: the tests write
// the parent's fields where a channel would set them, then call the voice directly and read its
// position, flags and recorded levels.
struct SmxEmulatedFixture : SmxTest::GraphFixture {
    Sample sound;
    VoiceParent parent;
    RecordingVoice voice;

    void SetUp() override {
        GraphFixture::SetUp();
        sound.lengthPcm = 100000;
        sound.channels = 1;
        sound.format = SAMPLEFORMAT_INT16;
        parent.groupUnit = root;
        ASSERT_EQ(voice.init(0, &system, nullptr, root), RESULT_OK);
        // The parent and the sound have to be in place before allocForSound, which prepares the
        // voice for the sound it points to.
        voice.parent = &parent;
        voice.sound = &sound;
        voice.length = sound.lengthPcm;
        ASSERT_EQ(voice.allocForSound(), RESULT_OK);
        voice.voiceFlags |= VOICE_PLAYING;
    }
    void TearDown() override {
        // The voice was set up with the graph's system and root unit, so it closes while both
        // still exist.
        voice.close();
        GraphFixture::TearDown();
    }
    // Puts the voice into a loop of length samples from start. The mode is replaced, not added to.
    // A count of -1 loops without end and 0 means no loops are left. A failing ASSERT here leaves
    // only this helper; the calling test runs on.
    void loop(unsigned modeBit, unsigned start, unsigned length, int loops) {
        voice.mode = modeBit;
        ASSERT_EQ(voice.setLoopRange(start, length), RESULT_OK);
        voice.loopsLeft = loops;
    }
};

// At 44100 Hz, 1000 ms moves the voice 44100 samples. Three such steps would reach 132300, so the
// position is held at the length of 100000 and the playing flag is cleared.
TEST_F(SmxEmulatedFixture, AdvancesBySecondsOfFrequencyAndEndsAtTheLength) {
    parent.frequency = 44100;
    voice.update(1000);
    EXPECT_EQ(voice.position, 44100u);
    voice.update(1000);
    voice.update(1000);
    EXPECT_EQ(voice.position, 100000u);
    EXPECT_FALSE(voice.voiceFlags & VOICE_PLAYING);
}

// Extreme 3D settings can give an infinite doppler pitch: the voice moves at most at its top frequency
// (1,000,000 Hz: 1000 samples a millisecond), and an undefined rate moves it not at all.
TEST_F(SmxEmulatedFixture, AnInfiniteOrUndefinedRateKeepsWithinTheFrequencyRange) {
    struct Case {
        float pitch, frequency;
        unsigned afterOneMs;
    } cases[] = {
        {std::numeric_limits<float>::infinity(), 1000.0f, 1000u},
        {std::numeric_limits<float>::infinity(), 0.0f, 0u}, // inf x 0
        {std::nanf(""), 1000.0f, 0u},
    };
    for (const Case& k : cases) {
        voice.position = 0;
        parent.dopplerPitch = k.pitch;
        parent.frequency = k.frequency;
        // One millisecond keeps the capped step at 1000 samples, far below the sound's 100000, so
        // the end of the sound cannot stand in for the frequency limit.
        voice.update(1);
        EXPECT_EQ(voice.position, k.afterOneMs) << k.pitch << " " << k.frequency;
    }
}

TEST_F(SmxEmulatedFixture, HoldsWhilePausedVirtualBeforeStartHeldOrBeforeTheStartClock) {
    parent.frequency = 1000;
    struct Case {
        const char* what;
        unsigned voiceFlags, parentFlags, mode;
        uint64_t startClock;
    } cases[] = {
        {"paused", VOICE_PLAYING | VOICE_PAUSED, 0, 0, 0},
        {"not playing", 0, 0, 0, 0},
        {"virtual before start", VOICE_PLAYING, CHANNEL_FLAG_VIRTUAL_BEFORE_START, 0, 0},
        {"virtual hold", VOICE_PLAYING, 0, MODE_VIRTUAL_HOLD, 0},
        {"start clock ahead", VOICE_PLAYING, 0, 0, 10},
    };
    // The flags, mode and start clock are assigned afresh in each round, so a case holds the voice
    // by its own condition and not by one left from the case before. Without a hold, 1000 Hz for
    // 1000 ms would take the position from 5 to 1005.
    for (const Case& c : cases) {
        voice.position = 5;
        voice.voiceFlags = c.voiceFlags;
        parent.flags = c.parentFlags;
        voice.mode = c.mode;
        parent.startClock = c.startClock;
        voice.update(1000);
        EXPECT_EQ(voice.position, 5u) << c.what;
    }
}

// Backward play from 1500 reaches 500 after one second. The next second would go to -500, which an
// unsigned position cannot hold, so it stays at 0. Unlike reaching the length going forward, this
// does not end the voice.
TEST_F(SmxEmulatedFixture, NegativeFrequencyCountsDownToZeroAndKeepsPlaying) {
    parent.frequency = -1000;
    voice.position = 1500;
    voice.update(1000);
    EXPECT_EQ(voice.position, 500u);
    voice.update(1000);
    EXPECT_EQ(voice.position, 0u);
    EXPECT_TRUE(voice.voiceFlags & VOICE_PLAYING);
}

// The loop covers samples 1000 to 1999. Going forward, 1900 + 200 = 2100 is past the loop end, so
// 1000 is taken off and 1100 remains; a positive count drops by one. With no loops left, forward
// play stops at 2000, the loop's end, while ping-pong runs on to 100000. A ping-pong turn drops
// the whole step, so the position stays at 1900.
TEST_F(SmxEmulatedFixture, LoopsWithTheirCountsAndEnds) {
    parent.frequency = 1000;
    struct Case {
        const char* what;
        unsigned mode;
        int loops;
        unsigned from;
        int ms;
        unsigned position;
        bool playing;
        int loopsAfter;
    } cases[] = {
        {"forward wraps back by the loop length", MODE_LOOP_FORWARD, -1, 1900, 200, 1100, true, -1},
        {"forward counts its loops", MODE_LOOP_FORWARD, 2, 1900, 200, 1100, true, 1},
        {"forward with 0 left stops at the loop end", MODE_LOOP_FORWARD, 0, 1900, 200, 2000, false, 0},
        {"ping-pong turns and takes the step back", MODE_LOOP_PINGPONG, -1, 1900, 200, 1900, true, -1},
        {"ping-pong with 0 left runs to the sound's end", MODE_LOOP_PINGPONG, 0, 1900, 200000, 100000, false,
         0},
    };
    for (const Case& c : cases) {
        loop(c.mode, 1000, 1000, c.loops);
        // Earlier cases leave their marks: a ping-pong turn changes the direction and a finished
        // loop clears the playing flag, so both are put back before the next case.
        voice.direction = 0;
        voice.voiceFlags |= VOICE_PLAYING;
        voice.position = c.from;
        voice.update(c.ms);
        EXPECT_EQ(voice.position, c.position) << c.what;
        EXPECT_EQ((voice.voiceFlags & VOICE_PLAYING) != 0, c.playing) << c.what;
        EXPECT_EQ(voice.loopsLeft, c.loopsAfter) << c.what;
    }
}

TEST_F(SmxEmulatedFixture, PingPongTurnsAtTheLoopStartGoingBackAndNeverBelowZero) {
    parent.frequency = 1000;
    loop(MODE_LOOP_PINGPONG, 1000, 1000, -1);
    voice.position = 1900;
    voice.update(200); // turns at the end
    ASSERT_EQ(voice.direction, 1);
    voice.update(800); // back to 1100
    EXPECT_EQ(voice.position, 1100u);
    // Going back 200 from 1100 would give 900, below the loop start of 1000. The step is dropped
    // and the direction flips, as at the other end.
    voice.update(200); // would pass the start: turns again
    EXPECT_EQ(voice.direction, 0);
    EXPECT_EQ(voice.position, 1100u);

    // With the loop starting at 0, a step of 500 back from 100 would fall below zero and wrap
    // round in unsigned arithmetic. The voice has to notice this and turn at 100.
    loop(MODE_LOOP_PINGPONG, 0, 1000, -1);
    voice.direction = 1;
    voice.position = 100;
    voice.update(500);
    EXPECT_EQ(voice.position, 100u);
    EXPECT_EQ(voice.direction, 0);
}

// A negative frequency takes 1100 back to 900, before the loop start of 1000; adding the loop
// length of 1000 brings it to 1900, inside the loop again.
TEST_F(SmxEmulatedFixture, ForwardLoopWithNegativeFrequencyMovesOnByTheLoopLength) {
    parent.frequency = -1000;
    loop(MODE_LOOP_FORWARD, 1000, 1000, -1);
    voice.position = 1100;
    voice.update(200);
    EXPECT_EQ(voice.position, 1900u);
}

// Eight speaker levels become one volume, a left-right pan and a front-back value, with the
// parent's volume of 0.5 applied to the volume only. The fifth level, 0.5 at the back left, gives
// 0.5 x 0.5 = 0.25 with -0.5 on both axes. Three front speakers at full level do not add up: the
// volume stays 0.5 and frontBack stays 1.
TEST_F(SmxEmulatedFixture, SpeakerMixFoldsIntoVolumeAndPan) {
    parent.volume = 0.5f;
    struct Case {
        float levels[8];
        float volume, pan, frontBack;
    } cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0}, 0.5f, -1, 1},
        {{0, 1, 0, 0, 0, 0, 0, 0}, 0.5f, 1, 1},
        {{0, 0, 0, 0, 0.5f, 0, 0, 0}, 0.25f, -0.5f, -0.5f},
        {{1, 1, 1, 0, 0, 0, 0, 0}, 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        const float* l = c.levels;
        ASSERT_EQ(voice.setSpeakerMix(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]), RESULT_OK);
        EXPECT_FLOAT_EQ(voice.volume, c.volume);
        EXPECT_FLOAT_EQ(voice.pan, c.pan);
        EXPECT_FLOAT_EQ(voice.frontBack, c.frontBack);
    }
}

// With a two-channel sound each voice carries one input and takes the level at its own inputIndex:
// index 1 picks 0.7 and pans fully right. The parent's 0.5 is not applied here, or the volume
// would be 0.35.
TEST_F(SmxEmulatedFixture, MultichannelVoiceTakesItsOwnSpeakerUnscaled) {
    sound.channels = 2;
    parent.volume = 0.5f;
    voice.inputIndex = 1;
    voice.setSpeakerMix(0.2f, 0.7f, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(voice.volume, 0.7f);
    EXPECT_FLOAT_EQ(voice.pan, 1.0f);
    // Index 9 has no entry among the eight speaker levels, so no volume is handed on and the -1
    // written here stays.
    voice.inputIndex = 9;
    voice.volume = -1;
    voice.setSpeakerMix(1, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(voice.volume, -1);
}

TEST_F(SmxEmulatedFixture, LevelMatrixFoldsIntoVolumeAndPan) {
    // Two outputs by maxInputChannels (8) columns; input 0 goes 0.25 left and 0.5 right.
    float levels[2 * 8] = {};
    // Entries run by output and then by input, so index 8 is the second output's level for input
    // 0. Its sign does not count in the folding: the volume is (0.25 + 0.5) x 0.8 = 0.6 and the
    // pan is 0.5 - 0.25 = 0.25.
    levels[0] = 0.25f;
    levels[8] = -0.5f;
    parent.levels = levels;
    voice.setVolumeFromLevels(0.8f);
    EXPECT_FLOAT_EQ(voice.volume, 0.6f);
    EXPECT_FLOAT_EQ(voice.pan, 0.25f);
}

TEST_F(SmxEmulatedFixture, HeadFeedsTheGroupUnitUntilStopped) {
    DSPI* head = nullptr;
    ASSERT_EQ(voice.getDspHead(&head), RESULT_OK);
    // The head is a member of the voice, not a separate allocation, so the pointer is good only as
    // long as the voice is.
    ASSERT_EQ(head, &voice.headStorage);
    EXPECT_STREQ(head->description.name, "EmulatedChannel DSPHead Unit");
    bool isVirtual = false;
    voice.isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    EXPECT_EQ(voice.minFrequency, -voice.maxFrequency);
    int inputs = 0;
    root->getInputCount(&inputs, true);
    EXPECT_EQ(inputs, 1);

    DSPFilter* other = make(nullptr, 0);
    // Moving has to undo the old connection as well as make the new one; a head left in both units
    // would be heard twice.
    ASSERT_EQ(voice.moveToGroup(root, other), RESULT_OK);
    root->getInputCount(&inputs, true);
    EXPECT_EQ(inputs, 0);
    other->getInputCount(&inputs, true);
    EXPECT_EQ(inputs, 1);

    // Stopping takes the head out of the group and idles it but keeps the unit, which is why it
    // can still be asked for its flags below.
    voice.stop(true, true, false);
    other->getInputCount(&inputs, true);
    EXPECT_EQ(inputs, 0);
    EXPECT_TRUE(head->hasFlag(DSP_FLAG_IDLE));
    EXPECT_TRUE(voice.voiceFlags & VOICE_STOPPED);
}

TEST_F(SmxEmulatedFixture, PositionsInEachUnit) {
    // At 1000 Hz one millisecond is one sample, so a single expected number serves both units. A
    // mono 16-bit sample takes 2 bytes: 600 bytes are 300 samples. A position past the end is not
    // refused but limited to 100000.
    sound.defaultFrequency = 1000;
    struct Case {
        unsigned set, unit, samples;
    } cases[] = {{500, UNIT_MILLISECONDS, 500},
                 {300, UNIT_SAMPLES, 300},
                 {600, UNIT_PCM_BYTES, 300},
                 {200000, UNIT_SAMPLES, 100000}};
    for (const Case& c : cases) {
        ASSERT_EQ(voice.setPosition(c.set, c.unit), RESULT_OK);
        unsigned samples = 0, ms = 0;
        voice.getPosition(&samples, UNIT_SAMPLES | UNIT_BUFFERED);
        voice.getPosition(&ms, UNIT_MILLISECONDS);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(ms, c.samples);
    }
    unsigned out = 0;
    EXPECT_EQ(voice.setPosition(1, UNIT_FILE_BYTES), RESULT_BAD_FORMAT);
    EXPECT_EQ(voice.getPosition(&out, UNIT_FILE_BYTES), RESULT_BAD_FORMAT);
    EXPECT_EQ(voice.getPosition(&out, UNIT_LIST_SUBSOUND), RESULT_BAD_ARGUMENT); // no play list
    EXPECT_EQ(voice.getPosition(nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
    // A loop has to lie wholly inside the sound: 100000 is one past the last sample, and 99999 + 2
    // ends at 100001.
    EXPECT_EQ(voice.setLoopRange(100000, 1), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(voice.setLoopRange(99999, 2), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxEmulatedFixture, PlayListPositionsCountWithinTheCurrentEntry) {
    Sample a, b;
    SoundI* slots[2] = {&a, &b};
    // Each entry holds a subsound index and a length. The three start at samples 0, 300 and 500,
    // so position 650 is 150 into the entry with index 2; that is 300 bytes at 2 bytes a sample.
    PlayListEntry list[3] = {{1, 300}, {0, 200}, {1, 300}};
    sound.subSounds = slots;
    sound.subSoundCount = 2;
    sound.playList = list;
    sound.playListLength = 3;
    sound.defaultFrequency = 1000;
    voice.position = 650;
    struct Case {
        unsigned unit, value;
    } cases[] = {{UNIT_LIST_SAMPLES, 150},
                 {UNIT_LIST_MILLISECONDS, 150},
                 {UNIT_LIST_PCM_BYTES, 300},
                 {UNIT_LIST_ENTRY, 2},
                 {UNIT_LIST_SUBSOUND, 2}};
    for (const Case& c : cases) {
        unsigned value = 0;
        EXPECT_EQ(voice.getPosition(&value, c.unit), RESULT_OK);
        EXPECT_EQ(value, c.value) << c.unit;
    }
    slots[0] = nullptr; // an empty slot ends the walk at the second entry
    unsigned entry = 0;
    voice.getPosition(&entry, UNIT_LIST_ENTRY);
    EXPECT_EQ(entry, 1u);
    // The slots and the list are locals of this test, while the sound belongs to the fixture and
    // outlives them, so it must let go of both here.
    sound.subSounds = nullptr;
    sound.playList = nullptr;
    sound.playListLength = sound.subSoundCount = 0;
}

// When both loop bits are given, MODE_NO_LOOP wins. A change to 3D leaves the gains at 0.5; a
// change to 2D sets all four to 1, hence the sum of 4, so that no old distance or doppler value
// acts on a flat sound.
TEST_F(SmxEmulatedFixture, ModeBitsOnAVoiceReset3DGainsWhenMade2D) {
    parent.distanceGain = parent.coneGain = parent.occlusionGain = parent.dopplerPitch = 0.5f;
    voice.setModeBits(MODE_3D_SOUND | MODE_LOOP_FORWARD | MODE_NO_LOOP);
    EXPECT_EQ(voice.mode & (MODE_3D_SOUND | MODE_NO_LOOP | MODE_LOOP_FORWARD), MODE_3D_SOUND | MODE_NO_LOOP);
    EXPECT_EQ(parent.distanceGain, 0.5f);
    voice.setModeBits(MODE_2D_SOUND);
    EXPECT_TRUE(voice.mode & MODE_2D_SOUND);
    EXPECT_EQ(parent.distanceGain + parent.coneGain + parent.occlusionGain + parent.dopplerPitch, 4.0f);
}

// ---- Pool and sound group ---------------------------------------------------------------------------

struct SmxPoolFixture : testing::Test {
    SystemI system;
    ChannelPool* pool = nullptr;
    ChannelReal voices[4];

    void SetUp() override {
        // The pool comes from memNew because release() gives it back. The voices are members of
        // the fixture and stay valid after the pool is gone.
        pool = memNew<ChannelPool>(__FILE__, __LINE__, 0);
        ASSERT_EQ(pool->init(&system, nullptr, 4), RESULT_OK);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(pool->setVoice(i, &voices[i], nullptr), RESULT_OK);
    }
    void TearDown() override { pool->release(); }
    int taken() const {
        int n = 0;
        for (const ChannelReal& v : voices) n += (v.voiceFlags & VOICE_TAKEN) != 0;
        return n;
    }
};

// Index -1 asks for any free voice, searched from 0 upwards. The first three are each unavailable
// for a different reason, so voice 3 is the one found.
TEST_F(SmxPoolFixture, TakesFreeVoicesInOrderSkippingTakenPlayingAndReserved) {
    voices[0].voiceFlags = VOICE_TAKEN;
    voices[1].voiceFlags = VOICE_PLAYING;
    voices[2].voiceFlags = VOICE_RESERVED;
    ChannelReal* out[2] = {};
    int got = -1;
    EXPECT_EQ(pool->allocate(out, -1, 1, &got, false), RESULT_OK);
    EXPECT_EQ(out[0], &voices[3]);
    EXPECT_EQ(voices[3].voiceFlags, unsigned(VOICE_ALLOCATED | VOICE_TAKEN));
    voices[3].voiceFlags = 0;
    // The last argument lets reserved voices be used too. Voice 2 now comes before voice 3 in the
    // search, and taking it uses up its reservation.
    EXPECT_EQ(pool->allocate(out, -1, 2, &got, true), RESULT_OK);
    EXPECT_EQ(out[0], &voices[2]);
    EXPECT_FALSE(voices[2].voiceFlags & VOICE_RESERVED);
}

// Four voices are wanted but one is reserved, so the search ends with three. The count still
// reports those 3, though all have been given back; the stopped flag on voice 0 shows that they
// went back by way of a stop.
TEST_F(SmxPoolFixture, FailuresGiveBackWhatTheyTook) {
    voices[1].voiceFlags = VOICE_RESERVED;
    ChannelReal* out[4] = {};
    int got = -1;
    EXPECT_EQ(pool->allocate(out, -1, 4, &got, false), RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(taken(), 0);
    EXPECT_TRUE(voices[0].voiceFlags & VOICE_STOPPED);

    voices[0].voiceFlags = 0;
    // A given index names one voice, so asking for two from it fails, even though voices 2 and 3
    // are both free.
    EXPECT_EQ(pool->allocate(out, 2, 2, &got, false), RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(taken(), 0);
    EXPECT_EQ(pool->allocate(out, 7, 1, &got, false), RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(pool->allocate(nullptr, -1, 1, &got, false), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(got, 0);
}

// Naming an index takes that voice even while it is playing and taken. Only the stopped flag is
// cleared and the allocated flag added, so what was playing there is left to the caller. The count
// pointer may be null.
TEST_F(SmxPoolFixture, AGivenIndexIsTakenWithoutChecks) {
    voices[2].voiceFlags = VOICE_PLAYING | VOICE_TAKEN | VOICE_STOPPED;
    ChannelReal* out[1] = {};
    EXPECT_EQ(pool->allocate(out, 2, 1, nullptr, false), RESULT_OK);
    EXPECT_EQ(out[0], &voices[2]);
    EXPECT_EQ(voices[2].voiceFlags, unsigned(VOICE_PLAYING | VOICE_TAKEN | VOICE_ALLOCATED));
}

// Allocating for a sound or for a unit raises the pool's count and stopping lowers it. setVoice
// has also written the index and the pool into the voice, which is how the voice finds the count.
TEST_F(SmxPoolFixture, VoicesKeepTheInUseCountAndAccessorsCheckArguments) {
    voices[0].allocForSound();
    voices[1].allocForDsp(nullptr);
    int inUse = 0, count = 0;
    pool->getInUse(&inUse);
    EXPECT_EQ(inUse, 2);
    voices[0].stop(true, true, false);
    pool->getInUse(&inUse);
    EXPECT_EQ(inUse, 1);
    pool->getVoiceCount(&count);
    EXPECT_EQ(count, 4);
    ChannelReal* voice = nullptr;
    EXPECT_EQ(pool->getVoice(3, &voice), RESULT_OK);
    EXPECT_EQ(voice->index, 3);
    EXPECT_EQ(voice->pool, pool);
    EXPECT_EQ(pool->getVoice(4, &voice), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->setVoice(-1, &voices[0], nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->setVoice(0, nullptr, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(pool->getVoiceCount(nullptr), RESULT_BAD_ARGUMENT);
    ChannelPool other;
    EXPECT_EQ(other.init(&system, nullptr, -1), RESULT_BAD_ARGUMENT);
}

// The group sums the playing counts of the sounds linked to it, 2 + 3 = 5. On release it clears
// each sound's pointer and link, so no sound goes on pointing at freed memory.
TEST(SmxSoundGroup, CountsPlayingChannelsOfItsSoundsAndLetsThemGoOnRelease) {
    SoundGroupI* group = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    ASSERT_EQ(group->setName("music"), RESULT_OK);
    Sample a, b;
    a.playingCount = 2;
    b.playingCount = 3;
    for (Sample* s : {&a, &b}) {
        group->sounds.pushBack(&s->groupLink);
        s->soundGroup = group;
    }
    int count = 0;
    EXPECT_EQ(group->getPlayingCount(&count), RESULT_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(group->getPlayingCount(nullptr), RESULT_BAD_ARGUMENT);
    group->release();
    EXPECT_EQ(a.soundGroup, nullptr);
    EXPECT_TRUE(b.groupLink.empty());
}

// Each setGroup puts the sound first in the group's list and the group first in the system's.
// After a and b join, music holds b, then a; once a leaves, the link after b is the list head
// itself, as the list is circular. A null group means the master group, and a sound without a
// system is refused.
TEST(SmxSoundGroup, SettingAGroupMovesSoundAndGroupToTheirListsHeads) {
    SystemI system;
    SoundGroupI master, music, effects;
    system.masterSoundGroup = &master;
    Sample a, b;
    a.system = b.system = &system;
    ASSERT_EQ(a.setGroup(&music), RESULT_OK);
    ASSERT_EQ(b.setGroup(&music), RESULT_OK);
    EXPECT_EQ(music.sounds.next, &b.groupLink);
    ASSERT_EQ(a.setGroup(&effects), RESULT_OK);
    EXPECT_EQ(music.sounds.next, &b.groupLink);
    EXPECT_EQ(music.sounds.next->next, &music.sounds);
    EXPECT_EQ(system.soundGroups.next, &effects.groupListLink);
    ASSERT_EQ(b.setGroup(nullptr), RESULT_OK);
    SoundGroupI* got = nullptr;
    b.getGroup(&got);
    EXPECT_EQ(got, &master);
    EXPECT_TRUE(music.sounds.empty());
    EXPECT_EQ(system.soundGroups.next, &master.groupListLink);
    Sample loose;
    EXPECT_EQ(loose.setGroup(&music), RESULT_NOT_STARTED);
    // Sounds, groups and system are all locals joined by links inside them. They are taken apart
    // before any is destroyed, so no list leads to a dead object.
    a.groupLink.detach();
    b.groupLink.detach();
    for (SoundGroupI* g : {&master, &music, &effects}) g->groupListLink.detach();
}

} // namespace
