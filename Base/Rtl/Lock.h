// Lock.h: CLock, a reader-writer lock whose whole state is one 32-bit status word changed by
// compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>

// Readers that meet no writer only change the status word; a reader that finds a writer present sleeps on the
// reader semaphore, and a writer waits on the writer event until the last reader leaves. Writers take
// precedence over readers that arrive after them. Not recursive: a thread that enters again while a writer
// waits blocks for ever. Any thread may call any operation.
class CLock {
public:
    // Status word layout.
    static constexpr uint32_t READERS_MASK = 0x000003FF; // active readers
    static constexpr uint32_t WAITING_ONE = 0x00000400;  // one reader waiting for writers to finish
    static constexpr uint32_t WAITING_MASK = 0x000FFC00;
    static constexpr uint32_t WRITER_ONE = 0x00100000; // one writer waiting or writing
    static constexpr uint32_t WRITERS_MASK = 0x3FF00000;
    static constexpr uint32_t WRITER_ACTIVE = 0x80000000; // a writer holds the lock
    static constexpr uint32_t ANY_WRITER = 0xBFF00000;

    CLock() = default;
    ~CLock(); // the lock must be free, else it asserts
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void EnterRead();  // shares the lock; sleeps while a writer waits or writes
    void LeaveRead();  // a lock not held for reading asserts
    void EnterWrite(); // holds the lock alone; sleeps while readers or another writer hold it
    void LeaveWrite(); // a lock not held for writing asserts; admits the readers that waited

    uint32_t GetStatus() const { return m_status.load(); }
    // Waits and wake-ups on the semaphore and the event so far; readers that meet no writer add none.
    uint32_t GetBlockingCalls() const { return m_blockingCalls.load(std::memory_order_relaxed); }

private:
    void ReaderWait();
    void ReaderRelease(uint32_t count);
    void WriterWait();
    void WriterSignal();

    std::atomic<uint32_t> m_status{0};
    std::atomic<uint32_t> m_readerTokens{0}; // the reader semaphore's count, at most 1,024
    std::atomic<uint32_t> m_writerSignal{0}; // the writer event: auto-reset, 1 while signalled
    std::atomic<uint32_t> m_blockingCalls{0};
};
