// ConstTime.cpp: calendar times and durations as coded texts: the text ids of days, months and units, and
// which parameter carries which part.
#include "Vq/Const/ConstTime.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"

namespace {

constexpr uint32_t s_timeDayText[] = {1592, 1593, 1594, 1595, 1596, 1597, 1598}; // Sunday first
// The unused entry 0 lets a month of 1..12 index the table directly; ConstTimeCheckMonth stops 0
// before it gets here.
constexpr uint32_t s_timeMonthText[] = {0,    1606, 1607, 1608, 1609, 1610, 1611,
                                        1612, 1613, 1614, 1615, 1616, 1617}; // entry 0: no month
// Must stay as long as s_timeMonthText: ConstTimeCheckMonth bounds the index of both tables by
// that one's size.
constexpr uint32_t s_timeShortMonthText[] = {0,    1618, 1619, 1620, 1621, 1622, 1623,
                                             1624, 1625, 1626, 1627, 1628, 1629};
constexpr uint32_t s_timeUnitText[] = {1636, 1637, 1638, 1639, 1640, 1641, 1642}; // by ETimeUnit
// Ties the table to the enum's order, since the unit itself is the index: a unit added before
// years without a text here stops the build.
static_assert(arrsize(s_timeUnitText) == TIME_UNIT_YEARS + 1, "one text per unit of TimeSplitUnits");

enum : uint32_t {
    CONST_TIME_TEXT_SHORT_DATE = 1630,
    CONST_TIME_TEXT_SHORT_DATE_OTHER = 61774,
    CONST_TIME_TEXT_DATE = 1631,
    CONST_TIME_TEXT_AM = 1632,
    CONST_TIME_TEXT_PM = 1633,
    CONST_TIME_TEXT_CLOCK_AM_PM = 1634,
    CONST_TIME_TEXT_CLOCK = 100275,
    CONST_TIME_TEXT_ELAPSED = 1635,
    CONST_TIME_TEXT_HOURS_MINUTES = 59835,
    CONST_TIME_TEXT_DURATION_HOURS = 31895,
    CONST_TIME_TEXT_DURATION = 31896,
};

// Parameter types of the time texts.
enum : unsigned {
    // TextFormat takes these in pairs, a type and then its value. NUM takes an unsigned, STR a
    // literal string, SEGMENT a coded text from TextGet. The digit is the part's place, so the
    // type must match both the place and the kind of value passed.
    CONST_TIME_PARAM_NUM1 = 1,
    CONST_TIME_PARAM_NUM2 = 2,
    CONST_TIME_PARAM_NUM3 = 3,
    CONST_TIME_PARAM_NUM4 = 4,
    CONST_TIME_PARAM_STR1 = 7,
    CONST_TIME_PARAM_STR2 = 8,
    CONST_TIME_PARAM_STR3 = 9,
    CONST_TIME_PARAM_SEGMENT1 = 10,
    CONST_TIME_PARAM_SEGMENT2 = 11,
    CONST_TIME_PARAM_SEGMENT3 = 12,
};

// A number as literal text, "%02u" or "%u".
struct ConstTimeDigits {
    // Room for the longest value, 4294967295: ten digits and the terminator.
    wchar text[12];
    ConstTimeDigits(unsigned value, bool twoDigits) {
        StrPrintf(text, arrsize(text), twoDigits ? u"%02u" : u"%u", value);
    }
};

void ConstTimeCheckMonth(unsigned month) {
    if (!month) ASSERT_TEXT("month");
    if (month >= arrsize(s_timeMonthText)) ASSERT_TEXT("month < arrsize(s_monthStr)");
}

// Both date formats split here, so the month they get back is already checked as 1..12 and can
// index the month tables.
OsTimeDesc ConstTimeSplitLocal(uint64_t fileTime) {
    OsTimeDesc desc;
    OsTimeGetLocalDesc(fileTime, &desc);
    ConstTimeCheckMonth(desc.month);
    return desc;
}

} // namespace

const wchar* ConstTimeFormatDate(uint64_t fileTime) {
    const OsTimeDesc desc = ConstTimeSplitLocal(fileTime);
    if (desc.dayOfWeek >= arrsize(s_timeDayText)) ASSERT_TEXT("dayOfWeek < arrsize(s_dayStr)");
    // Places 1 to 4 are day of week, day, month and year; the short date keeps the same places and
    // leaves out the first.
    return TextFormat(CONST_TIME_TEXT_DATE, CONST_TIME_PARAM_SEGMENT1, TextGet(s_timeDayText[desc.dayOfWeek]),
                      CONST_TIME_PARAM_NUM2, desc.day, CONST_TIME_PARAM_SEGMENT3,
                      TextGet(s_timeMonthText[desc.month]), CONST_TIME_PARAM_NUM4, desc.year);
}

