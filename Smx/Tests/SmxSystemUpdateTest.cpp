// The system's update on the fake clock: elapsed time (first update, a wrap of the tick), the clocks
// without a mixer, the output's own update, the listeners' flags, the stream pass in update and on its
// thread, sound-group muting, and the CPU meters.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSound.h"

#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Smx;

namespace {

std::vector<unsigned> s_elapsed;
unsigned s_workMs = 0; // what the channel pass costs on the fake clock

Result RecordPass(SystemI*, unsigned elapsedMs) {
    s_elapsed.push_back(elapsedMs);
    if (s_workMs) PlatClockFakeAdvance(s_workMs);
    return RESULT_OK;
}

Result FailingPass(SystemI*, unsigned) {
    return RESULT_BAD_HANDLE;
}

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
        s_elapsed.clear();
        s_workMs = 0;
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

TEST_F(SmxSystemUpdate, ElapsedTimeStartsAtZeroAndSurvivesATickWrap) {
    EXPECT_EQ(system.update(), RESULT_NOT_STARTED);
    ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
    system.channelPass = RecordPass;
    ASSERT_EQ(system.update(), RESULT_OK);
    PlatClockFakeAdvance(16);
    ASSERT_EQ(system.update(), RESULT_OK);
    PlatClockFakeAdvance(33);
    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(s_elapsed, (std::vector<unsigned>{0, 16, 33}));

    // The tick wraps between two updates: 8 ms before the wrap and 12 after.
    PlatClockFakeStop();
    PlatClockFakeStart(0xFFFFFFF8u, 0);
    system.lastUpdateTime = 0xFFFFFFF8u;
    PlatClockFakeAdvance(20);
    s_elapsed.clear();
    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_EQ(s_elapsed, (std::vector<unsigned>{20}));

    system.channelPass = FailingPass;
    EXPECT_EQ(system.update(), RESULT_BAD_HANDLE);
}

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

TEST_F(SmxSystemUpdate, CpuUsageOfUpdateAndStreamsAddsUp) {
    ASSERT_EQ(system.init(4, INIT_STREAMS_IN_UPDATE, nullptr), RESULT_OK);
    system.channelPass = RecordPass;
    TestFeed feed;
    feed.refillMs = 4;
    add(feed);
    // Each 40 ms frame: 10 ms of update, then 4 ms of stream refill.
    s_workMs = 10;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(system.update(), RESULT_OK);
        PlatClockFakeAdvance(26);
    }
    float dsp = -1, stream = -1, update = -1, total = -1;
    ASSERT_EQ(system.getCPUUsage(&dsp, &stream, &update, &total), RESULT_OK);
    EXPECT_NEAR(update, 25.0f, 0.5f);
    EXPECT_NEAR(stream, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(total, dsp + stream + update);
    EXPECT_EQ(system.getCPUUsage(nullptr, nullptr, nullptr, &total), RESULT_OK);
    EXPECT_FLOAT_EQ(total, dsp + stream + update);
    remove(feed);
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
    static int s_walks;
    s_walks = 0;
    system.mutingPass = [](SystemI*, unsigned) {
        ++s_walks;
        return RESULT_OK;
    };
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
    EXPECT_EQ(s_walks, 1);
    EXPECT_EQ(system.mutingSoundGroups.next, &playing->groupListLink);
    EXPECT_EQ(playing->groupListLink.next, &system.mutingSoundGroups);
    EXPECT_EQ(playing->audibleCounter, 0);
    int inPlain = 0;
    for (ListNode* n = system.soundGroups.next; n != &system.soundGroups; n = n->next)
        inPlain += n == &silent->groupListLink || n == &stealing->groupListLink;
    EXPECT_EQ(inPlain, 2);

    // Once its channels stop, the last group leaves too and the walk no longer runs.
    sound.playingCount = 0;
    ASSERT_EQ(system.update(), RESULT_OK);
    EXPECT_TRUE(system.mutingSoundGroups.empty());
    EXPECT_EQ(s_walks, 1);
    for (SoundGroupI* g : {playing, silent, stealing}) g->release();
}
