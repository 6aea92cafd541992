// PlatCompletion.h: the completion queue the worker pool waits on: finished file and socket operations and
// queued calls are posted to it and taken out, first in first out, by whichever worker waits.
#pragma once

#include "Base/Rtl/Fifo.h"
#include "Platform/Kernel/PlatEvent.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

// One completion: the bytes transferred, the connection (key) and the operation; all three are the
// poster's. An entry with no operation is an empty wake-up.
struct PlatCompletion {
    uint32_t bytes;
    void* key;
    void* op;
};

// Closed until Open. Constant-initialised, so a global queue is usable before main. Any thread.
//
// Entries pass through a fixed ring that posters and takers claim with one atomic exchange each, without a
// lock; the mutex is taken only to wake or put to sleep a waiter, and while the ring is full, when further
// posts queue behind it in an overflow list until the takers have emptied both. Either way the order of
// posts is kept.
class CPlatCompletionQueue {
public:
    constexpr CPlatCompletionQueue() = default; // no destroy of the system objects, as for CPlatEvent
    CPlatCompletionQueue(const CPlatCompletionQueue&) = delete;
    CPlatCompletionQueue& operator=(const CPlatCompletionQueue&) = delete;

    void Open(); // an open queue stays as it is
    // Closes the queue: later posts fail and waits answer false at once. Entries still queued are dropped
    // (take them out with Wait(0) first when they own memory).
    void Close();
    bool IsOpen();

    // Queues one completion; false (nothing queued) when the queue is closed.
    bool Post(uint32_t bytes, void* key, void* op);
    // Takes the oldest completion, waiting up to ms milliseconds for one (PLAT_WAIT_INFINITE: no time-out);
    // false when none came in time or the queue is closed.
    bool Wait(unsigned ms, PlatCompletion* entry);

    static constexpr unsigned RING = 4096; // entries the ring holds; a power of two

private:
    // Each slot's turn, stored less the slot's index so that a zeroed ring is an empty one: a poster may
    // fill the slot for position p when turn + index == p, a taker empty it when turn + index == p + 1.
    struct Slot {
        std::atomic<uint64_t> turn{0};
        PlatCompletion entry{};
    };

    bool RingPush(const PlatCompletion& entry);
    bool RingPop(PlatCompletion* entry);
    bool TakeLocked(PlatCompletion* entry); // under the mutex: from the ring, else the overflow list
    bool Take(PlatCompletion* entry);       // the same, taking the mutex only when the list holds entries
    void Drop();                            // under the mutex: empties ring and overflow list
    bool NoteWake();                        // under the mutex: whether a sleeper needs a wake-up, counting it
    void WakeIfSleeping();                  // after a post: a wake-up when a sleeper waits for none yet
    void Spin();                            // looks for an entry for a while, when no other waiter does

    alignas(64) std::atomic<uint64_t> m_tail{0}; // the next position to post to
    alignas(64) std::atomic<uint64_t> m_head{0}; // the next position to take from
    alignas(64) Slot m_slots[RING];

    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    pthread_cond_t m_cond = PTHREAD_COND_INITIALIZER;
    TFifo<PlatCompletion> m_overflow; // under the mutex: posts made while the ring was full, and after them
    // Changed under the mutex, read without it.
    std::atomic<bool> m_overflowing{false}; // the overflow list holds entries: posts go there too
    std::atomic<bool> m_open{false};
    std::atomic<unsigned> m_sleepers{0}; // threads asleep in Wait
    std::atomic<unsigned> m_signals{0};  // wake-ups sent that no sleeper has woken from yet
    std::atomic<bool> m_spinning{false}; // a waiter is looking before it sleeps
    std::atomic<unsigned> m_posting{0};  // posts under way, which a close waits for
};
