// TimeTest.cpp: calendar conversions, unit splitting, the real clock, and a context's simulated clock across
// the 32-bit wrap of the tick.
#include "Base/Rtl/Time.h"

#include "Base/Rtl/Prop.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// 2024-03-01 12:00:00 UTC as a file time.
constexpr uint64_t SOME_FILETIME = 133537680000000000ull;

// Starts the fake clock so that the process tick answers exeMs: it is the system tick plus an offset fixed
// at start-up, which a standing fake clock shows exactly.
void FakeClockAt(uint32_t exeMs, uint64_t fileTime) {
    PlatClockFakeStart(0, fileTime);
    uint32_t offset = TimeGetRealMs() - PlatClockTickMs();
    PlatClockFakeStart(exeMs - offset, fileTime);
}

int32_t TickDiff(uint32_t later, uint32_t earlier) {
    return (int32_t)(later - earlier);
}

// A context with every module's state, current on this thread, with the contexts' clocks in use.
class TimeContextTest : public testing::Test {
protected:
    void SetUp() override {
        FakeClockAt(0xFFFFFF00, SOME_FILETIME);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
    }
    void TearDown() override {
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        PlatClockFakeStop();
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST(Time, EpochIs2001) {
    EXPECT_EQ(TIME_EPOCH_FILETIME, 126227808000000000ull);
    EXPECT_EQ(TIME_EPOCH_FILETIME / TIME_FILETIME_PER_SECOND, 12622780800ull);
    EXPECT_EQ(TIME_EPOCH_FILETIME / (60 * TIME_FILETIME_PER_SECOND), 210379680ull);
}

TEST(Time, CalendarConversions) {
    struct Case {
        uint64_t fileTime;
        uint32_t seconds;
        uint64_t back; // TimeSecondsToFileTime of the seconds
    };
    static const Case cases[] = {
        {TIME_EPOCH_FILETIME, 0, TIME_EPOCH_FILETIME},
        {TIME_EPOCH_FILETIME + 9999999, 0, TIME_EPOCH_FILETIME}, // truncated
        {TIME_EPOCH_FILETIME + 864000000000ull, 86400, TIME_EPOCH_FILETIME + 864000000000ull},
        // 2024-03-01 12:00 is 8,460 days and 12 hours after the epoch.
        {SOME_FILETIME, 730987200, SOME_FILETIME},
        {169177480950000000ull, 0xFFFFFFFF, 169177480950000000ull}, // the last second that fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeFileTimeToSeconds(c.fileTime), c.seconds);
        EXPECT_EQ(TimeSecondsToFileTime(c.seconds), c.back);
    }
}

TEST(Time, SplitUnits) {
    struct Case {
        uint32_t seconds;
        unsigned unit, count;
    };
    static const Case cases[] = {
        {0, TIME_UNIT_SECONDS, 0},      {59, TIME_UNIT_SECONDS, 59},        {60, TIME_UNIT_MINUTES, 1},
        {3599, TIME_UNIT_MINUTES, 59},  {3600, TIME_UNIT_HOURS, 1},         {86399, TIME_UNIT_HOURS, 23},
        {86400, TIME_UNIT_DAYS, 1},     {604799, TIME_UNIT_DAYS, 6},        {604800, TIME_UNIT_WEEKS, 1},
        {2629743, TIME_UNIT_WEEKS, 4},  {2629744, TIME_UNIT_MONTHS, 1},     {31556925, TIME_UNIT_MONTHS, 11},
        {31556926, TIME_UNIT_YEARS, 1}, {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        TimeUnits out = {99, 99};
        TimeSplitUnits(c.seconds, &out);
        EXPECT_EQ(out.unit, c.unit);
        EXPECT_EQ(out.count, c.count);
    }
}

// The first tick lies within 65,536 ms below a signed or unsigned wrap, so code comparing raw values breaks
// within a minute of start-up instead of after weeks.
TEST(Time, RealTickStartsNearAWrap) {
    uint32_t now = TimeGetRealMs();
    int32_t pastSigned = TickDiff(now, 0x80000000u), pastUnsigned = TickDiff(now, 0u);
    int32_t past = pastSigned > -65536 && pastSigned < 0x40000000 ? pastSigned : pastUnsigned;
    EXPECT_GE(past, -65536);
    EXPECT_LT(past, 60 * 60 * 1000); // at most an hour since this process started
}

TEST(Time, WithoutContextClocksTheRealClockAnswers) {
    FakeClockAt(0x7FFFFFF0, SOME_FILETIME + 900 * TIME_FILETIME_PER_SECOND);
    TimeUseSystemClock();
    EXPECT_EQ(TimeGetMs(), 0x7FFFFFF0u);
    EXPECT_EQ(TimeGetRealMs(), 0x7FFFFFF0u);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME + 900 * TIME_FILETIME_PER_SECOND);
    EXPECT_EQ(TimeGetSeconds(), 730987200u + 900);
    EXPECT_EQ(TimeGetMinutes(), (730987200u + 900) / 60);

    PlatClockFakeAdvance(32); // across the signed wrap
    EXPECT_EQ(TickDiff(TimeGetMs(), 0x7FFFFFF0u), 32);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME + 900 * TIME_FILETIME_PER_SECOND + 320000);
    PlatClockFakeStop();
}

TEST_F(TimeContextTest, AdvanceMovesTheContextClockAcrossTheWrap) {
    TimeSetRealTime(SOME_FILETIME, 0xFFFFFFF8);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFFF8u);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME);
    EXPECT_EQ(TimeGetSeconds(), 730987200u);

    EXPECT_EQ(TimeAdvance(16), 8u);
    EXPECT_EQ(TickDiff(TimeGetMs(), 0xFFFFFFF8u), 16);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME + 160000);
    EXPECT_EQ(TimeAdvance(0), 8u);
    // The context clock is simulated: the real one stands where the fake clock is.
    EXPECT_EQ(TimeGetRealMs(), 0xFFFFFF00u);
    EXPECT_EQ(PlatClockFileTime(), SOME_FILETIME);

    // Another thread with the default context (which has no clock of its own) reads the real clock.
    uint32_t otherMs = 0;
    uint64_t otherTime = 0;
    std::thread([&] {
        otherMs = TimeGetMs();
        otherTime = TimeGetFileTime();
    }).join();
    EXPECT_EQ(otherMs, 0xFFFFFF00u);
    EXPECT_EQ(otherTime, SOME_FILETIME);

    // After the last event context is gone the real clock answers again.
    TimeUseSystemClock();
    EXPECT_EQ(TimeGetMs(), 0xFFFFFF00u);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME);
}

