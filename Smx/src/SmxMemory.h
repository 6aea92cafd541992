// SmxMemory.h: the library's one memory pool, which counts what the library holds in total, at its peak
// and per thread, and the process-wide state.
#pragma once

#include "Smx/Smx.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Smx {

struct OsCrit;

// The host's allocation functions; type is always 0. Defaults: malloc, realloc, free.
typedef void* (*FMemAlloc)(size_t size, unsigned type);
typedef void* (*FMemRealloc)(void* block, size_t size, unsigned type);
typedef void (*FMemFree)(void* block, unsigned type);

constexpr unsigned MEM_THREAD_SLOTS = 32; // slot 32 is shared by threads that find 1 to 31 taken
constexpr unsigned MEM_HEADER_BYTES = 16;

struct MemPool {
    FMemAlloc hostAlloc;
    FMemRealloc hostRealloc;
    FMemFree hostFree;
    uint32_t currentBytes;
    uint32_t peakBytes;
    uint32_t threadBytes[MEM_THREAD_SLOTS + 1]; // index 1 to 32
    uint32_t threadIds[MEM_THREAD_SLOTS];       // index 1 to 31; 0 is a free slot
    OsCrit* lock;
};

struct Globals {
    MemPool memPool;
    int initializedSystems;
    uint32_t updateMsTotal;
    uint32_t lastUpdateMs;
    uint64_t mixedTime; // milliseconds mixed, 32.32 fixed point: one block's duration per mix call
    uint32_t lastMixMs; // the millisecond clock at the last mix
};

// The process-wide state; usable before any constructor has run.
Globals* globals();

// Replaces the host allocation functions (null puts back the default of each); only while the library
// holds no block.
void memSetHostFunctions(FMemAlloc alloc, FMemRealloc realloc, FMemFree free);

// A block of size bytes preceded by the pool's header, 16-byte aligned, zero-filled with clear; null when
// the host refuses or the size would not fit the header's 32 bits. Any thread.
void* memAlloc(size_t size, const char* file, int line, unsigned type, bool clear);
inline void* memCalloc(size_t size, const char* file, int line, unsigned type) {
    return memAlloc(size, file, line, type, true);
}
// Resizes a block (null: memAlloc without clearing); charged to the calling thread. Null on failure, the
// old block and the counts as they were.
void* memRealloc(void* block, size_t size, const char* file, int line, unsigned type);
void memFree(void* block, const char* file, int line, unsigned type); // null is ignored

// The accounting slot of a thread (0: the calling thread), claimed when free; 32 when 1 to 31 are others'.
unsigned threadSlot(uint32_t threadId);
void releaseThreadSlot(uint32_t threadId);

// Bytes the calling thread allocated, less what was freed of them, since begin.
class MemoryScope {
public:
    void begin();
    int64_t bytesSince() const;

private:
    uint32_t m_start = 0;
};

// A 16384-byte de-interleaving buffer shared by reference count; one per system.
class SharedScratch {
public:
    static constexpr size_t BYTES = 16384;
    void* acquire(size_t size, const char* file, int line); // null when it cannot be allocated
    void release(const char* file, int line);
    int count() const { return m_count; }

private:
    void* m_buffer = nullptr;
    int m_count = 0;
};

// Allocates and constructs a T from the pool (at least bytes when larger), zero-filled first; null on
// failure.
template <class T, class... A> T* memNew(const char* file, int line, size_t bytes, A&&... args) {
    void* p = memCalloc(bytes > sizeof(T) ? bytes : sizeof(T), file, line, 0);
    return p ? new (p) T(static_cast<A&&>(args)...) : nullptr;
}
template <class T> void memDelete(T* object, const char* file, int line) {
    if (!object) return;
    object->~T();
    memFree(object, file, line, 0);
}

} // namespace Smx

#define SMX_ALLOC(size) ::Smx::memAlloc((size), __FILE__, __LINE__, 0, false)
#define SMX_CALLOC(size) ::Smx::memCalloc((size), __FILE__, __LINE__, 0)
#define SMX_FREE(block) ::Smx::memFree((block), __FILE__, __LINE__, 0)
