// ItemTimer.cpp: the per-item queue of due entries on the agent clock.
#include "Vq/Item/ItemTimer.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Agent/Agent.h"

#include <new>

void* CItemTimer::operator new(size_t bytes) {
    return MemAlloc((unsigned)bytes, 0, __FILE__, __LINE__);
}

void CItemTimer::operator delete(void* block) {
    MemFree(block);
}

CItemTimer::CItemTimer(uint32_t itemId) : m_itemId(itemId), m_list(offsetof(Entry, link)) {
    m_order = itemId;
}

// Why: the table link unlinks itself as a member, and the base leaves the queue.
CItemTimer::~CItemTimer() {
    if (m_list.Head()) ASSERT_TEXT("!m_list.Head()");
}

void CItemTimer::OnRemoval(uint32_t, uint32_t) {}

unsigned CItemTimer::EntryCount() const {
    unsigned count = 0;
    for (const Entry* entry = m_list.Head(); entry; entry = m_list.Next(entry)) ++count;
    return count;
}

// Why: setting the agent clock (the server's time message) moves every queued target with it, but not the
// due times here; they follow by the same shift, or the next schedule would lie before the clock.
void CItemTimer::FollowClock() {
    const Entry* first = m_list.Head();
    if (!first || !IsLinked()) return;
    const uint32_t shift = GetTargetMs() - first->dueMs;
    if (!shift) return;
    for (Entry* entry = m_list.Head(); entry; entry = m_list.Next(entry)) entry->dueMs += shift;
}

void CItemTimer::ScheduleFirst() {
    if (const Entry* first = m_list.Head())
        AgentTimerScheduleSync(this, first->dueMs);
    else if (IsLinked())
        Queue()->Remove(HeapIndex());
}

void CItemTimer::FreeEntry(Entry* entry) {
    entry->~Entry();
    MemFree(entry);
}

void CItemTimer::AddEntry(uint32_t key, uint32_t delayMs, uint32_t data) {
    if (!delayMs) {
        OnExpire(key, data);
        return;
    }
    if (delayMs > ITEM_TIMER_MAX_DELAY_MS) {
        LogMsg(LOG_ERROR,
               "CItemTimer::AddEntry: item %u: delay %u ms is beyond the clock's reach; waits %u ms",
               m_itemId, delayMs, ITEM_TIMER_MAX_DELAY_MS);
        delayMs = ITEM_TIMER_MAX_DELAY_MS;
    }
    FollowClock();
    Entry* entry = new (MEM_ALLOC(sizeof(Entry))) Entry{AgentTimerGetTime() + delayMs, key, data, {}};
    Entry* later = m_list.Head();
    while (later && (int32_t)(later->dueMs - entry->dueMs) < 0) later = m_list.Next(later);
    m_list.Link(entry, LIST_LINK_BEFORE, later);
    if (entry == m_list.Head()) ScheduleFirst();
}

void CItemTimer::RemoveEntry(uint32_t key) {
    FollowClock();
    Entry* entry = m_list.Head();
    while (entry && entry->key != key) entry = m_list.Next(entry);
    if (!entry) return;
    const bool wasFirst = entry == m_list.Head();
    const uint32_t data = entry->data;
    FreeEntry(entry);
    if (wasFirst) ScheduleFirst();
    OnRemoval(key, data);
}

void CItemTimer::Fire() {
    FollowClock();
    Entry* entry = m_list.Head();
    if (!entry) ASSERT_TEXT("node");
    const uint32_t key = entry->key, data = entry->data;
    FreeEntry(entry);
    ScheduleFirst();
    // Why: last, because the reaction may destroy this timer.
    OnExpire(key, data);
}

void CItemTimer::Destroy() {
    while (Entry* entry = m_list.Head()) {
        const uint32_t key = entry->key, data = entry->data;
        FreeEntry(entry);
        OnRemoval(key, data);
    }
    delete this;
}
