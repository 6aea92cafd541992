// The CPU time meter on the fake clock: its first value, a steady quarter load, pauses, and stops without
// any interval.
#include "Smx/src/SmxCpuTimer.h"

#include "Platform/Clock/PlatClockFake.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Smx;

namespace {

struct CpuTimerFixture : testing::Test {
    void SetUp() override { PlatClockFakeStart(1000000, 0); } // 10^9 microseconds: far from the origin
    void TearDown() override { PlatClockFakeStop(); }
    float usage(const CpuTimer& t) {
        float u = -1;
        EXPECT_EQ(t.getUsage(&u), RESULT_OK);
        return u;
    }
};

} // namespace

TEST_F(CpuTimerFixture, FirstValueIsNearZeroAndASteadyQuarterSettlesAt25) {
    CpuTimer t;
    t.start();
    PlatClockFakeAdvance(10);
    t.stop(95);
    EXPECT_LT(usage(t), 0.01f); // the first interval runs from the clock's origin
    for (int i = 0; i < 400; ++i) {
        PlatClockFakeAdvance(30);
        t.start();
        PlatClockFakeAdvance(10);
        t.stop(95);
    }
    EXPECT_NEAR(usage(t), 25.0f, 0.5f);
    EXPECT_EQ(t.getUsage(nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(CpuTimerFixture, PausedTimeIsNotBusyAndNestedPausesCountOnce) {
    // The same steady run, but half of each 20 ms of work sits inside nested pauses.
    CpuTimer t;
    for (int i = 0; i < 400; ++i) {
        PlatClockFakeAdvance(20);
        t.start();
        PlatClockFakeAdvance(5);
        t.pause(true);
        PlatClockFakeAdvance(4);
        t.pause(true);
        PlatClockFakeAdvance(6);
        t.pause(false);
        t.pause(false);
        PlatClockFakeAdvance(5);
        t.stop(95);
    }
    EXPECT_EQ(t.pausedTotal, 0u); // reset by stop
    EXPECT_NEAR(usage(t), 25.0f, 0.5f);
}

TEST_F(CpuTimerFixture, PauseOutsideARunChangesNothing) {
    CpuTimer t;
    t.pause(true);
    PlatClockFakeAdvance(5);
    t.pause(false);
    EXPECT_EQ(t.pauseDepth, 0);
    EXPECT_EQ(t.pausedTotal, 0u);
    EXPECT_EQ(t.pauseStart, 0u);
    EXPECT_EQ(t.lastPauseArg, 0);
}

// A stop with no interval to divide by adds nothing, and the meter stays finite afterwards.
TEST_F(CpuTimerFixture, StopWithoutIntervalAddsNothing) {
    struct Case {
        const char* what;
        float smoothing;
        bool stopAgainAtOnce;
    } cases[] = {{"no smoothing weight left", 100.0f, false},
                 {"two stops in the same microsecond", 95.0f, true}};
    for (const Case& c : cases) {
        CpuTimer t;
        t.start();
        PlatClockFakeAdvance(10);
        if (c.stopAgainAtOnce) {
            t.stop(c.smoothing);
            t.interval = 0; // as after a run of stops without time between them
            t.start();
            t.startTime -= 1000;
        }
        t.stop(c.smoothing);
        EXPECT_TRUE(std::isfinite(usage(t))) << c.what;
        EXPECT_TRUE(std::isfinite(t.rawUsage)) << c.what;
        t.start();
        PlatClockFakeAdvance(10);
        t.stop(95);
        EXPECT_TRUE(std::isfinite(usage(t))) << c.what;
    }
}
