// OsTime.h: file times and calendar fields, the packed dates of server records, the user's clock format,
// and the high-resolution counter.
#pragma once

#include <cstdint>

// Calendar fields: year, month 1-12, day, day of week (0 Sunday), hour, minute, second.
struct OsTimeDesc {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t dayOfWeek;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

// File times are 100 ns units since 1601-01-01 UTC. All calls are pure or read the system; any thread.

// Packed date: low 16 bits days since 1900-01-01, high 16 bits minutes since midnight (UTC).
uint64_t OsTimeFromPacked(uint32_t packed);
// Calendar fields of the UTC time; false (all fields 0) for a file time of 0x8000000000000000 or more.
bool OsTimeGetDesc(uint64_t fileTime, OsTimeDesc* desc);
// The same in the local time zone (its offset at that moment).
bool OsTimeGetLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// File time of the fields (the day of week is ignored); 0 when a field is out of range (years 1601-30827).
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);

// Flags of the user's time format: bit 0 24-hour clock, bit 1 AM/PM marker, bit 2 two-digit hour.
unsigned OsTimeGetClockFormat();

// The high-resolution counter, and counts of it in microseconds and milliseconds (exact for any count
// whose result fits in 64 bits).
uint64_t OsTimeGetCounter();
uint64_t OsTimeCountsToUs(uint64_t counts);
uint64_t OsTimeCountsToMs(uint64_t counts);
