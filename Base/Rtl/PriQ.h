// PriQ.h: TPriQ, a min-heap of elements that carry their own priority record, so that any element can be
// moved or removed in logarithmic time.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"

class CBasePriQ;

// The priority record embedded in each element of a queue. Priorities are compared by the sign of their
// 32-bit difference, so millisecond ticks that wrap order correctly while they lie less than 2^31 apart.
// Destroying a linked record removes its element from the queue.
class CPriority {
public:
    CPriority() = default;
    ~CPriority();
    CPriority(const CPriority&) = delete;
    CPriority& operator=(const CPriority&) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t Get() const { return m_priority; }
    // Stores the priority of an element in no queue (a linked one is moved with TPriQ::SetPriority).
    void Set(uint32_t priority) {
        ASSERT(!IsLinked());
        m_priority = priority;
    }
    unsigned Position() const { return m_position; }
    // True when a comes before b: their signed difference is below 0.
    static bool Before(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }
    // True when this record leaves the queue before other: by priority, equal priorities first in first out.
    bool Earlier(const CPriority& other) const {
        return m_priority == other.m_priority ? Before(m_sequence, other.m_sequence)
                                              : Before(m_priority, other.m_priority);
    }

private:
    friend class CBasePriQ;
    CBasePriQ* m_queue = nullptr; // null while in no queue
    unsigned m_position = 0;      // index in the queue's heap array
    uint32_t m_priority = 0;
    uint32_t m_sequence = 0; // the queue's count of adds when this one was added
};

// The untyped heap behind TPriQ: an array of element pointers in level order (the children of position i
// are 2i + 1 and 2i + 2). Elements of equal priority leave in the order they were added, so that runs
// replay the same way. One thread at a time (the owner locks).
class CBasePriQ {
public:
    constexpr CBasePriQ() = default;
    constexpr explicit CBasePriQ(unsigned_ptr linkOffset) : m_linkOffset(linkOffset) {}
    ~CBasePriQ() { Clear(); }
    CBasePriQ(const CBasePriQ&) = delete;
    CBasePriQ& operator=(const CBasePriQ&) = delete;

    // Where the CPriority lies inside an element; set once, while the queue is empty.
    void SetLinkOffset(unsigned_ptr offset);
    void SetChunk(unsigned chunk) { m_heap.SetChunk(chunk); } // growth step of the heap array
    unsigned Count() const { return m_heap.Count(); }
    // Removes the element at position (< Count()) and restores the heap; its record becomes unlinked.
    void Remove(unsigned position);
    // Unlinks every element (last position first), empties the array and frees its storage.
    void Clear();

protected:
    void AddElement(void* element);
    void SetElementPriority(void* element, uint32_t priority);
    void* ElementAt(unsigned position) const { return m_heap[position]; }
    CPriority* RecordOf(const void* element) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return (CPriority*)((unsigned_ptr)element + m_linkOffset);
    }

private:
    void Place(void* element, unsigned position);
    unsigned SiftUp(const CPriority& record, unsigned position);

    unsigned_ptr m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<void*> m_heap;
    uint32_t m_adds = 0;
};

// A queue of T whose priority record is the member at the link offset.
template <class T> class TPriQ : public CBasePriQ {
public:
    constexpr TPriQ() = default;
    constexpr explicit TPriQ(unsigned_ptr linkOffset) : CBasePriQ(linkOffset) {}

    // Inserts element by its record's current priority; a linked element asserts.
    void Add(T* element) { AddElement(element); }
    // The element of the earliest priority, or null when empty.
    T* Root() const { return Count() ? (T*)ElementAt(0) : nullptr; }
    T* operator[](unsigned position) const { return (T*)ElementAt(position); }
    // Changes the priority; a linked element is removed and added again. An equal priority does nothing.
    void SetPriority(T* element, uint32_t priority) { SetElementPriority(element, priority); }
};
