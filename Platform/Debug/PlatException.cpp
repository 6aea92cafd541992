// PlatException.cpp: the signal handlers, the per-thread alternate stacks and the mapping of signals to
// exception records.
#include "Platform/Debug/PlatException.h"

#include "Platform/Kernel/PlatMemory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Room for the crash report's own frames; the page below stays inaccessible, so a report that overruns
// its stack ends the process instead of writing over other memory.
constexpr size_t ALT_STACK_BYTES = 256 * 1024;
constexpr size_t GUARD_BYTES = 4096;

// A fault this close below the stack's lower end, or this close below rsp, is a stack overflow.
constexpr uint64_t BELOW_STACK_BYTES = 1u << 20;
constexpr uint64_t BELOW_RSP_BYTES = 64 * 1024;

// Page-fault error code bit that marks a write (in the saved REG_ERR).
constexpr uint64_t PF_WRITE = 0x2;

const int HANDLED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

std::atomic<PlatExceptionFilter> s_filter{nullptr};
std::atomic<bool> s_installed{false};

thread_local void* t_altStack = nullptr;
thread_local uint64_t t_stackLow = 0;

bool IsStackOverflow(uint64_t address, uint64_t rsp) {
    if (t_stackLow && address < t_stackLow + GUARD_BYTES && address + BELOW_STACK_BYTES >= t_stackLow)
        return true;
    // Why: stack bounds are not known for threads that never called PlatExceptionStackInstall; memory
    // just below rsp belongs to the stack whenever it exists, so a fault there means it ran out.
    return address + BELOW_RSP_BYTES >= rsp && address <= rsp + 256;
}

void FillRecord(int signal, const siginfo_t* info, const ucontext_t* uc, PlatContext* context,
                PlatExceptionRecord* record) {
    *record = {};
    record->signal = signal;
    record->address = context->rip;
    const bool fromKernel = info->si_code > 0;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        record->code = PLAT_EXCEPTION_ACCESS_VIOLATION;
        if (fromKernel) {
            uint64_t address = (uint64_t)info->si_addr;
            record->paramCount = 2;
            record->params[0] = ((uint64_t)uc->uc_mcontext.gregs[REG_ERR] & PF_WRITE) ? 1 : 0;
            record->params[1] = address;
            if (signal == SIGSEGV && IsStackOverflow(address, context->rsp))
                record->code = PLAT_EXCEPTION_STACK_OVERFLOW;
        }
        break;
    case SIGFPE:
        record->code = PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO;
        break;
    case SIGILL:
        record->code = PLAT_EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGTRAP:
        // Why: int3 traps with rip already past it, where the filter expects the instruction itself and
        // steps over it; presenting rip - 1 makes its step land where execution would go on.
        record->code = PLAT_EXCEPTION_BREAKPOINT;
        context->rip -= 1;
        record->address = context->rip;
        break;
    default:
        record->code = PLAT_EXCEPTION_ABORT;
        break;
    }
}

void OnSignal(int signal, siginfo_t* info, void* ucontext) {
    int savedErrno = errno;
    ucontext_t* uc = static_cast<ucontext_t*>(ucontext);

    PlatContext context;
    PlatContextFromSignal(&context, uc);
    PlatExceptionRecord record;
    FillRecord(signal, info, uc, &context, &record);
    PlatExceptionPointers pointers = {&record, &context};

    PlatExceptionFilter filter = s_filter.load();
    int verdict = filter ? filter(&pointers) : PLAT_EXCEPTION_CONTINUE_SEARCH;
    if (verdict == PLAT_EXCEPTION_CONTINUE_EXECUTION) {
        PlatContextToSignal(&context, uc);
        errno = savedErrno;
        return;
    }
    // Why: the process ends by the signal itself, so whoever waits for it sees how it died. The signal is
    // blocked while this handler runs, so the re-raised one arrives, with the default action, on return.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    syscall(SYS_tgkill, getpid(), (pid_t)syscall(SYS_gettid), signal);
    errno = savedErrno;
}

void InstallHandlers() {
    struct sigaction action = {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int signal : HANDLED_SIGNALS) sigdelset(&action.sa_mask, signal);
    for (int signal : HANDLED_SIGNALS) sigaction(signal, &action, nullptr);
}

void NoteStackBounds() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    size_t bytes = 0;
    if (pthread_attr_getstack(&attr, &low, &bytes) == 0) t_stackLow = (uint64_t)low;
    pthread_attr_destroy(&attr);
}

} // namespace

PlatExceptionFilter PlatExceptionSetFilter(PlatExceptionFilter filter) {
    PlatExceptionFilter previous = s_filter.exchange(filter);
    PlatExceptionStackInstall();
    if (!s_installed.exchange(true)) InstallHandlers();
    return previous;
}

bool PlatExceptionStackInstall() {
    if (t_altStack) return true;
    char* pages = (char*)PlatVirtualAlloc(GUARD_BYTES + ALT_STACK_BYTES);
    if (!pages) return false;
    mprotect(pages, GUARD_BYTES, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = pages + GUARD_BYTES;
    stack.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&stack, nullptr) != 0) {
        PlatVirtualFree(pages, GUARD_BYTES + ALT_STACK_BYTES);
        return false;
    }
    t_altStack = pages;
    NoteStackBounds();
    return true;
}

void PlatExceptionStackRelease() {
    if (!t_altStack) return;
    stack_t stack = {};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    PlatVirtualFree(t_altStack, GUARD_BYTES + ALT_STACK_BYTES);
    t_altStack = nullptr;
    t_stackLow = 0;
}
