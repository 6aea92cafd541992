// PlatCompletion.cpp: the completion queue as a ring of entries under one mutex and condition variable,
// with one waiter at a time looking for work before it sleeps.
#include "Platform/Kernel/PlatCompletion.h"

namespace {

// Looks at the count this many times before the spinning waiter goes to sleep.
constexpr unsigned SPIN_LOOKS = 4000;

} // namespace

void CPlatCompletionQueue::Open() {
    pthread_mutex_lock(&m_mutex);
    m_open = true;
    pthread_mutex_unlock(&m_mutex);
}

void CPlatCompletionQueue::Close() {
    pthread_mutex_lock(&m_mutex);
    m_open = false;
    m_entries.Clear();
    m_count.store(0, std::memory_order_relaxed);
    // Why: a thread still waiting must see the close rather than sleep on a dead queue.
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool CPlatCompletionQueue::IsOpen() {
    pthread_mutex_lock(&m_mutex);
    const bool open = m_open;
    pthread_mutex_unlock(&m_mutex);
    return open;
}

// Why: a wake-up is sent only while no waiter is spinning (it will look at the queue before it sleeps)
// and more threads sleep than wake-ups are on their way. Every woken thread (also one woken by its time-
// out) counts one off and looks at the queue itself, and a thread that leaves entries behind wakes the
// next sleeper; so no entry waits while every thread sleeps, yet a burst of posts costs a few system calls
// rather than one per post.
bool CPlatCompletionQueue::NoteWake() {
    if (m_spinning.load(std::memory_order_relaxed) || m_sleepers <= m_signals) return false;
    ++m_signals;
    return true;
}

bool CPlatCompletionQueue::Post(uint32_t bytes, void* key, void* op) {
    pthread_mutex_lock(&m_mutex);
    if (!m_open) {
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    m_entries.Push(PlatCompletion{bytes, key, op});
    m_count.store(m_entries.Count(), std::memory_order_relaxed);
    const bool wake = NoteWake();
    pthread_mutex_unlock(&m_mutex);
    if (wake) pthread_cond_signal(&m_cond);
    return true;
}

// Why: a waiter that drained the queue usually finds the next completion within microseconds; one waiter
// looks for it without the mutex, saving its sleep and the poster's wake-up call. Only one, so that the
// lookers do not crowd the mutex the posters need.
void CPlatCompletionQueue::Spin() {
    bool expected = false;
    if (!m_spinning.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    for (unsigned i = 0; i < SPIN_LOOKS && !m_count.load(std::memory_order_relaxed); ++i)
        __builtin_ia32_pause();
    // Cleared before the mutex is taken: a poster that still saw it set skipped its wake-up, and this
    // waiter looks at the queue under the mutex before it may sleep.
    m_spinning.store(false, std::memory_order_release);
}

bool CPlatCompletionQueue::Wait(unsigned ms, PlatCompletion* entry) {
    timespec deadline = {};
    bool haveDeadline = false;
    if (ms && !m_count.load(std::memory_order_relaxed)) Spin();
    pthread_mutex_lock(&m_mutex);
    while (m_open && !m_entries.Count() && ms) {
        ++m_sleepers;
        int result = 0;
        if (ms == PLAT_WAIT_INFINITE) {
            pthread_cond_wait(&m_cond, &m_mutex);
        } else {
            if (!haveDeadline) {
                deadline = PlatDeadlineAfterMs(ms);
                haveDeadline = true;
            }
            result = pthread_cond_clockwait(&m_cond, &m_mutex, CLOCK_MONOTONIC, &deadline);
        }
        --m_sleepers;
        if (m_signals) --m_signals;
        if (result) break; // timed out (the queue is looked at once more below)
    }
    bool taken = false;
    bool wake = false;
    if (m_open && m_entries.Count()) {
        *entry = *m_entries.Pop();
        m_count.store(m_entries.Count(), std::memory_order_relaxed);
        taken = true;
        wake = m_entries.Count() && NoteWake();
    }
    pthread_mutex_unlock(&m_mutex);
    if (wake) pthread_cond_signal(&m_cond);
    return taken;
}
