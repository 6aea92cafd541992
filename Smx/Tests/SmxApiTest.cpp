// The public functions: the table of live systems and its limit, the three kinds of handle and how each
// wrong one is answered, and a host's path from create to a playing, stopped channel.
#include "Smx/SmxApi.h"

#include "SmxTestSystem.h"

#include <cmath>

using namespace SmxTest;

namespace {

// A system made through the public layer on the test output, with software samples added to its sounds.
class SmxApi : public testing::Test {
protected:
    // Stays null when creation fails in SetUp. googletest still runs TearDown after a fatal
    // failure there, so the null check in TearDown is what keeps a handle that was never made from
    // being released.
    HSmxSystem system = nullptr;
    void SetUp() override {
        ASSERT_EQ(SmxSystemCreate(&system), RESULT_OK);
        // The output is chosen here but SmxSystemInit is left to each test, so a test can set
        // software channels first or use a system that was never initialised.
        ASSERT_EQ(UseTestOutput(system), RESULT_OK);
    }
    void TearDown() override {
        if (system) EXPECT_EQ(SmxSystemRelease(system), RESULT_OK);
    }
    // Returns the sample as a plain sound handle, or null when it could not be made. Only addSound
    // puts it among the system's live sounds, which the public calls search before accepting a
    // handle.
    HSmxSound sound(unsigned frames = 1000) {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = 1;
        d.lengthPcm = frames;
        SampleSoftware* made = nullptr;
        EXPECT_EQ(createSoftwareSample(system, MODE_SOFTWARE_MIX | MODE_2D_SOUND, &d, &made), RESULT_OK);
        if (made) system->addSound(made);
        return made;
    }
};

} // namespace

TEST(SmxApiSystems, FifteenLiveSystemsAndTheIndexOfAReleasedOneReused) {
    HSmxSystem systems[15] = {};
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(SmxSystemCreate(&systems[i]), RESULT_OK) << i;
        // Indices run from 1 to 15 because a channel handle keeps the system's index in four bits.
        EXPECT_EQ(systems[i]->systemIndex, i + 1);
    }
    // Starts non-null so that the null check below proves the refused call wrote to it.
    HSmxSystem sixteenth = reinterpret_cast<HSmxSystem>(1);
    EXPECT_EQ(SmxSystemCreate(&sixteenth), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(sixteenth, nullptr);
    EXPECT_EQ(SmxSystemCreate(nullptr), RESULT_BAD_ARGUMENT);

    // The other fourteen systems stay alive, so index 3 is the only one free and the next create
    // must receive it.
    EXPECT_EQ(SmxSystemRelease(systems[2]), RESULT_OK);
    ASSERT_EQ(SmxSystemCreate(&systems[2]), RESULT_OK);
    EXPECT_EQ(systems[2]->systemIndex, 3);
    for (HSmxSystem s : systems) EXPECT_EQ(SmxSystemRelease(s), RESULT_OK);
}

TEST(SmxApiSystems, ReleasedUnknownAndNullSystemHandles) {
    HSmxSystem released = nullptr;
    ASSERT_EQ(SmxSystemCreate(&released), RESULT_OK);
    ASSERT_EQ(SmxSystemRelease(released), RESULT_OK);
    SystemI unknown; // never in the list
    int count = 0;
    unsigned handle = 0;
    // The cast gives the null the same type as the other two entries, which the braced list needs
    // to deduce its element type.
    for (HSmxSystem bad : {released, &unknown, static_cast<HSmxSystem>(nullptr)}) {
        EXPECT_EQ(SmxSystemRelease(bad), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSystemSetOutput(bad, OUTPUT_SILENT), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSystemGetNumDrivers(bad, &count), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSystemSetSoftwareChannels(bad, 4), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSystemInit(bad, 4, 0, nullptr), RESULT_BAD_HANDLE);
        // The sound is null too, yet the answer is about the system: its handle is checked first.
        // On a live system a null sound gives RESULT_BAD_ARGUMENT.
        EXPECT_EQ(SmxSystemPlaySound(bad, CHANNEL_PICK, nullptr, false, &handle), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSystemGetChannel(bad, 0, &handle), RESULT_BAD_HANDLE);
    }
}

