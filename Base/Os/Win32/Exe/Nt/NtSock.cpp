// NtSock.cpp: the layer's TCP connections: connecting with first data, reading into the socket's buffer,
// sending directly or through a queue of buffers written one after another, closing and deleting.
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"

#include "Base/Rtl/Log.h"
#include "Platform/Net/PlatSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <new>

namespace {

constexpr unsigned CONNECT_TIMEOUT_MS = 10000;
constexpr unsigned QUEUE_BUFFER_MIN_BYTES = 4096;
constexpr int32_t BACKLOG_QUEUED_MS = 120000;
constexpr int32_t BACKLOG_AGE_MS = 180000;
// Reads finished at once that one completion handles in a row before it leaves the rest to the queue.
constexpr unsigned READS_IN_A_ROW = 1024;
// Writes finished at once that are completed in a row, one inside the other's delivery.
constexpr unsigned WRITES_IN_A_ROW = 16;

std::atomic<uint32_t> s_nextConnectCancelId{1};

// Writes being completed in a row on this worker (OnQueuedWrite).
thread_local unsigned s_writesInRow = 0;

// Records not yet deleted: a second delete is refused by address, never by reading freed memory.
CPlatCritSect s_liveLock;
LIST_DECLARE(NtSocket, liveLink) s_liveSockets;

NtSocket* SocketOf(NtConn* conn) {
    return (NtSocket*)conn;
}

void CheckType(const NtSocket* sock) {
    if (sock->conn.ioType != NT_SOCKET) ASSERT_TEXT("sock->ioType == NT_SOCKET");
}

// The first byte of the first data, or its second when the first is 0 and a header can follow.
uint32_t ProtocolOf(const void* data, unsigned bytes) {
    const uint8_t* bytesIn = (const uint8_t*)data;
    if (!bytes) return 0;
    if (bytesIn[0]) return bytesIn[0];
    return bytes > 11 ? bytesIn[1] : 0;
}

// ---- Writes ----

// Makes the write OP_SOCKET_WRITE and starts it. PLAT_SOCKET_IO_FAILED: not started, the socket closed and
// the write posted as failed. With doneBytes, a write the system finished at once is not posted:
// PLAT_SOCKET_IO_DONE, and the caller completes it.
EPlatSocketIo Issue(NtSocket* sock, NtOpWrite* op, uint32_t* doneBytes = nullptr) {
    CPlatCritSectScope scope(sock->conn.lock);
    IoPerfCounterAdd(IOPERF_SOCKET_QUEUED, -(int32_t)op->write.bytes);
    IoPerfCounterAdd(IOPERF_SOCKET_WRITING, (int32_t)op->write.bytes);
    if (op->head.overlapped.event) ASSERT_TEXT("!op->overlapped.hEvent");
    op->head.opType = OP_SOCKET_WRITE;
    const EPlatSocketIo started =
        sock->sock ? PlatSocketWrite(sock->sock, op->write.data, op->write.bytes, op, doneBytes)
                   : PLAT_SOCKET_IO_FAILED;
    if (started != PLAT_SOCKET_IO_FAILED) return started;
    op->write.written = 0;
    NtSocketClose(sock);
    NtConnPost(&sock->conn, &op->head, 0);
    return PLAT_SOCKET_IO_FAILED;
}

// A write of copied data: capacity bytes of buffer, bytes of data at its start. Any thread, no lock.
NtOpWrite* NewCopiedWrite(const void* data, unsigned bytes, unsigned capacity) {
    NtOpWrite* op = new (MEM_ALLOC(sizeof(NtOpWrite) + capacity)) NtOpWrite();
    op->capacity = capacity;
    MemCopy(op + 1, data, bytes);
    op->write.data = op + 1;
    op->write.bytes = bytes;
    op->write.written = bytes;
    return op;
}

unsigned QueueCapacity(NtSocket* sock, unsigned bytes) {
    const unsigned minimum = sock->sendBufferMin.load(std::memory_order_relaxed);
    const unsigned capacity = bytes > minimum ? bytes : minimum;
    return capacity > QUEUE_BUFFER_MIN_BYTES ? capacity : QUEUE_BUFFER_MIN_BYTES;
}

// Under the lock: one more reference for an operation, unless the count has already reached 0. Why:
// the last reference drops outside the lock, and until the record's destroy procedure closes the socket
// it still looks open; an operation that took a reference then would outlive the owner's delete.
bool TakeReference(NtSocket* sock) {
    uint32_t refs = sock->conn.refs.load(std::memory_order_relaxed);
    do {
        if (!refs) return false;
    } while (!sock->conn.refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed));
    return true;
}

