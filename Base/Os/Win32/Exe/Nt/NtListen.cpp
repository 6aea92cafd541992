// NtListen.cpp: the "NtListen" thread, which ends connects at their deadlines and accepts on listening
// ports; the first-data timer of accepted sockets; dispatch of first data by the table of protocols.
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"

#include "Base/Rtl/Lock.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Net/PlatSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <new>

namespace {

constexpr unsigned LISTEN_WAIT_MS = 250;
constexpr unsigned LISTEN_BACKLOG = 200;
constexpr unsigned LISTEN_MAX_PORTS = 64;
constexpr int32_t FIRST_DATA_MS = 10000;
constexpr int32_t FIRST_DATA_MIN_WAIT_MS = 2000;
// A first-data header that starts with 0: {0, protocol id, 16-bit length, word A, word B}.
constexpr unsigned PROTOCOL_HEADER_BYTES = 12;

// Guards the connects, the ports, the change count and the thread's existence.
CPlatCritSect s_sockLock;
LIST_DECLARE(NtOpConnect, head.link) s_connectList; // by deadline, equal ones in arrival order
LIST_DECLARE(IoListenPort, link) s_listenList;
uint32_t s_listenChangeCount = 0;
HThread s_listenThread = nullptr;
// Wakes the thread: a port opened or closed, a connection arrived, the stop.
CPlatEvent s_listenEvent{false};
std::atomic<bool> s_listenRunning{false};
std::atomic<uint32_t> s_listenPasses{0}; // passes the thread completed, for the test sweep

// Guards the list of accepted sockets awaiting first data and the timer's handle.
CPlatCritSect s_firstDataLock;
LIST_DECLARE(NtSocket, firstDataLink) s_firstDataList;
HExeTimer s_firstDataTimer = nullptr;

struct ProtocolTable {
    CLock lock;
    THashTable<NtProtocol> table;
};

ProtocolTable& Protocols() {
    // Why: never destroyed, so that the exit procedure, which runs after the destructors of statics made
    // after it was registered, still finds the table as it was.
    alignas(ProtocolTable) static unsigned char s_storage[sizeof(ProtocolTable)];
    static ProtocolTable* s_protocols = new (s_storage) ProtocolTable;
    return *s_protocols;
}

uint32_t ReadLe32(const uint8_t* data) {
    return (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
}

FIoSocketNotify FindProtocol(uint32_t protocolId, uint32_t headerA, uint32_t headerB) {
    ProtocolTable& protocols = Protocols();
    FIoSocketNotify proc = nullptr;
    protocols.lock.EnterRead();
    for (NtProtocol* entry = protocols.table.FindHash(protocolId ^ headerB); entry;
         entry = protocols.table.FindHashNext(entry)) {
        if (entry->protocolId == protocolId && entry->headerB == headerB &&
            (!entry->headerA || entry->headerA == headerA)) {
            proc = entry->proc;
            break;
        }
    }
    protocols.lock.LeaveRead();
    return proc;
}

// On a worker: the accept's notification, then the first read; drops the accept's reference.
void AcceptNotify(void* param) {
    NtSocket* sock = (NtSocket*)param;
    bool read = true;
    if (const FIoSocketNotify proc = sock->notifyProc.load()) {
        IoConnectInfo info = {};
        info.remoteAddr = sock->remoteAddr;
        info.localPort = sock->localPort;
        read = proc(sock, IO_SOCKET_ACCEPTED, &info, &sock->conn.userParam) != 0;
    }
    if (read) NtSocketStartRead(sock);
    NtConnRelease(&sock->conn);
}

// Under the socket lock: takes every pending connection of the port.
void AcceptAll(IoListenPort* port) {
    for (;;) {
        NetAddr remote = {};
        int error = 0;
        PlatSocket* platSocket = PlatSocketAccept(port->sock, &remote.addr, &remote.port, &error);
        if (!platSocket) {
            if (error != EAGAIN)
                LOG_ONCE(LOG_ERROR, "NtListen: accept on port %u failed (err=%u); retried", port->port,
                         (unsigned)error);
            break;
        }
        remote.family = NET_ADDR_FAMILY_INET;
        NtSocket* sock = NtSocketCreate(platSocket, port->notifyProc);
        sock->localPort = port->port;
        sock->remoteAddr = remote;
        {
            CPlatCritSectScope scope(s_firstDataLock);
            const bool wasEmpty = s_firstDataList.Empty();
            s_firstDataList.LinkTail(sock);
            sock->awaitingFirstData.store(true);
            if (wasEmpty && s_firstDataTimer) ExeTimerSet(s_firstDataTimer, FIRST_DATA_MS, 0);
        }
        // Counted before its notification can run.
        IoPerfCounterAdd(IOPERF_ACCEPTS, 1);
        // Why: notify procedures run on workers and outside every lock, never on this thread under its own.
        if (!ExeQueueCall(AcceptNotify, sock)) {
            // Nobody was told of it: the record just goes.
            sock->notifyProc.store(nullptr);
            NtSocketClose(sock);
            NtConnRelease(&sock->conn);
        }
    }
}

// Under the socket lock.
void FreePort(IoListenPort* port) {
    PlatSocketClose(port->sock);
    port->~IoListenPort(); // unlinks it
    MemFree(port);
}

// Under the socket lock: frees the closed ports and collects the others' (at most 64).
unsigned CollectPorts(IoListenPort** ports) {
    unsigned count = 0;
    IoListenPort* next;
    for (IoListenPort* port = s_listenList.Head(); port; port = next) {
        next = s_listenList.Next(port);
        if (port->closed) {
            FreePort(port);
            continue;
        }
        if (!port->sock) ASSERT_TEXT("port->sock != INVALID_SOCKET");
        bool repeated = false;
        for (unsigned i = 0; i < count && !repeated; ++i) repeated = ports[i]->sock == port->sock;
        if (!repeated && count < LISTEN_MAX_PORTS) ports[count++] = port;
    }
    return count;
}

int32_t FirstDataTimerProc(void*) {
    TArray<PlatSocket*> taken;
    int32_t next = -1;
    s_firstDataLock.Enter();
    const uint32_t now = ExeGetMs();
    while (NtSocket* sock = s_firstDataList.Head()) {
        const int32_t left = (int32_t)(sock->created + (uint32_t)FIRST_DATA_MS - now);
        if (left > 0) {
            next = left > FIRST_DATA_MIN_WAIT_MS ? left : FIRST_DATA_MIN_WAIT_MS;
            break;
        }
        if (PlatSocket* platSocket = NtSocketTake(sock)) taken.Add(platSocket);
        s_firstDataList.Unlink(sock);
        sock->awaitingFirstData.store(false);
    }
    s_firstDataLock.Leave();
    for (unsigned i = 0; i < taken.Count(); ++i) PlatSocketClose(taken[i]);
    if (taken.Count()) IoPerfCounterAdd(IOPERF_FIRST_DATA_CLOSES, (int32_t)taken.Count());
    return next;
}

unsigned ListenThreadProc(ThreadRec*) {
    IoListenPort* ports[LISTEN_MAX_PORTS];
    unsigned portCount = 0;
    uint32_t seenChangeCount = 0;
    bool collected = false;
    for (;;) {
        unsigned waitMs = LISTEN_WAIT_MS;
        s_sockLock.Enter();
        for (unsigned i = 0; i < portCount; ++i)
            if (!ports[i]->closed) AcceptAll(ports[i]);
        const uint32_t now = ExeGetMs();
        while (NtOpConnect* op = s_connectList.Head()) {
            const int32_t left = (int32_t)(op->deadline - now);
            if (left > 0) {
                // Why: waking at the first deadline keeps a time-out close to what its caller asked for.
                if ((unsigned)left < waitMs) waitMs = (unsigned)left;
                break;
            }
            s_connectList.Unlink(op);
            NtSocketClose(op->sock); // its connect then completes as failed
        }
        if (!collected || seenChangeCount != s_listenChangeCount) {
            collected = true;
            seenChangeCount = s_listenChangeCount;
            portCount = CollectPorts(ports);
        }
        s_sockLock.Leave();
        s_listenPasses.fetch_add(1);
        if (!s_listenRunning.load()) break;
        s_listenEvent.Wait(waitMs);
    }

    CPlatCritSectScope scope(s_sockLock);
    while (NtOpConnect* op = s_connectList.Head()) {
        s_connectList.Unlink(op);
        NtSocketClose(op->sock);
    }
    // Ports closed after the last collection are freed too, so that the stop finds none left.
    IoListenPort* next;
    for (IoListenPort* port = s_listenList.Head(); port; port = next) {
        next = s_listenList.Next(port);
        if (port->closed) FreePort(port);
    }
    return 0;
}

// Under the socket lock.
void StartListenThread() {
    if (s_listenThread) return;
    s_listenRunning.store(true);
    s_listenThread = ThreadCreate(ListenThreadProc, nullptr, u"NtListen");
}

} // namespace

// ---- Connects ----

void NtListenAddConnect(NtOpConnect* op) {
    CPlatCritSectScope scope(s_sockLock);
    StartListenThread();
    NtOpConnect* after = s_connectList.Tail();
    while (after && (int32_t)(after->deadline - op->deadline) > 0) after = s_connectList.Prev(after);
    s_connectList.Link(op, LIST_LINK_AFTER, after);
}

void NtListenRemoveConnect(NtOpConnect* op) {
    CPlatCritSectScope scope(s_sockLock);
    op->head.link.Unlink();
}

void NtListenConnectCancel(FIoSocketNotify notifyProc, uint32_t cancelId) {
    CPlatCritSectScope scope(s_sockLock);
    NtOpConnect* next;
    for (NtOpConnect* op = s_connectList.Head(); op; op = next) {
        next = s_connectList.Next(op);
        if (op->notifyProc != notifyProc || (cancelId && op->cancelId != cancelId)) continue;
        s_connectList.Unlink(op);
        NtSocketClose(op->sock); // its connect then completes as failed
    }
}

// ---- Listening ports ----

IoListenPort* NtListenOpen(unsigned port, FIoSocketNotify notifyProc, unsigned sendBufferBytes,
                           unsigned receiveBufferBytes, uint32_t bindAddr) {
    ASSERT(port <= 65535);
    // Accepted sockets complete on the workers.
    ExeInitialize();
    s_sockLock.Enter();
    StartListenThread();
    int error = 0;
    PlatSocket* platSocket = PlatSocketCreate(&error);
    if (!platSocket) {
        s_sockLock.Leave();
        LogMsg(LOG_ERROR, "IoListen: no socket (err=%u); no port opened", (unsigned)error);
        return nullptr;
    }
    // Why: as on the system the layer was made for, a port whose earlier connections linger in their
    // closing wait can be listened on again at once.
    PlatSocketSetReuseAddr(platSocket, nullptr);
    PlatSocketSetBuffers(platSocket, sendBufferBytes, receiveBufferBytes, nullptr);
    if (!PlatSocketBind(platSocket, bindAddr, htons((uint16_t)port), &error)) {
        s_sockLock.Leave();
        LogMsg(LOG_ERROR, "Listen bind(port=%u) failed (err=%u)", port, (unsigned)error);
        PlatSocketClose(platSocket);
        return nullptr;
    }
    uint16_t assigned = (uint16_t)port;
    if (!port) {
        uint32_t addr;
        uint16_t portNet;
        if (!PlatSocketGetLocal(platSocket, &addr, &portNet)) {
            s_sockLock.Leave();
            LogMsg(LOG_ERROR, "IoListen: the assigned port is unknown; no port opened");
            PlatSocketClose(platSocket);
            return nullptr;
        }
        assigned = ntohs(portNet);
    }
    if (!PlatSocketListen(platSocket, LISTEN_BACKLOG, &s_listenEvent, &error)) {
        s_sockLock.Leave();
        LogMsg(LOG_ERROR, "IoListen: listen(port=%u) failed (err=%u)", assigned, (unsigned)error);
        PlatSocketClose(platSocket);
        return nullptr;
    }
    IoListenPort* record = new (MEM_ALLOC(sizeof(IoListenPort))) IoListenPort();
    record->sock = platSocket;
    record->bindAddr = bindAddr;
    record->port = assigned;
    record->notifyProc = notifyProc;
    s_listenList.LinkTail(record);
    ++s_listenChangeCount;
    s_sockLock.Leave();
    s_listenEvent.Set();
    return record;
}

void NtListenClose(IoListenPort* port) {
    ASSERT(port);
    {
        CPlatCritSectScope scope(s_sockLock);
        ++s_listenChangeCount;
        port->closed = true;
    }
    s_listenEvent.Set();
}

void NtListenSetBuffers(IoListenPort* port, unsigned sendBufferBytes, unsigned receiveBufferBytes) {
    ASSERT(port);
    CPlatCritSectScope scope(s_sockLock);
    if (!port->closed) PlatSocketSetBuffers(port->sock, sendBufferBytes, receiveBufferBytes, nullptr);
}

void NtListenShutdown(unsigned ms) {
    s_listenRunning.store(false);
    s_sockLock.Enter();
    HThread thread = s_listenThread;
    s_sockLock.Leave();
    if (thread) {
        s_listenEvent.Set();
        if (!ThreadWaitCloseMs(thread, ms))
            LogMsg(LOG_ERROR, "ExeShutdown: \"NtListen\" did not end within %u ms; left running", ms);
        s_sockLock.Enter();
        s_listenThread = nullptr;
        s_sockLock.Leave();
    }
    CPlatCritSectScope scope(s_sockLock);
    s_listenChangeCount = 0;
    s_listenEvent.Reset();
    if (s_connectList.Head()) ASSERT_TEXT("!s_connectList.Head()");
    if (s_listenList.Head()) ASSERT_TEXT("!s_listenList.Head()");
}

// ---- Accepted sockets awaiting first data ----

void NtFirstDataUnlink(NtSocket* sock) {
    CPlatCritSectScope scope(s_firstDataLock);
    sock->firstDataLink.Unlink();
    sock->awaitingFirstData.store(false);
}

void NtListenTimerCreate() {
    {
        CPlatCritSectScope scope(s_firstDataLock);
        if (s_firstDataTimer) return;
    }
    HExeTimer timer;
    ExeTimerCreate(&timer, FirstDataTimerProc, -1, nullptr, PropContextNone());
    CPlatCritSectScope scope(s_firstDataLock);
    s_firstDataTimer = timer;
    // Sockets accepted under an earlier start still have their deadlines.
    if (!s_firstDataList.Empty()) ExeTimerSet(timer, 0, 0);
}

void NtListenTimerDelete() {
    s_firstDataLock.Enter();
    HExeTimer timer = s_firstDataTimer;
    s_firstDataTimer = nullptr;
    s_firstDataLock.Leave();
    if (timer) ExeTimerDelete(timer, EXE_TIMER_WAIT);
}

// ---- Dispatch by protocol ----

uint32_t NtProtocolDispatch(NtSocket* sock) {
    IoSocketReadInfo* read = &sock->read;
    if (read->data != sock->buffer) ASSERT_TEXT("sock->opRead.read.buffer == sock->buffer");
    if (!read->bytes) ASSERT_TEXT("sock->opRead.read.bytes");

    // Peer data: every field is checked against the bytes that arrived.
    const uint8_t* data = read->data;
    const uint32_t available = read->bytes;
    uint32_t protocolId = data[0];
    uint32_t header = 1;
    uint32_t headerA = 0;
    uint32_t headerB = 0;
    bool parsed = protocolId != 0;
    if (!parsed && available >= PROTOCOL_HEADER_BYTES) {
        protocolId = data[1];
        header = (uint32_t)data[2] | (uint32_t)data[3] << 8;
        headerA = ReadLe32(data + 4);
        headerB = ReadLe32(data + 8);
        parsed = header >= PROTOCOL_HEADER_BYTES && header <= available;
    }
    const FIoSocketNotify proc = parsed ? FindProtocol(protocolId, headerA, headerB) : nullptr;
    if (!proc) {
        IoPerfCounterAdd(IOPERF_DISPATCH_FAILURES, 1);
        return 0;
    }

    sock->notifyProc.store(proc);
    bool closed;
    {
        CPlatCritSectScope scope(s_firstDataLock);
        sock->firstDataLink.Unlink();
        sock->awaitingFirstData.store(false);
        CPlatCritSectScope socketScope(sock->conn.lock);
        closed = !sock->sock;
    }
    if (closed) {
        sock->notifyProc.store(nullptr);
        return 0;
    }

    IoConnectInfo info = {};
    info.remoteAddr = sock->remoteAddr;
    info.localPort = sock->localPort;
    info.protocolId = protocolId;
    info.headerA = headerA;
    info.headerB = headerB;
    info.data = data + header;
    info.bytes = available - header;
    sock->conn.userParam = nullptr;
    if (!proc(sock, IO_SOCKET_ACCEPTED, &info, &sock->conn.userParam)) return 0;

    uint32_t consumed = header + info.consumed;
    if (consumed < available) {
        *read = IoSocketReadInfo{{0, 0}, data + consumed, available - consumed, 0};
        const FIoSocketNotify now = sock->notifyProc.load();
        if (!now || !now(sock, IO_SOCKET_DATA, read, &sock->conn.userParam)) return 0;
        consumed += read->consumed;
    }
    *read = IoSocketReadInfo{{0, 0}, data, available, consumed};
    return 1;
}

bool NtProtocolTableIsEmpty() {
    ProtocolTable& protocols = Protocols();
    protocols.lock.EnterRead();
    const bool empty = !protocols.table.Head();
    protocols.lock.LeaveRead();
    return empty;
}

void NtProtocolTestAdd(NtProtocol* protocol) {
    ProtocolTable& protocols = Protocols();
    protocols.lock.EnterWrite();
    if (!protocols.table.SlotCount()) protocols.table.Initialize(offsetof(NtProtocol, hashLink), 8);
    protocols.table.Add(protocol, protocol->protocolId ^ protocol->headerB);
    protocols.lock.LeaveWrite();
}

void NtListenTestSweep() {
    // Why: two passes, since one under way when the call came may have read the tick before it.
    const uint32_t start = s_listenPasses.load();
    while (s_listenRunning.load() && s_listenPasses.load() - start < 2) {
        s_listenEvent.Set();
        PlatThreadSleepUs(0);
    }
}

unsigned NtListenTestPendingConnects() {
    CPlatCritSectScope scope(s_sockLock);
    unsigned count = 0;
    for (NtOpConnect* op = s_connectList.Head(); op; op = s_connectList.Next(op)) ++count;
    return count;
}

void NtProtocolTestRemove(NtProtocol* protocol) {
    ProtocolTable& protocols = Protocols();
    protocols.lock.EnterWrite();
    protocols.table.Unlink(protocol);
    protocols.lock.LeaveWrite();
}
