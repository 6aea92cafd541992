// PlatAudioTimer.cpp: the periodic timer as a thread waiting on absolute monotonic deadlines, or, under the
// test seam, a record that a test ticks by hand.
#include "Platform/Audio/PlatAudioTimerLocal.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatThread.h"

#include <atomic>
#include <ctime>
#include <new>
#include <pthread.h>

struct PlatAudioTimer {
    unsigned periodMs;
    FPlatAudioTimerProc proc;
    void* param;
    bool manual;
    PlatThread* thread;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool stopping = false;
    bool freeOnExit = false; // stopped from its own procedure: the thread frees the record as it ends
    PlatAudioTimer* nextManual = nullptr;
};

namespace {

std::atomic<bool> s_manual{false};
CPlatCritSect s_manualLock; // the list of manual timers, and held around their ticks
PlatAudioTimer* s_manualTimers = nullptr;

void AddMs(timespec* t, unsigned ms) {
    t->tv_sec += ms / 1000;
    t->tv_nsec += long(ms % 1000) * 1000000L;
    if (t->tv_nsec >= 1000000000L) {
        t->tv_sec += 1;
        t->tv_nsec -= 1000000000L;
    }
}

void FreeTimer(PlatAudioTimer* timer);

unsigned TimerThread(void* param) {
    PlatAudioTimer* timer = (PlatAudioTimer*)param;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    pthread_mutex_lock(&timer->mutex);
    for (;;) {
        AddMs(&deadline, timer->periodMs);
        while (!timer->stopping && pthread_cond_clockwait(&timer->cond, &timer->mutex, CLOCK_MONOTONIC,
                                                          &deadline) == 0) {
        }
        if (timer->stopping) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Why: after a long stall (a suspended process) the timer resumes its rate from now instead of
        // firing a burst of calls to catch up.
        if (now.tv_sec > deadline.tv_sec + 1) deadline = now;
        pthread_mutex_unlock(&timer->mutex);
        timer->proc(timer->param);
        pthread_mutex_lock(&timer->mutex);
    }
    const bool freeNow = timer->freeOnExit;
    pthread_mutex_unlock(&timer->mutex);
    if (freeNow) FreeTimer(timer);
    return 0;
}

void FreeTimer(PlatAudioTimer* timer) {
    timer->~PlatAudioTimer();
    MemFree(timer);
}

void UnlinkManual(PlatAudioTimer* timer) {
    CPlatCritSectScope scope(s_manualLock);
    for (PlatAudioTimer** link = &s_manualTimers; *link; link = &(*link)->nextManual)
        if (*link == timer) {
            *link = timer->nextManual;
            break;
        }
}

} // namespace

PlatAudioTimer* PlatAudioTimerStart(unsigned periodMs, FPlatAudioTimerProc proc, void* param) {
    if (!proc) return nullptr;
    void* memory = MEM_ALLOC(sizeof(PlatAudioTimer));
    if (!memory) return nullptr;
    PlatAudioTimer* timer = new (memory) PlatAudioTimer{periodMs ? periodMs : 1, proc, param,
                                                        s_manual.load(), nullptr};
    if (timer->manual) {
        CPlatCritSectScope scope(s_manualLock);
        PlatAudioTimer** tail = &s_manualTimers;
        while (*tail) tail = &(*tail)->nextManual;
        *tail = timer;
        return timer;
    }
    timer->thread = PlatThreadCreate(TimerThread, timer, "audio timer", false, nullptr);
    if (!timer->thread) {
        FreeTimer(timer);
        return nullptr;
    }
    PlatThreadRaisePriority(timer->thread);
    return timer;
}

void PlatAudioTimerStop(PlatAudioTimer* timer) {
    if (!timer) return;
    if (timer->manual) {
        UnlinkManual(timer); // waits out a tick in progress: ticks run under the list's lock
        FreeTimer(timer);
        return;
    }
    const bool self = PlatThreadId(timer->thread) == pthread_self();
    pthread_mutex_lock(&timer->mutex);
    timer->stopping = true;
    // Why: the thread cannot wait for itself; it ends once this call returns and frees the record then.
    timer->freeOnExit = self;
    pthread_cond_signal(&timer->cond);
    pthread_mutex_unlock(&timer->mutex);
    if (self) {
        PlatThreadClose(timer->thread);
        return;
    }
    PlatThreadWait(timer->thread, 0xFFFFFFFF);
    PlatThreadClose(timer->thread);
    FreeTimer(timer);
}

unsigned PlatAudioTimerPeriodMs(const PlatAudioTimer* timer) {
    return timer ? timer->periodMs : 0;
}

void PlatAudioTimerSetManual(bool manual) {
    s_manual.store(manual);
}

int PlatAudioTimerStepAll() {
    CPlatCritSectScope scope(s_manualLock);
    int ticked = 0;
    for (PlatAudioTimer* timer = s_manualTimers; timer; timer = timer->nextManual, ++ticked)
        timer->proc(timer->param);
    return ticked;
}