const wchar* ConstTimeFormatShortDate(uint64_t fileTime, bool layout) {
    const OsTimeDesc desc = ConstTimeSplitLocal(fileTime);
    return TextFormat(layout ? CONST_TIME_TEXT_SHORT_DATE : CONST_TIME_TEXT_SHORT_DATE_OTHER,
                      CONST_TIME_PARAM_NUM2, desc.day, CONST_TIME_PARAM_NUM3, desc.month,
                      CONST_TIME_PARAM_NUM4, desc.year);
}

const wchar* ConstTimeFormatClock(uint64_t fileTime, unsigned flags) {
    const bool use24 = flags & CONST_TIME_CLOCK_24H;
    const bool showAmPm = flags & CONST_TIME_CLOCK_AM_PM;
    if (showAmPm && use24) ASSERT_TEXT("!showAmPm || !use24");
    OsTimeDesc desc;
    if (flags & CONST_TIME_CLOCK_UTC)
        OsTimeGetDesc(fileTime, &desc);
    else
        OsTimeGetLocalDesc(fileTime, &desc);
    // Without the 24-hour flag the hour folds to 1..12 even when no meridiem is shown: 0 gives 12,
    // 12 stays 12, 13 gives 1.
    const unsigned hour = use24 ? desc.hour : desc.hour % 12 ? desc.hour % 12 : 12;
    const ConstTimeDigits hourText(hour, flags & CONST_TIME_CLOCK_TWO_DIGIT);
    const ConstTimeDigits minuteText(desc.minute, true);
    // The meridiem comes from desc.hour, not from the folded hour, which would turn 13 into 1 and
    // so into AM. It is passed for either text.
    return TextFormat(showAmPm ? CONST_TIME_TEXT_CLOCK_AM_PM : CONST_TIME_TEXT_CLOCK, CONST_TIME_PARAM_STR1,
                      (const wchar*)hourText.text, CONST_TIME_PARAM_STR2, (const wchar*)minuteText.text,
                      CONST_TIME_PARAM_SEGMENT3,
                      TextGet(desc.hour < 12 ? CONST_TIME_TEXT_AM : CONST_TIME_TEXT_PM));
}

const wchar* ConstTimeFormatDuration(uint32_t seconds) {
    // Minutes past the whole hour: 3725 s leaves 125 s, so "02", with "05" for the seconds and
    // "01" for the hour.
    const ConstTimeDigits minuteText(seconds % 3600 / 60, true);
    const ConstTimeDigits secondText(seconds % 60, true);
    if (!(seconds / 3600))
        return TextFormat(CONST_TIME_TEXT_DURATION, CONST_TIME_PARAM_STR2, (const wchar*)minuteText.text,
                          CONST_TIME_PARAM_STR3, (const wchar*)secondText.text);
    // Hours are not wrapped into days, so 360000 s shows 100 hours in three digits.
    const ConstTimeDigits hourText(seconds / 3600, true);
    return TextFormat(CONST_TIME_TEXT_DURATION_HOURS, CONST_TIME_PARAM_STR1, (const wchar*)hourText.text,
                      CONST_TIME_PARAM_STR2, (const wchar*)minuteText.text, CONST_TIME_PARAM_STR3,
                      (const wchar*)secondText.text);
}

const wchar* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    // Leftover seconds are dropped, not rounded: 3659 s gives 1 hour and 0 minutes, and 59 s gives
    // 0 and 0.
    return TextFormat(CONST_TIME_TEXT_HOURS_MINUTES, CONST_TIME_PARAM_NUM1, seconds / 3600,
                      CONST_TIME_PARAM_SEGMENT1, TextGet(s_timeUnitText[TIME_UNIT_HOURS]),
                      CONST_TIME_PARAM_NUM2, seconds % 3600 / 60, CONST_TIME_PARAM_SEGMENT2,
                      TextGet(s_timeUnitText[TIME_UNIT_MINUTES]));
}

const wchar* ConstTimeFormatElapsed(uint32_t seconds) {
    TimeUnits desc;
    TimeSplitUnits(seconds, &desc);
    return ConstTimeFormatElapsedDesc(desc);
}

const wchar* ConstTimeFormatElapsedDesc(const TimeUnits& desc) {
    // The unit indexes the name table below, and callers can pass a TimeUnits they filled
    // themselves, so it is checked here for both elapsed formats.
    if (desc.unit >= arrsize(s_timeUnitText)) ASSERT_TEXT("simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return TextFormat(CONST_TIME_TEXT_ELAPSED, CONST_TIME_PARAM_NUM1, desc.count, CONST_TIME_PARAM_SEGMENT1,
                      TextGet(s_timeUnitText[desc.unit]));
}

const wchar* ConstTimeGetMonthName(unsigned month, bool shortForm) {
    ConstTimeCheckMonth(month);
    return TextGet(shortForm ? s_timeShortMonthText[month] : s_timeMonthText[month]);
}
