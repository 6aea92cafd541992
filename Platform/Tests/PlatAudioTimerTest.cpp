// The periodic audio timer: a real thread ticking until stopped, and the manual timers tests step.
#include "Platform/Audio/PlatAudioTimerLocal.h"

#include "Platform/Kernel/PlatEvent.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

struct Ticks {
    std::atomic<int> count{0};
    int wanted = 0;
    CPlatEvent reached{true}; // set once count reaches wanted
};

void Count(void* param) {
    Ticks* ticks = (Ticks*)param;
    if (++ticks->count == ticks->wanted) ticks->reached.Set();
}

} // namespace

TEST(PlatAudioTimer, ThreadTicksUntilStopped) {
    Ticks ticks;
    ticks.wanted = 3;
    PlatAudioTimer* timer = PlatAudioTimerStart(1, Count, &ticks);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(PlatAudioTimerPeriodMs(timer), 1u);
    ASSERT_TRUE(ticks.reached.Wait(PLAT_WAIT_INFINITE));
    PlatAudioTimerStop(timer); // waits out a tick in progress
    const int stopped = ticks.count.load();
    EXPECT_GE(stopped, 3);
    EXPECT_EQ(PlatAudioTimerStepAll(), 0); // a thread timer is not stepped by hand
    EXPECT_EQ(ticks.count.load(), stopped);
}

namespace {
struct SelfStop {
    PlatAudioTimer* timer = nullptr;
    CPlatEvent published{true};
    CPlatEvent done{true};
    std::atomic<int> count{0};
};
// Static: the timer thread still runs for a moment after its last touch of the record.
SelfStop s_self;
void StopFromInside(void* param) {
    SelfStop* self = (SelfStop*)param;
    if (++self->count > 1) return;
    self->published.Wait(PLAT_WAIT_INFINITE); // the timer pointer is stored before the first tick uses it
    PlatAudioTimerStop(self->timer);
    self->done.Set();
}
} // namespace

// The thread cannot wait for itself: it ends after the tick and frees the timer (LeakSanitizer would
// report the record otherwise).
TEST(PlatAudioTimer, StopFromItsOwnTickEndsTheThread) {
    s_self.timer = PlatAudioTimerStart(1, StopFromInside, &s_self);
    ASSERT_NE(s_self.timer, nullptr);
    s_self.published.Set();
    ASSERT_TRUE(s_self.done.Wait(PLAT_WAIT_INFINITE));
    EXPECT_EQ(s_self.count.load(), 1);
}

TEST(PlatAudioTimer, ManualTimersTickOnlyWhenStepped) {
    Ticks first, second;
    PlatAudioTimerSetManual(true);
    PlatAudioTimer* a = PlatAudioTimerStart(0, Count, &first); // a period of 0 becomes 1
    PlatAudioTimer* b = PlatAudioTimerStart(7, Count, &second);
    PlatAudioTimerSetManual(false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PlatAudioTimerPeriodMs(a), 1u);
    EXPECT_EQ(PlatAudioTimerPeriodMs(b), 7u);
    EXPECT_EQ(first.count.load(), 0);
    EXPECT_EQ(PlatAudioTimerStepAll(), 2);
    EXPECT_EQ(PlatAudioTimerStepAll(), 2);
    PlatAudioTimerStop(a);
    EXPECT_EQ(PlatAudioTimerStepAll(), 1);
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(second.count.load(), 3);
    PlatAudioTimerStop(b);
    EXPECT_EQ(PlatAudioTimerStepAll(), 0);
    EXPECT_EQ(PlatAudioTimerStart(1, nullptr, nullptr), nullptr);
}
