// EvtQueue.h: the event queue: records appended by any thread into reused buffers, and the reader that
// takes them all in one step and walks them in place on the context's thread.
#pragma once

#include "Base/Rtl/List.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>
#include <cstdint>

// Bit 15 of a queued id: the event had a live source (it arose in this run).
constexpr unsigned EVT_SOURCE_FLAG = 0x8000;
// Least capacity of a buffer, and the step capacities are rounded up to.
constexpr unsigned EVT_QUEUE_BUFFER_BYTES = 8192;
constexpr unsigned EVT_QUEUE_BUFFER_STEP = 1024;

// A buffer of records; the data follows the struct.
struct EvtQueueBuffer {
    TLink<EvtQueueBuffer> link;
    unsigned read;  // offset of the next unread record
    unsigned write; // offset where the next record goes
    unsigned capacity;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
typedef LIST_DECLARE(EvtQueueBuffer, link) EvtQueueBufferList;

// One record as the reader hands it out; data points into the queue's buffer.
struct EvtQueueRecord {
    unsigned id;
    unsigned bytes;
    const void* data;
    bool source; // EVT_SOURCE_FLAG was set
};

// Push answers.
enum EEvtPush : unsigned {
    EVT_PUSH_DONE = 1,
    EVT_PUSH_CLOSED = 0,  // a quit record was queued before: nothing more is accepted
    EVT_PUSH_TOO_BIG = 2, // the data does not fit the 16-bit length of a record
};

class CEvtQueueReader;

// Any thread may push; one reader at a time, on the context's thread.
class CEvtQueue {
public:
    CEvtQueue() = default;
    ~CEvtQueue(); // frees every buffer; no reader may be active
    CEvtQueue(const CEvtQueue&) = delete;
    CEvtQueue& operator=(const CEvtQueue&) = delete;

    // Records pushed without an explicit source flag get this one. Before other threads push.
    void SetDefaultSource(bool source) { m_defaultSource = source; }

    // Appends a record of id (< EVT_SOURCE_FLAG) whose data is bytes at data followed by bytes2 at data2.
    // source: 1 or 0, or -1 for the default. Pushing EVENT_QUIT closes the queue behind the record.
    EEvtPush Push(unsigned id, unsigned bytes, const void* data, unsigned bytes2, const void* data2,
                  int source = -1);
    // Appends an EVENT_POSTED record: the head {type, source, bytes}, then bytes at data.
    EEvtPush Post(uint32_t source, uint32_t type, const void* data, unsigned bytes);

    bool IsEmpty();         // no filled buffer
    unsigned QueuedBytes(); // unread bytes in the filled buffers, record heads and padding included
    unsigned BufferCount(); // buffers allocated now, filled, free or being read

private:
    friend class CEvtQueueReader;
    EvtQueueBuffer* TakeBuffer(unsigned bytes); // under the lock
    void GiveBack(EvtQueueBuffer* buffer);      // to the free list; takes the lock

    // Why: the only lock between producer threads and the context's thread; handlers never run under it.
    CPlatCritSect m_lock;
    EvtQueueBufferList m_filled;
    EvtQueueBufferList m_free;
    unsigned m_buffers = 0;
    // Why: read without the lock by a reader that finds nothing to take, so that a reader polling an empty
    // queue does not contend for the lock with the producers; the lock orders everything else.
    std::atomic<bool> m_hasFilled{false};
    bool m_reading = false;
    bool m_closed = false;
    bool m_defaultSource = false;
};

// Begins reading on construction (takes every filled buffer) and ends it on destruction: fully read buffers
// go back to the free list, the rest to the front of the queue. Records pushed meanwhile wait for the next
// reader. The context's thread.
class CEvtQueueReader {
public:
    explicit CEvtQueueReader(CEvtQueue& queue);
    ~CEvtQueueReader();
    CEvtQueueReader(const CEvtQueueReader&) = delete;
    CEvtQueueReader& operator=(const CEvtQueueReader&) = delete;

    // The next record; false at the end.
    bool Next(EvtQueueRecord* record);
    // Steps back over the record Next just returned, so that the next reader gets it first.
    void Unread(const EvtQueueRecord& record);

private:
    CEvtQueue& m_queue;
    EvtQueueBufferList m_buffers;
    EvtQueueBufferList m_done;        // read to their end
    bool m_empty = false;             // found nothing to take: never took the lock
    EvtQueueBuffer* m_last = nullptr; // the buffer of the record Next returned last
    unsigned m_lastOffset = 0;        // and where that record starts
};
