// ExeThread.cpp: named threads listed for thread dumps while they run, and the deadlock watchdog that dumps
// them on a key chord and when they outlive the process's exit.
#include "Base/Os/Win32/Exe/ExeLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Input/PlatKeyState.h"
#include "Platform/Kernel/PlatThread.h"

#include <new>

namespace {

// Guards the list: appending, unlinking at a thread's end, and walking it for a dump.
CPlatCritSect s_threadLock;
LIST_DECLARE(ThreadRec, link) s_threads;

// ---- Watchdog state ----

constexpr unsigned WATCHDOG_PERIOD_MS = 5000;
constexpr unsigned WATCHDOG_EXIT_SLEEPS = 1000; // of 10 ms: 10 s for listed threads to end at exit
constexpr unsigned WATCHDOG_EXIT_SLEEP_MS = 10;

std::atomic<unsigned> s_watchdogFlags{0};
std::atomic<uint32_t> s_watchdogStarted{0};
std::atomic<bool> s_watchdogStop{false};
CPlatEvent s_watchdogWake{false};
PlatThread* s_watchdogThread = nullptr;

bool (*s_watchdogDump)(const ErrorDumpThread* threads, unsigned count) = ErrorDumpDeadlock;
void (*s_watchdogSleep)(unsigned ms) = ExeSleep;

// Passes of the watchdog thread, begun and finished; counted under the thread-list lock.
uint32_t s_watchdogPassBegun = 0;
std::atomic<uint32_t> s_watchdogPassDone{0};

unsigned ThreadStart(void* param) {
    ThreadRec* thread = (ThreadRec*)param;
    const unsigned result = thread->proc(thread);
    s_threadLock.Enter();
    s_threads.Unlink(thread);
    s_threadLock.Leave();
    thread->~ThreadRec();
    MemFree(thread);
    IoPerfCounterAdd(IOPERF_THREADS_RUNNING, -1);
    return result;
}

// Under the thread-list lock: hands every listed thread to the dump.
void DumpListedThreads() {
    TArray<ErrorDumpThread> threads;
    for (ThreadRec* thread = s_threads.Head(); thread; thread = s_threads.Next(thread))
        threads.Add(
            ErrorDumpThread{PlatThreadId(thread->handle), PlatThreadTid(thread->handle), thread->name});
    s_watchdogDump(threads.Ptr(), threads.Count());
}

bool ChordIsHeld() {
    return PlatKeyIsDown('D') && PlatKeyIsDown('L') && PlatKeyIsDown(PLAT_VK_MENU) &&
           PlatKeyIsDown(PLAT_VK_SHIFT) && PlatKeyIsDown(PLAT_VK_CONTROL);
}

unsigned WatchdogThreadProc(void*) {
    // Why: the period is measured on the program's tick, so a fake clock in the tests drives it.
    uint32_t lastCheck = ExeGetMs();
    unsigned waitMs = WATCHDOG_PERIOD_MS;
    for (;;) {
        s_watchdogWake.Wait(waitMs);
        if (s_watchdogStop.load()) return 0;
        s_threadLock.Enter();
        const uint32_t pass = ++s_watchdogPassBegun;
        const uint32_t now = ExeGetMs();
        const int32_t elapsed = (int32_t)(now - lastCheck);
        if (elapsed >= (int32_t)WATCHDOG_PERIOD_MS || elapsed < 0) {
            lastCheck = now;
            waitMs = WATCHDOG_PERIOD_MS;
            // The chord is sampled only now, so it must be held for up to one period.
            if ((s_watchdogFlags.load() & WATCHDOG_FLAG_KEY_DUMP) && ChordIsHeld()) DumpListedThreads();
        } else {
            waitMs = WATCHDOG_PERIOD_MS - (unsigned)elapsed;
        }
        s_watchdogPassDone.store(pass);
        s_threadLock.Leave();
        s_watchdogPassDone.notify_all();
    }
}

} // namespace

// ---- Threads ----

