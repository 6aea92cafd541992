// Pool.h: fixed-size records handed out from chunks and taken back onto a free list, tagged with their type's
// name.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

#include <array>
#include <string_view>

// Records start this many bytes into a chunk (after the link to the previous chunk) and are laid out at a
// multiple of this size, so every record is aligned for a pointer.
constexpr unsigned POOL_CHUNK_HEADER = 8;
static_assert(sizeof(void*) <= POOL_CHUNK_HEADER, "the chunk link must fit in front of the records");

// A pool's bookkeeping; TPool holds one. Chunks and records are owned by the pool until Clear.
struct PoolState {
    void* freeHead;  // first free record; each free record's first word points to the next
    void* chunkHead; // most recent chunk; each chunk's first word points to the previous one
    unsigned growth; // records in the last chunk; 0 when the pool is empty
    unsigned stride; // bytes of one record in the chunks; 0 when the pool is empty
};

// Adds a chunk of records of bytes each, allocated with typeName as the allocator's source tag. Only TPool
// calls it. A pool always has one record size: another size asserts.
void PoolGrow(PoolState* pool, unsigned bytes, const char* typeName);

// Frees every chunk and resets the pool to empty.
void PoolFreeChunks(PoolState* pool);

// The readable name of type T ("IPartition::Tag"), made at compile time; a constant string for the whole run.
template <typename T> constexpr const char* PoolTypeName();

// Pool of records of one type. New and Delete are constant time and allocate only when a chunk is added;
// chunks are freed only by Clear (or destruction). Not locked: the owner locks or keeps it on one thread.
template <typename T> class TPool {
public:
    TPool() = default;
    ~TPool() { Clear(); }
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;

    // An uninitialised record of sizeof(T) bytes tagged with T's name; construct it in place if T needs it.
    T* New();

    // An uninitialised record of bytes bytes, its chunk tagged typeName (a string that lives for the whole
    // run). For records whose size is known only at run time; every call on one pool passes the same size.
    T* New(unsigned bytes, const char* typeName);

    // Takes a record of this pool back; it is the next one New hands out. Null asserts.
    void Delete(T* record);

    // Frees every chunk: records still handed out become invalid.
    void Clear() { PoolFreeChunks(&m_state); }

private:
    PoolState m_state = {};
};

template <typename T> T* TPool<T>::New() {
    static_assert(alignof(T) <= POOL_CHUNK_HEADER, "records are aligned for a pointer only");
    return New(sizeof(T), PoolTypeName<T>());
}

template <typename T> T* TPool<T>::New(unsigned bytes, const char* typeName) {
    if (!m_state.freeHead) PoolGrow(&m_state, bytes, typeName);
    void* record = m_state.freeHead;
    m_state.freeHead = *static_cast<void**>(record);
    return static_cast<T*>(record);
}

template <typename T> void TPool<T>::Delete(T* record) {
    ASSERT(record);
    void* free = record;
    *static_cast<void**>(free) = m_state.freeHead;
    m_state.freeHead = free;
}

// Names come from the compiler's signature of this function, which spells out T.
template <typename T> constexpr std::string_view PoolTypeNameView() {
    std::string_view signature = __PRETTY_FUNCTION__;
    size_t begin = signature.find("T = ") + 4;
    size_t end = signature.find(';', begin); // followed by the return type's alias, or not
    if (end == std::string_view::npos) end = signature.rfind(']');
    return signature.substr(begin, end - begin);
}

template <typename T> struct TPoolTypeNameText {
    static constexpr std::string_view VIEW = PoolTypeNameView<T>();
    static constexpr auto TEXT = [] {
        std::array<char, VIEW.size() + 1> text{};
        for (size_t i = 0; i < VIEW.size(); ++i) text[i] = VIEW[i];
        return text;
    }();
};

template <typename T> constexpr const char* PoolTypeName() {
    return TPoolTypeNameText<T>::TEXT.data();
}
