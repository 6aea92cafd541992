// ExeLocal.h: what the I/O layer's files share: the table of procedures, the connection and operation
// records of the completion engine, the pool's state, and the seams the tests use.
#pragma once

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Platform/Kernel/PlatCompletion.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatEvent.h"

#include <atomic>

// ---- The table of procedures --------------------------------------------------------------------------

// One back end fills every slot, in this order, before main (the table is constant-initialised).
struct ExeApi {
    void (*quit)();
    void (*run)();
    void (*initialize)();
    void (*shutdown)(unsigned ms);
    void (*sleep)(unsigned ms);
    bool (*queueCall)(FExeCallProc proc, void* param);
    void* (*pageAlloc)(unsigned bytes);
    void (*pageFree)(void* block);
    NtFile* (*fileOpen)(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                        void* userParam, uint64_t* size, uint64_t* lastWriteTime);
    NtFile* (*fileOpenEx)(const wchar* path, FIoFileNotify notifyProc, unsigned* error, unsigned access,
                          unsigned disposition, unsigned sharing, unsigned systemFlags, void* userParam,
                          uint64_t* size, uint64_t* lastWriteTime);
    void (*fileClose)(NtFile* file, uint64_t truncateSize);
    uint32_t (*fileRead)(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                         void* userParam);
    uint32_t (*fileWrite)(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                          void* userParam);
    uint32_t (*fileFlush)(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam);
    unsigned (*fileGetSectorSize)(NtFile* file);
    bool (*fileWaitComplete)(NtFile* file, uint32_t id, unsigned ms);
    uint32_t (*fileNotify)(NtFile* file, unsigned notify, void* userParam);
    void (*fileSetTime)(NtFile* file, uint64_t lastWriteTime);
    void (*socketConnect)(uint32_t* cancelId, const NetAddr* target, FIoSocketNotify notifyProc,
                          uint32_t bindAddr, void* userValue, const void* data, unsigned bytes,
                          unsigned timeoutMs, unsigned bindPort, unsigned sendBufferBytes,
                          unsigned receiveBufferBytes);
    void (*socketConnectCancel)(FIoSocketNotify notifyProc, uint32_t cancelId);
    bool (*socketSend)(NtSocket* sock, const void* data, unsigned bytes);
    bool (*socketWrite)(NtSocket* sock, const void* buffer, unsigned bytes, void* userParam);
    void (*socketClose)(NtSocket* sock);
    void (*socketDelete)(NtSocket* sock);
    void (*socketSetNotifyProc)(NtSocket* sock, FIoSocketNotify notifyProc);
    void (*socketSetSendBufferMin)(NtSocket* sock, unsigned bytes);
    void (*socketSetDelay)(NtSocket* sock, unsigned delay);
    IoListenPort* (*listen)(unsigned port, FIoSocketNotify notifyProc, unsigned sendBufferBytes,
                            unsigned receiveBufferBytes, uint32_t bindAddr);
    void (*listenClose)(IoListenPort* port);
    void (*listenSetBuffers)(IoListenPort* port, unsigned sendBufferBytes, unsigned receiveBufferBytes);
};
constexpr unsigned EXE_API_SLOTS = 30;
static_assert(sizeof(ExeApi) == EXE_API_SLOTS * sizeof(void*), "one pointer per slot");

extern const ExeApi s_api;

// The back end's procedures (ExeInit.cpp, ExeWorker.cpp; the file and socket slots in ExeApi.cpp).
void NtQuit();
void NtRun();
void NtInitialize();
void NtShutdown(unsigned ms);
void NtSleep(unsigned ms);
bool NtQueueCall(FExeCallProc proc, void* param);
void* NtPageAlloc(unsigned bytes);
void NtPageFree(void* block);

// ---- Threads that must not block -------------------------------------------------------------------------