// Under the lock: true while operations may be started: the socket is open and its record still held.
bool IsOpen(const NtSocket* sock) {
    return sock->sock && sock->conn.refs.load(std::memory_order_relaxed);
}

// Under the lock: makes op a queued write of the socket, appended, holding a reference. false, op left
// untouched, when the last reference has gone (the socket counts as closed).
bool Append(NtSocket* sock, NtOpWrite* op, uint32_t now) {
    if (!TakeReference(sock)) return false;
    op->head.opType = OP_QUEUED_SOCKET_WRITE;
    op->head.ioId = NtConnNextId(&sock->conn);
    op->head.pending = 1;
    op->queuedAt = now;
    op->write.id = op->head.ioId;
    sock->conn.opList.LinkTail(&op->head);
    IoPerfCounterAdd(IOPERF_SOCKET_QUEUED, (int32_t)op->write.bytes);
    return true;
}

// Under the lock: queues data behind the writes already queued, filling the newest one's room first.
// prepared, when not null, already holds a copy of the data from preparedFrom on (made outside the lock);
// it is used or freed. false when the queue has stalled and the connection was closed instead, or when
// the last reference has gone (nothing queued); *created is the new write, if one was made.
bool Queue(NtSocket* sock, const uint8_t* data, unsigned bytes, NtOpWrite* prepared,
           const uint8_t* preparedFrom, NtOpWrite** created) {
    *created = nullptr;
    const uint32_t now = ExeGetMs();
    NtOpWrite* oldest = nullptr;
    for (NtOp* op = sock->conn.opList.Head(); op && !oldest; op = sock->conn.opList.Next(op))
        if (op->opType == OP_QUEUED_SOCKET_WRITE) oldest = (NtOpWrite*)op;

    if (oldest && (int32_t)(now - oldest->queuedAt) >= BACKLOG_QUEUED_MS &&
        (int32_t)(now - sock->created) >= BACKLOG_AGE_MS) {
        IoPerfCounterAdd(IOPERF_BACKLOG_CLOSES, 1);
        if (sock->protocolId)
            LogMsg(LOG_PERF, "Backlog, c:%u q:%u, i:%u", sock->protocolId, now - oldest->queuedAt,
                   now - sock->created);
        NtSocketClose(sock);
        if (prepared) NtOpFree(&prepared->head);
        return false;
    }

    NtOp* tail = sock->conn.opList.Tail();
    if (tail && tail->opType == OP_QUEUED_SOCKET_WRITE) {
        // A write of the caller's buffer (IoSocketWrite) has no room: its capacity is its size.
        NtOpWrite* newest = (NtOpWrite*)tail;
        const unsigned used = newest->offset + newest->write.bytes;
        const unsigned room = newest->capacity - used;
        const unsigned copied = room < bytes ? room : bytes;
        if (copied) {
            MemCopy((uint8_t*)(newest + 1) + used, data, copied);
            newest->write.bytes += copied;
            newest->write.written += copied;
            IoPerfCounterAdd(IOPERF_SOCKET_QUEUED, (int32_t)copied);
            data += copied;
            bytes -= copied;
        }
    }
    if (!bytes) {
        if (prepared) NtOpFree(&prepared->head);
        return true;
    }

    NtOpWrite* op;
    if (prepared) {
        op = prepared;
        op->offset = (uint32_t)(data - preparedFrom);
        op->write.data = (uint8_t*)(op + 1) + op->offset;
        op->write.bytes = bytes;
        op->write.written = bytes;
    } else {
        op = NewCopiedWrite(data, bytes, QueueCapacity(sock, bytes));
    }
    if (!Append(sock, op, now)) {
        NtOpFree(&op->head);
        return false;
    }
    *created = op;
    return true;
}

// ---- Completion handlers ----

