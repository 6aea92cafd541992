// The timer-driven feed on a test device whose play position the test moves: the timer's period, the
// blocks each tick mixes, errors of the device, and stopping against a tick in progress.
#include "Smx/src/SmxOutputTimer.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatAudioTimerLocal.h"
#include "Platform/Clock/PlatClockFake.h"

#include <atomic>
#include <thread>

using namespace SmxTest;

namespace {

// A ring of float frames whose position the test sets; it records what was locked and unlocked.
struct FeedDevice {
    std::vector<float> ring;
    unsigned position = 0;
    int positionCalls = 0;
    std::vector<unsigned> lockedOffsets;
    int unlocks = 0;
    Result positionResult = RESULT_OK;
    Result lockResult = RESULT_OK;
    bool noRoom = false; // the lock hands out no region
    unsigned lockWorkMs = 0; // time the lock takes on the fake clock
    // Handshake for the stop test: the lock signals `entered` and waits for `release`.
    OsSemaphore* entered = nullptr;
    OsSemaphore* release = nullptr;
    std::atomic<bool> tickDone{false};
};

FeedDevice* FeedDeviceOf(OutputState* state) {
    return (FeedDevice*)state->pluginData;
}

Result FeedPosition(OutputState* state, unsigned* samples) {
    FeedDevice* device = FeedDeviceOf(state);
    ++device->positionCalls;
    *samples = device->position;
    return device->positionResult;
}

Result FeedLock(OutputState* state, unsigned offset, unsigned length, void** p1, void** p2, unsigned* l1,
                unsigned* l2) {
    FeedDevice* device = FeedDeviceOf(state);
    if (device->entered) {
        osSemaphoreSignal(device->entered);
        osSemaphoreWait(device->release);
    }
    if (device->lockResult != RESULT_OK) return device->lockResult;
    if (device->lockWorkMs) PlatClockFakeAdvance(device->lockWorkMs);
    device->lockedOffsets.push_back(offset);
    *p1 = device->noRoom ? nullptr : (char*)device->ring.data() + offset;
    *l1 = device->noRoom ? 0 : length;
    *p2 = nullptr;
    *l2 = 0;
    return RESULT_OK;
}

Result FeedUnlock(OutputState* state, void*, void*, unsigned, unsigned) {
    FeedDevice* device = FeedDeviceOf(state);
    ++device->unlocks;
    device->tickDone = true;
    return RESULT_OK;
}

} // namespace

class SmxOutputTimer : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        system.dspBufferCount = 4;
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        output.system = &system;
        output.state.pluginData = &device;
        output.state.readFromMixer = Output::readFromMixer;
        output.descriptor.getPlayPosition = FeedPosition;
        output.descriptor.lockBuffer = FeedLock;
        output.descriptor.unlockBuffer = FeedUnlock;
        device.ring.assign(size_t(4) * 16 * 2, -1.0f);
        feed.output = &output;
        PlatAudioTimerSetManual(true);
    }
    void TearDown() override {
        feed.stopFeed();
        PlatAudioTimerSetManual(false);
        GraphFixture::TearDown();
    }

    static constexpr unsigned BLOCK_BYTES = 16 * 2 * sizeof(float);
    FeedDevice device;
    Output output;
    OutputTimer feed;
};

TEST_F(SmxOutputTimer, PeriodIsAThirdOfABlockBetweenOneAndTenMs) {
    struct Case {
        int blockLength;
        unsigned periodMs;
    };
    for (Case c : {Case{1024, 10}, Case{512, 3}, Case{16, 1}, Case{2646, 10}}) { // 23.2, 3.87, 0.12, 60 ms
        SCOPED_TRACE(c.blockLength);
        system.dspBufferLength = c.blockLength;
        system.outputRate = 44100;
        ASSERT_EQ(feed.startFeed(), RESULT_OK);
        EXPECT_EQ(feed.periodMs, c.periodMs);
        EXPECT_EQ(PlatAudioTimerPeriodMs(feed.timerId), c.periodMs);
        EXPECT_EQ(feed.stopFeed(), RESULT_OK);
        EXPECT_EQ(feed.timerId, nullptr);
    }
}

