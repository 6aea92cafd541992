// OsTime.cpp: calendar arithmetic on file times (proleptic Gregorian, by days since 1970), the clock
// format from the locale's time format, and the counter.
#include "Base/Os/Win32/OsTime.h"

#include "Base/Os/Win32/OsSysLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Locale/PlatLocale.h"

namespace {

constexpr uint64_t FILETIME_PER_SECOND = 10000000ull;
// 86,400 seconds of 10,000,000 units each.
constexpr uint64_t FILETIME_PER_DAY = 864000000000ull;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
// File time of 1900-01-01 00:00 UTC.
constexpr uint64_t FILETIME_1900 = 94354848000000000ull;

// Days since 1970-01-01 of a date, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end of a year.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // -400 / 400 = era -1, which keeps yearOfEra within 0..399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = (unsigned)(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
    // 61 for May.
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. 1970-01-01 traces as era 4, yearOfEra 369, dayOfYear
    // 306, dayOfEra 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + (int64_t)dayOfEra - 719468;
}

// Inverts DaysFromCivil with the same March-based eras, so the two must change together.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = (unsigned)(days - era * 146097);
    // The three corrections take the leap days out before dividing by 365. They keep the last day
    // of an era in its last year: 146096 gives 145999 / 365 = 399, not 400.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverse of the month formula: dayOfYear 306 gives 1532 / 153 = 10, which is January, and the
    // day comes out as 306 - 306 + 1 = 1.
    unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = (int64_t)yearOfEra + era * 400 + (*month <= 2);
}

// The month must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
unsigned DaysInMonth(int64_t year, unsigned month) {
    static const unsigned s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : s_days[month - 1];
}

// Computes counts * scale / frequency, rounded down: at 1,000,000,000 counts a second, 1,500,000
// counts are 1 ms.
uint64_t MulDiv(uint64_t counts, uint64_t scale) {
    uint64_t frequency = PlatClockCounterFrequency();
    ASSERT(frequency);
    // Why: a 64-bit product overflows after hours of a nanosecond counter; the wide product keeps every
    // result exact that fits in 64 bits.
    return (uint64_t)((unsigned __int128)counts * scale / frequency);
}

} // namespace

uint64_t OsTimeFromPacked(uint32_t packed) {
    // One minute is 600,000,000 units. 0x003C0001 is day 1 and minute 60, so 1900-01-02 01:00;
    // minutes past 1439 simply run on into the next day.
    return (packed & 0xFFFF) * FILETIME_PER_DAY + (uint64_t)(packed >> 16) * 600000000ull + FILETIME_1900;
}

bool OsTimeGetDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    MemZero(desc, sizeof(*desc));
    if (fileTime >= 0x8000000000000000ull) return false;
    // Negative before 1970. The weekday below therefore adds 7 to the remainder: day -1 gives (-1
    // + 7 + 4) % 7 = 3, a Wednesday.
    int64_t days = (int64_t)(fileTime / FILETIME_PER_DAY) - DAYS_1601_TO_1970;
    uint64_t seconds = fileTime % FILETIME_PER_DAY / FILETIME_PER_SECOND;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, &year, &month, &day);
    desc->year = (uint32_t)year;
    desc->month = month;
    desc->day = day;
    // 1970-01-01 was a Thursday.
    desc->dayOfWeek = (uint32_t)(((days % 7) + 7 + 4) % 7);
    desc->hour = (uint32_t)(seconds / 3600);
    desc->minute = (uint32_t)(seconds / 60 % 60);
    desc->second = (uint32_t)(seconds % 60);
    return true;
}

