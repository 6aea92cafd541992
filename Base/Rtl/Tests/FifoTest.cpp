// FifoTest.cpp: TFifo growth, order across growth (in place and into a new block), counts and assertions.
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/MemLocal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// A heap whose blocks report slack bytes more than asked for (and really have them), so that growth in place
// can be forced on or off whatever the C heap underneath does. Blocks from the C heap pass through.
struct SlackHeap {
    static constexpr uint64_t TAG = 0x534C41434B484541ull;
    static inline unsigned s_slack;
    static inline unsigned s_allocs;

    static void* Alloc(size_t bytes) {
        uint64_t* block = (uint64_t*)malloc(bytes + s_slack + 16);
        block[0] = TAG;
        block[1] = bytes + s_slack;
        ++s_allocs;
        return block + 2;
    }
    static bool Ours(void* p) { return p && ((uint64_t*)p)[-2] == TAG; }
    static size_t Size(void* p) { return Ours(p) ? ((uint64_t*)p)[-1] : malloc_usable_size(p); }
    static void Free(void* p) {
        if (!Ours(p)) {
            free(p);
            return;
        }
        ((uint64_t*)p)[-2] = 0;
        free((uint64_t*)p - 2);
    }
    static void* Realloc(void* p, size_t bytes) {
        if (p && !Ours(p)) return realloc(p, bytes);
        void* moved = Alloc(bytes);
        if (p) {
            size_t keep = Size(p);
            memcpy(moved, p, keep < bytes ? keep : bytes);
            Free(p);
        }
        return moved;
    }
    static const MemHeap* Heap() {
        static const MemHeap heap = {Alloc, Realloc, Free, Size};
        return &heap;
    }
};

TEST(Fifo, SinglePushesFollowTheGrowthPolicy) {
    const unsigned expected[] = {1, 2, 4, 8, 16, 32, 64, 128, 192, 256, 320, 384, 448, 512};
    TFifo<uint32_t> fifo;
    std::vector<unsigned> seen;
    for (uint32_t i = 0; i < 500; ++i) {
        fifo.Push(i);
        if (seen.empty() || seen.back() != fifo.Alloc()) seen.push_back(fifo.Alloc());
    }
    EXPECT_EQ(seen, std::vector<unsigned>(std::begin(expected), std::end(expected)));
}

struct GrowCase {
    unsigned first, needed, result;
};

TEST(Fifo, SetCapacityGrowthCases) {
    const GrowCase cases[] = {
        {10, 15, 20},    // below 64 without a step: doubles
        {10, 25, 25},    // at least double: exact
        {40, 70, 80},    // doubles while below 64
        {100, 101, 164}, // from 64 on: steps of 64
        {100, 150, 192}, // rounded up to the step when that is larger
        {100, 200, 200}, // at least double: exact
        {100, 99, 100},  // no growth when it fits
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.needed);
        TFifo<uint16_t> fifo;
        fifo.SetCapacity(c.first, 0);
        EXPECT_EQ(fifo.Alloc(), c.first); // the first allocation is exact
        fifo.SetCapacity(c.needed, 0);
        EXPECT_EQ(fifo.Alloc(), c.result);
    }
}

// Wraps a full queue of 8, then grows it. Records what came out and how many blocks the heap handed out for
// the growth; no test macros run while the heap is swapped.
struct WrapResult {
    unsigned growthAllocs;
    unsigned alloc;
    uint32_t order[20];
    unsigned count;
};

WrapResult GrowWrappedQueue(unsigned slack) {
    WrapResult result = {};
    SlackHeap::s_slack = slack;
    MemSetHeap(SlackHeap::Heap());
    {
        TFifo<uint32_t> fifo;
        fifo.SetCapacity(8, 0);
        for (uint32_t i = 0; i < 8; ++i) fifo.Push(i);
        for (int i = 0; i < 5; ++i) fifo.Pop();
        for (uint32_t i = 8; i < 13; ++i) // the queue is full and wraps: 5 6 7 | 8 9 10 11 12
            fifo.Push(i);
        SlackHeap::s_allocs = 0;
        fifo.Push(13);
        result.growthAllocs = SlackHeap::s_allocs;
        result.alloc = fifo.Alloc();
        fifo.Push(14);
        while (uint32_t* value = fifo.Pop()) result.order[result.count++] = *value;
    }
    MemSetHeap(nullptr);
    return result;
}

