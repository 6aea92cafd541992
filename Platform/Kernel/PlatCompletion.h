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

private:
    bool NoteWake(); // under the mutex: whether a sleeper needs a wake-up, counting it
    void Spin();     // looks for an entry for a while, when no other waiter does

    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    pthread_cond_t m_cond = PTHREAD_COND_INITIALIZER;
    TFifo<PlatCompletion> m_entries;
    unsigned m_sleepers = 0; // threads asleep in Wait
    unsigned m_signals = 0;  // wake-ups sent that no sleeper has woken from yet
    bool m_open = false;
    // Read by the spinning waiter without the mutex: kept off the mutex's cache line.
    alignas(64) std::atomic<unsigned> m_count{0}; // entries queued
    std::atomic<bool> m_spinning{false};          // a waiter is looking before it sleeps
};
