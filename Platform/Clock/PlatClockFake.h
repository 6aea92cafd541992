// PlatClockFake.h: the clocks' fake, which tests drive so that no test sleeps to wait for time.
#pragma once

#include "Platform/Clock/PlatClock.h"

// Test seam: from PlatClockFakeStart on, every clock above stands still and moves only by
// PlatClockFakeAdvance (the tick by ms, the file time by ms x 10,000, the counter by ms x 1,000,000 ns).
void PlatClockFakeStart(uint32_t tickMs, uint64_t fileTime);
void PlatClockFakeAdvance(uint32_t ms); // PlatClockSleep advances the fake the same way
void PlatClockFakeStop();               // back to the real clocks
