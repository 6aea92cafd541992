// PlatEvent.cpp: events as a mutex, a condition variable and a flag, timed on the monotonic clock.
#include "Platform/Kernel/PlatEvent.h"

#include <ctime>

timespec PlatDeadlineAfterMs(unsigned ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (long)(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

void CPlatEvent::Set() {
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    if (m_manualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void CPlatEvent::Reset() {
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool CPlatEvent::Wait(unsigned ms) {
    // Why: the monotonic clock, so that a change of the wall clock neither cuts nor stretches a wait.
    const timespec deadline = ms == PLAT_WAIT_INFINITE ? timespec{} : PlatDeadlineAfterMs(ms);
    pthread_mutex_lock(&m_mutex);
    while (!m_signalled) {
        if (ms == PLAT_WAIT_INFINITE)
            pthread_cond_wait(&m_cond, &m_mutex);
        else if (pthread_cond_clockwait(&m_cond, &m_mutex, CLOCK_MONOTONIC, &deadline))
            break; // timed out (the flag is tested once more below)
    }
    const bool signalled = m_signalled;
    if (signalled && !m_manualReset) m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return signalled;
}
