// EventPoolTest.cpp: contexts on the real worker pool: the frame limiter's pacing on the pinned worker, and
// a quit requested from another thread.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Gamepad/PlatGamepadFake.h"
#include "Platform/Kernel/PlatThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned PASSES = 600;

uint64_t s_frameStarts[PASSES];
uint32_t s_threads[PASSES];
unsigned s_passes = 0;

void Frame(const EventHdr*, const void*) {
    if (s_passes >= PASSES) return;
    s_frameStarts[s_passes] = EventContextGetActive()->frameStartUs;
    s_threads[s_passes] = PlatThreadCurrentTid();
    if (++s_passes == PASSES) EventContextQuit();
}

std::mutex s_lock;
std::condition_variable s_started;
unsigned s_startCount = 0;

void CountStart(const EventHdr*, const void*) {
    std::lock_guard<std::mutex> guard(s_lock);
    ++s_startCount;
    s_started.notify_all();
}

} // namespace

// The pool of this test program starts with 4 workers, 2 of which may run idle procedures at a time.
class EventPool : public ::testing::Test {
protected:
    void SetUp() override {
        EvtTestSetHooks(nullptr);
        EvtTestReset();
        ExeTestStopPool();
        ExeTestSetProcessorCount(2);
        // Why: every pass polls the gamepads; the tests must not depend on what is plugged into the machine.
        PlatGamepadSetFake(&m_noGamepads);
    }
    void TearDown() override {
        ExeTestStopPool();
        ExeTestSetProcessorCount(0);
        EvtTestReset();
        PlatGamepadSetFake(nullptr);
    }

    CPlatGamepadFake m_noGamepads;
};

TEST_F(EventPool, LimiterPacesPassesOnOneWorker) {
    s_passes = 0;
    EventSetFrameRateLimit(60);
    EventContextCreate([](const EventHdr*, const void*) { EventRegisterHandler(EVENT_TIME_STEP, Frame, 0); },
                       0, nullptr, nullptr);
    // Returns when the last context ended: the 600th frame asked its context to quit.
    ExeRun();
    ASSERT_EQ(s_passes, PASSES);
    EXPECT_EQ(EvtTestContextCount(), 0u);
    uint64_t shortest = ~0ull;
    for (unsigned i = 1; i < PASSES; ++i) {
        const uint64_t gap = s_frameStarts[i] - s_frameStarts[i - 1];
        if (gap < shortest) shortest = gap;
        EXPECT_EQ(s_threads[i], s_threads[0]) << "pass " << i << " left its worker";
    }
    EXPECT_GE(shortest, 16666u);
}

TEST_F(EventPool, QuitFromAnotherThreadEndsEveryContext) {
    s_startCount = 0;
    EventContextCreate(CountStart, 0, nullptr, nullptr);
    EventContextCreate(CountStart, 0, nullptr, nullptr);
    // Another thread asks for the quit once both contexts run; the pool's workers start idling only once
    // this thread hands itself to the layer.
    std::thread quitter([] {
        std::unique_lock<std::mutex> guard(s_lock);
        s_started.wait(guard, [] { return s_startCount == 2; });
        guard.unlock();
        EventPostQuit();
    });
    ExeRun();
    quitter.join();
    EXPECT_EQ(EvtTestContextCount(), 0u);
}
