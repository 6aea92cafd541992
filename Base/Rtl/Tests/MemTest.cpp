// MemTest.cpp: the allocator front end: flags, in-place resizing, limits and the out-of-memory path.
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <thread>

TEST(Mem, ZeroBytesGivesAFreeableBlock) {
    void* block = MemAlloc(0, 0, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    MemFree(block);
    // Freeing null is allowed and does nothing.
    MemFree(nullptr);
}

TEST(Mem, ZeroFlagZeroesNewBlocksOnly) {
    // A null block makes MemRealloc act as an allocation, and only then does the zero flag apply.
    unsigned char* block = (unsigned char*)MemRealloc(nullptr, 100, MEM_FLAG_ZERO, __FILE__, __LINE__);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    // The pattern replaces the zeroes so that the old contents can be recognised after the block
    // grows.
    memset(block, 0xAB, 100);
    // Growing an existing block never zeroes what was added.
    block = (unsigned char*)MemRealloc(block, 100000, MEM_FLAG_ZERO, __FILE__, __LINE__);
    EXPECT_EQ(block[99], 0xAB);
    EXPECT_GE(MemSize(block), 100000u);
    MemFree(block);
}

TEST(Mem, InPlaceResizeNeverMoves) {
    void* block = MEM_ALLOC(40);
    // MemSize may report more than the 40 bytes requested. A resize up to that figure needs no new
    // memory and so must succeed in place.
    unsigned usable = MemSize(block);
    EXPECT_EQ(MemRealloc(block, usable, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), block);
    EXPECT_EQ(MemRealloc(block, 8, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), block);
    // Far beyond the block: either the same block or null with the block intact.
    void* grown = MemRealloc(block, 1 << 20, MEM_FLAG_IN_PLACE, __FILE__, __LINE__);
    EXPECT_TRUE(grown == nullptr || grown == block);
    if (grown) {
        EXPECT_GE(MemSize(block), 1u << 20);
    }
    // A refused resize leaves the old block allocated, so it is freed here in either case.
    MemFree(block);
}

// The last bytes are 128 and 127. Read as signed chars the first would be -128 and the order would
// flip. The result must be exactly 1, 0 or -1, while memcmp promises only a sign.
TEST(Mem, CompareIsUnsignedAndNormalised) {
    const unsigned char a[] = {1, 2, 3, 4, 5, 0x80};
    const unsigned char b[] = {1, 2, 3, 4, 5, 0x7F};
    EXPECT_EQ(MemCompare(a, b, 6), 1);
    EXPECT_EQ(MemCompare(b, a, 6), -1);
    EXPECT_EQ(MemCompare(a, b, 5), 0);
}

TEST(Mem, DupCopiesAndSecureZeroClears) {
    char text[] = "secret";
    // The size includes the terminator, so seven bytes are copied and later cleared.
    char* copy = (char*)MemDup(text, sizeof(text), 0, __FILE__, __LINE__);
    EXPECT_STREQ(copy, "secret");
    MemZeroSecure(copy, sizeof(text));
    for (unsigned i = 0; i < sizeof(text); ++i) EXPECT_EQ(copy[i], 0);
    MemFree(copy);
}

TEST(Mem, StatusHasPlausibleFigures) {
    MemStatus status;
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_LE(status.memoryLoad, 100u);
    // The comparison is strict because the running process already occupies some of its address
    // space.
    EXPECT_GT(status.totalVirtual, status.availVirtual);
}

// The second size would be -1 if read as signed and would slip under the limit, so the check must
// be unsigned.
TEST(MemDeathTest, RequestAtTheLimitAsserts) {
    EXPECT_EXIT(MemAlloc(0x7FFFFFFF, 0, __FILE__, __LINE__), testing::ExitedWithCode(1), "bytes < MAX_ALLOC");
    EXPECT_EXIT(MemRealloc(nullptr, 0xFFFFFFFF, 0, __FILE__, __LINE__), testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC");
}

namespace {
void* NoMemory(size_t) {
    return nullptr;
}
void* NoRealloc(void*, size_t) {
    return nullptr;
}
} // namespace

TEST(MemDeathTest, HeapFailureEndsTheProcessWithAReport) {
    static const MemHeap failing = {NoMemory, NoRealloc, free, [](void* p) { return malloc_usable_size(p); }};
    // The heap is replaced inside the child process only, so later tests keep the working one.
    EXPECT_EXIT(
        {
            MemSetHeap(&failing);
            MemAlloc(64, 0, "Caller.cpp", 77);
        },
        testing::ExitedWithCode(1), "Out of memory");
}
