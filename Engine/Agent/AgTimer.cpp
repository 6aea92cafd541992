// AgTimer.cpp: the world clock's timer queue, a binary heap of timer objects that each know their heap index.
#include "Engine/Agent/AgTimer.h"

#include "Base/Rtl/Assert.h"

// From this many firings of one timer at one millisecond on, it may no longer ask for that millisecond; at
// 0x1000 firings it is taken to ask for it forever.
static constexpr unsigned AG_TIMER_REPS_WARN = 3072;

AgTimerObj::~AgTimerObj() {
    if (m_queue) m_queue->Remove(m_heapIndex);
}

AgTimerQueue::AgTimerQueue() = default;

AgTimerQueue::~AgTimerQueue() {
    for (unsigned index = 0; index < m_heap.Count(); ++index) {
        m_heap[index].timer->m_queue = nullptr;
        m_heap[index].timer->m_heapIndex = 0;
    }
}

bool AgTimerQueue::Before(const Slot& a, const Slot& b) {
    int32_t diff = (int32_t)(a.target - b.target);
    return diff < 0 || (diff == 0 && a.order < b.order);
}

void AgTimerQueue::Place(const Slot& slot, unsigned index) {
    m_heap[index] = slot;
    slot.timer->m_heapIndex = index;
}

void AgTimerQueue::SiftUp(unsigned index) {
    const Slot slot = m_heap[index];
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (!Before(slot, m_heap[parent])) break;
        Place(m_heap[parent], index);
        index = parent;
    }
    Place(slot, index);
}

void AgTimerQueue::SiftDown(unsigned index) {
    const Slot slot = m_heap[index];
    unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = index * 2 + 1;
        if (child >= count) break;
        if (child + 1 < count && Before(m_heap[child + 1], m_heap[child])) ++child;
        if (!Before(m_heap[child], slot)) break;
        Place(m_heap[child], index);
        index = child;
    }
    Place(slot, index);
}

// Restores the heap around an entry whose keys changed.
void AgTimerQueue::Resift(unsigned index) {
    if (index && Before(m_heap[index], m_heap[(index - 1) / 2]))
        SiftUp(index);
    else
        SiftDown(index);
}

void AgTimerQueue::Insert(AgTimerObj* priority) {
    ASSERT(!priority->IsLinked());
    priority->m_queue = this;
    unsigned index = m_heap.Add({priority->m_targetMs, priority->m_order, priority});
    priority->m_heapIndex = index;
    SiftUp(index);
}

int32_t AgTimerQueue::Schedule(AgTimerObj* timer, uint32_t targetMs) {
    const bool here = timer->m_queue == this;
    if (timer->m_queue && !here) timer->m_queue->Remove(timer->m_heapIndex);
    timer->m_targetMs = targetMs;
    ASSERT((int)(timer->GetTargetMs() - m_time) >= 0);
    ASSERT(!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0));
    if (here) {
        // Why in place: a firing agent reschedules itself every time; one sift does what a removal and an
        // insertion would.
        Slot& slot = m_heap[timer->m_heapIndex];
        slot.target = targetMs;
        slot.order = timer->m_order;
        Resift(timer->m_heapIndex);
    } else {
        Insert(timer);
    }
    return (int32_t)(targetMs - m_time);
}

void AgTimerQueue::Remove(unsigned heapIndex) {
    AgTimerObj* removed = m_heap[heapIndex].timer;
    ASSERT(removed->m_queue == this && removed->m_heapIndex == heapIndex);
    unsigned last = m_heap.Count() - 1;
    const Slot moved = m_heap[last];
    m_heap.Trim(last);
    removed->m_queue = nullptr;
    removed->m_heapIndex = 0;
    if (heapIndex == last) return;
    Place(moved, heapIndex);
    Resift(heapIndex);
}

void AgTimerQueue::SetTime(uint32_t time) {
    // Why: an equal shift keeps every signed difference, so the heap order stands as it is.
    uint32_t shift = time - m_time;
    for (unsigned index = 0; index < m_heap.Count(); ++index) {
        m_heap[index].target += shift;
        m_heap[index].timer->m_targetMs += shift;
    }
    m_time = time;
}

bool AgTimerQueue::DeferredPending() const {
    if (!m_hooks.deferredPending || !m_hooks.deferredPending(m_hooks.param)) return false;
    ASSERT(m_hooks.runDeferred);
    return true;
}

int32_t AgTimerQueue::Advance(uint32_t elapsedMs) {
    ASSERT((int)elapsedMs >= 0);
    ASSERT(!m_advancing);
    m_advancing = 1;
    // Why: the guard counts one timer's firings; thousands of agents may share one event millisecond.
    unsigned repsAtTime = 0;
    const AgTimerObj* lastFired = nullptr;
    for (;;) {
        if (m_hooks.deliver) m_hooks.deliver(m_hooks.param);
        AgTimerObj* first = First();
        uint32_t delay = 0;
        if (first) {
            delay = first->m_targetMs - m_time;
            if (!delay) {
                repsAtTime = first == lastFired ? repsAtTime + 1 : 1;
                lastFired = first;
                m_errorRepsAtTime = repsAtTime >= AG_TIMER_REPS_WARN;
                ASSERT(repsAtTime < 0x1000);
                first->Fire();
                continue;
            }
            ASSERT((int)delay >= 0);
        }
        if (DeferredPending()) {
            m_hooks.runDeferred(m_hooks.param);
            continue;
        }
        if (!first || elapsedMs < delay) break;
        m_time += delay;
        elapsedMs -= delay;
        // Why: the flag follows the count; left set, it would refuse a timer asking for the new millisecond.
        repsAtTime = 0;
        lastFired = nullptr;
        m_errorRepsAtTime = 0;
        first->Fire();
    }
    m_time += elapsedMs;
    // Why: the count ends with the step; a flag left set would refuse schedules made between steps.
    m_errorRepsAtTime = 0;
    m_advancing = 0;
    AgTimerObj* first = First();
    if (!first) return -1;
    uint32_t delay = first->m_targetMs - m_time;
    ASSERT(delay);
    return (int32_t)delay;
}
