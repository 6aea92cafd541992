// ExeClock.h: the process's millisecond tick, the system time and the precise per-thread clock.
#pragma once

#include <cstdint>

// Millisecond tick, any thread. Starts within 65,536 ms below 0x80000000 or 0x100000000 and wraps:
// compare two ticks only by their signed difference.
uint32_t ExeGetMs();

// System time in 100 ns units since 1601-01-01 UTC.
uint64_t ExeGetFileTime();

// Precise clock, owned by one thread and kept by value: follows the high-resolution counter and
// resynchronises to ExeGetMs when the two drift more than 100 ms apart, never stepping back.
struct ExeClock {
    uint64_t frequency;   // counter counts per second
    uint64_t baseCounter; // counter value at baseTime
    uint32_t baseTime;    // ExeGetMs value
    uint32_t lastResult;  // the last value answered
};
void ExeClockInit(ExeClock* clock);
uint32_t ExeClockGetMs(ExeClock* clock);
