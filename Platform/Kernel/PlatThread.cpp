// PlatThread.cpp: pthreads with a start gate and an end flag, shared by the thread and its creator.
#include "Platform/Kernel/PlatThread.h"

#include "Platform/Debug/PlatException.h"

#include "Base/Rtl/Mem.h"
#include "Platform/Kernel/PlatEvent.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

struct PlatThread {
    pthread_t id;
    FPlatThreadProc proc;
    void* param;
    std::atomic<uint32_t> tid{0}; // set by the thread itself before the creator returns
    std::atomic<uint32_t> released{0};
    std::atomic<uint32_t> holders{2}; // the creator and the thread; the last one frees the record
    CPlatEvent ended{true};
    char name[PLAT_THREAD_NAME_CHARS + 1];
};

namespace {

void Drop(PlatThread* thread) {
    if (thread->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        thread->~PlatThread();
        MemFree(thread);
    }
}

void* ThreadStart(void* arg) {
    PlatThread* thread = (PlatThread*)arg;
    pthread_setname_np(pthread_self(), thread->name);
    thread->tid.store(PlatThreadCurrentTid(), std::memory_order_release);
    thread->tid.notify_all();
    while (!thread->released.load(std::memory_order_acquire))
        thread->released.wait(0, std::memory_order_acquire);
    // Why: a stack overflow on this thread can only be reported from a stack of its own.
    PlatExceptionStackInstall();
    thread->proc(thread->param);
    PlatExceptionStackRelease();
    thread->ended.Set();
    Drop(thread);
    return nullptr;
}

// Cuts name to 15 bytes, backing off so that no UTF-8 sequence is split.
void CopyName(char* dest, const char* name) {
    unsigned length = 0;
    while (name && name[length] && length < PLAT_THREAD_NAME_CHARS) ++length;
    if (name && name[length])
        while (length && ((unsigned char)name[length] & 0xC0) == 0x80) --length;
    for (unsigned i = 0; i < length; ++i) dest[i] = name[i];
    dest[length] = 0;
}

} // namespace

PlatThread* PlatThreadCreate(FPlatThreadProc proc, void* param, const char* name, bool startSuspended,
                             int* error) {
    PlatThread* thread = new (MEM_ALLOC(sizeof(PlatThread))) PlatThread;
    thread->proc = proc;
    thread->param = param;
    CopyName(thread->name, name);
    if (!startSuspended) thread->released.store(1, std::memory_order_relaxed);
    const int result = pthread_create(&thread->id, nullptr, ThreadStart, thread);
    if (result) {
        if (error) *error = result;
        thread->~PlatThread();
        MemFree(thread);
        return nullptr;
    }
    // Why: callers list the thread for dumps as soon as this returns, and a dump needs its kernel id.
    while (!thread->tid.load(std::memory_order_acquire)) thread->tid.wait(0, std::memory_order_acquire);
    return thread;
}

void PlatThreadResume(PlatThread* thread) {
    thread->released.store(1, std::memory_order_release);
    thread->released.notify_all();
}

bool PlatThreadWait(PlatThread* thread, unsigned ms) {
    if (!thread->ended.Wait(ms)) return false;
    // The manual-reset event stays set, so later waits answer at once as well.
    return true;
}

void PlatThreadClose(PlatThread* thread) {
    if (!thread) return;
    if (thread->ended.Wait(0))
        pthread_join(thread->id, nullptr);
    else
        pthread_detach(thread->id);
    Drop(thread);
}

pthread_t PlatThreadId(const PlatThread* thread) {
    return thread->id;
}

uint32_t PlatThreadTid(const PlatThread* thread) {
    return thread->tid.load(std::memory_order_acquire);
}

uint32_t PlatThreadCurrentTid() {
    return (uint32_t)syscall(SYS_gettid);
}

bool PlatThreadRaisePriority(PlatThread* thread) {
    const id_t tid = (id_t)PlatThreadTid(thread);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno) return false;
    return setpriority(PRIO_PROCESS, tid, nice - 2) == 0;
}

void PlatThreadSleepUs(unsigned us) {
    if (!us) {
        sched_yield();
        return;
    }
    timespec rest = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000L};
    while (nanosleep(&rest, &rest) && errno == EINTR) {
    }
}

void PlatThreadGetCurrentName(char* dest, unsigned bytes) {
    if (!bytes) return;
    if (pthread_getname_np(pthread_self(), dest, bytes)) dest[0] = 0;
}
