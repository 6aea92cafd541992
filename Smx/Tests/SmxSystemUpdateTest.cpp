// The system's update on the fake clock: elapsed time (first update, a wrap of the tick), the clocks
// without a mixer, the output's own update, the listeners' flags, the stream pass in update and on its
// thread, sound-group muting, and the CPU meters.
#include "Smx/src/SmxSystem.h"

#include "Smx/Tests/SmxTestSystem.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxChannelSoftware.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSound.h"

#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Smx;

namespace {

// A stream whose refills are counted (and cost refillMs on the fake clock, or signal a waiter).
class TestFeed : public StreamFeed {
public:
    bool done = false;
    int refills = 0;
    int ended = 0;
    unsigned refillMs = 0;
    OsSemaphore* refilled = nullptr;

    bool finished() const override { return done; }
    Result updateStream() override {
        ++refills;
        if (refillMs) PlatClockFakeAdvance(refillMs);
        if (refilled) osSemaphoreSignal(refilled);
        return RESULT_OK;
    }
    void markEnded() override { ++ended; }
};

class SmxSystemUpdate : public ::testing::Test {
protected:
    SystemI system;

    void SetUp() override {
        logSetHandler([](const char*) {});
        PlatClockFakeStart(1000000, 0);
        ASSERT_EQ(system.setOutput(OUTPUT_SILENT_OFFLINE), RESULT_OK);
    }
    void TearDown() override {
        EXPECT_EQ(system.close(), RESULT_OK);
        PlatClockFakeStop();
        logSetHandler(nullptr);
    }
    void add(TestFeed& feed) {
        osCritEnter(system.streamListLock);
        system.streamChannels.pushBack(&feed.channelLink);
        system.streamSounds.pushBack(&feed.soundLink);
        osCritLeave(system.streamListLock);
    }
    void remove(TestFeed& feed) {
        osCritEnter(system.streamUpdateLock);
        osCritEnter(system.streamListLock);
        feed.channelLink.detach();
        feed.soundLink.detach();
        osCritLeave(system.streamListLock);
        osCritLeave(system.streamUpdateLock);
    }
};

} // namespace

TEST_F(SmxSystemUpdate, WithoutAMixerUpdateAdvancesTheClocks) {
    ASSERT_EQ(system.setOutput(OUTPUT_SILENT), RESULT_OK); // mixes nothing in update
    ASSERT_EQ(system.init(4, INIT_NO_MIXER, nullptr), RESULT_OK);
    ASSERT_EQ(system.update(), RESULT_OK);
    const uint64_t mixed = globals()->mixedTime;
    PlatClockFakeAdvance(250);
    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(system.dspClock, uint64_t(system.outputRate) / 4);
    EXPECT_EQ(globals()->mixedTime - mixed, uint64_t(250) << 32);
    EXPECT_EQ(globals()->lastMixMs, 1000250u);
}

TEST_F(SmxSystemUpdate, TheOfflineOutputMixesOneBlockPerUpdateAndListenersSettle) {
    ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
    const float position[3] = {1, 2, 3};
    ASSERT_EQ(system.set3DListenerAttributes(0, position, nullptr, nullptr, nullptr), RESULT_OK);
    ASSERT_TRUE(system.listeners[0].moved);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(system.dspClock, 3u * unsigned(system.dspBufferLength));
    EXPECT_FALSE(system.listeners[0].moved);
    EXPECT_FALSE(system.listeners[0].turned);
}

TEST_F(SmxSystemUpdate, StreamsInUpdateHaveNoThreadAndAdvanceOnlyWithUpdate) {
    ASSERT_EQ(system.init(4, INIT_STREAMS_IN_UPDATE, nullptr), RESULT_OK);
    EXPECT_FALSE(system.streamThreadRunning);
    TestFeed playing, finished;
    finished.done = true;
    add(playing);
    add(finished);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(playing.refills, 3);
    EXPECT_EQ(playing.ended, 0);
    EXPECT_EQ(finished.refills, 0);
    EXPECT_EQ(finished.ended, 3);
    remove(playing);
    remove(finished);
}