TEST_F(SmxApi, ChannelHandlesOfNoSystemAndOfAnUninitialisedOne) {
    // Both outputs start with values other than the expected ones, so false and 0 show that a
    // failed handle check still writes them.
    bool playing = true;
    unsigned position = 9;
    // System 15, slot 1, generation 1, which is 0xF0010001. No system with index 15 is alive here.
    const unsigned ofNoSystem = (15u << 28) | (1u << 16) | 1;
    const unsigned ofThisSystem = (unsigned(system->systemIndex) << 28) | 1;
    EXPECT_EQ(SmxChannelIsPlaying(ofNoSystem, &playing), RESULT_BAD_HANDLE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(SmxChannelGetPosition(ofNoSystem, &position, UNIT_SAMPLES), RESULT_BAD_HANDLE);
    EXPECT_EQ(position, 0u);
    // The index now leads to a live system, so the answer changes from a bad handle to one that
    // has not been initialised.
    EXPECT_EQ(SmxChannelStop(ofThisSystem), RESULT_NOT_STARTED);
    EXPECT_EQ(SmxChannelSetVolume(ofThisSystem, 0.5f), RESULT_NOT_STARTED);
}

TEST_F(SmxApi, AHostsPathFromInitToAStoppedChannel) {
    ASSERT_EQ(SmxSystemSetSoftwareChannels(system, 4), RESULT_OK);
    ASSERT_EQ(SmxSystemInit(system, 16, 0, nullptr), RESULT_OK);
    HSmxSound s = sound();
    HSmxChannel channel = 0;
    // Started paused, so the setters below act before the channel is let run.
    ASSERT_EQ(SmxSystemPlaySound(system, CHANNEL_PICK, s, true, &channel), RESULT_OK);
    // CHANNEL_PICK on 16 free channels takes the last slot, 15. The SmxSystemGetChannel call
    // further down relies on that number.
    EXPECT_EQ(channelHandleSlot(channel), 15);
    EXPECT_EQ(SmxChannelSetVolume(channel, 0.5f), RESULT_OK);
    EXPECT_EQ(SmxChannelSetFrequency(channel, 22050.0f), RESULT_OK);
    EXPECT_EQ(SmxChannelSetPan(channel, 0.5f), RESULT_OK);
    EXPECT_EQ(SmxChannelSetLoopCount(channel, -1), RESULT_OK);
    // The sound was made with MODE_2D_SOUND, and that decides the answer even though both vectors
    // are absent.
    EXPECT_EQ(SmxChannelSet3DAttributes(channel, nullptr, nullptr), RESULT_NOT_3D);
    EXPECT_EQ(SmxChannelSet3DMinMaxDistance(channel, 1, 2), RESULT_NOT_3D);
    EXPECT_EQ(SmxChannelSetPaused(channel, false), RESULT_OK);
    ChannelI* c = nullptr;
    // Turns the number back into the channel object, so the fields written by the setters can be
    // read directly.
    ASSERT_EQ(validateChannel(channel, &c), RESULT_OK);
    EXPECT_EQ(c->volume, 0.5f);
    EXPECT_EQ(c->frequency, 22050.0f);
    EXPECT_EQ(c->pan, 0.5f);
    EXPECT_FALSE(c->flags & CHANNEL_FLAG_PAUSED);
    bool playing = false;
    EXPECT_EQ(SmxChannelIsPlaying(channel, &playing), RESULT_OK);
    EXPECT_TRUE(playing);
    unsigned position = 1;
    EXPECT_EQ(SmxChannelGetPosition(channel, &position, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(position, 0u);

    HSmxChannel bySlot = 0;
    // Fetched while the channel still plays and used after the stop, to compare a handle by slot
    // with the handle of one play.
    ASSERT_EQ(SmxSystemGetChannel(system, 15, &bySlot), RESULT_OK);
    EXPECT_EQ(SmxChannelStop(channel), RESULT_OK);
    EXPECT_EQ(SmxChannelIsPlaying(channel, &playing), RESULT_BAD_HANDLE); // stale
    EXPECT_FALSE(playing);
    // Generation 0 reaches the slot, whose channel now waits for its next play under another handle.
    playing = true;
    EXPECT_EQ(SmxChannelIsPlaying(bySlot, &playing), RESULT_CHANNEL_REUSED);
    EXPECT_FALSE(playing);
    EXPECT_EQ(SmxChannelSetVolume(bySlot, 0.25f), RESULT_OK); // kept for its next play; it stays free
    ChannelI* freed = nullptr;
    ASSERT_EQ(validateChannel(bySlot, &freed), RESULT_OK);
    // An empty link means the channel was not put back in use by the volume call.
    EXPECT_TRUE(freed->priorityLink.empty());
    EXPECT_EQ(SmxSoundRelease(s), RESULT_OK);
}

TEST_F(SmxApi, ReleasedAndUnknownSounds) {
    ASSERT_EQ(SmxSystemInit(system, 4, 0, nullptr), RESULT_OK);
    HSmxSound s = sound();
    HSmxChannel channel = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, CHANNEL_PICK, s, false, &channel), RESULT_OK);
    void* a = nullptr;
    void* b = nullptr;
    unsigned la = 0, lb = 0;
    // Set by hand to imitate a sound that is still opening. It must return to OPEN_DONE before the
    // lock below can succeed.
    s->openState = OPEN_QUEUED;
    EXPECT_EQ(SmxSoundLock(s, 0, 4, &a, &b, &la, &lb), RESULT_STILL_OPENING);
    EXPECT_EQ(a, nullptr);
    s->openState = OPEN_DONE;
    // Four bytes are two frames of this 16-bit mono sample. The unlock takes back the same regions
    // and lengths the lock gave.
    ASSERT_EQ(SmxSoundLock(s, 0, 4, &a, &b, &la, &lb), RESULT_OK);
    EXPECT_EQ(SmxSoundUnlock(s, a, b, la, lb), RESULT_OK);
    ASSERT_EQ(SmxSoundRelease(s), RESULT_OK);
    bool playing = true;
    EXPECT_EQ(SmxChannelIsPlaying(channel, &playing), RESULT_BAD_HANDLE); // its channel stopped with it

    // A real object that never went through addSound, so its address is valid but belongs to no
    // live sound.
    SampleSoftware notAdded;
    for (HSmxSound bad : {s, static_cast<HSmxSound>(&notAdded)}) {
        // Reset on each round, so the 0 is shown to be written for both handles.
        channel = 5;
        EXPECT_EQ(SmxSystemPlaySound(system, CHANNEL_PICK, bad, false, &channel), RESULT_BAD_HANDLE);
        EXPECT_EQ(channel, 0u);
    }
    // Null is a bad argument to play, whereas release, lock and unlock below answer it as a bad
    // handle.
    EXPECT_EQ(SmxSystemPlaySound(system, CHANNEL_PICK, nullptr, false, &channel), RESULT_BAD_ARGUMENT);
    for (HSmxSound bad : {s, static_cast<HSmxSound>(&notAdded), static_cast<HSmxSound>(nullptr)}) {
        EXPECT_EQ(SmxSoundRelease(bad), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSoundLock(bad, 0, 4, &a, &b, &la, &lb), RESULT_BAD_HANDLE);
        EXPECT_EQ(SmxSoundUnlock(bad, a, b, la, lb), RESULT_BAD_HANDLE);
    }
}

TEST_F(SmxApi, TheSameChannelOfAnotherSystemIsNotTouched) {
    ASSERT_EQ(SmxSystemInit(system, 4, 0, nullptr), RESULT_OK);
    HSmxSystem other = nullptr;
    ASSERT_EQ(SmxSystemCreate(&other), RESULT_OK);
    ASSERT_EQ(UseTestOutput(other), RESULT_OK);
    ASSERT_EQ(SmxSystemInit(other, 4, 0, nullptr), RESULT_OK);
    HSmxSound ours = sound();
    HSmxChannel here = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, CHANNEL_PICK, ours, false, &here), RESULT_OK);

    // The fixture's sound() makes samples for its own system only, so the second system's sample
    // is built and added here.
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 1;
    d.lengthPcm = 100;
    SampleSoftware* theirs = nullptr;
    ASSERT_EQ(createSoftwareSample(other, MODE_SOFTWARE_MIX | MODE_2D_SOUND, &d, &theirs), RESULT_OK);
    other->addSound(theirs);
    // Goes in as the first system's handle. CHANNEL_SAME must take the channel from the system
    // being played on, so the handle that comes back carries the other system's index in bits
    // 28-31.
    HSmxChannel there = here;
    ASSERT_EQ(SmxSystemPlaySound(other, CHANNEL_SAME, theirs, false, &there), RESULT_OK);
    EXPECT_EQ(channelHandleSystem(there), unsigned(other->systemIndex));
    bool playing = false;
    EXPECT_EQ(SmxChannelIsPlaying(here, &playing), RESULT_OK);
    EXPECT_TRUE(playing);
    // The first system's sound still counts its one play, so the second play did not take over its
    // channel.
    EXPECT_EQ(ours->playingCount, 1);
    EXPECT_EQ(SmxSoundRelease(theirs), RESULT_OK);
    EXPECT_EQ(SmxSystemRelease(other), RESULT_OK);
    EXPECT_EQ(SmxSoundRelease(ours), RESULT_OK);
}