// Nonzero while the calling thread must not block: set on workers, cleared while they run idle procedures.
void ExeSetFailWaitCall(unsigned value);
unsigned ExeGetFailWaitCall();

// The exit procedure: stops the layer in its fixed order at process exit. Registered by the first start.
void ExeExitProc();

// ---- Connections and operations ------------------------------------------------------------------------

enum ENtIoType : uint32_t {
    NT_FILE = 0,
    NT_SOCKET = 1,
    NT_SOCKET_DELETED = 2, // a socket record being destroyed
};

enum ENtOpType : uint32_t {
    OP_CONNECT = 0,
    OP_SOCKET_WRITE = 1,
    OP_SOCKET_READ = 2,
    OP_FILE_READ = 3,
    OP_FILE_WRITE = 4,
    OP_CALL = 5,
    OP_FILE_NOTIFY = 6, // types from here on wait in their connection's list for their turn
    OP_FILE_FLUSH = 7,
    OP_QUEUED_SOCKET_WRITE = 8,
    OP_QUEUED_FILE_WRITE = 9,
    OP_QUEUED_FILE_READ = 10,
    NT_OP_TYPES = 11,
};

// Byte count of a completion that carries none (a queued operation started by ordered delivery).
constexpr uint32_t NT_NO_BYTES = 0xFFFFFFFF;

// Shared by the operation that threads wait for and those threads; the last one to drop it frees it.
struct NtWaiter {
    std::atomic<uint32_t> refs;
    CPlatEvent event{true};
};
NtWaiter* NtWaiterCreate(); // one reference, event not set
void NtWaiterRelease(NtWaiter* waiter);

// Where a transfer starts, and the event a synchronous one is waited for with (null otherwise).
struct NtOverlapped {
    uint64_t offset;
    CPlatEvent* event;
};

// The common head of every operation.
struct NtOp {
    NtOverlapped overlapped;
    uint32_t opType;  // ENtOpType
    uint32_t ioId;    // 0 for operations that do not count
    uint32_t notify;  // nonzero: the owner's notify procedure is called for it
    uint32_t pending; // 1 while not completed; 0 once completed but waiting for earlier ones
    NtWaiter* signalComplete;
    TLink<NtOp> link; // in the connection's list, in issue order
};

// A queued call: the head, then the procedure and its parameter.
struct NtOpCall {
    NtOp head;
    FExeCallProc proc;
    void* param;
};

// The common head of a file or socket record.
struct NtConn {
    CPlatCritSect lock; // guards the list, the ids and the handle
    uint32_t ioType;    // ENtIoType
    int handle;         // descriptor; -1 once closed
    void* userParam;    // the owner's; its address goes with every notification
    LIST_DECLARE(NtOp, link) opList;
    std::atomic<uint32_t> doneId; // the last id delivered in order; written under the lock, read without
    uint32_t nextId;              // the last id handed out
    std::atomic<uint32_t> refs;   // the owner's (or the connect's) plus one per operation in flight
};

// Sets up the head of a new record: one reference, no ids, handle -1.
void NtConnInit(NtConn* conn, uint32_t ioType);
// The next operation id after nextId, skipping 0. Under the connection's lock.
uint32_t NtConnNextId(NtConn* conn);
// Associates the connection with the completion queue; completions name it as their key. Always true
// here: completions are posted by the layer's own threads.
bool NtConnAttach(NtConn* conn);
// Posts a completion of op for conn (null for a queued call) with bytes; false when the pool is stopped.
bool NtConnPost(NtConn* conn, NtOp* op, uint32_t bytes);
// Drops one reference; at 0 the record is destroyed by its type's procedure.
void NtConnRelease(NtConn* conn);
// Frees an operation (MemFree); a waiter still attached asserts "!signalComplete".
void NtOpFree(NtOp* op);

