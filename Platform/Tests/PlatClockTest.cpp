// PlatClockTest.cpp: the fake clock moves every clock together and wraps the tick at 32 bits.
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

TEST(PlatClock, FakeMovesAllClocksTogether) {
    PlatClockFakeStart(0xFFFFFF00u, 1000000000ull);
    uint64_t counter = PlatClockCounter();
    EXPECT_EQ(PlatClockTickMs(), 0xFFFFFF00u);
    EXPECT_EQ(PlatClockFileTime(), 1000000000ull);
    PlatClockFakeAdvance(0x200);
    EXPECT_EQ(PlatClockTickMs(), 0x100u); // wrapped
    EXPECT_EQ(PlatClockFileTime(), 1000000000ull + 0x200ull * 10000);
    EXPECT_EQ(PlatClockCounter() - counter, 0x200ull * PlatClockCounterFrequency() / 1000);
    PlatClockFakeStop();
}

TEST(PlatClock, RealFileTimeIsAfter2001) {
    EXPECT_GT(PlatClockFileTime(), 126227808000000000ull);
}
