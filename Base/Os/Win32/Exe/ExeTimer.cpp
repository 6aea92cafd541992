// ExeTimer.cpp: timers in a heap ordered by due tick, run one at a time on the "ExeTimer" thread; each
// procedure answers its next delay.
#include "Base/Os/Win32/Exe/ExeLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Prop.h"

#include <cstddef>
#include <new>

struct ExeTimerRec {
    CPriority priority; // due tick while scheduled
    FExeTimerProc proc;
    void* param;
    PropContext* context;
    TLink<ExeTimerRec> deleteLink; // linked while the timer awaits its deletion
    bool warned;                   // the negative-delay warning was logged
};

namespace {

constexpr int32_t NEGATIVE_DELAY_MS = 120000;

// One lock guards the heap, the deletion list, the thread's existence and every timer's record.
CPlatCritSect s_timerLock;
constinit TPriQ<ExeTimerRec> s_timerProcs(offsetof(ExeTimerRec, priority));
LIST_DECLARE(ExeTimerRec, deleteLink) s_timerDeletes;
HThread s_timerThread = nullptr;
CPlatEvent s_timerWake{false};
std::atomic<bool> s_timerRunning{false};
// The procedure being run, read without the lock by ExeTimerDelete; 0 between calls.
std::atomic<unsigned_ptr> s_timerRunningProc{0};
thread_local bool s_onTimerThread = false;

// Passes of the timer thread, begun (under the lock) and finished.
uint32_t s_timerPassBegun = 0;
std::atomic<uint32_t> s_timerPassDone{0};

// Under the lock: a negative delay other than -1 is logged once per timer and read as two minutes.
int32_t CheckDelay(ExeTimerRec* timer, int32_t delay) {
    if (delay >= 0 || delay == -1) return delay;
    if (!timer->warned) {
        timer->warned = true;
        LogMsg(LOG_ERROR, "ExeTimer: negative sleep from %p", (void*)timer->proc);
    }
    return NEGATIVE_DELAY_MS;
}

// Under the lock.
void ProcessDeletions() {
    while (ExeTimerRec* timer = s_timerDeletes.Head()) {
        timer->~ExeTimerRec(); // unlinks it from the list and, when scheduled, from the heap
        MemFree(timer);
    }
}

unsigned ExeTimerThreadProc(ThreadRec*) {
    s_onTimerThread = true;
    while (s_timerRunning.load()) {
        s_timerLock.Enter();
        const uint32_t pass = ++s_timerPassBegun;
        uint32_t now = ExeGetMs();
        unsigned wait = EXE_WAIT_INFINITE;
        for (;;) {
            // Deletions always go before any due timer, so a deleted timer never runs again.
            ProcessDeletions();
            ExeTimerRec* timer = s_timerProcs.Root();
            if (!timer) break;
            const int32_t due = (int32_t)(timer->priority.Get() - now);
            if (due > 0) {
                wait = (unsigned)due;
                break;
            }
            s_timerProcs.Remove(0);
            s_timerRunningProc.store((unsigned_ptr)timer->proc);
            s_timerLock.Leave();

            PropContextSet(timer->context);
            int32_t delay = timer->proc(timer->param);
            s_timerRunningProc.store(0);
            s_timerRunningProc.notify_all();
            PropContextSet(nullptr);

            s_timerLock.Enter();
            now = ExeGetMs();
            if (delay == -1) continue;
            delay = CheckDelay(timer, delay);
            const uint32_t next = now + (uint32_t)delay;
            if (!timer->priority.IsLinked()) {
                timer->priority.Set(next);
                s_timerProcs.Add(timer);
            } else if (CPriority::Before(next, timer->priority.Get())) {
                // Rescheduled by its own procedure: the earlier of the two wins.
                s_timerProcs.SetPriority(timer, next);
            }
        }
        s_timerPassDone.store(pass);
        s_timerLock.Leave();
        s_timerPassDone.notify_all();
        s_timerWake.Wait(wait);
    }
    return 0;
}

} // namespace

