// ExeInit.cpp: the pool's start, run, quit and shut-down, ExeSleep, and the exit procedure that stops the
// layer in its fixed order when the process ends.
#include "Base/Os/Win32/Exe/ExeLocal.h"

#include "Base/Os/Win32/Exe/ExeAddr.h"
#include "Base/Os/Win32/Exe/Nt/NtFile.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Base/Rtl/Log.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/System/PlatSystem.h"

constinit ExeState s_exe;

namespace {

// Every stop step of the exit procedure passes this on.
constexpr unsigned SHUTDOWN_WAIT_MS = EXE_WAIT_INFINITE;

unsigned s_testProcessors = 0; // 0: the machine's
unsigned s_portOpenCount = 0;

unsigned WorkersFor(unsigned processors) {
    const unsigned count = 2 * processors;
    return count > EXE_MAX_WORKERS ? EXE_MAX_WORKERS : count;
}

// Completions still queued when the workers are gone: queued calls are freed unrun and counted.
void DropLeftoverCompletions() {
    unsigned dropped = 0;
    PlatCompletion entry;
    while (s_exe.port.Wait(0, &entry)) {
        NtOp* op = (NtOp*)entry.op;
        if (!op) continue;
        ++dropped;
        if (op->opType == OP_CALL) NtOpFree(op);
    }
    if (dropped) LogMsg(LOG_ERROR, "ExeShutdown: %u queued completions were never run", dropped);
}

} // namespace

void NtInitialize() {
    if (s_exe.started.load()) return;
    s_exe.started.store(true);

    s_exe.exitEvent.Reset();
    s_exe.exitEventExists.store(true);
    s_exe.port.Open();
    ++s_portOpenCount;

    if (!s_exe.pageSizeMask) {
        s_exe.pageSizeMask = (unsigned)sysconf(_SC_PAGESIZE) - 1;
        const unsigned processors = s_testProcessors ? s_testProcessors : PlatSystemGetProcessorCount();
        s_exe.workerCount = WorkersFor(processors);
        s_exe.idleCounter.store(-(int32_t)(s_exe.workerCount / 2));
    }
    for (unsigned index = 0; index < s_exe.workerCount; ++index)
        s_exe.workers[index] = ThreadCreate(NtWorkerProc, (void*)(unsigned_ptr)index, u"NtWorker");
    NtFileStartup();
    NtSockStartup();
}

void NtRun() {
    if (s_exe.port.IsOpen())
        for (unsigned i = 0; i < s_exe.workerCount; ++i) s_exe.port.Post(0, nullptr, nullptr);
    if (s_exe.exitEventExists.load()) s_exe.exitEvent.Wait(EXE_WAIT_INFINITE);
}

void NtQuit() {
    if (s_exe.exitEventExists.load()) s_exe.exitEvent.Set();
}

void NtShutdown(unsigned ms) {
    NtFileShutdown(ms);
    NtSockShutdown(ms);
    s_exe.started.store(false);
    if (s_exe.port.IsOpen()) {
        for (unsigned i = 0; i < s_exe.workerCount; ++i) s_exe.port.Post(0, nullptr, nullptr);
        for (unsigned i = 0; i < s_exe.workerCount; ++i) {
            if (!s_exe.workers[i]) continue;
            if (!ThreadWaitCloseMs(s_exe.workers[i], ms))
                LogMsg(LOG_ERROR, "ExeShutdown: worker %u did not end within %u ms; left running", i + 1, ms);
            s_exe.workers[i] = nullptr;
        }
        DropLeftoverCompletions();
        s_exe.port.Close();
    }
    s_exe.exitEventExists.store(false);
    NtFileDeleteRetryTimer();
    NtSockDeleteFirstDataTimer();
}

void NtSleep(unsigned ms) {
    AssertCanWait();
    PlatThreadSleep(ms);
}

void ExeExitProc() {
    if (!NtProtocolTableIsEmpty()) ASSERT_TEXT("NotifyProc");
    s_api.shutdown(SHUTDOWN_WAIT_MS);
    ExeTimerShutdown(SHUTDOWN_WAIT_MS);
    IoAddrLookupShutdown(SHUTDOWN_WAIT_MS);
    WatchdogStop(SHUTDOWN_WAIT_MS);
}

void ExeTestSetProcessorCount(unsigned processors) {
    // Why: the tests of one program share this process, and an earlier one may have left the pool running.
    if (s_exe.started.load()) s_api.shutdown(EXE_WAIT_INFINITE);
    s_testProcessors = processors;
    s_exe.pageSizeMask = 0;
}

unsigned ExeTestWorkerCount() {
    return s_exe.workerCount;
}
unsigned ExeTestPortOpenCount() {
    return s_portOpenCount;
}