bool OnConnect(NtConn* conn, NtOp* head, uint32_t bytes) {
    NtOpConnect* op = (NtOpConnect*)head;
    NtSocket* sock = op->sock;
    ASSERT(&sock->conn == conn);
    NtListenRemoveConnect(op);
    op->firstDataBytes = bytes;

    bool connected;
    {
        CPlatCritSectScope scope(sock->conn.lock);
        connected = sock->sock && PlatSocketIsConnected(sock->sock);
    }
    IoConnectInfo info = {};
    info.userValue = op->userValue;
    info.remoteAddr = op->target;
    info.protocolId = sock->protocolId;
    if (connected) {
        if (op->notifyProc(sock, IO_SOCKET_CONNECTED, &info, &sock->conn.userParam)) NtSocketStartRead(sock);
    } else {
        op->notifyProc(nullptr, IO_SOCKET_CONNECT_FAILED, &info, nullptr);
        sock->notifyProc.store(nullptr);
    }
    NtConnRelease(&sock->conn); // the connect's; after a failure it frees the record

    if (head->link.IsLinked()) ASSERT_TEXT("!op->link.IsLinked()");
    if (head->signalComplete) ASSERT_TEXT("!op->signalComplete");
    NtOpFree(head);
    IoPerfCounterAdd(IOPERF_CONNECTING, -1);
    return true;
}

// The read ended with no data: the peer ended the stream, the read failed, or the socket was closed.
void OnReadEnd(NtSocket* sock) {
    PlatSocket* broken = nullptr;
    {
        CPlatCritSectScope scope(sock->conn.lock);
        if (sock->sock && PlatSocketReadError(sock->sock)) broken = NtSocketTake(sock);
    }
    // Why: after a failed read nothing more will arrive and queued writes could wait for ever; closing
    // fails them, so the owner is told (IO_SOCKET_CLOSED) rather than left with a dead connection.
    PlatSocketClose(broken);
}

// After a dispatch that answered nonzero: keeps what is unconsumed and reads on. True when the next read
// finished at once (only with doneBytes), its bytes in *doneBytes.
bool ContinueReading(NtSocket* sock, uint32_t* doneBytes) {
    const uint32_t fill = sock->fill;
    const uint32_t consumed = sock->read.consumed;
    if (consumed == fill) {
        sock->fill = 0;
        return NtSocketStartRead(sock, doneBytes);
    }
    if (consumed > fill) {
        LogMsg(LOG_ERROR, "SocketDispatchRead error for %p: %d %d %d", (void*)sock->notifyProc.load(),
               (int)(fill - consumed), (int)fill, (int)consumed);
        // Why: reading cannot go on, and a connection that is never read again must not stay open.
        NtSocketClose(sock);
        return false;
    }
    const uint32_t rest = fill - consumed;
    memmove(sock->buffer, sock->buffer + consumed, rest);
    sock->fill = rest;
    if (rest < IO_SOCKET_RECEIVE_BYTES) return NtSocketStartRead(sock, doneBytes);
    LogMsg(LOG_ERROR, "SocketDispatchRead: %p left a full buffer of %u bytes unconsumed; connection closed",
           (void*)sock->notifyProc.load(), rest);
    // Why: a full buffer can never be read into again; the owner is told instead of the connection hanging.
    NtSocketClose(sock);
    return false;
}

bool OnRead(NtConn* conn, NtOp*, uint32_t bytes) {
    NtSocket* sock = SocketOf(conn);
    CheckType(sock);
    // Why: a read the system finishes at once is handled here rather than by a trip through the queue to
    // another worker; a bounded number in a row, so that one busy connection does not keep this worker.
    for (unsigned inRow = 1;; ++inRow) {
        if (!bytes) {
            OnReadEnd(sock);
            break;
        }
        ASSERT(bytes <= IO_SOCKET_RECEIVE_BYTES - sock->fill);
        // Why: a socket accepted on a port with a procedure awaits only its first data, not a dispatch.
        if (sock->awaitingFirstData.load(std::memory_order_relaxed) && sock->notifyProc.load())
            NtFirstDataUnlink(sock);
        sock->fill += bytes;
        sock->read = IoSocketReadInfo{{0, 0}, sock->buffer, sock->fill, 0};
        if (!SocketDispatchRead(sock)) break;
        if (!ContinueReading(sock, inRow < READS_IN_A_ROW ? &bytes : nullptr)) break;
    }
    NtConnRelease(conn); // the read's
    return true;
}

