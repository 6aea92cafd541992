// PlatThreadSuspend.cpp: the suspend handshake over a real-time signal and one futex word per slot.
#include "Platform/Debug/PlatThreadSuspend.h"

#include "Platform/Debug/PlatContext.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A slot's state word: the request's generation in the upper 24 bits, its phase in the lower 8.
// Why: a request that timed out may still be answered much later (a thread that blocked the signal);
// the generation lets that late handler see that the request it carries is no longer the slot's.
enum : uint32_t {
    PHASE_FREE = 0,
    PHASE_REQUESTED = 1,
    PHASE_CAPTURING = 2,
    PHASE_STOPPED = 3,
    PHASE_RESUMED = 4,
};

constexpr unsigned SLOTS = 64;

struct CSlot {
    std::atomic<uint32_t> state;
    PlatContext context;
};

CSlot s_slots[SLOTS];
std::once_flag s_handlerOnce;

uint32_t Phase(uint32_t state) {
    return state & 0xFF;
}
uint32_t Make(uint32_t generation, uint32_t phase) {
    return (generation << 8) | phase;
}

// Waits while the word still holds expected, up to timeoutMs (UINT_MAX: no limit).
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, unsigned timeoutMs) {
    struct timespec timeout = {(time_t)(timeoutMs / 1000), (long)(timeoutMs % 1000) * 1000000};
    struct timespec* limit = timeoutMs == UINT_MAX ? nullptr : &timeout;
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void OnSuspend(int, siginfo_t* info, void* ucontext) {
    int savedErrno = errno;
    uintptr_t token = (uintptr_t)info->si_value.sival_ptr;
    unsigned index = (unsigned)(token & 0xFF);
    uint32_t generation = (uint32_t)(token >> 8);
    if (info->si_code != SI_QUEUE || index >= SLOTS) {
        errno = savedErrno;
        return;
    }
    CSlot& slot = s_slots[index];
    uint32_t expected = Make(generation, PHASE_REQUESTED);
    if (slot.state.compare_exchange_strong(expected, Make(generation, PHASE_CAPTURING))) {
        PlatContextFromSignal(&slot.context, ucontext);
        slot.state.store(Make(generation, PHASE_STOPPED));
        FutexWakeAll(slot.state);
        for (uint32_t now; (now = slot.state.load()) == Make(generation, PHASE_STOPPED);)
            FutexWait(slot.state, now, UINT_MAX);
        // Why: the slot becomes free only here, once this thread no longer touches it.
        slot.state.store(Make(generation, PHASE_FREE));
    }
    errno = savedErrno;
}

void InstallHandler() {
    struct sigaction action = {};
    action.sa_sigaction = OnSuspend;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&action.sa_mask, signal);
    sigaction(PlatThreadSuspendSignal(), &action, nullptr);
}

uint32_t MillisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

} // namespace

int PlatThreadSuspendSignal() {
    return SIGRTMIN + 3;
}

int PlatThreadSuspendBegin(pthread_t thread) {
    std::call_once(s_handlerOnce, InstallHandler);
    for (unsigned index = 0; index < SLOTS; ++index) {
        CSlot& slot = s_slots[index];
        uint32_t state = slot.state.load();
        if (Phase(state) != PHASE_FREE) continue;
        uint32_t generation = ((state >> 8) + 1) & 0xFFFFFF;
        if (!slot.state.compare_exchange_strong(state, Make(generation, PHASE_REQUESTED))) continue;
        union sigval value;
        value.sival_ptr = (void*)(((uintptr_t)generation << 8) | index);
        if (pthread_sigqueue(thread, PlatThreadSuspendSignal(), value) != 0) {
            slot.state.store(Make(generation, PHASE_FREE));
            return -1;
        }
        return (int)index;
    }
    return -1;
}

bool PlatThreadSuspendWait(int index, unsigned timeoutMs, PlatContext* context) {
    if (index < 0 || index >= (int)SLOTS) return false;
    CSlot& slot = s_slots[index];
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        uint32_t state = slot.state.load();
        if (Phase(state) == PHASE_STOPPED) {
            *context = slot.context;
            return true;
        }
        uint32_t spent = MillisecondsSince(start);
        // Why: once the handler has begun capturing it finishes in a moment; giving up then would leave
        // a thread stopped with nobody to resume it.
        if (Phase(state) == PHASE_REQUESTED && spent >= timeoutMs) return false;
        if (Phase(state) != PHASE_REQUESTED && Phase(state) != PHASE_CAPTURING) return false;
        FutexWait(slot.state, state, Phase(state) == PHASE_CAPTURING ? 10 : timeoutMs - spent);
    }
}

void PlatThreadSuspendEnd(int index) {
    if (index < 0 || index >= (int)SLOTS) return;
    CSlot& slot = s_slots[index];
    uint32_t state = slot.state.load();
    uint32_t generation = state >> 8;
    for (;;) {
        if (Phase(state) == PHASE_STOPPED) {
            slot.state.store(Make(generation, PHASE_RESUMED));
            FutexWakeAll(slot.state);
            return;
        }
        if (Phase(state) == PHASE_REQUESTED) {
            // Withdrawn: a late handler finds another generation or phase and returns at once.
            if (slot.state.compare_exchange_strong(state, Make(generation, PHASE_FREE))) return;
            continue;
        }
        if (Phase(state) == PHASE_CAPTURING) {
            FutexWait(slot.state, state, 10);
            state = slot.state.load();
            continue;
        }
        return;
    }
}
