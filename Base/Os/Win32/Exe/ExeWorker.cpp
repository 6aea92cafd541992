// ExeWorker.cpp: the workers of the completion queue, dispatch by operation type, the ordered delivery of
// each connection's operations, queued calls, page memory and the idle procedures.
#include "Base/Os/Win32/Exe/ExeLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Platform/Kernel/PlatMemory.h"

#include <new>

namespace {

NtBackEnd s_backEnd = {};

CPlatCritSect s_idleLock;
TArray<FExeIdleProc> s_idleProcs;
// Counts the procedures added, so that a worker ending an idle run can tell that one came meanwhile.
std::atomic<uint32_t> s_idleAdds{0};

// Idle procedures copied for one run without touching the heap; more than this many go to the heap.
constexpr unsigned IDLE_LOCAL_PROCS = 8;

uint32_t NextIdAfter(uint32_t id) {
    ++id;
    return id ? id : 1;
}

} // namespace

// ---- Connections and operations ----

NtWaiter* NtWaiterCreate() {
    NtWaiter* waiter = new (MEM_ALLOC(sizeof(NtWaiter))) NtWaiter;
    waiter->refs.store(1);
    return waiter;
}

void NtWaiterRelease(NtWaiter* waiter) {
    if (waiter->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    waiter->~NtWaiter();
    MemFree(waiter);
}

void NtOpFree(NtOp* op) {
    if (op->signalComplete) ASSERT_TEXT("!signalComplete");
    op->~NtOp(); // unlinks it
    MemFree(op);
}

void NtConnInit(NtConn* conn, uint32_t ioType) {
    conn->ioType = ioType;
    conn->handle = -1;
    conn->userParam = nullptr;
    conn->doneId = 0;
    conn->nextId = 0;
    conn->refs.store(1);
}

uint32_t NtConnNextId(NtConn* conn) {
    conn->nextId = NextIdAfter(conn->nextId);
    return conn->nextId;
}

bool NtConnAttach(NtConn*) {
    // Completions come from the layer's own threads, which name the connection as they post.
    return true;
}

bool NtConnPost(NtConn* conn, NtOp* op, uint32_t bytes) {
    if (s_exe.port.Post(bytes, conn, op)) return true;
    LogMsg(LOG_ERROR, "NtConnPost: the worker pool is not running; completion of %p not posted", (void*)op);
    return false;
}

void NtConnRelease(NtConn* conn) {
    if (conn->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    FNtConnDestroy destroy = nullptr;
    if (conn->ioType == NT_FILE)
        destroy = s_backEnd.destroyFile;
    else if (conn->ioType == NT_SOCKET)
        destroy = s_backEnd.destroySocket;
    if (destroy)
        destroy(conn);
    else
        LogMsg(LOG_ERROR, "NtConnCompleteOp %p %u", (void*)conn, conn->ioType);
}

void NtSetBackEnd(const NtBackEnd& backEnd) {
    s_backEnd = backEnd;
}

void NtMergeBackEnd(const NtBackEnd& backEnd) {
    for (unsigned i = 0; i < NT_OP_TYPES; ++i)
        if (!s_backEnd.handlers[i]) s_backEnd.handlers[i] = backEnd.handlers[i];
    if (!s_backEnd.destroyFile) s_backEnd.destroyFile = backEnd.destroyFile;
    if (!s_backEnd.destroySocket) s_backEnd.destroySocket = backEnd.destroySocket;
}

void NtConnDeliver(NtConn* conn, NtOp* op) {
    conn->lock.Enter();
    if (conn->opList.Head() != op) {
        op->pending = 0; // waits for the operations before it
        conn->lock.Leave();
        return;
    }
    NtOp* start = nullptr;
    for (;;) {
        if (op->ioId) conn->doneId = NextIdAfter(conn->doneId);
        NtWaiter* waiter = op->signalComplete;
        op->signalComplete = nullptr;
        NtOp* next = conn->opList.Next(op);
        NtOpFree(op);
        if (waiter) {
            waiter->event.Set();
            NtWaiterRelease(waiter);
        }
        if (!next) break;
        if (!next->pending) {
            // Why: next's own reference; op's is still held, so this never drops the last one.
            conn->refs.fetch_sub(1, std::memory_order_acq_rel);
            op = next;
            continue;
        }
        if (next->opType >= OP_FILE_NOTIFY) start = next;
        break;
    }
    conn->lock.Leave();
    NtConnRelease(conn); // the delivered operation's reference; may destroy conn when nothing is left
    if (start) NtDispatch(conn, start, NT_NO_BYTES);
}

void NtDispatch(NtConn* conn, NtOp* op, uint32_t bytes) {
    const uint32_t opType = op->opType;
    if (opType >= NT_OP_TYPES) ASSERT_NO_CASE(opType);
    if (opType == OP_CALL) {
        NtOpCall* call = (NtOpCall*)op;
        if (call->proc) call->proc(call->param);
        NtOpFree(op);
        return;
    }
    if (opType >= OP_SOCKET_WRITE && opType <= OP_FILE_WRITE && bytes == NT_NO_BYTES)
        ASSERT_TEXT("bytes != (dword) -1");
    const FNtOpHandler handler = s_backEnd.handlers[opType];
    if (!handler) ASSERT_NO_CASE(opType); // no back end makes operations of this type
    const bool finished = handler(conn, op, bytes);
    switch (opType) {
    case OP_SOCKET_WRITE:
    case OP_FILE_NOTIFY:
    case OP_FILE_FLUSH:
        NtConnDeliver(conn, op);
        break;
    case OP_FILE_READ:
    case OP_FILE_WRITE:
        if (finished) NtConnDeliver(conn, op);
        break;
    default:
        break;
    }
}

// ---- Queued calls and page memory ----

bool NtQueueCall(FExeCallProc proc, void* param) {
    NtOpCall* call = new (MEM_ALLOC(sizeof(NtOpCall))) NtOpCall{};
    call->head.opType = OP_CALL;
    call->proc = proc;
    call->param = param;
    if (s_exe.port.Post(0, nullptr, &call->head)) return true;
    LogMsg(LOG_ERROR, "ExeQueueCall: the worker pool is not running; call %p not queued", (void*)proc);
    NtOpFree(&call->head);
    return false;
}

// The block's first page holds its size, so that a free knows how much to give back.
void* NtPageAlloc(unsigned bytes) {
    if (!s_exe.pageSizeMask) ASSERT_TEXT("s_pageSizeMask");
    const size_t page = (size_t)s_exe.pageSizeMask + 1;
    const size_t total = (((size_t)bytes + s_exe.pageSizeMask) & ~(size_t)s_exe.pageSizeMask) + page;
    char* base = (char*)PlatVirtualAlloc(total);
    if (!base) MemOutOfMemory(__FILE__, __LINE__);
    *(size_t*)base = total;
    return base + page;
}

void NtPageFree(void* block) {
    if (!block) return;
    char* base = (char*)block - ((size_t)s_exe.pageSizeMask + 1);
    PlatVirtualFree(base, *(size_t*)base);
}

// ---- Idle procedures ----

void ExeIdleProcAdd(FExeIdleProc proc) {
    ExeInitialize();
    {
        CPlatCritSectScope scope(s_idleLock);
        s_idleProcs.Add(proc);
    }
    s_idleAdds.fetch_add(1);
    // Why: every worker may be waiting without a time-out (no idle procedure wanted to run); one of them
    // must wake up to run the new procedure.
    s_exe.port.Post(0, nullptr, nullptr);
}

void ExeIdleProcRemove(FExeIdleProc proc) {
    CPlatCritSectScope scope(s_idleLock);
    const unsigned count = s_idleProcs.Count();
    for (unsigned i = 0; i < count; ++i) {
        if (s_idleProcs[i] != proc) continue;
        s_idleProcs[i] = s_idleProcs[count - 1];
        s_idleProcs.Trim(count - 1);
        return;
    }
}

unsigned ExeIdleProcCount() {
    CPlatCritSectScope scope(s_idleLock);
    return s_idleProcs.Count();
}

unsigned ExeIdleProcsRun(uint32_t nowMs, unsigned workerNumber) {
    PropContextSet(nullptr);

    // Why: a private copy, so procedures added or removed meanwhile (even by a procedure) change only
    // the next run and the lock is never held while one runs.
    FExeIdleProc local[IDLE_LOCAL_PROCS];
    TArray<FExeIdleProc> spill;
    FExeIdleProc* procs = local;
    s_idleLock.Enter();
    const unsigned count = s_idleProcs.Count();
    if (count > IDLE_LOCAL_PROCS) {
        spill.Assign(s_idleProcs.Ptr(), count);
        procs = spill.Ptr();
    } else if (count) {
        ArrayCopy(local, s_idleProcs.Ptr(), count);
    }
    s_idleLock.Leave();

    // Idle procedures may block (the event scheduler renders and waits).
    const unsigned failWaitCall = ExeGetFailWaitCall();
    ExeSetFailWaitCall(0);
    unsigned result = EXE_WAIT_INFINITE;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned wish = procs[i](nowMs, workerNumber);
        if (wish < result) result = wish;
    }
    ExeSetFailWaitCall(failWaitCall);
    PropContextSet(nullptr);
    return result;
}

// ---- Workers ----

unsigned NtWorkerIdle(NtWorkerState* worker) {
    if (!worker->holdsIdleSlot) {
        // Why a compare-exchange: a try that failed must leave the count untouched, else for a moment a free
        // slot looks held, and a worker woken for a new procedure then goes back to waiting with no holder
        // left to run it.
        int32_t count = s_exe.idleCounter.load();
        do {
            if (count + 1 > 0) return EXE_WAIT_INFINITE;
        } while (!s_exe.idleCounter.compare_exchange_weak(count, count + 1));
        worker->holdsIdleSlot = true;
    }
    const uint32_t adds = s_idleAdds.load();
    unsigned timeout = ExeIdleProcsRun(ExeClockGetMs(worker->clock), worker->number);
    if (timeout) {
        // With 0 the slot is kept: a busy idle procedure runs back to back while no completion waits.
        s_exe.idleCounter.fetch_sub(1);
        worker->holdsIdleSlot = false;
        // Why after giving the slot back: the worker woken for a procedure added during this run may have
        // found every slot held and gone back to waiting; this one then runs the procedures again at once.
        if (s_idleAdds.load() != adds) timeout = 0;
    }
    return timeout;
}

unsigned NtWorkerProc(ThreadRec* thread) {
    ExeSetFailWaitCall(1);
    ExeClock clock;
    ExeClockInit(&clock);
    NtWorkerState worker = {&clock, (unsigned)(unsigned_ptr)thread->param + 1, false};
    if (!s_exe.started.load()) return 0;

    unsigned timeout = EXE_WAIT_INFINITE;
    while (s_exe.started.load()) {
        PlatCompletion entry;
        if (!s_exe.port.Wait(timeout, &entry) || !entry.op) {
            // Why: the wake-up that stops the pool must not run the idle procedures once more.
            if (!s_exe.started.load()) break;
            timeout = NtWorkerIdle(&worker);
            continue;
        }
        NtDispatch((NtConn*)entry.key, (NtOp*)entry.op, entry.bytes);
        // Poll once more before idling, so that a burst is drained without sleeping.
        timeout = 0;
    }
    if (worker.holdsIdleSlot) s_exe.idleCounter.fetch_sub(1);
    return 0;
}
