// ExeClock.cpp: the process tick and the precise clock's drift correction.
#include "Base/Os/Win32/Exe/ExeClock.h"

#include "Base/Rtl/Time.h"
#include "Platform/Clock/PlatClock.h"

// The tick itself (its start near a wrap) is the runtime's process tick, which every clock reader shares.
uint32_t ExeGetMs() {
    return TimeGetRealMs();
}

uint64_t ExeGetFileTime() {
    return PlatClockFileTime();
}

void ExeClockInit(ExeClock* clock) {
    clock->frequency = PlatClockCounterFrequency();
    clock->baseCounter = PlatClockCounter();
    clock->baseTime = ExeGetMs();
    clock->lastResult = clock->baseTime;
}

uint32_t ExeClockGetMs(ExeClock* clock) {
    uint64_t k = PlatClockCounter();
    uint32_t t = ExeGetMs();
    uint32_t d = (uint32_t)((k - clock->baseCounter) * 1000 / clock->frequency);
    uint32_t e = t - clock->baseTime;
    if (d - e <= 100 || e - d <= 100) {
        uint32_t result = clock->baseTime + d;
        clock->lastResult = result;
        if (d > 1000 && e > 1000) {
            clock->baseCounter += clock->frequency;
            clock->baseTime += 1000;
        }
        return result;
    }
    uint32_t result = (clock->lastResult - t) < 0x7FFFFFFFu ? clock->lastResult : t;
    clock->baseCounter = k;
    clock->baseTime = result;
    clock->lastResult = result;
    return result;
}
