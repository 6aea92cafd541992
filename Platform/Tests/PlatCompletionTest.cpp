// PlatCompletionTest.cpp: the completion queue: order, time-outs, closing, and many posters and takers.
#include "Platform/Kernel/PlatCompletion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(PlatCompletion, FirstInFirstOutAndEmptyWakeUps) {
    CPlatCompletionQueue queue;
    queue.Open();
    int ops[3];
    EXPECT_TRUE(queue.Post(10, &ops[0], &ops[1]));
    EXPECT_TRUE(queue.Post(0, nullptr, nullptr)); // an empty wake-up is an entry like any other
    EXPECT_TRUE(queue.Post(30, nullptr, &ops[2]));
    PlatCompletion entry;
    ASSERT_TRUE(queue.Wait(PLAT_WAIT_INFINITE, &entry));
    EXPECT_EQ(entry.bytes, 10u);
    EXPECT_EQ(entry.key, &ops[0]);
    EXPECT_EQ(entry.op, &ops[1]);
    ASSERT_TRUE(queue.Wait(0, &entry));
    EXPECT_EQ(entry.op, nullptr);
    ASSERT_TRUE(queue.Wait(5, &entry));
    EXPECT_EQ(entry.op, &ops[2]);
    EXPECT_FALSE(queue.Wait(0, &entry)); // empty: no wait at all
    EXPECT_FALSE(queue.Wait(1, &entry)); // empty: the time runs out
    queue.Close();
}

// Past the ring's size the posts queue behind it, and the takers still see one order.
TEST(PlatCompletion, PostsBeyondTheRingKeepTheirOrder) {
    constexpr unsigned RING = CPlatCompletionQueue::RING;
    CPlatCompletionQueue queue;
    queue.Open();
    unsigned next = 0, expected = 0;
    PlatCompletion entry;
    for (unsigned round = 0; round < 3; ++round) {
        for (unsigned i = 0; i < RING + 100; ++i) ASSERT_TRUE(queue.Post(next++, nullptr, &queue));
        // Taking some frees ring slots while the overflow still holds entries: later posts go behind those.
        for (unsigned i = 0; i < 150; ++i) {
            ASSERT_TRUE(queue.Wait(0, &entry));
            ASSERT_EQ(entry.bytes, expected++);
        }
    }
    while (queue.Wait(0, &entry)) ASSERT_EQ(entry.bytes, expected++);
    EXPECT_EQ(expected, next);
    // Emptied, the queue takes the ring again.
    ASSERT_TRUE(queue.Post(7, nullptr, &queue));
    ASSERT_TRUE(queue.Wait(0, &entry));
    EXPECT_EQ(entry.bytes, 7u);
    // A close drops what the ring and the overflow hold.
    for (unsigned i = 0; i < RING + 10; ++i) ASSERT_TRUE(queue.Post(i, nullptr, &queue));
    queue.Close();
    queue.Open();
    EXPECT_FALSE(queue.Wait(0, &entry));
    queue.Close();
}

TEST(PlatCompletion, ClosedQueueRefusesAndFreesItsWaiters) {
    CPlatCompletionQueue queue;
    PlatCompletion entry;
    EXPECT_FALSE(queue.Post(1, nullptr, &entry)); // never opened
    queue.Open();
    std::thread waiter([&] {
        PlatCompletion taken;
        EXPECT_FALSE(queue.Wait(PLAT_WAIT_INFINITE, &taken)); // freed by the close, with nothing taken
    });
    queue.Close();
    waiter.join();
    EXPECT_FALSE(queue.IsOpen());
    EXPECT_FALSE(queue.Post(1, nullptr, &entry));
    EXPECT_FALSE(queue.Wait(0, &entry));
    queue.Open(); // reopened empty: what was queued before the close is gone
    EXPECT_FALSE(queue.Wait(0, &entry));
    queue.Close();
}

TEST(PlatCompletionConcurrency, EveryPostIsTakenOnce) {
    constexpr unsigned POSTERS = 4, TAKERS = 4, PER_POSTER = 20000;
    CPlatCompletionQueue queue;
    queue.Open();
    std::vector<std::atomic<unsigned>> seen(POSTERS * PER_POSTER);
    std::atomic<unsigned> taken{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < TAKERS; ++t)
        threads.emplace_back([&] {
            PlatCompletion entry;
            // A null operation tells a taker to stop.
            while (queue.Wait(PLAT_WAIT_INFINITE, &entry) && entry.op) {
                seen[entry.bytes].fetch_add(1);
                taken.fetch_add(1);
            }
        });
    std::vector<std::thread> posters;
    for (unsigned p = 0; p < POSTERS; ++p)
        posters.emplace_back([&, p] {
            for (unsigned i = 0; i < PER_POSTER; ++i)
                ASSERT_TRUE(queue.Post(p * PER_POSTER + i, nullptr, &queue));
        });
    for (std::thread& poster : posters) poster.join();
    for (unsigned t = 0; t < TAKERS; ++t) queue.Post(0, nullptr, nullptr);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), POSTERS * PER_POSTER);
    for (unsigned i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1u) << i;
    queue.Close();
}

// One taker sees each poster's entries in the order they were posted, also while the ring overflows.
TEST(PlatCompletionConcurrency, EachPostersOrderIsKept) {
    constexpr unsigned POSTERS = 4, PER_POSTER = 3 * CPlatCompletionQueue::RING;
    CPlatCompletionQueue queue;
    queue.Open();
    std::vector<unsigned> nextOf(POSTERS, 0);
    bool inOrder = true;
    std::thread taker([&] {
        PlatCompletion entry;
        unsigned stopped = 0;
        while (stopped < POSTERS && queue.Wait(PLAT_WAIT_INFINITE, &entry)) {
            if (!entry.op) {
                ++stopped;
                continue;
            }
            const unsigned poster = entry.bytes / PER_POSTER, index = entry.bytes % PER_POSTER;
            if (index != nextOf[poster]) inOrder = false;
            nextOf[poster] = index + 1;
        }
    });
    std::vector<std::thread> posters;
    for (unsigned p = 0; p < POSTERS; ++p)
        posters.emplace_back([&, p] {
            for (unsigned i = 0; i < PER_POSTER; ++i)
                ASSERT_TRUE(queue.Post(p * PER_POSTER + i, nullptr, &queue));
            queue.Post(0, nullptr, nullptr); // this poster is done
        });
    for (std::thread& poster : posters) poster.join();
    taker.join();
    EXPECT_TRUE(inOrder);
    for (unsigned p = 0; p < POSTERS; ++p) EXPECT_EQ(nextOf[p], PER_POSTER) << p;
    queue.Close();
}
