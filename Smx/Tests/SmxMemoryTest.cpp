// The memory pool's accounting: totals, per-thread slots, the shared slot, reallocation and the shared
// scratch buffer.
#include "Smx/src/SmxMemory.h"
#include "Smx/win32/src/SmxOs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace Smx;

namespace {

uint32_t CurrentSlotBytes() {
    return globals()->memPool.threadBytes[threadSlot(0)];
}

void* FailingRealloc(void*, size_t, unsigned) {
    return nullptr;
}

} // namespace

TEST(SmxMemory, AllocFreeCountsBytes) {
    MemPool& pool = globals()->memPool;
    const uint32_t before = pool.currentBytes, mine = CurrentSlotBytes();
    void* block = SMX_ALLOC(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % 16, 0u);
    EXPECT_EQ(pool.currentBytes, before + 100);
    EXPECT_EQ(CurrentSlotBytes(), mine + 100);
    EXPECT_GE(pool.peakBytes, pool.currentBytes);
    SMX_FREE(block);
    EXPECT_EQ(pool.currentBytes, before);
    EXPECT_EQ(CurrentSlotBytes(), mine);
}

TEST(SmxMemory, EdgeSizes) {
    void* empty = SMX_CALLOC(0); // a valid block
    EXPECT_NE(empty, nullptr);
    SMX_FREE(empty);
    // Why: the header holds 32 bits; a larger size must be refused, not charged wrapped.
    const uint32_t before = globals()->memPool.currentBytes;
    EXPECT_EQ(SMX_ALLOC(size_t(UINT32_MAX)), nullptr);
    EXPECT_EQ(SMX_ALLOC(size_t(UINT32_MAX) - 15), nullptr);
    EXPECT_EQ(globals()->memPool.currentBytes, before);
}

TEST(SmxMemory, Realloc) {
    MemPool& pool = globals()->memPool;
    const uint32_t before = pool.currentBytes;
    char* block = (char*)memRealloc(nullptr, 8, __FILE__, __LINE__, 0); // allocates, no clear needed
    ASSERT_NE(block, nullptr);
    block[0] = 'x';
    block = (char*)memRealloc(block, 4000, __FILE__, __LINE__, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 'x');
    EXPECT_EQ(pool.currentBytes, before + 4000);

    // A refused reallocation keeps the block and its bytes counted.
    memSetHostFunctions(nullptr, FailingRealloc, nullptr);
    EXPECT_EQ(memRealloc(block, 8000, __FILE__, __LINE__, 0), nullptr);
    memSetHostFunctions(nullptr, nullptr, nullptr);
    EXPECT_EQ(pool.currentBytes, before + 4000);
    SMX_FREE(block);
    EXPECT_EQ(pool.currentBytes, before);
}

// Runs on another thread so that the slots of this test do not mix with the main thread's.
TEST(SmxMemoryThreads, FreeFromAnotherThreadLowersTheAllocatorsSlot) {
    void* block = nullptr;
    unsigned allocSlot = 0;
    std::thread allocator([&] {
        allocSlot = threadSlot(0);
        block = SMX_ALLOC(100);
    });
    allocator.join();
    MemPool& pool = globals()->memPool;
    const uint32_t allocBytes = pool.threadBytes[allocSlot];
    const uint32_t mine = CurrentSlotBytes();
    SMX_FREE(block);
    EXPECT_EQ(pool.threadBytes[allocSlot], allocBytes - 100);
    EXPECT_EQ(CurrentSlotBytes(), mine);
}

TEST(SmxMemory, SharedSlot32WhenAllOthersTaken) {
    // Claims every free slot of 1 to 31 for made-up thread ids, so that a new thread finds none.
    const uint32_t fakeBase = 0xF0000000;
    unsigned claimed[32] = {};
    unsigned count = 0;
    for (uint32_t id = fakeBase; count < 31; ++id) {
        unsigned slot = threadSlot(id);
        if (slot == MEM_THREAD_SLOTS) break;
        claimed[count++] = id;
    }
    unsigned slot = 0;
    std::thread([&] { slot = threadSlot(0); }).join();
    EXPECT_EQ(slot, MEM_THREAD_SLOTS);
    for (unsigned i = 0; i < count; ++i) releaseThreadSlot(claimed[i]);
}

TEST(SmxMemory, ScopeCountsTheCallersBytes) {
    MemoryScope scope;
    scope.begin();
    void* a = SMX_ALLOC(300);
    void* b = SMX_ALLOC(20);
    SMX_FREE(b);
    EXPECT_EQ(scope.bytesSince(), 300);
    SMX_FREE(a);
    EXPECT_EQ(scope.bytesSince(), 0);
}

TEST(SmxMemory, SharedScratchFreedAtLastRelease) {
    SharedScratch scratch;
    const uint32_t before = globals()->memPool.currentBytes;
    void* first = scratch.acquire(SharedScratch::BYTES, __FILE__, __LINE__);
    void* second = scratch.acquire(SharedScratch::BYTES, __FILE__, __LINE__);
    EXPECT_EQ(first, second);
    scratch.release(__FILE__, __LINE__);
    EXPECT_EQ(globals()->memPool.currentBytes, before + SharedScratch::BYTES);
    scratch.release(__FILE__, __LINE__);
    EXPECT_EQ(globals()->memPool.currentBytes, before);
    scratch.release(__FILE__, __LINE__); // below 0 stays 0
    EXPECT_EQ(scratch.count(), 0);
}