bool OsTimeGetLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    // The zone offset is asked for the moment itself, in Unix seconds, so that daylight saving
    // follows the date converted and not today's.
    int64_t unixSeconds = (int64_t)(fileTime / FILETIME_PER_SECOND) - DAYS_1601_TO_1970 * 86400;
    int64_t offset = (int64_t)PlatLocaleUtcOffset(unixSeconds) * (int64_t)FILETIME_PER_SECOND;
    // A local time before 1601 cannot be expressed and would wrap to a huge value: file time 0 in
    // a zone five hours west is refused here.
    if (offset < 0 && fileTime < (uint64_t)-offset) {
        MemZero(desc, sizeof(*desc));
        return false;
    }
    // A negative offset becomes a large unsigned number, and the wrapping sum is then exactly the
    // subtraction; the check above rules out going below zero.
    return OsTimeGetDesc(fileTime + (uint64_t)offset, desc);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    ASSERT(desc);
    // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
    // matters.
    if (desc->year < 1601 || desc->year > 30827 || desc->month < 1 || desc->month > 12 || desc->day < 1 ||
        desc->day > DaysInMonth(desc->year, desc->month) || desc->hour > 23 || desc->minute > 59 ||
        desc->second > 59)
        return 0;
    int64_t days = DaysFromCivil(desc->year, desc->month, desc->day) + DAYS_1601_TO_1970;
    // Fields stop at whole seconds, so a file time sent through OsTimeGetDesc and back loses its
    // fraction of a second.
    return (uint64_t)days * FILETIME_PER_DAY +
           (uint64_t)(desc->hour * 3600 + desc->minute * 60 + desc->second) * FILETIME_PER_SECOND;
}

// Walks the strftime text and appends the pattern letters for each conversion; other characters
// are copied, letters becoming blanks. "%I:%M %p" becomes "hh:mm tt".
void OsTimePatternOfFormat(const char* format, char* dest, unsigned bytes) {
    ASSERT(dest);
    if (!bytes) return;
    dest[0] = 0;
    for (const char* p = format; *p; ++p) {
        char literal[2] = {*p, 0};
        const char* add = literal;
        if (*p == '%') {
            ++p;
            while (*p == 'E' || *p == 'O') ++p; // alternative-digit modifiers
            switch (*p) {
            case 'H':
                add = "HH";
                break;
            case 'k':
                add = "H";
                break;
            case 'I':
                add = "hh";
                break;
            case 'l':
                add = "h";
                break;
            case 'p':
            case 'P':
                add = "tt";
                break;
            case 'M':
                add = "mm";
                break;
            case 'S':
                add = "ss";
                break;
            case 'r':
                add = "hh:mm:ss tt";
                break;
            case 'R':
                add = "HH:mm";
                break;
            case 'T':
            case 'X':
                add = "HH:mm:ss";
                break;
            case '%':
                add = "%";
                break;
            // A lone "%" at the end: the loop's own step would otherwise move past the terminator.
            case 0:
                return;
            // Conversions that are not listed add nothing to the pattern.
            default:
                add = "";
                break;
            }
        } else if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
            // Literal letters ("14h30") are no pattern letters.
            add = " ";
        }
        StrAppend(dest, add, bytes);
    }
}

unsigned OsTimeClockFormatOfPattern(const char* pattern) {
    ASSERT(pattern);
    // The search ignores case, so it finds "HH" as well as "hh".
    bool twoDigits = StrStrI(pattern, "hh") != nullptr;
    // A capital H means a 24-hour clock, and the AM/PM bit is then not reported even if the
    // pattern has a marker. "H:mm" gives 1, "HH:mm" 5, "hh:mm tt" 4 + 2 = 6.
    if (StrChr(pattern, 'H')) return twoDigits ? 5 : 1;
    return (twoDigits ? 4 : 0) + (StrChr(pattern, 't') ? 2 : 0);
}

unsigned OsTimeGetClockFormat() {
    char format[128], pattern[256];
    PlatLocaleGetTimeFormat(format, sizeof(format));
    OsTimePatternOfFormat(format, pattern, sizeof(pattern));
    return OsTimeClockFormatOfPattern(pattern);
}

uint64_t OsTimeGetCounter() {
    return PlatClockCounter();
}

uint64_t OsTimeCountsToUs(uint64_t counts) {
    return MulDiv(counts, 1000000);
}

uint64_t OsTimeCountsToMs(uint64_t counts) {
    return MulDiv(counts, 1000);
}
