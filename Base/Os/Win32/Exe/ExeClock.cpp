// ExeClock.cpp: the tick's start-up offset and the precise clock's drift correction.
#include "Base/Os/Win32/Exe/ExeClock.h"

#include "Platform/Clock/PlatClock.h"

#include <atomic>

namespace {

// 0 until computed; a computed offset is always odd.
std::atomic<uint32_t> s_msOffset{0};

// Why: puts the first tick within 65,536 ms of a 32-bit wrap (signed or unsigned, by bit 7 of the system
// tick), so code that compares ticks by value instead of by difference fails within a minute of start-up.
uint32_t ComputeOffset(uint32_t t) {
    uint32_t u = ((~(t << 24)) & 0xFFFF0000u) | (t & 0xFFFFu);
    u |= 0x7FFF0000u;
    return (u - t) | 1;
}

// Computed before the entry point, so every thread sees the same offset.
const uint32_t s_initialOffset = ExeGetMs();

} // namespace

uint32_t ExeGetMs() {
    uint32_t t = PlatClockTickMs();
    uint32_t offset = s_msOffset.load(std::memory_order_relaxed);
    if (!offset) {
        uint32_t expected = 0;
        s_msOffset.compare_exchange_strong(expected, ComputeOffset(t));
        offset = s_msOffset.load(std::memory_order_relaxed);
    }
    return t + offset;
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
