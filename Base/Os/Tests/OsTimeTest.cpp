// OsTimeTest.cpp: packed dates, calendar fields both ways, the clock-format tables and the counter's
// conversions.
#include "Base/Os/Win32/OsTime.h"

#include "Base/Os/Win32/OsSysLocal.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Locale/PlatLocale.h"
#include "Platform/Locale/PlatLocaleFake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Checks time conversions between packed dates, 64-bit file times and calendar fields, then the
// clock-format tables and the counter arithmetic. This helper turns calendar fields into one line
// of text, so that a single comparison covers them all and a failure shows the whole date. The
// tests that change the time zone or the faked time format restore them, since both belong to the
// whole process.
std::string Text(const OsTimeDesc& d) {
    char text[64];
    snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u w%u", d.year, d.month, d.day, d.hour,
             d.minute, d.second, d.dayOfWeek);
    return text;
}

TEST(OsTime, PackedDates) {
    struct Case {
        uint32_t packed;
        const char* expected;
    };
    // The low 16 bits count days from 1900-01-01 and the high 16 bits count minutes within the
    // day. 1 | 90 << 16 is therefore one day and 90 minutes later: 1900-01-02 01:30.
    const Case cases[] = {
        {0, "1900-01-01 00:00:00 w1"}, // a Monday
        {1 | 90u << 16, "1900-01-02 01:30:00 w2"},
        {45000 | 1439u << 16, "2023-03-17 23:59:00 w5"},
        {0xFFFF, "2079-06-06 00:00:00 w2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        OsTimeDesc desc;
        ASSERT_TRUE(OsTimeGetDesc(OsTimeFromPacked(c.packed), &desc));
        EXPECT_EQ(Text(desc), c.expected);
        // Packed dates have no seconds, and the calendar fields keep everything else, so the way
        // back must give the identical file time.
        EXPECT_EQ(OsTimeFromDesc(&desc), OsTimeFromPacked(c.packed));
    }
}

TEST(OsTime, DescriptionsBothWays) {
    struct Case {
        OsTimeDesc desc;
        uint64_t fileTime; // 0: rejected
    };
    // The fields run year, month, day, day of week, hour, minute, second. File times count 100 ns
    // steps from 1601, so the one second in the 1970 row adds 10,000,000. A result of 0 means both
    // the epoch and a rejected date.
    const Case cases[] = {
        {{1601, 1, 1, 9, 0, 0, 0}, 0}, // the epoch itself is 0 (the day of week is ignored)
        {{1970, 1, 1, 0, 0, 0, 1}, 116444736010000000ull},
        {{2000, 2, 29, 0, 12, 0, 0}, 125962992000000000ull}, // a leap day
        {{1900, 2, 29, 0, 0, 0, 0}, 0},                      // not one
        {{2023, 4, 31, 0, 0, 0, 0}, 0},
        {{1600, 12, 31, 0, 0, 0, 0}, 0},
        {{2023, 13, 1, 0, 0, 0, 0}, 0},
        {{2023, 1, 1, 0, 24, 0, 0}, 0},
        {{2023, 1, 1, 0, 0, 60, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.desc));
        EXPECT_EQ(OsTimeFromDesc(&c.desc), c.fileTime);
    }
    OsTimeDesc desc;
    // The top bit marks a file time as out of range; the call then fails and clears the
    // description.
    EXPECT_FALSE(OsTimeGetDesc(0x8000000000000000ull, &desc));
    EXPECT_EQ(desc.year, 0u);
    ASSERT_TRUE(OsTimeGetDesc(0x7FFFFFFFFFFFFFFFull, &desc));
    EXPECT_EQ(desc.year, 30828u);
}

TEST(OsTime, LocalDescriptionFollowsTheZone) {
    const char* oldZone = getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "XYZ-3", 1); // three hours ahead of UTC
    tzset();
    uint64_t fileTime = OsTimeFromPacked(45000 | (22u * 60) << 16); // 22:00 UTC
    OsTimeDesc local;
    ASSERT_TRUE(OsTimeGetLocalDesc(fileTime, &local));
    // 22:00 plus three hours passes midnight, so the date and the day of week must move on too.
    EXPECT_EQ(Text(local), "2023-03-18 01:00:00 w6");
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(OsTime, ClockFormats) {
    struct Case {
        const char* pattern;
        unsigned flags;
    };
    // The flags add up: 1 for a 24-hour "H", 2 for "tt", 4 for a two-digit hour. "HH:mm:ss" is 1 +
    // 4 = 5, and a pattern without an hour gives 0.
    const Case patterns[] = {
        {"HH:mm:ss", 5}, {"H:mm:ss", 1}, {"h:mm:ss tt", 2}, {"hh:mm tt", 6}, {"hh:mm", 4}, {"mm:ss", 0},
    };
    for (const Case& c : patterns) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(OsTimeClockFormatOfPattern(c.pattern), c.flags);
    }
    struct FormatCase {
        const char* format;
        const char* pattern;
        unsigned flags;
    };
    // The literal "h" in "%Hh%M" turns into a space, since it would otherwise read as an hour. The
    // E and O modifiers are skipped, and "%Z" yields nothing, which leaves the trailing space in
    // the last row.
    const FormatCase formats[] = {
        {"%H:%M:%S", "HH:mm:ss", 5}, // C, German, ...
        {"%r", "hh:mm:ss tt", 6},    // English (US)
        {"%I:%M:%S %p", "hh:mm:ss tt", 6},
        {"%l:%M %p", "h:mm tt", 2},
        {"%k:%M", "H:mm", 1},
        {"%Hh%M", "HH mm", 5}, // a literal letter is no pattern letter
        {"%EH:%OM", "HH:mm", 5},
        {"%T %Z", "HH:mm:ss ", 5},
    };
    for (const FormatCase& c : formats) {
        SCOPED_TRACE(c.format);
        char pattern[64];
        OsTimePatternOfFormat(c.format, pattern, sizeof(pattern));
        EXPECT_STREQ(pattern, c.pattern);
        PlatLocaleSetFakeTimeFormat(c.format);
        EXPECT_EQ(OsTimeGetClockFormat(), c.flags);
    }
    PlatLocaleSetFakeTimeFormat(nullptr);
}

TEST(OsTime, CounterConversionsStayExact) {
    // The numbers below hold only for a counter that runs in nanoseconds, so the test stops here
    // otherwise.
    ASSERT_EQ(PlatClockCounterFrequency(), 1000000000ull);
    EXPECT_EQ(OsTimeCountsToUs(1000000000ull), 1000000ull);
    // 1.5 ms comes out as 1: the conversion rounds down.
    EXPECT_EQ(OsTimeCountsToMs(1500000ull), 1ull);
    // A week of nanoseconds: its product with 1,000,000 does not fit in 64 bits, the result does.
    uint64_t week = 7ull * 86400 * 1000000000ull;
    EXPECT_EQ(OsTimeCountsToUs(week), 7ull * 86400 * 1000000ull);
    EXPECT_EQ(OsTimeCountsToMs(week), 7ull * 86400 * 1000ull);
    uint64_t first = OsTimeGetCounter();
    EXPECT_GE(OsTimeGetCounter(), first);
}

} // namespace
