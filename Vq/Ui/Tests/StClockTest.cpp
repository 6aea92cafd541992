// StClockTest.cpp: the HUD clock: its text for locale time formats set through the locale's fake (24- and
// 12-hour forms, two-digit hours, midnight and noon), and the frame over real frames with the preferences
// started: ClockMode 0 hides it, a change to 1 shows the local time in the next frame, 2 the server's.
#include "Vq/Ui/Controls/StClockLocal.h"

#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Vq/Pref/Pref.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Time.h"
#include "Platform/Locale/PlatLocaleFake.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 2026-12-16 in UTC, at a time of day.
uint64_t StClockAt(uint32_t hour, uint32_t minute) {
    const OsTimeDesc desc = {2026, 12, 16, 0, hour, minute, 30};
    return OsTimeFromDesc(&desc);
}

uint64_t s_stClockNow;
uint64_t s_stClockServerOffset;
const StClockCalls s_stClockFakeCalls = {
    [] { return s_stClockNow; },
    [] { return s_stClockNow + s_stClockServerOffset; },
};

class StClockTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        m_tz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        UiPlacePrefTest::SetUp();
        s_stClockNow = StClockAt(21, 5);
        s_stClockServerOffset = 0;
        StClockTestSetCalls(&s_stClockFakeCalls);
    }
    void TearDown() override {
        UiPlacePrefTest::TearDown();
        StClockTestSetCalls(nullptr);
        PlatLocaleSetFakeTimeFormat(nullptr);
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // The clock's text as ConstTimeFormatClock's texts name it.
    static std::u16string Expected(bool amPm, const char16_t* hour, const char16_t* minute, bool afternoon) {
        return TextFormat(amPm ? 1634 : 100275, TEXT_PARAM_STR1, (const wchar*)hour, TEXT_PARAM_STR1 + 1,
                          (const wchar*)minute, TEXT_PARAM_SEGMENT1 + 2, TextGet(afternoon ? 1633 : 1632));
    }
    uint32_t Clock() {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(0, 0x800, 16, StClockProc, 0, u"StClock"); });
        FrameSetRect(frame, {900, 700}, {100, 30});
        Pass(0);
        return frame;
    }
    uint32_t Text(uint32_t frame) { return FrameGetChild(frame, 0); }
    std::u16string Shown(uint32_t frame) {
        TArray<wchar> coded;
        CtlTextGetCodedText(Text(frame), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    std::string m_tz;
    bool m_hadTz = false;
};

} // namespace

TEST_F(StClockTest, TheLocaleFormatChoosesTheForm) {
    struct Case {
        const char* format;
        uint32_t hour, minute;
        bool amPm;
        const char16_t* hourText;
        bool afternoon;
    };
    static const Case s_cases[] = {
        {"%H:%M:%S", 21, 5, false, u"21", true}, {"%H:%M:%S", 9, 5, false, u"09", false}, // two-digit hours
        {"%k:%M", 9, 5, false, u"9", false},     {"%I:%M %p", 21, 5, true, u"09", true},
        {"%l:%M %p", 21, 5, true, u"9", true},   {"%l:%M %p", 0, 5, true, u"12", false}, // midnight
        {"%l:%M %p", 12, 5, true, u"12", true},                                          // noon
        {"%r", 11, 5, true, u"11", false},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(std::string(c.format) + " at " + std::to_string(c.hour));
        PlatLocaleSetFakeTimeFormat(c.format);
        InContext([&] {
            const std::u16string text =
                StClockText(1, StClockAt(c.hour, c.minute), 0, OsTimeGetClockFormat());
            EXPECT_EQ(text, Expected(c.amPm, c.hourText, u"05", c.afternoon));
        });
    }
}

TEST_F(StClockTest, TheTextIsMadeAgainOnlyWhenWhatItShowsChanges) {
    InContext([] {
        StClockShown shown;
        EXPECT_NE(StClockTextIfChanged(&shown, 1, StClockAt(21, 5), 0, 5), nullptr);
        EXPECT_EQ(StClockTextIfChanged(&shown, 1, StClockAt(21, 5) + 20 * TIME_FILETIME_PER_SECOND, 0, 5),
                  nullptr);
        struct Step {
            uint32_t mode;
            uint64_t now, server;
            unsigned flags;
        };
        // Each differs from the one before in one thing: the minute, the hour, the flags, the mode.
        const Step steps[] = {
            {1, StClockAt(21, 6), 0, 5},
            {1, StClockAt(22, 6), 0, 5},
            {1, StClockAt(22, 6), 0, 2},
            {2, StClockAt(22, 6), StClockAt(23, 6), 2},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.mode * 100 + step.flags);
            const wchar* text = StClockTextIfChanged(&shown, step.mode, step.now, step.server, step.flags);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text),
                      std::u16string(StClockText(step.mode, step.now, step.server, step.flags)));
            EXPECT_EQ(StClockTextIfChanged(&shown, step.mode, step.now, step.server, step.flags), nullptr);
        }
    });
}

TEST_F(StClockTest, ModeZeroHidesItAndTheBroadcastShowsModeOneInTheNextFrame) {
    PlatLocaleSetFakeTimeFormat("%l:%M %p");
    InContext([] { PrSetValue(PREF_VALUE_CLOCK_MODE, 0); });
    const uint32_t frame = Clock();
    for (unsigned ms = 0; ms < 1100; ms += 100) Pass(100);
    EXPECT_FALSE(FrameIsShown(Text(frame)));

    InContext([] { PrSetValue(PREF_VALUE_CLOCK_MODE, 1); });
    Pass(16);
    EXPECT_TRUE(FrameIsShown(Text(frame)));
    std::u16string expected;
    InContext([&] { expected = Expected(true, u"9", u"05", true); });
    EXPECT_EQ(Shown(frame), expected);

    // The timer passes once a second and follows the time.
    s_stClockNow = StClockAt(0, 7);
    for (unsigned ms = 0; ms < 1000; ms += 100) Pass(100);
    InContext([&] { expected = Expected(true, u"12", u"07", false); });
    EXPECT_EQ(Shown(frame), expected);

    InContext([] { PrSetValue(PREF_VALUE_CLOCK_MODE, 0); });
    Pass(16);
    EXPECT_FALSE(FrameIsShown(Text(frame)));
}

TEST_F(StClockTest, ModeTwoShowsTheServersClock) {
    PlatLocaleSetFakeTimeFormat("%H:%M:%S");
    // Three hours east of UTC: the server's clock is shown as it stands, never converted to local time.
    setenv("TZ", "XYZ-3", 1);
    tzset();
    InContext([] { PrSetValue(PREF_VALUE_CLOCK_MODE, 2); });
    s_stClockServerOffset = 2 * 3600 * TIME_FILETIME_PER_SECOND;
    const uint32_t frame = Clock();
    for (unsigned ms = 0; ms < 1100; ms += 100) Pass(100);
    EXPECT_TRUE(FrameIsShown(Text(frame)));
    std::u16string expected;
    InContext([&] { expected = Expected(false, u"23", u"05", true); });
    EXPECT_EQ(Shown(frame), expected);
    // A server time past what a calendar can hold shows, and nothing breaks.
    s_stClockServerOffset = 0x8000000000000000ull;
    for (unsigned ms = 0; ms < 1000; ms += 100) Pass(100);
    EXPECT_TRUE(FrameIsShown(Text(frame)));
}
