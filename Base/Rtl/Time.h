// Time.h: the clock every module reads: milliseconds, file time and calendar time since 2001, either the
// process's real clock or, while event contexts exist, the simulated clock of the current context.
#pragma once

#include <cstdint>

// 2001-01-01 00:00:00 UTC as a file time (100 ns units since 1601-01-01 UTC).
constexpr uint64_t TIME_EPOCH_FILETIME = 0x01C07385C89DC000ull;
constexpr uint64_t TIME_FILETIME_PER_SECOND = 10000000ull;
constexpr uint64_t TIME_FILETIME_PER_MS = 10000ull;

// Millisecond tick of the current context once the contexts' clocks are in use and the context has a
// clock, else the process tick. Wraps at 32 bits: compare ticks only by signed difference. A context clock
// that was never started asserts.
uint32_t TimeGetMs();
// Always the process tick (also ExeGetMs): it starts within 65,536 ms below 0x80000000 or 0x100000000, so
// code that compares ticks by value fails soon after start-up.
uint32_t TimeGetRealMs();

// File time of the current context under the same rule as TimeGetMs, else the system time.
uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds(); // seconds since 2001 of TimeGetFileTime, truncated to 32 bits
uint32_t TimeGetMinutes(); // minutes since 2001, likewise

// Calendar conversions, pure: (fileTime - epoch) / 10,000,000 truncated to 32 bits, and its inverse.
uint32_t TimeFileTimeToSeconds(uint64_t fileTime);
uint64_t TimeSecondsToFileTime(uint32_t seconds);

// Starts the current context's clock at fileTime (nonzero) and tick; the context's thread. A zero file
// time, a clock already started or a context without a clock asserts.
void TimeSetRealTime(uint64_t fileTime, uint32_t tick);
// Moves the current context's clock on by ms: the file time by ms x 10,000, the tick by ms. Returns the new
// tick. An unstarted clock or a context without one asserts.
uint32_t TimeAdvance(uint32_t ms);

// Units of TimeSplitUnits.
enum ETimeUnit : unsigned {
    TIME_UNIT_SECONDS = 0,
    TIME_UNIT_MINUTES = 1, // 60 s
    TIME_UNIT_HOURS = 2,   // 3,600 s
    TIME_UNIT_DAYS = 3,    // 86,400 s
    TIME_UNIT_WEEKS = 4,   // 604,800 s
    TIME_UNIT_MONTHS = 5,  // 2,629,744 s
    TIME_UNIT_YEARS = 6,   // 31,556,926 s
};
struct TimeUnits {
    unsigned unit;  // ETimeUnit
    unsigned count; // whole units in the value
};
// The largest unit that seconds reaches (seconds below 60) and the whole count of it.
void TimeSplitUnits(uint32_t seconds, TimeUnits* out);

// The event layer switches to the contexts' clocks when it creates its first context, and back to the
// system clock after its last one is destroyed (under its own lock; read without one).
void TimeUseContextClocks();
void TimeUseSystemClock();
