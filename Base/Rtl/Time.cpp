// Time.cpp: the per-context clock state, the clock readers and the calendar conversions.
#include "Base/Rtl/Time.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"
#include "Platform/Clock/PlatClock.h"

#include <atomic>

namespace {

// The process tick's offset from the system tick: 0 until computed; a computed offset is always odd.
constinit std::atomic<uint32_t> s_msOffset{0};

// Why: puts the first tick within 65,536 ms of a 32-bit wrap (signed or unsigned, by bit 7 of the system
// tick), so code that compares ticks by value instead of by difference fails within a minute of start-up.
uint32_t ComputeOffset(uint32_t t) {
    uint32_t u = ((~(t << 24)) & 0xFFFF0000u) | (t & 0xFFFFu);
    u |= 0x7FFF0000u;
    return (u - t) | 1;
}

uint32_t ProcessMs() {
    uint32_t t = PlatClockTickMs();
    uint32_t offset = s_msOffset.load(std::memory_order_relaxed);
    if (!offset) {
        uint32_t expected = 0;
        s_msOffset.compare_exchange_strong(expected, ComputeOffset(t));
        offset = s_msOffset.load(std::memory_order_relaxed);
    }
    return t + offset;
}

// Computed before the entry point, so every thread sees the same offset.
[[maybe_unused]] const uint32_t s_initialOffset = ProcessMs();

// A context's clock, in its property-context slot. Started once its real time is nonzero.
struct TimeState {
    uint64_t realTime; // file time
    uint32_t tick;     // milliseconds, wrapping
    uint32_t unused;
};

enum : unsigned {
    TIME_MODE_START = 0,   // no event context was made yet: the real clock
    TIME_MODE_CONTEXT = 1, // event contexts exist: their clocks
    TIME_MODE_SYSTEM = 2,  // the last event context is gone: the real clock
};

// Why: written by the event layer under its own lock and read by every thread without one.
constinit std::atomic<unsigned> s_timeMode{TIME_MODE_START};

void* CreateState() {
    return MemAlloc(sizeof(TimeState), MEM_FLAG_ZERO, __FILE__, __LINE__);
}
void DestroyState(void* state) {
    MemFree(state);
}

// The slot tables are constant-initialised, so this may run before or after any other file's initialisers.
[[maybe_unused]] const unsigned s_slot =
    (PropRegisterCreate(PROP_SLOT_TIME, CreateState), PropRegisterDestroy(PROP_SLOT_TIME, DestroyState));

// The clock that answers the readers: the current context's when contexts' clocks are in use, else null.
TimeState* ReadingState() {
    if (s_timeMode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT) return nullptr;
    return static_cast<TimeState*>(PropGetSlot(PROP_SLOT_TIME));
}

// The current context's clock for the calls that change it; a context without one asserts.
TimeState* OwnState() {
    TimeState* context = static_cast<TimeState*>(PropGetSlot(PROP_SLOT_TIME));
    if (!context) ASSERT_TEXT("context");
    return context;
}

} // namespace

uint32_t TimeGetMs() {
    if (TimeState* context = ReadingState()) {
        if (!context->realTime) ASSERT_TEXT("context->realTime");
        return context->tick;
    }
    return ProcessMs();
}

uint32_t TimeGetRealMs() {
    return ProcessMs();
}

uint64_t TimeGetFileTime() {
    if (TimeState* context = ReadingState()) {
        if (!context->realTime) ASSERT_TEXT("context->realTime");
        return context->realTime;
    }
    return PlatClockFileTime();
}

uint32_t TimeGetSeconds() {
    return TimeFileTimeToSeconds(TimeGetFileTime());
}

uint32_t TimeGetMinutes() {
    return (uint32_t)((TimeGetFileTime() - TIME_EPOCH_FILETIME) / (60 * TIME_FILETIME_PER_SECOND));
}

uint32_t TimeFileTimeToSeconds(uint64_t fileTime) {
    return (uint32_t)((fileTime - TIME_EPOCH_FILETIME) / TIME_FILETIME_PER_SECOND);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
    return (uint64_t)seconds * TIME_FILETIME_PER_SECOND + TIME_EPOCH_FILETIME;
}

void TimeSetRealTime(uint64_t realTime, uint32_t tick) {
    TimeState* context = OwnState();
    if (!realTime) ASSERT_TEXT("realTime");
    if (context->realTime) ASSERT_TEXT("!context->realTime");
    context->realTime = realTime;
    context->tick = tick;
}

uint32_t TimeAdvance(uint32_t ms) {
    TimeState* context = OwnState();
    if (!context->realTime) ASSERT_TEXT("context->realTime");
    context->realTime += (uint64_t)ms * TIME_FILETIME_PER_MS;
    context->tick += ms;
    return context->tick;
}

void TimeSplitUnits(uint32_t seconds, TimeUnits* out) {
    static constexpr uint32_t UNIT_SECONDS[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    unsigned unit = TIME_UNIT_YEARS;
    while (unit > TIME_UNIT_SECONDS && seconds < UNIT_SECONDS[unit]) --unit;
    out->unit = unit;
    out->count = seconds / UNIT_SECONDS[unit];
}

void TimeUseContextClocks() {
    s_timeMode.store(TIME_MODE_CONTEXT, std::memory_order_relaxed);
}

void TimeUseSystemClock() {
    s_timeMode.store(TIME_MODE_SYSTEM, std::memory_order_relaxed);
}