// The file and socket back ends' procedures. A type handler runs on a worker for a completion of its type
// and answers whether ordered delivery follows (only a transfer may answer no: pieces are still out);
// bytes is NT_NO_BYTES when ordered delivery starts a queued operation. A destroy procedure frees a
// record whose last reference went.
typedef bool (*FNtOpHandler)(NtConn* conn, NtOp* op, uint32_t bytes);
typedef void (*FNtConnDestroy)(NtConn* conn);
struct NtBackEnd {
    FNtOpHandler handlers[NT_OP_TYPES]; // OP_CALL's entry is not used
    FNtConnDestroy destroyFile;
    FNtConnDestroy destroySocket;
};
// Installs the file and socket back ends' procedures. Before the pool starts, or in tests while nothing
// is in flight.
void NtSetBackEnd(const NtBackEnd& backEnd);
// Fills each empty entry of the installed procedures with backEnd's (a fake a test installed stays). At
// the pool's start, before anything of that back end is in flight.
void NtMergeBackEnd(const NtBackEnd& backEnd);

// Runs one completion as a worker does: the type's handler, then ordered delivery where the type has it.
void NtDispatch(NtConn* conn, NtOp* op, uint32_t bytes);
// Ordered delivery of op's completion on conn: advances the done id, releases waiters, frees operations
// and starts the next queued one, but never past an operation that has not completed.
void NtConnDeliver(NtConn* conn, NtOp* op);

// ---- The pool ------------------------------------------------------------------------------------------

constexpr unsigned EXE_MAX_WORKERS = 32;

// The pool's process-wide state (ExeInit.cpp); the workers read it.
struct ExeState {
    std::atomic<bool> started{false};
    std::atomic<bool> exitEventExists{false}; // the exit event is "open" from start to shut-down
    CPlatEvent exitEvent{true};
    CPlatCompletionQueue port;
    unsigned workerCount = 0;
    std::atomic<int32_t> idleCounter{0}; // a worker holds an idle slot while its increment left <= 0
    HThread workers[EXE_MAX_WORKERS] = {};
    unsigned pageSizeMask = 0; // page size - 1; 0 until the first start
};
extern ExeState s_exe;

// The worker's thread procedure; its parameter is its index.
unsigned NtWorkerProc(ThreadRec* thread);

// What a worker keeps on its stack.
struct NtWorkerState {
    ExeClock* clock;
    unsigned number; // index + 1, never 0
    bool holdsIdleSlot;
};

// A worker woken with nothing to do: takes an idle slot if one is free and runs the idle procedures.
// Answers the time-out of its next wait (EXE_WAIT_INFINITE when it got no slot).
unsigned NtWorkerIdle(NtWorkerState* worker);

// Idle procedures registered now (the timer thread's stop asserts that none is left).
unsigned ExeIdleProcCount();

// Timed wait for a thread, then releases its handle; false when the time ran out (the thread runs on).
bool ThreadWaitCloseMs(HThread thread, unsigned ms);

// ---- Test seams ------------------------------------------------------------------------------------------

// Processors the next first start counts (0: the machine's); forgets the worker count of an earlier start
// so that the next start computes it again. A running pool is stopped first (waiting for its workers).
void ExeTestSetProcessorCount(unsigned processors);
unsigned ExeTestWorkerCount();   // workers of the current or last start
unsigned ExeTestPortOpenCount(); // how often a start opened the completion queue
// Wakes the timer thread and returns once it has run a whole pass that began after the call; at once when
// the thread is not running. Not on the timer thread.
void ExeTimerTestSync();
// Wakes the watchdog and returns once it has run a whole pass that began after the call; at once when it
// is not running.
void WatchdogTestSync();
// Replaces the watchdog's thread dump (null: the crash report's) and the 10 ms sleep of its stop (null:
// ExeSleep). Only while the watchdog is stopped or idle.
void WatchdogTestSetDump(bool (*dump)(const ErrorDumpThread* threads, unsigned count));
void WatchdogTestSetSleep(void (*sleep)(unsigned ms));
