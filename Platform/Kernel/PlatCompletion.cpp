// PlatCompletion.cpp: the completion queue as a ring of slots claimed without a lock, an overflow list for
// when it is full, and one mutex and condition variable for the waiters that sleep, with one waiter at a
// time looking for work before it sleeps.
#include "Platform/Kernel/PlatCompletion.h"

#include <sched.h>

namespace {

// Looks at the ring this many times before the spinning waiter goes to sleep.
constexpr unsigned SPIN_LOOKS = 4000;
// Looks at a slot that a poster has claimed but not yet filled this many times before yielding the processor
// (the poster may have been preempted between the two steps).
constexpr unsigned CLAIMED_LOOKS = 64;
constexpr uint64_t MASK = CPlatCompletionQueue::RING - 1;
static_assert((CPlatCompletionQueue::RING & MASK) == 0, "the ring's size is a power of two");

} // namespace

// ---- The ring ----

bool CPlatCompletionQueue::RingPush(const PlatCompletion& entry) {
    uint64_t pos = m_tail.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = m_slots[pos & MASK];
        const int64_t lead = (int64_t)(slot.turn.load(std::memory_order_acquire) + (pos & MASK) - pos);
        if (lead == 0) {
            if (m_tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (lead < 0) {
            return false; // the slot still holds the entry of one round earlier: full
        } else {
            pos = m_tail.load(std::memory_order_relaxed);
        }
    }
    Slot& slot = m_slots[pos & MASK];
    slot.entry = entry;
    slot.turn.store(pos + 1 - (pos & MASK), std::memory_order_release);
    return true;
}

bool CPlatCompletionQueue::RingPop(PlatCompletion* entry) {
    uint64_t pos = m_head.load(std::memory_order_relaxed);
    unsigned looks = 0;
    for (;;) {
        Slot& slot = m_slots[pos & MASK];
        const int64_t lead = (int64_t)(slot.turn.load(std::memory_order_acquire) + (pos & MASK) - (pos + 1));
        if (lead == 0) {
            if (m_head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (lead < 0) {
            // Not filled: the ring is empty, or a poster claimed the slot and is filling it. Why wait for
            // that one: the entries behind it, and those in the overflow list, were posted after it.
            if (m_tail.load(std::memory_order_acquire) == pos) return false;
            if (++looks % CLAIMED_LOOKS == 0)
                sched_yield();
            else
                __builtin_ia32_pause();
            pos = m_head.load(std::memory_order_relaxed);
        } else {
            pos = m_head.load(std::memory_order_relaxed);
        }
    }
    Slot& slot = m_slots[pos & MASK];
    *entry = slot.entry;
    slot.turn.store(pos + RING - (pos & MASK), std::memory_order_release);
    return true;
}

// Why the ring before the overflow list: every entry in the list was posted while the ring was full or
// while the list held entries, so none is older than an entry still in the ring.
bool CPlatCompletionQueue::TakeLocked(PlatCompletion* entry) {
    if (RingPop(entry)) return true;
    if (!m_overflow.Count()) return false;
    *entry = *m_overflow.Pop();
    if (!m_overflow.Count()) m_overflowing.store(false, std::memory_order_release);
    return true;
}

// Why no wake-up for entries left in the ring: a taker that found its entry without sleeping comes back for
// the next one as soon as it has handled it, and the posters wake sleepers as they post; a wake-up per
// entry left behind cost more than it saved (a loopback connection ran at a third of its speed).
bool CPlatCompletionQueue::Take(PlatCompletion* entry) {
    if (RingPop(entry)) return true;
    if (!m_overflowing.load(std::memory_order_acquire)) return false;
    pthread_mutex_lock(&m_mutex);
    const bool taken = TakeLocked(entry);
    const bool wake = taken && m_overflow.Count() && NoteWake();
    pthread_mutex_unlock(&m_mutex);
    if (wake) pthread_cond_signal(&m_cond);
    return taken;
}

void CPlatCompletionQueue::Drop() {
    PlatCompletion entry;
    while (RingPop(&entry)) {
    }
    m_overflow.Clear();
    m_overflowing.store(false, std::memory_order_release);
}

// ---- Opening and closing ----

void CPlatCompletionQueue::Open() {
    pthread_mutex_lock(&m_mutex);
    m_open.store(true, std::memory_order_release);
    pthread_mutex_unlock(&m_mutex);
}

void CPlatCompletionQueue::Close() {
    m_open.store(false, std::memory_order_seq_cst);
    // Why: a post that saw the queue open finishes before the entries are dropped, so that no entry it
    // reported as queued outlives the close into the next opening.
    while (m_posting.load(std::memory_order_seq_cst)) sched_yield();
    pthread_mutex_lock(&m_mutex);
    Drop();
    // Why: a thread still waiting must see the close rather than sleep on a dead queue.
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool CPlatCompletionQueue::IsOpen() {
    return m_open.load(std::memory_order_acquire);
}

// ---- Posting and waiting ----

// Why: a wake-up is sent only while no waiter is spinning (it will look at the queue before it sleeps)
// and more threads sleep than wake-ups are on their way. Every woken thread (also one woken by its time-
// out) counts one off and looks at the queue itself, and a woken thread that leaves entries behind wakes
// the next sleeper; so no entry waits while every thread sleeps, yet a burst of posts costs a few system
// calls rather than one per post.
bool CPlatCompletionQueue::NoteWake() {
    if (m_spinning.load(std::memory_order_acquire) ||
        m_sleepers.load(std::memory_order_relaxed) <= m_signals.load(std::memory_order_relaxed))
        return false;
    m_signals.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Why the exchange on the sleepers' count: a waiter counts itself a sleeper (having cleared its spinning)
// and then looks at the ring; a poster fills the ring and then reads that count with an atomic exchange.
// The two exchanges on one count are ordered: either the waiter's comes later and sees the entry, or the
// poster's does and sees the waiter, whom it wakes under the mutex that the waiter holds from its count
// until it sleeps.
void CPlatCompletionQueue::WakeIfSleeping() {
    const unsigned sleepers = m_sleepers.fetch_add(0, std::memory_order_acq_rel);
    if (m_spinning.load(std::memory_order_acquire) || sleepers <= m_signals.load(std::memory_order_relaxed))
        return;
    pthread_mutex_lock(&m_mutex);
    const bool wake = NoteWake();
    pthread_mutex_unlock(&m_mutex);
    if (wake) pthread_cond_signal(&m_cond);
}

bool CPlatCompletionQueue::Post(uint32_t bytes, void* key, void* op) {
    const PlatCompletion entry = {bytes, key, op};
    m_posting.fetch_add(1, std::memory_order_seq_cst);
    bool posted = m_open.load(std::memory_order_seq_cst);
    if (posted && (m_overflowing.load(std::memory_order_acquire) || !RingPush(entry))) {
        pthread_mutex_lock(&m_mutex);
        if (m_overflowing.load(std::memory_order_relaxed) || !RingPush(entry)) {
            m_overflow.Push(entry);
            m_overflowing.store(true, std::memory_order_release);
        }
        pthread_mutex_unlock(&m_mutex);
    }
    m_posting.fetch_sub(1, std::memory_order_release);
    if (posted) WakeIfSleeping();
    return posted;
}

// Why: a waiter that drained the queue usually finds the next completion within microseconds; one waiter
// looks for it without the mutex, saving its sleep and the poster's wake-up call. Only one, so that the
// lookers do not crowd the ring the posters need.
void CPlatCompletionQueue::Spin() {
    bool expected = false;
    if (!m_spinning.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    for (unsigned i = 0;
         i < SPIN_LOOKS && m_tail.load(std::memory_order_relaxed) == m_head.load(std::memory_order_relaxed) &&
         !m_overflowing.load(std::memory_order_relaxed);
         ++i)
        __builtin_ia32_pause();
    // Cleared before the ring is looked at again: a poster that still saw it set skipped its wake-up.
    m_spinning.store(false, std::memory_order_release);
}

bool CPlatCompletionQueue::Wait(unsigned ms, PlatCompletion* entry) {
    if (!m_open.load(std::memory_order_acquire)) return false;
    if (Take(entry)) return true;
    if (!ms) return false;
    Spin();
    timespec deadline = {};
    bool haveDeadline = false;
    bool taken = false;
    pthread_mutex_lock(&m_mutex);
    for (;;) {
        if (!m_open.load(std::memory_order_relaxed)) break;
        m_sleepers.fetch_add(1, std::memory_order_acq_rel); // see WakeIfSleeping
        taken = TakeLocked(entry);
        if (taken || !ms) {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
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
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (m_signals.load(std::memory_order_relaxed)) m_signals.fetch_sub(1, std::memory_order_relaxed);
        if (result) ms = 0; // timed out: the queue is looked at once more
    }
    // Entries left behind: the next sleeper looks at them.
    const bool left = m_tail.load(std::memory_order_relaxed) != m_head.load(std::memory_order_relaxed) ||
                      m_overflow.Count();
    const bool wake = taken && left && NoteWake();
    pthread_mutex_unlock(&m_mutex);
    if (wake) pthread_cond_signal(&m_cond);
    return taken;
}
