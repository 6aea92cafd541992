// PlatClock.cpp: CLOCK_MONOTONIC and CLOCK_REALTIME, and the fake clock of the tests.
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Kernel/PlatSleep.h"

#include <atomic>
#include <ctime>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t UNIX_EPOCH_SECONDS = 11644473600ull;

std::atomic<bool> s_fake{false};
std::atomic<uint64_t> s_fakeNs{0};       // fake monotonic time in nanoseconds
// Kept as a base rather than as the current time, so one advance of s_fakeNs moves the tick, the
// counter and the file time together.
std::atomic<uint64_t> s_fakeFileTime{0}; // fake wall clock at s_fakeNs == 0

uint64_t MonotonicNs() {
    // The acquire pairs with the release store in PlatClockFakeStart: a thread that sees the flag
    // set also sees the start values stored before it.
    if (s_fake.load(std::memory_order_acquire)) return s_fakeNs.load(std::memory_order_relaxed);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

} // namespace

uint32_t PlatClockTickMs() {
    // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days; compare ticks by
    // unsigned difference.
    return (uint32_t)(MonotonicNs() / 1000000ull);
}

uint64_t PlatClockFileTime() {
    if (s_fake.load(std::memory_order_acquire))
        return s_fakeFileTime.load(std::memory_order_relaxed) +
               s_fakeNs.load(std::memory_order_relaxed) / 100;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ((uint64_t)ts.tv_sec + UNIX_EPOCH_SECONDS) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
}

uint64_t PlatClockCounter() {
    return MonotonicNs();
}

uint64_t PlatClockCounterFrequency() {
    return 1000000000ull;
}

void PlatClockFakeStart(uint32_t tickMs, uint64_t fileTime) {
    s_fakeNs.store((uint64_t)tickMs * 1000000ull);
    // Takes off what PlatClockFileTime adds back. With tickMs 5, s_fakeNs is 5,000,000, which adds
    // 50,000 units, so 5 x 10,000 is subtracted here.
    s_fakeFileTime.store(fileTime - (uint64_t)tickMs * 10000ull);
    s_fake.store(true, std::memory_order_release);
}

void PlatClockFakeAdvance(uint32_t ms) {
    s_fakeNs.fetch_add((uint64_t)ms * 1000000ull);
}

void PlatClockFakeStop() {
    s_fake.store(false, std::memory_order_release);
}

void PlatClockSleep(uint32_t ms) {
    if (s_fake.load(std::memory_order_acquire)) {
        PlatClockFakeAdvance(ms);
        return;
    }
    PlatThreadSleep(ms);
}
