// LockTest.cpp: the reader-writer lock: the status word, readers without a writer, hand-over between sides, a
// stress run.
#include "Base/Rtl/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Waits (yielding, never sleeping for a time) until the lock's status word has the given value.
void WaitForStatus(const CLock& lock, uint32_t status) {
    while (lock.GetStatus() != status) std::this_thread::yield();
}

} // namespace

TEST(Lock, ReadersWithoutAWriterNeverBlock) {
    CLock lock;
    lock.EnterRead();
    std::thread([&] {
        lock.EnterRead();
        EXPECT_EQ(lock.GetStatus(), 2u);
        lock.LeaveRead();
    }).join();
    lock.EnterRead(); // a reader may enter again while no writer waits
    EXPECT_EQ(lock.GetStatus(), 2u);
    lock.LeaveRead();
    lock.LeaveRead();
    EXPECT_EQ(lock.GetStatus(), 0u);
    EXPECT_EQ(lock.GetBlockingCalls(), 0u);
}

TEST(Lock, WriterWaitsForReadersAndQueuesLaterReaders) {
    CLock lock;
    lock.EnterRead();
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        lock.EnterWrite();
        writing = true;
        lock.LeaveWrite();
    });
    WaitForStatus(lock, CLock::WRITER_ONE + 1); // registered, waiting for the reader
    EXPECT_FALSE(writing);

    // A reader arriving now waits behind the writer.
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.EnterRead();
        read = true;
        lock.LeaveRead();
    });
    WaitForStatus(lock, CLock::WRITER_ONE + CLock::WAITING_ONE + 1);
    EXPECT_FALSE(read);

    lock.LeaveRead(); // the last reader out lets the writer in; it then admits the waiting reader
    writer.join();
    reader.join();
    EXPECT_TRUE(writing);
    EXPECT_TRUE(read);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

TEST(Lock, WriterExcludesReadersAndHandsOverToThem) {
    CLock lock;
    lock.EnterWrite();
    EXPECT_EQ(lock.GetStatus(), CLock::WRITER_ACTIVE | CLock::WRITER_ONE);

    std::atomic<int> inside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            lock.EnterRead();
            inside++;
            lock.LeaveRead();
        });
    WaitForStatus(lock, CLock::WRITER_ACTIVE | CLock::WRITER_ONE | 3 * CLock::WAITING_ONE);
    EXPECT_EQ(inside, 0);
    lock.LeaveWrite();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(inside, 3);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

TEST(Lock, WritersTakeTurns) {
    CLock lock;
    lock.EnterWrite();
    std::atomic<bool> second{false};
    std::thread writer([&] {
        lock.EnterWrite();
        second = true;
        lock.LeaveWrite();
    });
    WaitForStatus(lock, CLock::WRITER_ACTIVE | 2 * CLock::WRITER_ONE);
    EXPECT_FALSE(second);
    lock.LeaveWrite();
    writer.join();
    EXPECT_TRUE(second);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

// Readers check a pair that writers keep equal; any overlap of a writer with anyone shows as a torn pair or
// in the occupancy counters. The pair is plain memory: only the lock orders it.
TEST(Lock, StressReadersAndWriters) {
    constexpr int READERS = 4, WRITERS = 2, ROUNDS = 20000;
    CLock lock;
    uint64_t first = 0, second = 0;
    std::atomic<int> readersIn{0}, writersIn{0};
    std::atomic<bool> failed{false};

    std::vector<std::thread> threads;
    for (int i = 0; i < WRITERS; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < ROUNDS; ++r) {
                lock.EnterWrite();
                if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) failed = true;
                ++first;
                ++second;
                writersIn.fetch_sub(1);
                lock.LeaveWrite();
            }
        });
    for (int i = 0; i < READERS; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < ROUNDS; ++r) {
                lock.EnterRead();
                readersIn.fetch_add(1);
                if (writersIn.load() != 0 || first != second) failed = true;
                readersIn.fetch_sub(1);
                lock.LeaveRead();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(first, (uint64_t)WRITERS * ROUNDS);
    EXPECT_EQ(lock.GetStatus(), 0u);
}

TEST(LockDeathTest, MisuseAsserts) {
    EXPECT_EXIT(
        {
            CLock lock;
            lock.LeaveRead();
        },
        testing::ExitedWithCode(1), "CLock: reader not owned");
    EXPECT_EXIT(
        {
            CLock lock;
            lock.LeaveWrite();
        },
        testing::ExitedWithCode(1), "CLock: writer not owned");
    EXPECT_EXIT(
        {
            CLock lock;
            lock.EnterRead();
        },
        testing::ExitedWithCode(1), "!m_status");
}
