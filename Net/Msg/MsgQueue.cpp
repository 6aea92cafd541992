// MsgQueue.cpp: send queues with their periodic flush, the two byte-rate counters and the connection table
// of the property context.
#include "Net/Msg/MsgLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <new>

// Batches connection output by time, measures the byte rates of both directions and keeps the
// per-context table of connections. A queue lists only connections linked through
// MsgQueueLinkConn; MsgQueueGetFlushDelay tells how long they may wait, and MsgQueueFlush sends
// and unlinks them. The rate counters share a ring of running totals, added to without a lock
// except when a new time slot opens. The table is created and destroyed by callbacks registered
// with the property system.
struct MsgQueue {
    LIST_DECLARE(MsgConn, queueLink) conns;
    uint32_t lastFlush; // tick
    uint32_t flushMs;
};

MsgQueue* MsgQueueCreate(unsigned flushMs) {
    MsgQueue* queue = new (MemAlloc(sizeof(MsgQueue), 0, __FILE__, __LINE__)) MsgQueue;
    queue->flushMs = flushMs;
    // Makes the first flush due at once: with flushMs 100 the last flush lies 101 ms back, so the
    // delay comes out at -1 ms.
    queue->lastFlush = ExeGetMs() - flushMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue* queue) {
    if (!queue) return;
    for (MsgConn* conn = queue->conns.Head(); conn; conn = queue->conns.Head()) {
        // Waiting bytes are not sent; they stay in the connection's own buffer.
        queue->conns.Unlink(conn);
        conn->queue = nullptr;
    }
    queue->~MsgQueue();
    MemFree(queue);
}

// Records the queue without joining its list; that is left to MsgQueueLinkConn. A connection
// waiting in its former queue drops off that list.
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue) {
    conn->queueLink.Unlink();
    conn->queue = queue;
}

void MsgQueueLinkConn(MsgQueue* queue, MsgConn* conn) {
    queue->conns.LinkTail(conn);
}

void MsgQueueSetFlushMs(MsgQueue* queue, unsigned ms) {
    queue->flushMs = ms;
}

float MsgQueueGetFlushDelay(MsgQueue* queue) {
    if (queue->conns.Empty()) return std::numeric_limits<float>::infinity();
    // The signed cast keeps the result right when the tick wraps and makes an overdue flush
    // negative: last flush 5000, interval 100, now 5130 gives -30 ms.
    const int32_t ms = (int32_t)(queue->flushMs + queue->lastFlush - ExeGetMs());
    return (float)ms * 0.001f;
}

void MsgQueueFlush(MsgQueue* queue) {
    ASSERT(queue);
    if (queue->conns.Empty()) return;
    // Not reached for an empty queue, so after an idle spell longer than flushMs the next
    // connection linked is due immediately.
    queue->lastFlush = ExeGetMs();
    while (MsgConn* conn = queue->conns.Head()) {
        MsgConnFlushPending(conn);
        queue->conns.Unlink(conn);
    }
}

// ---- Byte-rate counters ----

namespace {

constexpr unsigned PERF_SLOTS = 8;
constexpr uint32_t PERF_SLOT_MS = 512;
constexpr uint32_t PERF_WINDOW_MS = 4096;

struct PerfSlot {
    std::atomic<uint32_t> time;  // tick truncated to PERF_SLOT_MS
    // A running sum, not the slot's own bytes; rates come from the difference of two slots.
    std::atomic<uint32_t> total; // bytes counted up to the end of the slot
};
struct PerfTable {
    std::atomic<uint32_t> current;
    PerfSlot slots[PERF_SLOTS];
};

PerfTable s_tables[2];

std::mutex& PerfLock() {
    static std::mutex s_lock;
    return s_lock;
}

uint32_t PerfNow() {
    // Masking works because the slot length is a power of two: tick 1300 becomes 1024.
    return ExeGetMs() & ~(PERF_SLOT_MS - 1);
}

} // namespace

void MsgPerfAdd(unsigned counter, unsigned bytes) {
    ASSERT(counter < sizeof(s_tables) / sizeof(*s_tables));
    PerfTable* table = &s_tables[counter];
    const uint32_t t = PerfNow();
    if (table->slots[table->current.load()].time.load() != t) {
        std::lock_guard<std::mutex> guard(PerfLock());
        const uint32_t current = table->current.load();
        const uint32_t next = (current + 1) % PERF_SLOTS;
        // Tested again under the lock, as another thread may have opened this slot meanwhile.
        if (table->slots[current].time.load() != t && table->slots[next].time.load() != t) {
            // The new slot carries the total on. current moves last, so a thread adding without
            // the lock finds the slot already filled in.
            table->slots[next].total.exchange(table->slots[current].total.load());
            table->slots[next].time.store(t);
            table->current.store(next);
        }
    }
    table->slots[table->current.load()].total.fetch_add(bytes);
}

unsigned MsgPerfGetRate(unsigned counter) {
    ASSERT(counter < sizeof(s_tables) / sizeof(*s_tables));
    std::lock_guard<std::mutex> guard(PerfLock());
    const PerfTable* table = &s_tables[counter];
    const uint32_t t = PerfNow();
    const uint32_t current = table->current.load();
    // Starts at the slot after current, the oldest in the ring, and uses the first one within the
    // window, for the longest usable span.
    for (uint32_t k = 1; k < PERF_SLOTS; ++k) {
        const PerfSlot& slot = table->slots[(current + k) % PERF_SLOTS];
        const uint32_t time = slot.time.load();
        if (t - time > PERF_WINDOW_MS) continue;
        // Avoids a division by zero below.
        if (time == t) return 0;
        // The 32-bit difference survives a wrapped total; 64 bits are for the product. From 1000
        // bytes at tick 1024 to 7144 at 4096 is 6144 bytes in 3072 ms, or 2000 per second.
        const uint64_t bytes = table->slots[current].total.load() - slot.total.load();
        return (unsigned)(bytes * 1000 / (t - time));
    }
    return 0;
}

// ---- The connection table ----

namespace {

void* PropCreate() {
    MsgProp* prop = new (MemAlloc(sizeof(MsgProp), 0, __FILE__, __LINE__)) MsgProp;
    prop->msgConns.SetChunk(64);
    return prop;
}

void PropDestroy(void* object) {
    MsgProp* prop = (MsgProp*)object;
    prop->~MsgProp();
    MemFree(prop);
}

// These constants exist for their initialisers, which register the callbacks during static
// initialisation.
const unsigned s_propCreate = PropRegisterCreate(PROP_SLOT_MSGCONN, PropCreate);
const unsigned s_propDestroy = PropRegisterDestroy(PROP_SLOT_MSGCONN, PropDestroy);

} // namespace

MsgProp* MsgPropGet() {
    return (MsgProp*)PropGetSlot(PROP_SLOT_MSGCONN);
}

void MsgPropRemoveConn(MsgConn* msgConn, unsigned playerId) {
    MsgProp* prop = MsgPropGet();
    ASSERT(prop);
    ASSERT(prop->msgConns[playerId] == msgConn);
    // The entry is cleared, not removed, because the other connections are found by their index.
    prop->msgConns[playerId] = nullptr;
}
