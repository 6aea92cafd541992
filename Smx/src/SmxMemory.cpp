// SmxMemory.cpp: the pool's accounting around the host's allocation functions, under one lock.
#include "Smx/src/SmxMemory.h"

#include "Smx/win32/src/SmxOs.h"

#include <cstdlib>
#include <cstring>

namespace Smx {

namespace {

void* DefaultAlloc(size_t size, unsigned) {
    return malloc(size);
}
void* DefaultRealloc(void* block, size_t size, unsigned) {
    return realloc(block, size);
}
void DefaultFree(void* block, unsigned) {
    free(block);
}

// Initialised at compile time, so a static constructor elsewhere that allocates already finds the
// default functions and zero counts; the lock stays null until EnterPool makes it.
constinit Globals s_globals = {
    {DefaultAlloc, DefaultRealloc, DefaultFree, 0, 0, {}, {}, nullptr}, 0, 0, 0, 0, 0};

// Sits directly before each block handed out, so block and header are one step of Header apart.
// Its 16 bytes keep the block on the 16-byte alignment of the host's pointer.
struct Header {
    uint32_t size;
    uint32_t blockCount;
    uint32_t blockIndex;
    uint32_t slot;
};
static_assert(sizeof(Header) == MEM_HEADER_BYTES);

// True means the lock is held and the caller owes a LeavePool on every way out; on false nothing
// is held and the pool must not be touched.
bool EnterPool() {
    MemPool& pool = s_globals.memPool;
    if (!pool.lock && osCritCreate(&pool.lock, true) != RESULT_OK) return false;
    osCritEnter(pool.lock);
    return true;
}

void LeavePool() {
    osCritLeave(s_globals.memPool.lock);
}

// Called with the lock held.
unsigned SlotOf(uint32_t threadId) {
    MemPool& pool = s_globals.memPool;
    for (unsigned slot = 1; slot < MEM_THREAD_SLOTS; ++slot) {
        if (pool.threadIds[slot] == threadId) return slot;
        if (pool.threadIds[slot] == 0) {
            pool.threadIds[slot] = threadId;
            pool.threadBytes[slot] = 0;
            return slot;
        }
    }
    // threadBytes has one entry more than threadIds, so 32 is a valid index for bytes though no id
    // is ever stored for it.
    return MEM_THREAD_SLOTS;
}

uint32_t CurrentThreadId() {
    uint32_t id = 0;
    osThreadId(&id);
    return id;
}

// Called with the lock held: charges a new header to the calling thread.
void Charge(Header* header, uint32_t size) {
    MemPool& pool = s_globals.memPool;
    header->size = size;
    header->blockCount = 0;
    header->slot = SlotOf(CurrentThreadId());
    // Only the requested size counts, not the header: a request of 100 bytes takes 116 from the
    // host and adds 100 here.
    pool.currentBytes += size;
    pool.threadBytes[header->slot] += size;
    if (pool.currentBytes > pool.peakBytes) pool.peakBytes = pool.currentBytes;
}

// Takes the bytes off the slot noted in the header, not the calling thread's, so a block freed on
// another thread lowers the count that it raised.
void Uncharge(const Header* header) {
    MemPool& pool = s_globals.memPool;
    pool.currentBytes -= header->size;
    pool.threadBytes[header->slot] -= header->size;
}

} // namespace

Globals* globals() {
    return &s_globals;
}

// A block does not record which functions made it, so one obtained from the earlier set would be
// handed to the new free or realloc.
void memSetHostFunctions(FMemAlloc alloc, FMemRealloc realloc, FMemFree free) {
    MemPool& pool = s_globals.memPool;
    pool.hostAlloc = alloc ? alloc : DefaultAlloc;
    pool.hostRealloc = realloc ? realloc : DefaultRealloc;
    pool.hostFree = free ? free : DefaultFree;
}

void* memAlloc(size_t size, const char*, int, unsigned type, bool clear) {
    // Why: the header keeps the size in 32 bits; a larger request would be charged wrapped.
    if (size > UINT32_MAX - MEM_HEADER_BYTES) return nullptr;
    if (!EnterPool()) return nullptr;
    Header* header = (Header*)s_globals.memPool.hostAlloc(size + MEM_HEADER_BYTES, type);
    if (!header) {
        LeavePool();
        return nullptr;
    }
    Charge(header, uint32_t(size));
    if (clear) memset(header + 1, 0, size);
    LeavePool();
    return header + 1;
}

void* memRealloc(void* block, size_t size, const char* file, int line, unsigned type) {
    if (!block) return memAlloc(size, file, line, type, false);
    if (size > UINT32_MAX - MEM_HEADER_BYTES) return nullptr;
    if (!EnterPool()) return nullptr;
    Header* old = (Header*)block - 1;
    // The old header may be gone once the host has moved the block, so its size and slot are used
    // up first. Growing 100 to 300 bytes at a total of 1000 gives 900, then 1200, and the peak
    // never sees both sizes together.
    Uncharge(old);
    Header* header = (Header*)s_globals.memPool.hostRealloc(old, size + MEM_HEADER_BYTES, type);
    if (!header) {
        // Why: the old block is still held, so its bytes stay counted where they were.
        MemPool& pool = s_globals.memPool;
        pool.currentBytes += old->size;
        pool.threadBytes[old->slot] += old->size;
        LeavePool();
        return nullptr;
    }
    Charge(header, uint32_t(size));
    LeavePool();
    return header + 1;
}

void memFree(void* block, const char*, int, unsigned type) {
    if (!block || !EnterPool()) return;
    Header* header = (Header*)block - 1;
    Uncharge(header);
    // Must follow Uncharge, which still reads the slot.
    header->slot = 0;
    s_globals.memPool.hostFree(header, type);
    LeavePool();
}

unsigned threadSlot(uint32_t threadId) {
    if (threadId == 0) threadId = CurrentThreadId();
    // Without the lock the shared slot is the answer, which is still a valid index into
    // threadBytes.
    if (!EnterPool()) return MEM_THREAD_SLOTS;
    unsigned slot = SlotOf(threadId);
    LeavePool();
    return slot;
}

void releaseThreadSlot(uint32_t threadId) {
    if (threadId == 0) threadId = CurrentThreadId();
    if (!EnterPool()) return;
    MemPool& pool = s_globals.memPool;
    for (unsigned slot = 1; slot < MEM_THREAD_SLOTS; ++slot) {
        if (pool.threadIds[slot] != threadId) continue;
        pool.threadIds[slot] = 0;
        pool.threadBytes[slot] = 0;
        break;
    }
    LeavePool();
}

void MemoryScope::begin() {
    unsigned slot = threadSlot(0);
    EnterPool();
    m_start = s_globals.memPool.threadBytes[slot];
    LeavePool();
}

// Must run on the thread that called begin, since each looks up its caller's slot. Both counts are
// widened before subtracting, so freeing older blocks gives a negative result: 500 at begin and
// 300 now is -200.
int64_t MemoryScope::bytesSince() const {
    unsigned slot = threadSlot(0);
    EnterPool();
    int64_t now = s_globals.memPool.threadBytes[slot];
    LeavePool();
    return now - int64_t(m_start);
}

void* SharedScratch::acquire(size_t size, const char* file, int line) {
    // Only the call that finds no holder allocates: 4000 gives 16384 bytes, 20000 gives 20000.
    // Later holders get that same block.
    if (m_count == 0) m_buffer = memAlloc(size > BYTES ? size : BYTES, file, line, 0, false);
    // Counted even when the allocation failed, so an acquire that answered null needs its release
    // too.
    ++m_count;
    return m_buffer;
}

void SharedScratch::release(const char* file, int line) {
    // A surplus release leaves the count at 0 and ends in freeing null, which does nothing.
    if (m_count > 0) --m_count;
    if (m_count > 0) return;
    memFree(m_buffer, file, line, 0);
    m_buffer = nullptr;
}

} // namespace Smx
