// Array.h: the growable array of plain elements (TArray), its growth policy and its reallocation helper.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Types.h"

#include <cstring>
#include <new>
#include <type_traits>

// Growth step of a new array, in elements.
constexpr unsigned ARRAY_DEFAULT_CHUNK = 64;

// New capacity in elements for needed elements (needed > alloc), any thread. The first allocation is exact;
// small arrays double; large ones grow by chunk, which doubles (and is stored back) once needed >= 16 *
// chunk. chunk must not be 0. Never below needed; saturates at 0xFFFFFFFF.
unsigned ArrayCalcAlloc(unsigned needed, unsigned alloc, unsigned& chunk);

// Storage of bytes for a block that holds block's data: block itself when it could be resized in place,
// else a new block (the caller copies what it keeps and frees block); null for 0 bytes (block not freed).
void* ArrayRealloc(void* block, unsigned bytes);

// Most elements of elementBytes each whose byte size stays below MAX_ALLOC.
constexpr unsigned ArrayMaxCount(unsigned elementBytes) {
    return (MAX_ALLOC - 1) / elementBytes;
}

// Returns count after asserting that count elements of elementBytes stay below MAX_ALLOC. count is 64-bit so
// that a sum of two counts is checked before it could wrap.
inline unsigned ArrayCheckCount(uint64_t count, unsigned elementBytes) {
    // Why: byte sizes are 32-bit; a count whose bytes reach MAX_ALLOC must never wrap into a short block.
    ASSERT(count * elementBytes < MAX_ALLOC);
    return (unsigned)count;
}

// Copies count elements bytewise; the two ranges must not overlap.
template <typename T> void ArrayCopy(T* dest, const T* source, unsigned count) {
    ASSERT((dest + count <= source) || (source + count <= dest));
    // Why: an empty array has a null block, and memcpy must not see a null pointer even for 0 bytes.
    if (count) MemCopy(dest, source, count * (unsigned)sizeof(T));
}

template <typename T> class TArray;

// Elements that are arrays themselves are constructed empty and destroyed (last first) by the array holding
// them; every other element type must be plain data.
template <typename T> struct TArrayOwnsArrays : std::false_type {};
template <typename U> struct TArrayOwnsArrays<TArray<U>> : std::true_type {};