bool OnWrite(NtConn* conn, NtOp* head, uint32_t bytes) {
    NtSocket* sock = SocketOf(conn);
    CheckType(sock);
    NtOpWrite* op = (NtOpWrite*)head;
    IoPerfCounterAdd(IOPERF_SOCKET_WRITING, -(int32_t)op->write.bytes);
    op->write.written = bytes;
    if (head->notify) {
        const FIoSocketNotify proc = sock->notifyProc.load();
        if (proc && !proc(sock, IO_SOCKET_WRITTEN, &op->write, &sock->conn.userParam)) NtSocketClose(sock);
    }
    return true; // ordered delivery follows: it frees the write and issues the next one
}

bool OnQueuedWrite(NtConn* conn, NtOp* head, uint32_t) {
    // Why: a write the system takes at once is completed right here rather than by a trip through the
    // queue to another worker; its delivery may issue the next write the same way, so the depth is bounded.
    uint32_t bytes;
    const bool inRow = s_writesInRow < WRITES_IN_A_ROW;
    if (Issue(SocketOf(conn), (NtOpWrite*)head, inRow ? &bytes : nullptr) != PLAT_SOCKET_IO_DONE) return true;
    ++s_writesInRow;
    NtDispatch(conn, head, bytes); // its completion, then ordered delivery
    --s_writesInRow;
    return true;
}

void Destroy(NtSocket* sock) {
    NtSocketClose(sock);
    IoPerfCounterAdd(IOPERF_SOCKETS, -1);
    NtFirstDataUnlink(sock);
    if (sock->opRead.signalComplete) ASSERT_TEXT("!signalComplete");
    sock->conn.opList.UnlinkAll();
    sock->~NtSocket();
    MemFree(sock);
}

void OnLastReference(NtConn* conn) {
    NtSocket* sock = SocketOf(conn);
    const FIoSocketNotify proc = sock->notifyProc.exchange(nullptr);
    NtSocketClose(sock);
    if (proc) {
        proc(sock, IO_SOCKET_CLOSED, nullptr, &sock->conn.userParam); // the owner deletes it
        return;
    }
    NtSocketDelete(sock);
}

} // namespace

// ---- Records ----

NtSocket* NtSocketCreate(PlatSocket* platSocket, FIoSocketNotify notifyProc) {
    NtSocket* sock = new (MEM_ALLOC(sizeof(NtSocket))) NtSocket();
    NtConnInit(&sock->conn, NT_SOCKET);
    sock->notifyProc.store(notifyProc);
    sock->opRead.opType = OP_SOCKET_READ;
    sock->created = ExeGetMs();
    IoPerfCounterAdd(IOPERF_SOCKETS, 1);
    {
        CPlatCritSectScope scope(s_liveLock);
        s_liveSockets.LinkTail(sock);
    }
    if (platSocket) {
        sock->sock = platSocket;
        sock->conn.handle = PlatSocketDescriptor(platSocket);
        NtConnAttach(&sock->conn);
        PlatSocketAttach(platSocket, &s_exe.port, &sock->conn);
    }
    return sock;
}

PlatSocket* NtSocketTake(NtSocket* sock) {
    CPlatCritSectScope scope(sock->conn.lock);
    PlatSocket* platSocket = sock->sock;
    sock->sock = nullptr;
    sock->conn.handle = -1;
    return platSocket;
}

void NtSocketClose(NtSocket* sock) {
    PlatSocketClose(NtSocketTake(sock));
}

bool NtSocketStartRead(NtSocket* sock, uint32_t* doneBytes) {
    EPlatSocketIo started = PLAT_SOCKET_IO_FAILED;
    sock->conn.lock.Enter();
    const bool open = sock->sock != nullptr;
    if (open) {
        sock->conn.refs.fetch_add(1, std::memory_order_relaxed);
        started = PlatSocketRead(sock->sock, sock->buffer + sock->fill, IO_SOCKET_RECEIVE_BYTES - sock->fill,
                                 &sock->opRead, doneBytes);
        // Finished at once: the read needs no reference of its own; the caller's keeps the record.
        if (started == PLAT_SOCKET_IO_DONE) sock->conn.refs.fetch_sub(1, std::memory_order_relaxed);
    }
    sock->conn.lock.Leave();
    if (open && started == PLAT_SOCKET_IO_FAILED) NtConnRelease(&sock->conn);
    return started == PLAT_SOCKET_IO_DONE;
}

