// PlatEvent.h: the event: a signalled flag that threads wait for, reset by hand or by the one waiter it
// frees.
#pragma once

#include <pthread.h>

// Wait time that never runs out.
constexpr unsigned PLAT_WAIT_INFINITE = 0xFFFFFFFF;

// A manual-reset event stays signalled until Reset and frees every waiter; an auto-reset event frees one
// waiter and is unsignalled again. Constant-initialised, created unsignalled. Any thread.
// Why no destructor: destroying a condition variable waits for its waiters, and a thread stuck at process
// exit on a global event would then hang the exit; the system's objects own nothing to give back.
class CPlatEvent {
public:
    constexpr explicit CPlatEvent(bool manualReset) : m_manualReset(manualReset) {}
    CPlatEvent(const CPlatEvent&) = delete;
    CPlatEvent& operator=(const CPlatEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to ms milliseconds of the monotonic clock (PLAT_WAIT_INFINITE: without a time-out);
    // true when the event was signalled, false when the time ran out.
    bool Wait(unsigned ms);

private:
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_cond = PTHREAD_COND_INITIALIZER;
    bool m_manualReset;
    bool m_signalled = false;
};

// Absolute CLOCK_MONOTONIC time ms milliseconds from now, for pthread_cond_clockwait.
struct timespec PlatDeadlineAfterMs(unsigned ms);
