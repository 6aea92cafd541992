// SpaceTest.cpp: reuse of free scratch blocks (the largest first, grown when too small), blocks too large to
// keep, zeroing, misuse, and several threads borrowing at once.
#include "Base/Services/Space.h"
#include "Base/Services/SpaceLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Starts and ends every test here with no block in the cache, so the tests can expect exact counts
// such as 1 or 2.
class Space : public testing::Test {
protected:
    // Why: the cache is process-wide and keeps what earlier tests gave back.
    void SetUp() override { SpaceReleaseAll(); }
    void TearDown() override { SpaceReleaseAll(); }

    // Counts lent and free blocks together: with one block free and another lent out the result is
    // 2.
    static unsigned Blocks() {
        unsigned blocks, freeBlocks;
        SpaceGetCounts(&blocks, &freeBlocks);
        return blocks;
    }
    static unsigned FreeBlocks() {
        unsigned blocks, freeBlocks;
        SpaceGetCounts(&blocks, &freeBlocks);
        return freeBlocks;
    }
};

TEST_F(Space, FreedBlockServesASmallerRequest) {
    void* block = SpaceAlloc(1000, 0);
    SpaceFree(block);
    void* again = SpaceAlloc(500, 0);
    EXPECT_EQ(again, block);
    memset(again, 0x5A, 1000); // the capacity is still 1,000 bytes
    SpaceFree(again);
    EXPECT_EQ(Blocks(), 1u);
}

TEST_F(Space, LargestFreeBlockIsChosen) {
    void* small = SpaceAlloc(100, 0);
    void* large = SpaceAlloc(5000, 0);
    // Both blocks are free when the 200-byte request arrives, and it gets the 5,000-byte one, as
    // the 100-byte block could not hold it.
    SpaceFree(small);
    SpaceFree(large);
    EXPECT_EQ(SpaceAlloc(200, 0), large);
    EXPECT_EQ(FreeBlocks(), 1u); // the 100-byte block stays free
    EXPECT_EQ(SpaceAlloc(50, 0), small);
    // The two requests above took the same blocks out again, so the first pointers are valid here
    // and have to be given back once more.
    SpaceFree(small);
    SpaceFree(large);
}

TEST_F(Space, TooSmallFreeBlockIsGrown) {
    void* small = SpaceAlloc(100, 0);
    SpaceFree(small);
    uint8_t* grown = (uint8_t*)SpaceAlloc(SPACE_MAX_KEPT_BYTES, 0);
    memset(grown, 0x11, SPACE_MAX_KEPT_BYTES);
    EXPECT_EQ(Blocks(), 1u); // the same record, its memory grown or replaced
    SpaceFree(grown);
    // A block of exactly SPACE_MAX_KEPT_BYTES is still kept: the smaller request gets the same
    // address.
    EXPECT_EQ(SpaceAlloc(60000, 0), grown);
    SpaceFree(grown);
}

TEST_F(Space, LargeBlocksAreNeverKept) {
    void* kept = SpaceAlloc(100, 0);
    SpaceFree(kept);
    void* large = SpaceAlloc(70000, 0);
    EXPECT_NE(large, kept); // above the threshold a request never takes a free block
    EXPECT_EQ(Blocks(), 2u);
    memset(large, 0x22, 70000);
    SpaceFree(large);
    EXPECT_EQ(Blocks(), 1u); // its memory went back to the heap
    EXPECT_EQ(FreeBlocks(), 1u);
}

TEST_F(Space, ZeroClearsAReusedBlock) {
    uint8_t* block = (uint8_t*)SpaceAlloc(16, 0);
    memset(block, 0xAB, 16);
    SpaceFree(block);
    // The second argument 1 asks for cleared memory. The 0xAB bytes written before would show
    // through if the reused block were passed on as it was.
    uint8_t* again = (uint8_t*)SpaceAlloc(16, 1);
    ASSERT_EQ(again, block);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(again[i], 0) << i;
    SpaceFree(again);
}

TEST_F(Space, ThreadsNeverShareABlock) {
    constexpr unsigned THREADS = 4;
    std::vector<std::thread> threads;
    // A thread writes its own element and no other, so the counters need no lock.
    std::vector<int> failures(THREADS, 0);
    for (unsigned t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &failures] {
            // Seeding with the thread's number repeats the same requests on every run, though the
            // threads still interleave differently.
            std::mt19937 random(t);
            std::vector<std::pair<uint8_t*, unsigned>> held;
            for (unsigned step = 0; step < 2000; ++step) {
                if (held.size() < 8 && random() % 2) {
                    // About one request in eight may reach 80,000 bytes and so pass the size that
                    // is kept; the others stay within 4,096.
                    unsigned bytes = 1 + random() % (random() % 8 ? 4096 : 80000);
                    uint8_t* block = (uint8_t*)SpaceAlloc(bytes, 0);
                    memset(block, (int)t + 1, bytes);
                    held.push_back({block, bytes});
                } else if (!held.empty()) {
                    auto [block, bytes] = held.back();
                    held.pop_back();
                    // The block was filled with t + 1, so a different byte means that another
                    // thread wrote to it while it was held.
                    for (unsigned i = 0; i < bytes; ++i)
                        if (block[i] != t + 1) ++failures[t];
                    SpaceFree(block);
                }
            }
            for (auto& [block, bytes] : held) SpaceFree(block);
        });
    for (std::thread& thread : threads) thread.join();
    for (unsigned t = 0; t < THREADS; ++t) EXPECT_EQ(failures[t], 0) << t;
    // Every thread has returned what it held, so no block may still count as lent.
    EXPECT_EQ(Blocks(), FreeBlocks());
}

TEST(SpaceDeathTest, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int local = 0;
    EXPECT_EXIT(SpaceFree(&local), testing::ExitedWithCode(1), "space");
    EXPECT_EXIT(
        {
            void* block = SpaceAlloc(10, 0);
            SpaceFree(block);
            SpaceFree(block);
        },
        testing::ExitedWithCode(1), "priority->IsLinked");
    // exit(0) alone would report success. The expected code 1 shows that the check at process end
    // notices the block that was never given back.
    EXPECT_EXIT(
        {
            SpaceAlloc(10, 0);
            exit(0);
        },
        testing::ExitedWithCode(1), "spaceReleased");
}

} // namespace
