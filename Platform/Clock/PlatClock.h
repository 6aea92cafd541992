// PlatClock.h: the system's clocks, with one fake that tests drive so that no test sleeps to wait for time.
#pragma once

#include <cstdint>

uint32_t PlatClockTickMs();           // milliseconds since boot; wraps at 32 bits; any thread
uint64_t PlatClockFileTime();         // wall-clock time in 100 ns units since 1601-01-01 UTC
uint64_t PlatClockCounter();          // high-resolution counter, in PlatClockCounterFrequency units
uint64_t PlatClockCounterFrequency(); // counts per second

// Test seam: from PlatClockFakeStart on, every clock above stands still and moves only by
// PlatClockFakeAdvance (the tick by ms, the file time by ms x 10,000, the counter by ms x 1,000,000 ns).
void PlatClockFakeStart(uint32_t tickMs, uint64_t fileTime);
void PlatClockFakeAdvance(uint32_t ms);
void PlatClockFakeStop(); // back to the real clocks