// A block of elements that grows by ArrayCalcAlloc and copies elements bytewise. Every index is asserted.
// Elements beyond Count() are uninitialised (arrays of arrays: constructed empty). One thread at a time.
// A global TArray is constant-initialised and usable before main; its destructor leaves it empty and usable.
template <typename T> class TArray {
    static constexpr bool OWNS_ARRAYS = TArrayOwnsArrays<T>::value;

public:
    constexpr TArray() : m_data(nullptr), m_alloc(0), m_count(0), m_chunk(ARRAY_DEFAULT_CHUNK) {}
    ~TArray() {
        static_assert(std::is_trivially_copyable_v<T> || OWNS_ARRAYS,
                      "TArray copies its elements bytewise: they must be plain data or arrays");
        Clear();
    }
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    TArray(TArray&& other) noexcept;            // takes other's block; other is left empty
    TArray& operator=(TArray&& other) noexcept; // frees own block first

    unsigned Count() const { return m_count; }
    unsigned Alloc() const { return m_alloc; } // capacity in elements
    unsigned Bytes() const { return m_count * (unsigned)sizeof(T); }
    T* Ptr() { return m_data; } // null when nothing was ever allocated
    const T* Ptr() const { return m_data; }
    T* Top() { return m_count ? m_data + m_count - 1 : nullptr; } // last element; null when empty
    const T* Top() const { return m_count ? m_data + m_count - 1 : nullptr; }
    T* Term() { return m_data + m_count; } // one past the last element
    const T* Term() const { return m_data + m_count; }

    T& operator[](unsigned index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[](unsigned index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }

    // Growth step in elements (> 0) for growth beyond the doubling range.
    void SetChunk(unsigned chunk) {
        ASSERT(chunk);
        m_chunk = chunk;
    }

    // Capacity grows by the policy to at least max(minAlloc, count); then the count is set. New elements are
    // uninitialised. A count whose bytes reach MAX_ALLOC is fatal.
    void SetCount(unsigned count) { SetCount(count, count); }
    void SetCount(unsigned minAlloc, unsigned count);

    // Capacity set to exactly alloc (may shrink); the count is clipped to it. The one-argument form keeps the
    // count where it fits.
    void SetAlloc(unsigned alloc) { SetAlloc(alloc, m_count); }
    void SetAlloc(unsigned alloc, unsigned count);

    // Appends a copy of value (which may be an element of this array); returns its index.
    unsigned Add(const T& value) requires(!TArrayOwnsArrays<T>::value);
    // Appends count elements copied from data, which must not lie inside this array; returns the first index.
    unsigned Add(const T* data, unsigned count) requires(!TArrayOwnsArrays<T>::value);
    // Appends count uninitialised elements (arrays of arrays: empty arrays); returns the first of them.
    T* New(unsigned count = 1);
    // Stores a copy of value at index (<= Count()), moving the elements from index on up by one.
    void Insert(const T& value, unsigned index) requires(!TArrayOwnsArrays<T>::value);
    // Replaces the contents with count elements copied from data, which must not lie inside this array.
    void Assign(const T* data, unsigned count) requires(!TArrayOwnsArrays<T>::value);
    // Lowers the count to count (<= Count()); the capacity stays.
    void Trim(unsigned count);
    // Frees the block: count and capacity 0. The chunk stays.
    void Clear();

    // Binary search over elements ordered by their first 32-bit field, an unsigned key. Returns the element
    // with that key or null; index (may be null) receives where the key is or would be inserted.
    T* FindSorted(uint32_t key, unsigned* index) requires(!TArrayOwnsArrays<T>::value);
    const T* FindSorted(uint32_t key, unsigned* index) const requires(!TArrayOwnsArrays<T>::value);

private:
    void GrowTo(uint64_t needed);
    void Reallocate(unsigned alloc);
    void Construct(unsigned first, unsigned last);
    void Destroy(unsigned first, unsigned last);
    void Move(unsigned destIndex, unsigned sourceIndex, unsigned count);
    void AssertOutside(const T* data, unsigned count) const;
    unsigned LowerBound(uint32_t key) const;

    T* m_data;
    unsigned m_alloc;
    unsigned m_count;
    unsigned m_chunk;
};

template <typename T>
TArray<T>::TArray(TArray&& other) noexcept
    : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count), m_chunk(other.m_chunk) {
    other.m_data = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
}

template <typename T> TArray<T>& TArray<T>::operator=(TArray&& other) noexcept {
    if (this != &other) {
        Clear();
        m_data = other.m_data;
        m_alloc = other.m_alloc;
        m_count = other.m_count;
        m_chunk = other.m_chunk;
        other.m_data = nullptr;
        other.m_alloc = 0;
        other.m_count = 0;
    }
    return *this;
}

template <typename T> void TArray<T>::SetCount(unsigned minAlloc, unsigned count) {
    if (count < m_count) {
        Destroy(count, m_count);
        m_count = count;
    }
    GrowTo(minAlloc > count ? minAlloc : count);
    if (count > m_count) {
        Construct(m_count, count);
        m_count = count;
    }
}

template <typename T> void TArray<T>::SetAlloc(unsigned alloc, unsigned count) {
    ArrayCheckCount(alloc, sizeof(T));
    if (count > alloc) count = alloc;
    if (count < m_count) {
        Destroy(count, m_count);
        m_count = count;
    }
    if (alloc != m_alloc) Reallocate(alloc);
    if (count > m_count) {
        Construct(m_count, count);
        m_count = count;
    }
}

template <typename T> unsigned TArray<T>::Add(const T& value) requires(!TArrayOwnsArrays<T>::value) {
    // Why: value may be an element of this array, and growing may move the block under it.
    const T copy = value;
    unsigned index = m_count;
    GrowTo((uint64_t)m_count + 1);
    MemCopy(m_data + index, &copy, sizeof(T));
    m_count = index + 1;
    return index;
}

template <typename T>
unsigned TArray<T>::Add(const T* data, unsigned count) requires(!TArrayOwnsArrays<T>::value) {
    unsigned index = m_count;
    unsigned total = ArrayCheckCount((uint64_t)m_count + count, sizeof(T));
    AssertOutside(data, count);
    GrowTo(total);
    ArrayCopy(m_data + index, data, count);
    m_count = total;
    return index;
}

template <typename T> T* TArray<T>::New(unsigned count) {
    unsigned first = m_count;
    GrowTo((uint64_t)m_count + count);
    Construct(first, first + count);
    m_count = first + count;
    return m_data + first;
}

