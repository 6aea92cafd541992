// AgTimer.h: world clocks and their timer queues. A world's clock counts unsigned 32-bit milliseconds,
// compared by signed difference; timer objects (agents, and other modules' timers) wait in a world's queue
// ordered by target time, equal targets by their ordering word, and fire when the clock reaches them.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

class AgTimerQueue;

// The base of every object that waits in a timer queue. A linked object leaves its queue when destroyed.
class AgTimerObj {
public:
    AgTimerObj() = default;
    AgTimerObj(const AgTimerObj&) = delete;
    AgTimerObj& operator=(const AgTimerObj&) = delete;
    virtual ~AgTimerObj();
    // The queue's clock reached the target time.
    virtual void Fire() = 0;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }
    AgTimerQueue* Queue() const { return m_queue; }
    unsigned HeapIndex() const { return m_heapIndex; }

    uint32_t m_order = 0; // orders timers with equal targets (agents: the agent id)

private:
    friend class AgTimerQueue;
    AgTimerQueue* m_queue = nullptr;
    unsigned m_heapIndex = 0;
    uint32_t m_targetMs = 0;
};

// Called at the start of every step of an advance (the agent context delivers its notifications), and to run
// a deferred update when one is pending (none is, in this program).
struct AgTimerHooks {
    void (*deliver)(void* param);
    bool (*deferredPending)(void* param);
    void (*runDeferred)(void* param);
    void* param;
};

class AgTimerQueue {
public:
    AgTimerQueue();
    ~AgTimerQueue(); // unlinks what is left
    AgTimerQueue(const AgTimerQueue&) = delete;
    AgTimerQueue& operator=(const AgTimerQueue&) = delete;

    void SetHooks(const AgTimerHooks& hooks) { m_hooks = hooks; }
    uint32_t GetTime() const { return m_time; }
    unsigned Count() const { return m_heap.Count(); }
    AgTimerObj* First() const { return m_heap.Count() ? m_heap[0].timer : nullptr; }

    // Sets the target and (re)places the timer in this queue; a timer linked to another queue leaves it
    // first. Returns target - time.
    int32_t Schedule(AgTimerObj* timer, uint32_t targetMs);
    // Removes the timer at heap index (its link is cleared).
    void Remove(unsigned heapIndex);
    // Moves the clock to time; every queued timer keeps its distance to the clock.
    void SetTime(uint32_t time);
    // Advances the clock by elapsedMs, firing what falls due; ms until the next timer, or -1 for none.
    int32_t Advance(uint32_t elapsedMs);

private:
    // A heap entry keeps its timer's keys beside the pointer, so that ordering reads no timer object.
    struct Slot {
        uint32_t target;
        uint32_t order;
        AgTimerObj* timer;
    };
    static bool Before(const Slot& a, const Slot& b);
    void Insert(AgTimerObj* priority);
    bool DeferredPending() const;
    void Place(const Slot& slot, unsigned index);
    void Resift(unsigned index);
    void SiftUp(unsigned index);
    void SiftDown(unsigned index);

    uint32_t m_advancing = 0;
    uint32_t m_errorRepsAtTime = 0;
    TArray<Slot> m_heap;
    uint32_t m_time = 0;
    AgTimerHooks m_hooks = {};
};