HThread ThreadCreate(FThreadProc proc, void* param, const wchar* name) {
    ThreadRec* thread = new (MEM_ALLOC(sizeof(ThreadRec))) ThreadRec;
    thread->proc = proc;
    thread->param = param;
    thread->handle = nullptr;
    StrCopy(thread->name, name ? name : u"", arrsize(thread->name));

    char systemName[PLAT_THREAD_NAME_CHARS + 1];
    StrPrintf(systemName, sizeof(systemName), "%S", thread->name);
    int error = 0;
    HThread handle = PlatThreadCreate(ThreadStart, thread, systemName, true, &error);
    if (!handle) {
        LogMsg(LOG_ERROR, "%s (%u)", __FILE__, (unsigned)error);
        ASSERT_TEXT("_beginthreadex");
    }
    thread->handle = handle;
    // Why: counted as it is listed, before it runs, so that the wait at exit (which counts) and the
    // deadlock check (which reads the list) never disagree about a thread that has not started yet.
    IoPerfCounterAdd(IOPERF_THREADS_STARTED, 1);
    IoPerfCounterAdd(IOPERF_THREADS_RUNNING, 1);
    s_threadLock.Enter();
    s_threads.LinkTail(thread);
    s_threadLock.Leave();
    PlatThreadResume(handle);
    return handle;
}

void ThreadWaitClose(HThread thread) {
    ThreadWaitCloseMs(thread, EXE_WAIT_INFINITE);
}

bool ThreadWaitCloseMs(HThread thread, unsigned ms) {
    const bool ended = PlatThreadWait(thread, ms);
    PlatThreadClose(thread);
    return ended;
}

// ---- Watchdog ----

void WatchdogStart(unsigned setFlags, unsigned clearFlags) {
    s_watchdogFlags.fetch_or(setFlags);
    s_watchdogFlags.fetch_and(~clearFlags);
    if (!setFlags) return;
    if (s_watchdogStarted.exchange(1)) return;
    s_watchdogWake.Reset();
    int error = 0;
    PlatThread* thread = PlatThreadCreate(WatchdogThreadProc, nullptr, "ExeWatchdog", false, &error);
    if (!thread) AssertFailFormat("_beginthreadex %#x", (unsigned)error);
    // Why: a failure only leaves the watchdog at normal priority, which costs nothing but timeliness.
    PlatThreadRaisePriority(thread);
    s_threadLock.Enter();
    s_watchdogThread = thread;
    s_threadLock.Leave();
}

void WatchdogStop(unsigned ms) {
    s_threadLock.Enter();
    PlatThread* thread = s_watchdogThread;
    s_watchdogThread = nullptr;
    s_threadLock.Leave();
    if (thread) {
        s_watchdogStop.store(true);
        s_watchdogWake.Set();
        if (!PlatThreadWait(thread, ms))
            LogMsg(LOG_ERROR, "WatchdogStop: the watchdog did not end within %u ms; left running", ms);
        PlatThreadClose(thread);
        s_watchdogStop.store(false);
        s_watchdogStarted.store(0);
    }
    s_watchdogWake.Reset();

    for (unsigned i = 0; i < WATCHDOG_EXIT_SLEEPS && IoPerfCounterGet(IOPERF_THREADS_RUNNING); ++i) {
        AssertCanWait();
        s_watchdogSleep(WATCHDOG_EXIT_SLEEP_MS);
    }

    CPlatCritSectScope scope(s_threadLock);
    if (!s_threads.Empty()) {
        LogMsg(LOG_ERROR, "Deadlock on shutdown");
        DumpListedThreads();
    }
}

void WatchdogTestSync() {
    s_threadLock.Enter();
    const bool running = s_watchdogThread != nullptr;
    const uint32_t target = s_watchdogPassBegun + 1;
    s_threadLock.Leave();
    if (!running) return;
    s_watchdogWake.Set();
    for (uint32_t done = s_watchdogPassDone.load(); (int32_t)(done - target) < 0;
         done = s_watchdogPassDone.load())
        s_watchdogPassDone.wait(done);
}

void WatchdogTestSetDump(bool (*dump)(const ErrorDumpThread* threads, unsigned count)) {
    s_threadLock.Enter();
    s_watchdogDump = dump ? dump : ErrorDumpDeadlock;
    s_threadLock.Leave();
}

void WatchdogTestSetSleep(void (*sleep)(unsigned ms)) {
    s_watchdogSleep = sleep ? sleep : ExeSleep;
}
