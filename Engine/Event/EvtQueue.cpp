// EvtQueue.cpp: pushing records into reused buffers, and reading them back in place.
#include "Engine/Event/EvtQueue.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Event/Event.h"

#include <cstring>

namespace {

// Every record starts with this: the id (bit 15 the source flag) and the data's size.
constexpr unsigned EVT_RECORD_HEAD_BYTES = 4;

unsigned Align4(unsigned offset) {
    return (offset + 3) & ~3u;
}

void FreeBuffer(EvtQueueBuffer* buffer) {
    buffer->~EvtQueueBuffer();
    MemFree(buffer);
}

void ReadHead(const uint8_t* at, unsigned* id, unsigned* bytes) {
    uint16_t head[2];
    memcpy(head, at, sizeof(head));
    *id = head[0];
    *bytes = head[1];
}

} // namespace

CEvtQueue::~CEvtQueue() {
    ASSERT(!m_reading);
    while (EvtQueueBuffer* buffer = m_filled.Head()) FreeBuffer(buffer);
    while (EvtQueueBuffer* buffer = m_free.Head()) FreeBuffer(buffer);
}

EvtQueueBuffer* CEvtQueue::TakeBuffer(unsigned bytes) {
    for (EvtQueueBuffer* buffer = m_free.Head(); buffer; buffer = m_free.Next(buffer)) {
        if (buffer->capacity < bytes) continue;
        m_free.Unlink(buffer);
        return buffer;
    }
    unsigned capacity = bytes > EVT_QUEUE_BUFFER_BYTES ? bytes : EVT_QUEUE_BUFFER_BYTES;
    capacity = (capacity + EVT_QUEUE_BUFFER_STEP - 1) / EVT_QUEUE_BUFFER_STEP * EVT_QUEUE_BUFFER_STEP;
    void* block = MemAlloc(sizeof(EvtQueueBuffer) + capacity, 0, __FILE__, __LINE__);
    EvtQueueBuffer* buffer = new (block) EvtQueueBuffer;
    buffer->read = 0;
    buffer->write = 0;
    buffer->capacity = capacity;
    ++m_buffers;
    return buffer;
}

void CEvtQueue::GiveBack(EvtQueueBuffer* buffer) {
    CPlatCritSectScope scope(m_lock);
    buffer->read = 0;
    buffer->write = 0;
    // At the tail, so that a producer on another thread writes into the buffer the reader left longest ago
    // rather than one still in the reader's cache.
    m_free.LinkTail(buffer);
}

EEvtPush CEvtQueue::Push(unsigned id, unsigned bytes, const void* data, unsigned bytes2, const void* data2,
                         int source) {
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    if (id >= EVT_SOURCE_FLAG) ASSERT_TEXT("hdr.id < SOURCE_FLAG");
    // Why: a record's size is 16 bits; a longer one would wrap it and the reader would lose its place in
    // the buffer.
    if ((uint64_t)bytes + bytes2 > EVENT_MAX_RECORD_BYTES) return EVT_PUSH_TOO_BIG;
    const unsigned dataBytes = bytes + bytes2;
    const unsigned size = EVT_RECORD_HEAD_BYTES + dataBytes;

    CPlatCritSectScope scope(m_lock);
    if (m_closed) return EVT_PUSH_CLOSED;
    if (id == EVENT_QUIT) m_closed = true;
    EvtQueueBuffer* buffer = m_filled.Tail();
    if (!buffer || buffer->capacity - buffer->write < size) {
        buffer = TakeBuffer(size);
        m_filled.LinkTail(buffer);
        m_hasFilled.store(true, std::memory_order_relaxed);
    }
    const bool flag = source < 0 ? m_defaultSource : source != 0;
    const uint16_t head[2] = {(uint16_t)(id | (flag ? EVT_SOURCE_FLAG : 0)), (uint16_t)dataBytes};
    uint8_t* at = buffer->Data() + buffer->write;
    memcpy(at, head, sizeof(head));
    if (bytes) memcpy(at + EVT_RECORD_HEAD_BYTES, data, bytes);
    if (bytes2) memcpy(at + EVT_RECORD_HEAD_BYTES + bytes, data2, bytes2);
    buffer->write = Align4(buffer->write + size);
    return EVT_PUSH_DONE;
}

