// Fifo.h: the ring-buffer queue of plain elements (TFifo).
#pragma once

#include "Base/Rtl/Array.h"

// First-in first-out queue in one block: elements are pushed at the write position and popped at the read
// position, wrapping at the block's end. Elements are plain data copied bytewise. One thread at a time.
// Constant-initialised when global.
template <typename T> class TFifo {
public:
    constexpr TFifo()
        : m_start(nullptr), m_write(nullptr), m_read(nullptr), m_end(nullptr), m_alloc(0), m_step(0),
          m_count(0) {}
    ~TFifo() {
        static_assert(std::is_trivially_copyable_v<T>,
                      "TFifo copies its elements bytewise: they must be plain data");
        Clear();
    }
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    unsigned Count() const { return m_count; }
    unsigned Alloc() const { return m_alloc; } // capacity in elements

    // Capacity grows by the queue's policy to at least max(capacity, count), keeping the queued order; then
    // the count is set: a smaller count drops the oldest elements, a larger one adds uninitialised newest
    // ones. A count whose bytes reach MAX_ALLOC is fatal.
    void SetCapacity(unsigned capacity, unsigned count);
    // Appends a copy of value (which may be an element of this queue) as the newest element.
    void Push(const T& value);
    // Removes the oldest element and returns it, valid until the next Push or SetCapacity; null when empty.
    T* Pop();
    // Element index counted from the oldest (0) to the newest (Count() - 1).
    const T& operator[](unsigned index) const {
        ASSERT(index < m_count);
        unsigned offset = (unsigned)(m_read - m_start) + index;
        return m_start[offset < m_alloc ? offset : offset - m_alloc];
    }
    // Frees the block: count and capacity 0.
    void Clear();

private:
    unsigned CalcAlloc(unsigned needed);
    void Grow(unsigned needed);
    T* Advance(T* position, unsigned count) const;

    T* m_start; // buffer start
    T* m_write; // where the next push goes
    T* m_read;  // the oldest element
    T* m_end;   // buffer end
    unsigned m_alloc;
    unsigned m_step; // 0 until the queue first grows in steps
    unsigned m_count;
};

template <typename T> void TFifo<T>::SetCapacity(unsigned capacity, unsigned count) {
    unsigned needed = ArrayCheckCount(capacity > count ? capacity : count, sizeof(T));
    if (needed > m_alloc) Grow(needed);
    if (count < m_count)
        m_read = Advance(m_read, m_count - count);
    else
        m_write = Advance(m_write, count - m_count);
    m_count = count;
}

template <typename T> void TFifo<T>::Push(const T& value) {
    // Why: value may be an element of this queue, and growing may move the block under it.
    const T copy = value;
    if (m_count == m_alloc) Grow(ArrayCheckCount((uint64_t)m_count + 1, sizeof(T)));
    MemCopy(m_write, &copy, sizeof(T));
    m_write = Advance(m_write, 1);
    ++m_count;
}

template <typename T> T* TFifo<T>::Pop() {
    if (!m_count) return nullptr;
    T* oldest = m_read;
    m_read = Advance(m_read, 1);
    --m_count;
    return oldest;
}

template <typename T> void TFifo<T>::Clear() {
    MemFree(m_start);
    m_start = m_write = m_read = m_end = nullptr;
    m_alloc = m_count = 0;
}

template <typename T> T* TFifo<T>::Advance(T* position, unsigned count) const {
    unsigned offset = (unsigned)(position - m_start) + count;
    return m_start + (offset < m_alloc ? offset : offset - m_alloc);
}

template <typename T> unsigned TFifo<T>::CalcAlloc(unsigned needed) {
    if (!m_alloc) return needed;
    const uint64_t doubled = 2 * (uint64_t)m_alloc;
    if (needed >= (doubled > m_step ? doubled : m_step)) return needed;
    if (!m_step && m_alloc >= 64) m_step = 64;
    if (!m_step) return (unsigned)doubled; // below 64 elements here
    uint64_t stepped = (uint64_t)m_alloc + m_step;
    uint64_t rounded = ((uint64_t)needed + m_step - 1) / m_step * m_step;
    uint64_t alloc = stepped > rounded ? stepped : rounded;
    return alloc > 0xFFFFFFFFu ? 0xFFFFFFFFu : (unsigned)alloc;
}

template <typename T> void TFifo<T>::Grow(unsigned needed) {
    unsigned alloc = CalcAlloc(needed);
    unsigned maxCount = ArrayMaxCount(sizeof(T));
    // Why: the policy may round past the limit although the needed count itself stays below it.
    if (alloc > maxCount) alloc = maxCount;
    const unsigned readOffset = (unsigned)(m_read - m_start);
    const unsigned tail = m_alloc - readOffset; // elements from the read position to the old end
    const bool wraps = m_count > tail;
    T* block = (T*)ArrayRealloc(m_start, alloc * (unsigned)sizeof(T));
    if (block == m_start) {
        // Grown where it stands: a wrapped queue moves its older part to the new end.
        if (wraps) {
            memmove((void*)(block + alloc - tail), (const void*)(block + readOffset), tail * sizeof(T));
            m_read = block + alloc - tail;
        }
    } else {
        unsigned first = wraps ? tail : m_count;
        ArrayCopy(block, m_start + readOffset, first);
        ArrayCopy(block + first, m_start, m_count - first);
        MemFree(m_start);
        m_read = block;
    }
    m_start = block;
    m_end = block + alloc;
    m_alloc = alloc;
    m_write = Advance(m_read, m_count);
}
