// Space.cpp: the scratch-block cache: a max-heap of free blocks by capacity and a table of every block by
// its data pointer, under one lock.
#include "Base/Services/Space.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"
#include "Base/Services/SpaceLocal.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <cstddef>

namespace {

// Lends out memory blocks and takes them back for reuse. Alloc pops the free block with the
// greatest capacity and enlarges it if needed, or makes a new record when none is free or the
// request is too large to keep. Free finds the record by its pointer, then pushes it on the heap
// or destroys it. Between calls a lent or free block is in the table, but in the heap only while
// free, and heapIndex must agree with that. The public functions forward to one shared allocator,
// whose lock covers both structures.
constexpr unsigned NOT_IN_HEAP = (unsigned)-1;
constexpr unsigned HEAP_CHUNK = 64;
constexpr unsigned BLOCK_TABLE_SLOTS = 8;
constexpr unsigned TABLE_SLOT_LIMIT = 0x10000;

struct SpaceBlock {
    void* data;
    unsigned capacity;
    unsigned heapIndex; // NOT_IN_HEAP while lent out
    CHashLink link;
};

// Why a multiplicative hash: lookups by pointer are on every call, and the pointer's low bits are mostly
// alignment, which the multiply spreads into the high bits kept.
uint32_t PointerHash(const void* data) {
    return (uint32_t)(((uint64_t)(unsigned_ptr)data * 0x9E3779B97F4A7C15ull) >> 32);
}

// The cache's one lock. Why not the recursive critical section: nothing here re-enters, and the plain
// mutex's shorter paths are most of what a borrowed block costs.
class CSpaceLockScope {
public:
    explicit CSpaceLockScope(CPlatMutex& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CSpaceLockScope() { m_lock.Leave(); }
    CSpaceLockScope(const CSpaceLockScope&) = delete;
    CSpaceLockScope& operator=(const CSpaceLockScope&) = delete;

private:
    CPlatMutex& m_lock;
};

class CSpaceAllocator {
public:
    CSpaceAllocator() {
        m_table.Initialize(offsetof(SpaceBlock, link), BLOCK_TABLE_SLOTS);
        m_table.SetSlotLimit(TABLE_SLOT_LIMIT);
        m_heap.SetChunk(HEAP_CHUNK);
    }
    ~CSpaceAllocator() { ReleaseAll(); }

    void* Alloc(unsigned bytes, int zero);
    void Free(void* data);
    void ReleaseAll();
    void GetCounts(unsigned* blocks, unsigned* freeBlocks);

private:
    // The caller holds the lock. Different pointers can share a 32-bit hash, so the pointer itself
    // is compared; null means the cache has no such block.
    SpaceBlock* Find(void* data) const {
        uint32_t hash = PointerHash(data);
        for (SpaceBlock* block = m_table.FindHash(hash); block; block = m_table.FindHashNext(block))
            if (block->data == data) return block;
        return nullptr;
    }
    // Leaves the heap alone: the block must not be in it, or the caller must clear the heap
    // afterwards, as ReleaseAll does.
    void Destroy(SpaceBlock* block) {
        m_table.Unlink(block);
        MemFree(block->data);
        block->~SpaceBlock();
        m_records.Delete(block);
    }
    void HeapPush(SpaceBlock* block);
    SpaceBlock* HeapPop();
    void HeapPlace(SpaceBlock* block, unsigned index) {
        m_heap[index] = block;
        block->heapIndex = index;
    }