TEST_F(SmxSystemUpdate, TheStreamThreadRefillsWithoutUpdate) {
    // Without a mixer the test holds no graph locks, whose order is not this test's subject.
    ASSERT_EQ(system.init(4, INIT_NO_MIXER, nullptr), RESULT_OK);
    ASSERT_TRUE(system.streamThreadRunning);
    TestFeed feed;
    ASSERT_EQ(osSemaphoreCreate(&feed.refilled), RESULT_OK);
    add(feed);
    // Two passes of the thread, waited for by handshake; no update runs.
    osSemaphoreWait(feed.refilled);
    osSemaphoreWait(feed.refilled);
    float dsp = -1, stream = -1, update = -1, total = -1;
    ASSERT_EQ(system.getCPUUsage(&dsp, &stream, &update, &total), RESULT_OK); // while the thread runs
    EXPECT_FLOAT_EQ(total, dsp + stream + update);
    remove(feed);
    EXPECT_EQ(system.close(), RESULT_OK);
    EXPECT_FALSE(system.streamThreadRunning);
    EXPECT_GE(feed.refills, 2);
    osSemaphoreFree(feed.refilled);
}

TEST(SmxGroupMute, FiveChannelsOfAGroupOfTwoAudible) {
    struct Case {
        float fadeSeconds;
        unsigned elapsedMs;
        float levels[5]; // after one step from full level
    } cases[] = {
        {0.0f, 16, {1, 1, 0, 0, 0}},              // no fade time: at once
        {1.0f, 250, {1, 1, 0.75f, 0.75f, 0.75f}}, // a quarter of a second of a one-second fade
        {0.1f, 250, {1, 1, 0, 0, 0}},             // not past the target
    };
    for (const Case& c : cases) {
        SoundGroupI group;
        group.maxAudible = 2;
        group.behaviour = 1;
        group.fadeSeconds = c.fadeSeconds;
        float level[5] = {1, 1, 1, 1, 1}, target[5] = {1, 1, 1, 1, 1};
        bool changed[5] = {};
        for (int i = 0; i < 5; ++i) changed[i] = stepGroupMute(&group, &level[i], &target[i], c.elapsedMs);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(target[i], i < 2 ? 1.0f : 0.0f) << i;
            EXPECT_FLOAT_EQ(level[i], c.levels[i]) << c.fadeSeconds << " " << i;
            EXPECT_EQ(changed[i], i >= 2) << i;
        }
        EXPECT_EQ(group.audibleCounter, 5);
    }
    // A group that only limits plays (behaviour 0) sets no target; a fade under way still moves.
    SoundGroupI plain;
    plain.maxAudible = 1;
    plain.fadeSeconds = 1.0f;
    float level = 0.5f, target = 1.0f;
    EXPECT_TRUE(stepGroupMute(&plain, &level, &target, 100));
    EXPECT_FLOAT_EQ(level, 0.6f);
    EXPECT_EQ(target, 1.0f);
    EXPECT_EQ(plain.audibleCounter, 0);
}

TEST_F(SmxSystemUpdate, AMutingGroupWithNothingPlayingLeavesTheMutingList) {
    ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
    SoundGroupI* playing = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    SoundGroupI* silent = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    SoundGroupI* stealing = memNew<SoundGroupI>(__FILE__, __LINE__, 0);
    playing->behaviour = silent->behaviour = 1;
    stealing->behaviour = 2;
    SoundI sound, idle, busy;
    sound.playingCount = 3;
    busy.playingCount = 1; // behaviour 2 steals instead of muting, so it leaves whatever plays
    playing->sounds.pushFront(&sound.groupLink);
    silent->sounds.pushFront(&idle.groupLink);
    stealing->sounds.pushFront(&busy.groupLink);
    for (SoundGroupI* g : {playing, silent, stealing}) {
        g->audibleCounter = 7;
        system.mutingSoundGroups.pushBack(&g->groupListLink);
    }

    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(system.mutingSoundGroups.next, &playing->groupListLink);
    EXPECT_EQ(playing->groupListLink.next, &system.mutingSoundGroups);
    EXPECT_EQ(playing->audibleCounter, 0);
    int inPlain = 0;
    for (ListNode* n = system.soundGroups.next; n != &system.soundGroups; n = n->next)
        inPlain += n == &silent->groupListLink || n == &stealing->groupListLink;
    EXPECT_EQ(inPlain, 2);

    // Once its channels stop, the last group leaves too.
    sound.playingCount = 0;
    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_TRUE(system.mutingSoundGroups.empty());
    for (SoundGroupI* g : {playing, silent, stealing}) g->release();
}

