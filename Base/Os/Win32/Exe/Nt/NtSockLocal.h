// NtSockLocal.h: what the socket files share: the socket record, its connect and write operations, the
// listening port, the protocol table's entry, and the procedures NtSock.cpp and NtListen.cpp call in each
// other.
#pragma once

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Rtl/Hash.h"

#include <atomic>
#include <cstddef>

struct PlatSocket;

// A TCP connection of the layer. Kept alive by its outstanding operations (the connect, the read, the
// writes); when the last one is delivered the owner gets IO_SOCKET_CLOSED and deletes the record.
struct NtSocket {
    NtConn conn; // first: completions name the record by its head; conn.handle is -1 once closed
    TLink<NtSocket> firstDataLink; // accepted sockets until their first data was dispatched
    uint32_t protocolId;
    std::atomic<FIoSocketNotify> notifyProc;
    uint32_t fill;         // bytes held in buffer
    NtOp opRead;           // the read: never in the list, never freed
    IoSocketReadInfo read; // passed with IO_SOCKET_DATA
    std::atomic<uint32_t> sendBufferMin;
    std::atomic<bool> sendQueued; // writes were waiting after the last send (read without the lock: a hint)
    uint32_t created;             // tick
    PlatSocket* sock;             // null once closed; guarded by conn.lock
    uint16_t localPort;           // accepted sockets: the listening port (host order)
    NetAddr remoteAddr;           // accepted sockets: the peer
    std::atomic<bool> awaitingFirstData; // in the first-data list
    TLink<NtSocket> liveLink;            // in the list of records not yet deleted
    uint8_t buffer[IO_SOCKET_RECEIVE_BYTES];
};
static_assert(offsetof(NtSocket, conn) == 0, "a completion's key is the record's head");

// A connection being made: in the list of connects (by deadline), never in the socket's list.
struct NtOpConnect {
    NtOp head;
    uint32_t cancelId;
    NetAddr target;
    FIoSocketNotify notifyProc;
    void* userValue;
    uint32_t deadline; // tick
    uint32_t firstDataBytes;
    NtSocket* sock;
    // the first data follows
};

// A socket write: OP_QUEUED_SOCKET_WRITE until issued, then OP_SOCKET_WRITE.
struct NtOpWrite {
    NtOp head;
    uint32_t queuedAt; // tick
    uint32_t capacity; // bytes of the buffer
    uint32_t offset;   // bytes of the buffer before the data (sent directly or into an older buffer)
    IoSocketWriteInfo write;
    // copied data follows (IoSocketSend); IoSocketWrite's buffer is the caller's (capacity = bytes)
};

struct IoListenPort {
    TLink<IoListenPort> link;
    PlatSocket* sock;
    uint32_t bindAddr; // network order
    uint16_t port;     // host order
    FIoSocketNotify notifyProc;
    bool closed; // freed by the "NtListen" thread
};

// An entry of the table of connection protocols that accepted sockets are dispatched by: first data of
// protocol id, header words A and B (A 0 matches any A) goes to proc.
struct NtProtocol {
    uint32_t protocolId;
    uint32_t headerA;
    uint32_t headerB;
    FIoSocketNotify proc;
    CHashLink hashLink;
};

// ---- NtSock.cpp ----

// A record for sock with one reference, attached to the completion queue. Counter IOPERF_SOCKETS + 1.
NtSocket* NtSocketCreate(PlatSocket* sock, FIoSocketNotify notifyProc);
// Issues the next read while the socket is open (it holds a reference while pending). With doneBytes, a
// read the system finishes at once is not posted: true, its bytes in *doneBytes, and no reference taken
// (the caller must hold one).
bool NtSocketStartRead(NtSocket* sock, uint32_t* doneBytes = nullptr);
// Takes the socket's system socket (marking it closed) under its lock; null when already closed.
PlatSocket* NtSocketTake(NtSocket* sock);
// Closes the connection at once (reset); outstanding operations then complete as failed.
void NtSocketClose(NtSocket* sock);
// The read's dispatch: the socket's procedure with IO_SOCKET_DATA, or by protocol without one; its answer
// (0 stops reading).
uint32_t SocketDispatchRead(NtSocket* sock);

// The procedures of the socket slots of s_api.
void NtSocketConnect(uint32_t* cancelId, const NetAddr* target, FIoSocketNotify notifyProc, uint32_t bindAddr,
                     void* userValue, const void* data, unsigned bytes, unsigned timeoutMs, unsigned bindPort,
                     unsigned sendBufferBytes, unsigned receiveBufferBytes);
bool NtSocketSend(NtSocket* sock, const void* data, unsigned bytes);
bool NtSocketWrite(NtSocket* sock, const void* buffer, unsigned bytes, void* userParam);
void NtSocketCloseApi(NtSocket* sock);
void NtSocketDelete(NtSocket* sock);
void NtSocketSetNotifyProc(NtSocket* sock, FIoSocketNotify notifyProc);
void NtSocketSetSendBufferMin(NtSocket* sock, unsigned bytes);
void NtSocketSetDelay(NtSocket* sock, unsigned delay);

// The socket layer's part in the pool's start (ExeInitialize: its completion handlers, the first-data
// timer, made unscheduled) and stop (ExeShutdown: "NtListen" ended, waiting ms, asserting that no connect
// is being made and no port is open; after the workers, the first-data timer deleted).
void NtSockStartup();
void NtSockShutdown(unsigned ms);
void NtSockDeleteFirstDataTimer();

// ---- NtListen.cpp ----

// Appends a connect to the list of connects (in deadline order), starting "NtListen" if needed; unlinks it.
void NtListenAddConnect(NtOpConnect* op);
void NtListenRemoveConnect(NtOpConnect* op);
void NtListenConnectCancel(FIoSocketNotify notifyProc, uint32_t cancelId);
IoListenPort* NtListenOpen(unsigned port, FIoSocketNotify notifyProc, unsigned sendBufferBytes,
                           unsigned receiveBufferBytes, uint32_t bindAddr);
void NtListenClose(IoListenPort* port);
void NtListenSetBuffers(IoListenPort* port, unsigned sendBufferBytes, unsigned receiveBufferBytes);
// Unlinks a socket from the list of accepted sockets awaiting first data (nothing when not in it).
void NtFirstDataUnlink(NtSocket* sock);
// The first data of a socket accepted on a port without a procedure, dispatched by protocol: the read's
// answer (0 stops reading).
uint32_t NtProtocolDispatch(NtSocket* sock);

void NtListenTimerCreate();
void NtListenTimerDelete();
void NtListenShutdown(unsigned ms);
// False while a protocol is registered (the exit procedure asserts "NotifyProc").
bool NtProtocolTableIsEmpty();

// Test seams: registers and removes a protocol (the program itself registers none). The entry stays the
// caller's and must stay in place while registered.
void NtProtocolTestAdd(NtProtocol* protocol);
void NtProtocolTestRemove(NtProtocol* protocol);
// Wakes the "NtListen" thread and returns once it made a whole pass after the call, so that it has seen
// the tick as it is now (at once when the thread does not run). Then the connects still before their
// deadlines.
void NtListenTestSweep();
unsigned NtListenTestPendingConnects();