    CPlatMutex m_lock;
    THashTable<SpaceBlock> m_table;
    TArray<SpaceBlock*> m_heap;
    TPool<SpaceBlock> m_records;
};

void CSpaceAllocator::ReleaseAll() {
    CSpaceLockScope scope(m_lock);
    for (SpaceBlock* block = m_table.Head(); block; block = m_table.Next(block))
        if (block->heapIndex == NOT_IN_HEAP) ASSERT_TEXT("spaceReleased");
    while (SpaceBlock* block = m_table.Head()) Destroy(block);
    // The heap still points at the records just destroyed, so it is emptied before the lock is
    // released.
    m_heap.Clear();
}

void CSpaceAllocator::GetCounts(unsigned* blocks, unsigned* freeBlocks) {
    CSpaceLockScope scope(m_lock);
    unsigned count = 0;
    for (SpaceBlock* block = m_table.Head(); block; block = m_table.Next(block)) ++count;
    *blocks = count;
    *freeBlocks = m_heap.Count();
}

void CSpaceAllocator::HeapPush(SpaceBlock* block) {
    if (block->heapIndex != NOT_IN_HEAP) ASSERT_TEXT("!priority->IsLinked()");
    unsigned index = m_heap.Count();
    m_heap.SetCount(index + 1);
    // Smaller parents move down into the gap until the block fits: pushing 120 onto capacities
    // 100, 40 moves 100 from index 0 to 2 and puts 120 at 0.
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (m_heap[parent]->capacity >= block->capacity) break;
        HeapPlace(m_heap[parent], index);
        index = parent;
    }
    HeapPlace(block, index);
}

// The heap must not be empty; Alloc checks that first.
SpaceBlock* CSpaceAllocator::HeapPop() {
    SpaceBlock* top = m_heap[0];
    top->heapIndex = NOT_IN_HEAP;
    const unsigned last = m_heap.Count() - 1;
    SpaceBlock* moved = m_heap[last];
    m_heap.Trim(last);
    // With a single entry, moved is top itself and must not be placed back.
    if (!last) return top;
    unsigned index = 0;
    // The former last entry sinks from the root, the larger child rising each time: popping 120
    // from 120, 40, 100, 30 lifts 100 to index 0 and puts 30 at index 2.
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= last) break;
        if (child + 1 < last && m_heap[child + 1]->capacity > m_heap[child]->capacity) ++child;
        if (m_heap[child]->capacity <= moved->capacity) break;
        HeapPlace(m_heap[child], index);
        index = child;
    }
    HeapPlace(moved, index);
    return top;
}

void* CSpaceAllocator::Alloc(unsigned bytes, int zero) {
    ASSERT(bytes > 0);
    CSpaceLockScope scope(m_lock);
    SpaceBlock* block;
    if (m_heap.Count() && bytes <= SPACE_MAX_KEPT_BYTES) {
        block = HeapPop();
        if (block->capacity < bytes) {
            // The table files a block under the hash of its pointer, so it is unlinked before data
            // changes and added again under the new hash.
            m_table.Unlink(block);
            void* grown = MemRealloc(block->data, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__);
            // A borrower is promised no old contents, so a block that cannot grow in place is
            // freed before its replacement is allocated, with no copy.
            if (!grown) {
                MemFree(block->data);
                grown = MemAlloc(bytes, 0, __FILE__, __LINE__);
            }
            block->data = grown;
            block->capacity = bytes;
            m_table.Add(block, PointerHash(grown));
        }
    } else {
        block = new (m_records.New()) SpaceBlock();
        block->data = MemAlloc(bytes, 0, __FILE__, __LINE__);
        block->capacity = bytes;
        block->heapIndex = NOT_IN_HEAP;
        m_table.Add(block, PointerHash(block->data));
    }
    // Only the requested bytes are cleared: 100 bytes served from a block of 4096 leave the other
    // 3996 as they were.
    if (zero) MemZero(block->data, bytes);
    return block->data;
}

void CSpaceAllocator::Free(void* data) {
    CSpaceLockScope scope(m_lock);
    SpaceBlock* space = Find(data);
    ASSERT(space);
    if (space->capacity <= SPACE_MAX_KEPT_BYTES)
        HeapPush(space);
    else
        Destroy(space);
}

CSpaceAllocator& Allocator() {
    // Built on first use, and destroyed at process exit, where the destructor runs ReleaseAll and
    // its check for blocks still lent out.
    static CSpaceAllocator s_allocator;
    return s_allocator;
}

} // namespace

void* SpaceAlloc(unsigned bytes, int zero) {
    return Allocator().Alloc(bytes, zero);
}

void SpaceFree(void* data) {
    Allocator().Free(data);
}

void SpaceReleaseAll() {
    Allocator().ReleaseAll();
}

void SpaceGetCounts(unsigned* blocks, unsigned* freeBlocks) {
    Allocator().GetCounts(blocks, freeBlocks);
}