EEvtPush CEvtQueue::Post(uint32_t source, uint32_t type, const void* data, unsigned bytes) {
    // Why: checked before the head's size is added, so that the sum cannot wrap.
    if (bytes > EVENT_MAX_POST_BYTES) return EVT_PUSH_TOO_BIG;
    EventPostHead head;
    head.type = type;
    head.source = source;
    head.bytes = bytes;
    return Push(EVENT_POSTED, sizeof(head), &head, bytes, data);
}

bool CEvtQueue::IsEmpty() {
    return !m_hasFilled.load(std::memory_order_relaxed);
}

unsigned CEvtQueue::QueuedBytes() {
    CPlatCritSectScope scope(m_lock);
    unsigned bytes = 0;
    for (EvtQueueBuffer* buffer = m_filled.Head(); buffer; buffer = m_filled.Next(buffer))
        bytes += buffer->write - buffer->read;
    return bytes;
}

unsigned CEvtQueue::BufferCount() {
    CPlatCritSectScope scope(m_lock);
    return m_buffers;
}

CEvtQueueReader::CEvtQueueReader(CEvtQueue& queue) : m_queue(queue) {
    if (!queue.m_hasFilled.load(std::memory_order_relaxed)) {
        // Nothing to take: a record pushed right now waits for the next reader.
        m_empty = true;
        return;
    }
    CPlatCritSectScope scope(queue.m_lock);
    if (queue.m_reading) ASSERT_TEXT("!m_reading");
    queue.m_reading = true;
    if (queue.m_filled.Empty()) return;

    // Trim the free list to as many buffers as this reading takes: a burst's buffers are given back, while
    // a steady flow keeps what it needs and posting stays free of allocation.
    unsigned taking = 0;
    for (EvtQueueBuffer* buffer = queue.m_filled.Head(); buffer; buffer = queue.m_filled.Next(buffer))
        ++taking;
    unsigned kept = 0;
    for (EvtQueueBuffer* buffer = queue.m_free.Head(); buffer;) {
        EvtQueueBuffer* next = queue.m_free.Next(buffer);
        if (++kept > taking) {
            FreeBuffer(buffer);
            --queue.m_buffers;
        }
        buffer = next;
    }
    m_buffers.Splice(queue.m_filled, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    queue.m_hasFilled.store(false, std::memory_order_relaxed);
}

CEvtQueueReader::~CEvtQueueReader() {
    if (m_empty) return;
    CPlatCritSectScope scope(m_queue.m_lock);
    while (EvtQueueBuffer* buffer = m_done.Head()) m_queue.GiveBack(buffer);
    // Unread buffers go back to the front, last first, so they keep their order ahead of newer records.
    while (EvtQueueBuffer* buffer = m_buffers.Tail()) {
        if (buffer->read < buffer->write) {
            m_queue.m_filled.LinkHead(buffer);
            m_queue.m_hasFilled.store(true, std::memory_order_relaxed);
        } else {
            m_queue.GiveBack(buffer);
        }
    }
    m_queue.m_reading = false;
}

bool CEvtQueueReader::Next(EvtQueueRecord* record) {
    while (EvtQueueBuffer* buffer = m_buffers.Head()) {
        if (buffer->read >= buffer->write) {
            // Given back with the rest when the reading ends: one lock per reading, not one per buffer.
            m_done.LinkTail(buffer);
            if (m_last == buffer) m_last = nullptr;
            continue;
        }
        const uint8_t* at = buffer->Data() + buffer->read;
        unsigned id, bytes;
        ReadHead(at, &id, &bytes);
        record->id = id & ~EVT_SOURCE_FLAG;
        record->source = (id & EVT_SOURCE_FLAG) != 0;
        record->bytes = bytes;
        record->data = at + EVT_RECORD_HEAD_BYTES;
        m_last = buffer;
        m_lastOffset = buffer->read;
        buffer->read = Align4(buffer->read + EVT_RECORD_HEAD_BYTES + bytes);
        return true;
    }
    return false;
}

void CEvtQueueReader::Unread(const EvtQueueRecord& record) {
    ASSERT(m_last);
    unsigned id, bytes;
    ReadHead(m_last->Data() + m_lastOffset, &id, &bytes);
    const unsigned expected = record.source ? record.id | EVT_SOURCE_FLAG : record.id;
    if (id != expected || bytes != record.bytes)
        ASSERT_TEXT("((QueueHdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
    m_last->read = m_lastOffset;
    m_last = nullptr;
}
