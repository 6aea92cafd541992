// ConstTime.h: calendar times and durations as display texts in the player's language. Every result is a
// coded string in the text system's scratch buffers (valid until TextReleaseBuffers); game thread. File
// times are 100 ns units since 1601-01-01 UTC.
#pragma once

#include "Base/Rtl/Time.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// Flags of ConstTimeFormatClock (bits 0-2 are those of OsTimeGetClockFormat).
enum : unsigned {
    CONST_TIME_CLOCK_24H = 1,       // 0..23 instead of 1..12
    CONST_TIME_CLOCK_AM_PM = 2,     // show the meridiem; never with CONST_TIME_CLOCK_24H (fatal)
    CONST_TIME_CLOCK_TWO_DIGIT = 4, // "05" instead of "5"
    CONST_TIME_CLOCK_UTC = 8,       // UTC instead of local time
};

// Long date of the local time: day of week, day, month name, year. A file time whose split fails (2^63 and
// up) is a fatal assertion ("month").
const wchar* ConstTimeFormatDate(uint64_t fileTime);
// Short date of the local time (day, month, year), in one of two layouts chosen by the switch.
const wchar* ConstTimeFormatShortDate(uint64_t fileTime, bool layout);
// Time of day (hour, minute, meridiem) by the CONST_TIME_CLOCK_ flags.
const wchar* ConstTimeFormatClock(uint64_t fileTime, unsigned flags);
// "mm:ss" below an hour, else "hh:mm:ss" (each part at least two digits).
const wchar* ConstTimeFormatDuration(uint32_t seconds);
// Whole hours and the minutes past them, each with its unit's name.
const wchar* ConstTimeFormatHoursMinutes(uint32_t seconds);
// The count of the largest unit the time reaches (TimeSplitUnits), with the unit's name.
const wchar* ConstTimeFormatElapsed(uint32_t seconds);
// The same for a unit and count given; a unit past years is a fatal assertion.
const wchar* ConstTimeFormatElapsedDesc(const TimeUnits& desc);
// Name of month 1..12 (another value is fatal): the short form when the switch is set.
const wchar* ConstTimeGetMonthName(unsigned month, bool shortForm);
