// Lock.cpp: the compare-and-swap loops of CLock and its two blocking objects, a semaphore and an auto-reset
// event.
#include "Base/Rtl/Lock.h"

#include "Base/Rtl/Assert.h"

CLock::~CLock() {
    ASSERT(!m_status);
}

void CLock::EnterRead() {
    uint32_t status = m_status.load();
    for (;;) {
        if (status & ANY_WRITER) {
            ASSERT((status & WAITING_MASK) != WAITING_MASK);
            if (!m_status.compare_exchange_weak(status, status + WAITING_ONE)) continue;
            // The writer that leaves makes this reader active before it releases the semaphore.
            ReaderWait();
            return;
        }
        ASSERT((status & READERS_MASK) != READERS_MASK);
        if (m_status.compare_exchange_weak(status, status + 1)) return;
    }
}

void CLock::LeaveRead() {
    uint32_t status = m_status.load();
    uint32_t next;
    do {
        if (!(status & READERS_MASK)) ASSERT_TEXT("CLock: reader not owned");
        next = status - 1;
    } while (!m_status.compare_exchange_weak(status, next));
    if (!(next & READERS_MASK) && (next & WRITERS_MASK)) WriterSignal();
}

void CLock::EnterWrite() {
    uint32_t status = m_status.load();
    uint32_t next;
    bool owned;
    do {
        ASSERT((status & WRITERS_MASK) != WRITERS_MASK);
        // Alone only when no reader is active and no other writer waits or writes.
        owned = !(status & (READERS_MASK | ANY_WRITER));
        next = status + WRITER_ONE + (owned ? WRITER_ACTIVE : 0);
    } while (!m_status.compare_exchange_weak(status, next));

    while (!owned) {
        WriterWait();
        status = m_status.load();
        while (!(status & (READERS_MASK | WRITER_ACTIVE))) {
            if (m_status.compare_exchange_weak(status, status | WRITER_ACTIVE)) {
                owned = true;
                break;
            }
        }
    }
}

void CLock::LeaveWrite() {
    uint32_t status = m_status.load();
    uint32_t next, waiting;
    do {
        if (!(status & WRITER_ACTIVE)) ASSERT_TEXT("CLock: writer not owned");
        // The readers that waited become active readers.
        waiting = (status & WAITING_MASK) / WAITING_ONE;
        next = (status & ~WRITER_ACTIVE) - WRITER_ONE - waiting * WAITING_ONE + waiting;
    } while (!m_status.compare_exchange_weak(status, next));

    if (waiting)
        ReaderRelease(waiting);
    else if (next & WRITERS_MASK)
        WriterSignal();
}

void CLock::ReaderWait() {
    m_blockingCalls.fetch_add(1, std::memory_order_relaxed);
    uint32_t tokens = m_readerTokens.load(std::memory_order_acquire);
    for (;;) {
        if (!tokens) {
            m_readerTokens.wait(0, std::memory_order_acquire);
            tokens = m_readerTokens.load(std::memory_order_acquire);
            continue;
        }
        // The acquire pairs with the leaving writer's release of the tokens, so its writes are seen here.
        if (m_readerTokens.compare_exchange_weak(tokens, tokens - 1, std::memory_order_acquire)) return;
    }
}

void CLock::ReaderRelease(uint32_t count) {
    m_blockingCalls.fetch_add(1, std::memory_order_relaxed);
    m_readerTokens.fetch_add(count, std::memory_order_release);
    m_readerTokens.notify_all();
}

void CLock::WriterWait() {
    m_blockingCalls.fetch_add(1, std::memory_order_relaxed);
    while (!m_writerSignal.exchange(0, std::memory_order_acquire))
        m_writerSignal.wait(0, std::memory_order_acquire);
}

void CLock::WriterSignal() {
    m_blockingCalls.fetch_add(1, std::memory_order_relaxed);
    m_writerSignal.store(1, std::memory_order_release);
    m_writerSignal.notify_one();
}