TEST(Fifo, WrappedQueueKeepsItsOrderAcrossGrowth) {
    for (unsigned slack : {0u, 4096u}) {
        SCOPED_TRACE(slack ? "grown in place" : "moved to a new block");
        WrapResult result = GrowWrappedQueue(slack);
        EXPECT_EQ(result.growthAllocs, slack ? 0u : 1u);
        EXPECT_EQ(result.alloc, 16u);
        ASSERT_EQ(result.count, 10u);
        for (unsigned i = 0; i < result.count; ++i) EXPECT_EQ(result.order[i], 5 + i);
    }
}

TEST(Fifo, SmallerCountDropsTheOldest) {
    TFifo<int> fifo;
    EXPECT_EQ(fifo.Pop(), nullptr);
    for (int i = 1; i <= 6; ++i) fifo.Push(i);
    fifo.Pop();
    fifo.Pop();
    fifo.Push(7);
    fifo.Push(8); // wrapped: 3 4 5 6 | 7 8
    fifo.SetCapacity(0, 3);
    ASSERT_EQ(fifo.Count(), 3u);
    EXPECT_EQ(fifo[0], 6);
    EXPECT_EQ(fifo[2], 8);
    fifo.SetCapacity(0, 5); // two newer, uninitialised elements
    EXPECT_EQ(fifo.Count(), 5u);
    EXPECT_EQ(*fifo.Pop(), 6);
    fifo.Clear();
    EXPECT_EQ(fifo.Count(), 0u);
    EXPECT_EQ(fifo.Alloc(), 0u);
    fifo.Push(9); // usable after Clear
    EXPECT_EQ(*fifo.Pop(), 9);
}

TEST(Fifo, PushOfOwnElementSurvivesGrowth) {
    TFifo<uint64_t> fifo;
    fifo.Push(41);
    fifo.Push(42);
    ASSERT_EQ(fifo.Count(), fifo.Alloc());
    fifo.Push(fifo[0]);
    ASSERT_EQ(fifo.Count(), 3u);
    EXPECT_EQ(fifo[2], 41u);
}

// Random pushes, pops and count changes against a deque; returns the first step that disagrees, or -1.
int RunFifoSteps(unsigned seed) {
    std::mt19937 random(seed);
    TFifo<uint32_t> fifo;
    std::deque<uint32_t> model;
    for (int step = 0; step < 5000; ++step) {
        unsigned op = random() % 8;
        if (op < 4) {
            uint32_t value = random();
            fifo.Push(value);
            model.push_back(value);
        } else if (op < 7) {
            uint32_t* value = fifo.Pop();
            if ((value == nullptr) != model.empty()) return step;
            if (value) {
                if (*value != model.front()) return step;
                model.pop_front();
            }
        } else {
            unsigned count = random() % (model.size() + 3);
            unsigned extra = random() % 2 ? 0 : random() % 300;
            fifo.SetCapacity((unsigned)model.size() + extra, count);
            while (model.size() > count) model.pop_front();
            // New elements are uninitialised: give them values through the queue's own order.
            unsigned added = count - (unsigned)model.size();
            for (unsigned i = 0; i < added; ++i) model.push_back(fifo[count - added + i]);
        }
        if (fifo.Count() != model.size() || fifo.Count() > fifo.Alloc()) return step;
        for (unsigned i = 0; i < fifo.Count(); ++i) {
            if (fifo[i] != model[i]) return step;
        }
    }
    return -1;
}

TEST(Fifo, RandomStepsMatchDeque) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(RunFifoSteps(seed), -1); // the C heap as it is
        for (unsigned slack : {0u, 64u, 4096u}) {
            SlackHeap::s_slack = slack;
            MemSetHeap(SlackHeap::Heap());
            int failed = RunFifoSteps(seed);
            MemSetHeap(nullptr);
            EXPECT_EQ(failed, -1) << "slack " << slack;
        }
    }
}

TEST(FifoDeathTest, AssertionsEndTheProcess) {
    EXPECT_EXIT(
        {
            TFifo<int> fifo;
            fifo.Push(1);
            (void)fifo[1];
        },
        testing::ExitedWithCode(1), "index < m_count");
    EXPECT_EXIT(
        {
            TFifo<uint64_t> fifo;
            fifo.SetCapacity(0x20000000, 0);
        },
        testing::ExitedWithCode(1), "MAX_ALLOC");
    EXPECT_EXIT(
        {
            TFifo<char> fifo;
            fifo.Push('x');
            fifo.SetCapacity(0, 0xFFFFFFFF);
        },
        testing::ExitedWithCode(1), "MAX_ALLOC");
}

} // namespace