template <typename T>
void TArray<T>::Insert(const T& value, unsigned index) requires(!TArrayOwnsArrays<T>::value) {
    // Why: an index past the end would make the moved count wrap around.
    ASSERT(index <= m_count);
    const T copy = value;
    GrowTo((uint64_t)m_count + 1);
    ++m_count;
    Move(index + 1, index, m_count - 1 - index);
    MemCopy(m_data + index, &copy, sizeof(T));
}

template <typename T>
void TArray<T>::Assign(const T* data, unsigned count) requires(!TArrayOwnsArrays<T>::value) {
    ArrayCheckCount(count, sizeof(T));
    AssertOutside(data, count);
    SetCount(count);
    ArrayCopy(m_data, data, count);
}

template <typename T> void TArray<T>::Trim(unsigned count) {
    ASSERT(count <= this->m_count);
    Destroy(count, m_count);
    m_count = count;
}

template <typename T> void TArray<T>::Clear() {
    Destroy(0, m_count);
    MemFree(m_data);
    m_data = nullptr;
    m_alloc = 0;
    m_count = 0;
}

template <typename T>
T* TArray<T>::FindSorted(uint32_t key, unsigned* index) requires(!TArrayOwnsArrays<T>::value) {
    return const_cast<T*>(static_cast<const TArray*>(this)->FindSorted(key, index));
}

template <typename T>
const T* TArray<T>::FindSorted(uint32_t key, unsigned* index) const requires(!TArrayOwnsArrays<T>::value) {
    static_assert(sizeof(T) >= sizeof(uint32_t), "sorted elements start with a 32-bit key");
    unsigned at = LowerBound(key);
    if (index) *index = at;
    if (at == m_count) return nullptr;
    uint32_t found;
    memcpy(&found, m_data + at, sizeof(found));
    return found == key ? m_data + at : nullptr;
}

template <typename T> unsigned TArray<T>::LowerBound(uint32_t key) const {
    unsigned low = 0, high = m_count;
    while (low < high) {
        unsigned mid = low + (high - low) / 2;
        uint32_t probe;
        // Why: the key is the element's first field, whatever the element's type; read it without aliasing.
        memcpy(&probe, m_data + mid, sizeof(probe));
        if (probe < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

template <typename T> void TArray<T>::GrowTo(uint64_t needed) {
    unsigned count = ArrayCheckCount(needed, sizeof(T));
    if (count <= m_alloc) return;
    unsigned alloc = ArrayCalcAlloc(count, m_alloc, m_chunk);
    unsigned maxCount = ArrayMaxCount(sizeof(T));
    // Why: the policy may round past the limit although the needed count itself stays below it.
    if (alloc > maxCount) alloc = maxCount;
    Reallocate(alloc);
}

// The elements beyond the new capacity are already destroyed; the kept ones move bytewise.
template <typename T> void TArray<T>::Reallocate(unsigned alloc) {
    T* data = (T*)ArrayRealloc(m_data, alloc * (unsigned)sizeof(T));
    if (data != m_data) {
        if (data) ArrayCopy(data, m_data, m_count);
        MemFree(m_data);
    }
    m_data = data;
    m_alloc = alloc;
}

template <typename T> void TArray<T>::Construct(unsigned first, unsigned last) {
    if constexpr (OWNS_ARRAYS) {
        for (unsigned i = first; i < last; ++i) new (m_data + i) T();
    }
}

template <typename T> void TArray<T>::Destroy(unsigned first, unsigned last) {
    if constexpr (OWNS_ARRAYS) {
        for (unsigned i = last; i > first; --i) m_data[i - 1].~T();
    }
}

template <typename T> void TArray<T>::Move(unsigned destIndex, unsigned sourceIndex, unsigned count) {
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    unsigned low = destIndex > sourceIndex ? destIndex : sourceIndex;
    unsigned high = (destIndex < sourceIndex ? destIndex : sourceIndex) + count;
    unsigned overlap = high > low ? high - low : 0;
    ASSERT(overlap <= count);
    if (count) memmove((void*)(m_data + destIndex), (const void*)(m_data + sourceIndex), count * sizeof(T));
}

template <typename T> void TArray<T>::AssertOutside(const T* data, unsigned count) const {
    // Why: growing may free the block that data points into before it is copied.
    ASSERT((data + count <= m_data) || (m_data + m_alloc <= data));
}