namespace {

// A live system on the quiet test output, on the fake clock: update reaches real channels.
class SmxSystemUpdateChannels : public SmxTest::SystemFixture {
protected:
    void SetUp() override {
        logSetHandler([](const char*) {});
        PlatClockFakeStart(1000000, 0);
    }
    void TearDown() override {
        SmxTest::SystemFixture::TearDown();
        PlatClockFakeStop();
        logSetHandler(nullptr);
    }
    unsigned position(unsigned handle) {
        unsigned at = 0;
        EXPECT_EQ(channel(handle)->getPosition(&at, UNIT_SAMPLES), RESULT_OK);
        return at;
    }
};

} // namespace

TEST_F(SmxSystemUpdateChannels, ChannelsAdvanceByTheElapsedTimeFromZeroAndAcrossATickWrap) {
    start(0, 4); // every play keeps time on an emulated voice, a frame a millisecond
    ASSERT_NE(system->softwareOutput, nullptr);
    const unsigned handle = play(sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 1000));
    ASSERT_EQ(system->update(), RESULT_OK); // elapsed 0: the start-virtual mark goes, nothing moves
    EXPECT_EQ(position(handle), 0u);
    PlatClockFakeAdvance(16);
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_EQ(position(handle), 16u);
    PlatClockFakeAdvance(33);
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_EQ(position(handle), 49u);

    // The tick wraps between two updates: 8 ms before the wrap and 12 after.
    PlatClockFakeStop();
    PlatClockFakeStart(0xFFFFFFF8u, 0);
    system->lastUpdateTime = 0xFFFFFFF8u;
    PlatClockFakeAdvance(20);
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_EQ(position(handle), 69u);
}

TEST_F(SmxSystemUpdateChannels, ASoundThatEndsIsStoppedByUpdateAndAFailingStepEndsIt) {
    start(0, 4);
    SampleSoftware* blip = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 10);
    const unsigned handle = play(blip);
    ASSERT_EQ(system->update(), RESULT_OK);
    PlatClockFakeAdvance(11);
    ASSERT_EQ(system->update(), RESULT_OK);
    EXPECT_EQ(blip->playingCount, 0);
    ChannelI* stale = nullptr;
    EXPECT_EQ(validateChannel(handle, &stale), RESULT_BAD_HANDLE);

    system->output->descriptor.update = [](OutputState*) { return RESULT_DEVICE_CALL_FAILED; };
    EXPECT_EQ(system->update(), RESULT_DEVICE_CALL_FAILED);
    system->output->descriptor.update = nullptr;
    EXPECT_EQ(system->update(), RESULT_OK);
}