TEST_F(TimeContextTest, ContextsKeepClocksOfTheirOwn) {
    TimeSetRealTime(SOME_FILETIME, 1000);
    PropContext* second = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(second);
    TimeSetRealTime(SOME_FILETIME + 5, 0x80000000u);
    TimeAdvance(100);
    PropContextSet(m_context);
    EXPECT_EQ(TimeGetMs(), 1000u);
    PropContextSet(second);
    EXPECT_EQ(TimeGetMs(), 0x80000064u);
    EXPECT_EQ(TimeGetFileTime(), SOME_FILETIME + 5 + 1000000);

    // A context made without creators has no clock: it reads the real one.
    PropContext* bare = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContextSet(bare);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFF00u);
    PropContextSet(m_context);
    PropContextDestroy(bare);
    PropContextDestroy(second);
}

TEST_F(TimeContextTest, MisuseAsserts) {
    struct Case {
        const char* what;
        void (*run)();
        const char* message;
    };
    static const Case cases[] = {
        {"read unstarted ms", [] { TimeGetMs(); }, "Assertion: context->realTime"},
        {"read unstarted time", [] { TimeGetFileTime(); }, "Assertion: context->realTime"},
        {"advance unstarted", [] { TimeAdvance(16); }, "Assertion: context->realTime"},
        {"start at zero", [] { TimeSetRealTime(0, 5); }, "Assertion: realTime"},
        {"start twice",
         [] {
             TimeSetRealTime(SOME_FILETIME, 5);
             TimeSetRealTime(SOME_FILETIME, 5);
         },
         "Assertion: !context->realTime"},
        {"start without a clock",
         [] {
             PropContextSet(PropContextCreate(PROP_FLAG_NO_CREATORS));
             TimeSetRealTime(SOME_FILETIME, 5);
         },
         "Assertion: context"},
    };
    for (const Case& c : cases) EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message) << c.what;
}