uint32_t SocketDispatchRead(NtSocket* sock) {
    const FIoSocketNotify proc = sock->notifyProc.load();
    if (proc) return proc(sock, IO_SOCKET_DATA, &sock->read, &sock->conn.userParam);
    return NtProtocolDispatch(sock);
}

// ---- The slots ----

void NtSocketConnect(uint32_t* cancelId, const NetAddr* target, FIoSocketNotify notifyProc, uint32_t bindAddr,
                     void* userValue, const void* data, unsigned bytes, unsigned timeoutMs, unsigned bindPort,
                     unsigned sendBufferBytes, unsigned receiveBufferBytes) {
    ASSERT(cancelId);
    if (!target) ASSERT_TEXT("addr");
    if (!notifyProc) ASSERT_TEXT("notifyProc");
    ASSERT(data || !bytes);
    ASSERT(bindPort <= 65535);

    int error = 0;
    PlatSocket* platSocket = PlatSocketCreate(&error);
    if (!platSocket)
        LogMsg(LOG_ERROR, "IoSocketConnect: no socket (err=%u); the connect fails", (unsigned)error);
    NtSocket* sock = NtSocketCreate(platSocket, notifyProc);
    sock->protocolId = ProtocolOf(data, bytes);

    if (!(s_nextConnectCancelId.load() & 1)) ASSERT_TEXT("s_nextConnectCancelId & 1");
    *cancelId = s_nextConnectCancelId.fetch_add(2) + 2;

    // Why: the first data is copied, so the caller's buffer is free once this returns, while the system
    // may send it much later.
    NtOpConnect* op = new (MEM_ALLOC(sizeof(NtOpConnect) + bytes)) NtOpConnect();
    op->head.opType = OP_CONNECT;
    op->head.notify = 1;
    op->head.pending = 1;
    op->cancelId = *cancelId;
    op->target = *target;
    op->notifyProc = notifyProc;
    op->userValue = userValue;
    op->deadline = sock->created + (timeoutMs ? timeoutMs : CONNECT_TIMEOUT_MS);
    op->sock = sock;
    if (bytes) MemCopy(op + 1, data, bytes);
    IoPerfCounterAdd(IOPERF_CONNECTING, 1);
    IoPerfCounterAdd(IOPERF_CONNECTS, 1);

    bool ready = platSocket != nullptr;
    if (ready && !PlatSocketSetBuffers(platSocket, sendBufferBytes, receiveBufferBytes, &error)) {
        LogMsg(LOG_ERROR, "IoSocketConnect: buffer sizes refused (err=%u); the connect fails",
               (unsigned)error);
        ready = false;
    }
    if (ready && (bindAddr || bindPort) &&
        !PlatSocketBind(platSocket, bindAddr, htons((uint16_t)bindPort), &error)) {
        LogMsg(LOG_ERROR, "Connect bind(port=%u) failed (err=%u)", bindPort, (unsigned)error);
        ready = false;
    }
    if (!ready) {
        NtConnPost(&sock->conn, &op->head, 0);
        return;
    }

    NtListenAddConnect(op);
    bool started;
    {
        // Why: under the record's lock, since "NtListen" may already have closed the socket at its deadline.
        CPlatCritSectScope scope(sock->conn.lock);
        started = sock->sock &&
                  PlatSocketConnect(sock->sock, target->addr, target->port, op + 1, bytes, op, &error);
    }
    if (!started) NtConnPost(&sock->conn, &op->head, 0);
}

bool NtSocketSend(NtSocket* sock, const void* data, unsigned bytes) {
    if (!sock) ASSERT_TEXT("sock");
    CheckType(sock);
    if (!data) ASSERT_TEXT("data");
    if (!bytes) ASSERT_TEXT("bytes");

    // Why: when writes were waiting, this data most likely waits too; it is copied into its buffer before
    // the lock is taken, so that the copy does not hold up the worker delivering this socket's writes.
    NtOpWrite* prepared = nullptr;
    if (bytes >= QUEUE_BUFFER_MIN_BYTES && sock->sendQueued.load(std::memory_order_relaxed))
        prepared = NewCopiedWrite(data, bytes, QueueCapacity(sock, bytes));

    CPlatCritSectScope scope(sock->conn.lock);
    if (!IsOpen(sock)) {
        if (prepared) NtOpFree(&prepared->head);
        return false;
    }
    const uint8_t* rest = (const uint8_t*)data;
    const bool listWasEmpty = sock->conn.opList.Empty();
    if (listWasEmpty) {
        int error = 0;
        const int sent = PlatSocketSend(sock->sock, data, bytes, &error);
        if (sent < 0 || (unsigned)sent == bytes) {
            if (prepared) NtOpFree(&prepared->head);
            if (sent >= 0) return true;
            NtSocketClose(sock);
            return false;
        }
        rest += sent;
        bytes -= (unsigned)sent;
    }
    NtOpWrite* created;
    const bool queued = Queue(sock, rest, bytes, prepared, (const uint8_t*)data, &created);
    sock->sendQueued.store(!sock->conn.opList.Empty(), std::memory_order_relaxed);
    // Why: a stalled queue closes the connection without taking the data, and that is no success; nor is
    // a record whose last reference went while this sent.
    if (!queued) return false;
    if (!listWasEmpty || !created) return true;
    return Issue(sock, created) != PLAT_SOCKET_IO_FAILED;
}

