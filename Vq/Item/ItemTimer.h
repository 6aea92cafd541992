// ItemTimer.h: CItemTimer, a per-item queue of due entries on the agent clock (world 0's timer queue, which
// the server's time messages advance). The timer waits in that queue at its first entry's due time; when the
// clock reaches it, the entry expires. Subclasses say what an expiry does. The game thread, with the agents'
// property context current.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Agent/AgTimer.h"

#include <cstddef>
#include <cstdint>

// Longest delay an entry can wait: the clock compares times by signed difference. Longer ones are cut to it.
constexpr uint32_t ITEM_TIMER_MAX_DELAY_MS = 0x7FFFFFFF;

class CItemTimer : public AgTimerObj {
public:
    // Allocated with this file's accounting; made with new, ended with Destroy.
    static void* operator new(size_t bytes);
    static void operator delete(void* block);

    // An empty timer of the item; the item id also orders it against timers due at the same millisecond.
    explicit CItemTimer(uint32_t itemId);
    // The list must be empty (Destroy empties it). Leaves the owner's timer table and the agent clock's
    // queue.
    ~CItemTimer() override;

    // The agent clock reached the first entry: the entry leaves the list, the timer waits for the next one
    // (or leaves the queue), then OnExpire runs for it.
    void Fire() override;
    // An entry ran out. The subclass's reaction; it may destroy this timer.
    virtual void OnExpire(uint32_t key, uint32_t data) = 0;
    // An entry was removed before it ran out (RemoveEntry, Destroy). Nothing by default.
    virtual void OnRemoval(uint32_t key, uint32_t data);

    // An entry due delayMs after the agent clock's now. Delay 0 calls OnExpire (key, data) at once and
    // queues nothing (OnExpire may destroy this timer). Among entries due at the same time the newest comes
    // first. A delay above ITEM_TIMER_MAX_DELAY_MS is cut to it with an Error line.
    void AddEntry(uint32_t key, uint32_t delayMs, uint32_t data);
    // Removes the first entry with key (nothing when none) and calls OnRemoval for it last.
    void RemoveEntry(uint32_t key);
    // OnRemoval for each entry, first due first, then deletes this timer.
    void Destroy();

    unsigned EntryCount() const;

    // The key of the owner's timer table: the table adds a timer with HashData (m_itemId) and finds it by
    // FindHash, comparing m_itemId.
    uint32_t m_itemId;
    CHashLink m_tableLink;
    uint16_t m_ownerAgent = 0; // the agent an assignment gives the item to

private:
    struct Entry {
        uint32_t dueMs;
        uint32_t key;
        uint32_t data;
        TLink<Entry> link;
    };

    // Shifts the due times by as much as the clock's set-time moved the queued target.
    void FollowClock();
    // Waits in the agent clock's queue for the first entry, or leaves the queue when there is none.
    void ScheduleFirst();
    void FreeEntry(Entry* entry);

    TList<Entry> m_list; // by due time
};

// The hash offset of the owner's timer table (THashTable<CItemTimer>::Initialize).
// Why: offsetof on a class with virtual functions is supported by both compilers of this project; the
// member's place is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline constexpr unsigned_ptr ITEM_TIMER_TABLE_LINK = offsetof(CItemTimer, m_tableLink);
#pragma GCC diagnostic pop
