// PlatClock.h: the system's clocks; tests drive the fake in PlatClockFake.h so that none sleeps to wait for
// time.
#pragma once

#include <cstdint>

uint32_t PlatClockTickMs();           // milliseconds since boot; wraps at 32 bits; any thread
uint64_t PlatClockFileTime();         // wall-clock time in 100 ns units since 1601-01-01 UTC
uint64_t PlatClockCounter();          // high-resolution counter, in PlatClockCounterFrequency units
uint64_t PlatClockCounterFrequency(); // counts per second
// Sleeps the calling thread ms milliseconds; under the fake clock it advances the fake by ms and returns at
// once, so that code that waits for time runs in tests without waiting. Any thread.
void PlatClockSleep(uint32_t ms);