bool NtSocketWrite(NtSocket* sock, const void* buffer, unsigned bytes, void* userParam) {
    if (!sock) ASSERT_TEXT("sock");
    CheckType(sock);
    if (!buffer) ASSERT_TEXT("buffer");
    if (!bytes) ASSERT_TEXT("bytes");

    CPlatCritSectScope scope(sock->conn.lock);
    if (!IsOpen(sock)) return false;
    NtOpWrite* op = new (MEM_ALLOC(sizeof(NtOpWrite))) NtOpWrite();
    op->head.notify = 1;
    op->capacity = bytes;
    op->write.userParam = userParam;
    op->write.data = buffer;
    op->write.bytes = bytes;
    op->write.written = bytes;
    if (!Append(sock, op, ExeGetMs())) {
        NtOpFree(&op->head);
        return false;
    }
    if (sock->conn.opList.Head() == &op->head) return Issue(sock, op) != PLAT_SOCKET_IO_FAILED;
    return true;
}

void NtSocketCloseApi(NtSocket* sock) {
    ASSERT(sock);
    CheckType(sock);
    NtSocketClose(sock);
}

void NtSocketDelete(NtSocket* sock) {
    ASSERT(sock);
    s_liveLock.Enter();
    NtSocket* live = s_liveSockets.Head();
    while (live && live != sock) live = s_liveSockets.Next(live);
    if (!live || sock->conn.ioType != NT_SOCKET) {
        s_liveLock.Leave();
        LogMsg(LOG_ERROR, "NtSocketDelete %u %p", live ? sock->conn.ioType : (unsigned)NT_SOCKET_DELETED,
               live ? (void*)sock->notifyProc.load() : (void*)sock);
        return;
    }
    // Deleting a record whose operations are still out would free it under them.
    ASSERT(sock->conn.refs.load() == 0);
    sock->conn.ioType = NT_SOCKET_DELETED;
    s_liveSockets.Unlink(sock);
    s_liveLock.Leave();
    Destroy(sock);
}

void NtSocketSetNotifyProc(NtSocket* sock, FIoSocketNotify notifyProc) {
    ASSERT(sock);
    CheckType(sock);
    sock->notifyProc.store(notifyProc);
}

void NtSocketSetSendBufferMin(NtSocket* sock, unsigned bytes) {
    ASSERT(sock);
    CheckType(sock);
    sock->sendBufferMin.store(bytes, std::memory_order_relaxed);
}

void NtSocketSetDelay(NtSocket* sock, unsigned delay) {
    ASSERT(sock);
    CheckType(sock);
    CPlatCritSectScope scope(sock->conn.lock);
    if (sock->sock) PlatSocketSetNoDelay(sock->sock, !delay, nullptr);
}

// ---- Start and stop ----

void NtSockStartup() {
    NtBackEnd backEnd = {};
    backEnd.handlers[OP_CONNECT] = OnConnect;
    backEnd.handlers[OP_SOCKET_WRITE] = OnWrite;
    backEnd.handlers[OP_SOCKET_READ] = OnRead;
    backEnd.handlers[OP_QUEUED_SOCKET_WRITE] = OnQueuedWrite;
    backEnd.destroySocket = OnLastReference;
    NtMergeBackEnd(backEnd);
    NtListenTimerCreate();
}

void NtSockShutdown(unsigned ms) {
    NtListenShutdown(ms);
}

void NtSockDeleteFirstDataTimer() {
    NtListenTimerDelete();
}