TEST_F(SmxOutputTimer, EachTickMixesTheBlocksThePositionHasPassed) {
    ASSERT_EQ(feed.startFeed(), RESULT_OK);
    EXPECT_EQ(PlatAudioTimerStepAll(), 1); // position 0 lies in block 0, the one to mix next: nothing
    EXPECT_EQ(device.positionCalls, 1);
    EXPECT_TRUE(device.lockedOffsets.empty());
    EXPECT_TRUE(feed.threadRaised);

    device.position = 3 * 16 + 5; // the device plays block 3
    PlatAudioTimerStepAll();
    EXPECT_EQ(device.lockedOffsets, (std::vector<unsigned>{0, BLOCK_BYTES, 2 * BLOCK_BYTES}));
    EXPECT_EQ(device.unlocks, 3);
    EXPECT_EQ(feed.nextBlock, 3);
    EXPECT_EQ(device.ring[0], 1.0f);
    EXPECT_EQ(device.ring[3 * 32], -1.0f); // the block being played is left alone

    device.lockedOffsets.clear();
    device.position = 3 * 16 + 15; // still inside block 3, the next one to mix: nothing
    PlatAudioTimerStepAll();
    EXPECT_TRUE(device.lockedOffsets.empty());
    device.position = 4 * 16 + 1; // wrapped to block 0
    PlatAudioTimerStepAll();
    EXPECT_EQ(device.lockedOffsets, (std::vector<unsigned>{3 * BLOCK_BYTES}));
    EXPECT_EQ(feed.nextBlock, 0);
}

// The system's mixer meter counts each tick's work: a tick busy 10 ms of every 40 reads a quarter.
TEST_F(SmxOutputTimer, EachTickIsMeteredAsTheMixersWork) {
    PlatClockFakeStart(1000000, 0);
    device.lockWorkMs = 10;
    ASSERT_EQ(feed.startFeed(), RESULT_OK);
    for (int i = 1; i <= 400; ++i) {
        PlatClockFakeAdvance(30);
        device.position = unsigned(i % 4) * 16; // the device has played one more block
        PlatAudioTimerStepAll();
    }
    EXPECT_EQ(device.unlocks, 400);
    float usage = 0;
    ASSERT_EQ(system.dspTimer.getUsage(&usage), RESULT_OK);
    EXPECT_NEAR(usage, 25.0f, 0.5f);
    EXPECT_FALSE(system.dspTimer.running);
    feed.stopFeed();
    PlatClockFakeStop();
}

TEST_F(SmxOutputTimer, DeviceErrorsEndTheTickAndTheNextRetries) {
    ASSERT_EQ(feed.startFeed(), RESULT_OK);
    device.position = 2 * 16;
    device.positionResult = RESULT_DEVICE_CALL_FAILED;
    EXPECT_EQ(feed.mixStep(), RESULT_DEVICE_CALL_FAILED);
    EXPECT_TRUE(device.lockedOffsets.empty());
    device.positionResult = RESULT_OK;
    device.lockResult = RESULT_DEVICE_CALL_FAILED;
    EXPECT_EQ(feed.mixStep(), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(feed.nextBlock, 0);
    device.lockResult = RESULT_OK;
    device.noRoom = true; // a full device: nothing is mixed, the block stays due
    EXPECT_NE(feed.mixStep(), RESULT_OK);
    EXPECT_EQ(device.unlocks, 0);
    EXPECT_EQ(feed.nextBlock, 0);
    EXPECT_EQ(system.dspClock, 0u);
    device.noRoom = false;
    EXPECT_EQ(feed.mixStep(), RESULT_OK);
    EXPECT_EQ(feed.nextBlock, 2);
    EXPECT_EQ(system.dspClock, 32u);
}

TEST_F(SmxOutputTimer, APendingTickAfterStopDoesNothing) {
    ASSERT_EQ(feed.startFeed(), RESULT_OK);
    ASSERT_EQ(feed.stopFeed(), RESULT_OK);
    device.position = 2 * 16;
    OutputTimer::tick(&feed);
    EXPECT_EQ(feed.mixStep(), RESULT_OK);
    EXPECT_EQ(device.positionCalls, 0);
    EXPECT_EQ(PlatAudioTimerStepAll(), 0);
}

TEST_F(SmxOutputTimer, StartWithoutASystemRefuses) {
    output.system = nullptr;
    EXPECT_EQ(feed.startFeed(), RESULT_NOT_STARTED);
    EXPECT_EQ(feed.timerId, nullptr);
}

// A tick blocked inside the device when stop begins: stop returns only after that tick has finished.
TEST_F(SmxOutputTimer, ThreadStopWaitsOutARunningTick) {
    ASSERT_EQ(feed.startFeed(), RESULT_OK);
    ASSERT_EQ(osSemaphoreCreate(&device.entered), RESULT_OK);
    ASSERT_EQ(osSemaphoreCreate(&device.release), RESULT_OK);
    device.position = 16;
    std::thread timerThread([this] { OutputTimer::tick(&feed); });
    osSemaphoreWait(device.entered); // the tick holds the feed's lock inside the device
    std::atomic<bool> sawTickDone{false};
    std::thread stopper([&] {
        feed.stopFeed();
        sawTickDone = device.tickDone.load();
    });
    osSemaphoreSignal(device.release);
    stopper.join();
    timerThread.join();
    EXPECT_TRUE(sawTickDone.load());
    EXPECT_EQ(device.unlocks, 1);
    osSemaphoreFree(device.entered);
    osSemaphoreFree(device.release);
}