TEST_F(SmxSystemUpdateChannels, CpuUsageOfUpdateAndStreamsAddsUp) {
    start(0, 4, INIT_STREAMS_IN_UPDATE);
    TestFeed feed;
    feed.refillMs = 4;
    osCritEnter(system->streamListLock);
    system->streamChannels.pushBack(&feed.channelLink);
    system->streamSounds.pushBack(&feed.soundLink);
    osCritLeave(system->streamListLock);
    // Each 40 ms frame: a 10 ms sound played the frame before ends in update, whose end callback costs
    // 10 ms; then 4 ms of stream refill.
    SoundI* blip = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 10);
    for (int i = 0; i < 400; ++i) {
        ChannelI* c = channel(play(blip));
        ASSERT_NE(c, nullptr);
        c->callbacks[CHANNEL_CALLBACK_END] = [](unsigned, int, void*, int, int) {
            PlatClockFakeAdvance(10);
            return RESULT_OK;
        };
        ASSERT_EQ(system->update(), RESULT_OK);
        PlatClockFakeAdvance(26);
    }
    float dsp = -1, stream = -1, update = -1, total = -1;
    ASSERT_EQ(system->getCPUUsage(&dsp, &stream, &update, &total), RESULT_OK);
    EXPECT_NEAR(update, 25.0f, 0.5f);
    EXPECT_NEAR(stream, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(total, dsp + stream + update);
    EXPECT_EQ(system->getCPUUsage(nullptr, nullptr, nullptr, &total), RESULT_OK);
    EXPECT_FLOAT_EQ(total, dsp + stream + update);
    osCritEnter(system->streamUpdateLock);
    osCritEnter(system->streamListLock);
    feed.channelLink.detach();
    feed.soundLink.detach();
    osCritLeave(system->streamListLock);
    osCritLeave(system->streamUpdateLock);
}

TEST_F(SmxSystemUpdateChannels, AGroupOfTwoAudibleMutesItsThreeLeastImportantChannels) {
    struct Case {
        float fadeSeconds;
        unsigned frameMs;
        float mutedLevel; // of the three least important after one frame
    } cases[] = {
        {0.0f, 16, 0.0f},   // no fade time: at once
        {1.0f, 250, 0.75f}, // a quarter of a second of a one-second fade
        {0.1f, 250, 0.0f},  // not past the target
    };
    start(8, 8);
    SoundGroupI* group = nullptr;
    ASSERT_EQ(system->createSoundGroup("limited", &group), RESULT_OK);
    group->maxAudible = 2;
    group->behaviour = 1;
    SoundI* s = sound(MODE_SOFTWARE_MIX | MODE_2D_SOUND, 100000);
    ASSERT_EQ(s->setGroup(group), RESULT_OK);
    for (const Case& k : cases) {
        group->fadeSeconds = k.fadeSeconds;
        group->maxAudible = -1; // all five start audible; the limit comes after
        // Louder is more important: channel i plays at 1 - i/10.
        ChannelI* c[5] = {};
        for (int i = 0; i < 5; ++i) {
            c[i] = channel(play(s));
            ASSERT_NE(c[i], nullptr);
            ASSERT_FALSE(isVirtual(c[i]));
            ASSERT_EQ(c[i]->setVolume(1.0f - 0.1f * float(i), false), RESULT_OK);
        }
        group->maxAudible = 2;
        ASSERT_EQ(system->mutingSoundGroups.next, &group->groupListLink); // the plays put it there
        ASSERT_EQ(system->update(), RESULT_OK);                           // the targets
        PlatClockFakeAdvance(k.frameMs);
        ASSERT_EQ(system->update(), RESULT_OK); // one frame of fade
        for (int i = 0; i < 5; ++i) {
            const float level = i < 2 ? 1.0f : k.mutedLevel;
            EXPECT_EQ(c[i]->fadeTarget, i < 2 ? 1.0f : 0.0f) << k.fadeSeconds << " " << i;
            EXPECT_FLOAT_EQ(c[i]->fadeVolume, level) << k.fadeSeconds << " " << i;
            // The volume was applied again: the voice's gain carries the fade.
            auto* voice = static_cast<ChannelSoftware*>(c[i]->voices[0]);
            EXPECT_FLOAT_EQ(voice->headConnection->volume.load(), c[i]->volume * level)
                << k.fadeSeconds << " " << i;
        }
        for (ChannelI* one : c) ASSERT_EQ(one->stop(), RESULT_OK);
        mix(); // the stopped voices come free
    }
    group->release();
}