void ExeTimerCreate(HExeTimer* out, FExeTimerProc proc, int32_t delay, void* param, PropContext* context) {
    ExeTimerRec* timer = new (MEM_ALLOC(sizeof(ExeTimerRec))) ExeTimerRec;
    timer->proc = proc;
    timer->param = param;
    timer->context = context;
    timer->warned = false;
    timer->priority.Set(ExeGetMs() + (uint32_t)delay);
    *out = timer;

    s_timerLock.Enter();
    if (!s_timerThread) {
        s_timerRunning.store(true);
        s_timerWake.Reset();
        s_timerThread = ThreadCreate(ExeTimerThreadProc, nullptr, u"ExeTimer");
    }
    if (delay != -1) s_timerProcs.Add(timer);
    const bool root = s_timerProcs.Root() == timer;
    s_timerLock.Leave();
    if (root) s_timerWake.Set();
}

void ExeTimerSet(HExeTimer timer, int32_t delay, unsigned flags) {
    s_timerLock.Enter();
    if (delay == -1) {
        if (!(flags & EXE_TIMER_ONLY_EARLIER) && timer->priority.IsLinked())
            s_timerProcs.Remove(timer->priority.Position());
        s_timerLock.Leave();
        return;
    }
    delay = CheckDelay(timer, delay);
    const uint32_t due = ExeGetMs() + (uint32_t)delay;
    if (!timer->priority.IsLinked()) {
        timer->priority.Set(due);
        s_timerProcs.Add(timer);
    } else if (!(flags & EXE_TIMER_ONLY_EARLIER) || (int32_t)(timer->priority.Get() - due) >= 0) {
        s_timerProcs.SetPriority(timer, due);
    }
    const bool root = s_timerProcs.Root() == timer;
    s_timerLock.Leave();
    if (root) s_timerWake.Set();
}

void ExeTimerDelete(HExeTimer timer, unsigned flags) {
    s_timerLock.Enter();
    // Why: tested under the lock, since the timer thread unlinks and frees deleted timers.
    if (timer->deleteLink.IsLinked()) ASSERT_TEXT("!timer->deleteLink.IsLinked()");
    s_timerDeletes.LinkTail(timer);
    const unsigned_ptr proc = (unsigned_ptr)timer->proc; // the timer may be freed once the lock is left
    s_timerLock.Leave();

    if (!(flags & EXE_TIMER_WAIT)) return;
    AssertCanWait();
    // Why: on the timer thread the running procedure is the caller itself; waiting for it could never end.
    if (s_onTimerThread) return;
    // The procedure, not the timer, is compared: another timer with the same procedure is waited for too.
    for (unsigned_ptr running = s_timerRunningProc.load(); running == proc;
         running = s_timerRunningProc.load())
        s_timerRunningProc.wait(running);
}

void ExeTimerShutdown(unsigned ms) {
    s_timerRunning.store(false);
    s_timerLock.Enter();
    HThread thread = s_timerThread;
    s_timerLock.Leave();
    if (thread) {
        s_timerWake.Set();
        if (!ThreadWaitCloseMs(thread, ms))
            LogMsg(LOG_ERROR, "ExeTimerShutdown: the timer thread did not end within %u ms; left running",
                   ms);
        s_timerLock.Enter();
        s_timerThread = nullptr;
        s_timerLock.Leave();
    }
    s_timerWake.Reset();

    CPlatCritSectScope scope(s_timerLock);
    ProcessDeletions();
    if (s_timerProcs.Root()) ASSERT_TEXT("!s_timerProcs.Root()");
    if (ExeIdleProcCount()) ASSERT_TEXT("!s_idleProcs.Count()");
}

void ExeTimerTestSync() {
    s_timerLock.Enter();
    const bool running = s_timerThread != nullptr;
    const uint32_t target = s_timerPassBegun + 1;
    s_timerLock.Leave();
    if (!running) return;
    s_timerWake.Set();
    for (uint32_t done = s_timerPassDone.load(); (int32_t)(done - target) < 0; done = s_timerPassDone.load())
        s_timerPassDone.wait(done);
}
