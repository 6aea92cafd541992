// PlatExceptionTest.cpp: signals reach the filter as exception records; the verdict decides what follows.
#include "Platform/Debug/PlatException.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

// Fault sites at known instructions.
[[gnu::noinline]] void PlatFaultWrite() {
    // Address 0x10 lies in the unmapped first page, so the store faults and the record shows
    // write=1 address=10.
    asm volatile("movb $1, 0x10" ::: "memory");
}
[[gnu::noinline]] void PlatFaultRead() {
    // The same address as in the write, so only the direction of the access differs in the record.
    asm volatile("movb 0x10, %%al" ::: "rax", "memory");
}
[[gnu::noinline]] void PlatFaultDivide() {
    // Divides 1 by 0: cltd widens eax into edx:eax for idivl, and Linux reports the divide error
    // as SIGFPE.
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}
[[gnu::noinline]] void PlatFaultIllegal() {
    asm volatile("ud2");
}
[[gnu::noinline]] void PlatFaultAbort() {
    abort();
}

// Being volatile, the limit must be read at each level, so the compiler cannot settle the
// recursion in advance. 1 << 30 levels of at least 512 bytes come to 512 GiB, so the stack runs
// out first.
volatile int g_platDepthLimit = 1 << 30;
[[gnu::noinline]] int PlatFaultRecurse(int depth) {
    volatile char pad[512];
    pad[0] = (char)depth;
    if (depth >= g_platDepthLimit) return pad[0];
    // Reading pad after the call keeps this frame alive and stops the call from becoming a jump,
    // which would use no more stack.
    return PlatFaultRecurse(depth + 1) + pad[0];
}

namespace {

// Prints the record on stderr for the parent to match, and lets the default action end the process.
int PrintingFilter(PlatExceptionPointers* pointers) {
    const PlatExceptionRecord& r = *pointers->record;
    char text[160];
    int length =
        snprintf(text, sizeof(text), "code=%08x signal=%d params=%u write=%llu address=%llx\n", r.code,
                 r.signal, r.paramCount, (unsigned long long)r.params[0], (unsigned long long)r.params[1]);
    // write goes straight to the descriptor with no stdio buffer to lose when the signal ends the
    // process. Exit code 99 would fail the KilledBySignal check.
    if (write(2, text, (size_t)length) < 0) _exit(99);
    return PLAT_EXCEPTION_EXECUTE_HANDLER;
}

struct ExceptionCase {
    void (*fault)();
    int signal;
    // Matched as a pattern somewhere in the child's stderr, so it may be just the start of the
    // line.
    const char* printed;
};

void Overflow() {
    PlatFaultRecurse(0);
}

// The first two rows run to the newline and so fix the whole address. The overflow row stops after
// params, as its address depends on where the stack ends; it shares SIGSEGV with them and differs
// by its code.
const ExceptionCase s_cases[] = {
    {PlatFaultWrite, SIGSEGV, "code=c0000005 signal=11 params=2 write=1 address=10\n"},
    {PlatFaultRead, SIGSEGV, "code=c0000005 signal=11 params=2 write=0 address=10\n"},
    {PlatFaultDivide, SIGFPE, "code=c0000094 signal=8 params=0"},
    {PlatFaultIllegal, SIGILL, "code=c000001d signal=4 params=0"},
    {PlatFaultAbort, SIGABRT, "code=40000015 signal=6 params=0"},
    {Overflow, SIGSEGV, "code=c00000fd signal=11 params=2"},
};

TEST(PlatException, SignalsBecomeRecordsAndEndByTheirSignal) {
    for (const ExceptionCase& c : s_cases) {
        SCOPED_TRACE(c.printed);
        // The statement runs in a child process, so neither its death nor the filter it sets
        // reaches the next case.
        EXPECT_EXIT(
            {
                PlatExceptionSetFilter(PrintingFilter);
                c.fault();
            },
            ::testing::KilledBySignal(c.signal), c.printed);
    }
}

TEST(PlatException, NoFilterLeavesTheDefaultAction) {
    EXPECT_EXIT(
        {
            PlatExceptionSetFilter(nullptr);
            PlatFaultWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

int s_breakpoints = 0;
uintptr_t s_breakpointAddress = 0;

int SteppingFilter(PlatExceptionPointers* pointers) {
    // Other exceptions are passed on, so an unrelated crash during the test is not resumed.
    if (pointers->record->code != PLAT_EXCEPTION_BREAKPOINT) return PLAT_EXCEPTION_CONTINUE_SEARCH;
    ++s_breakpoints;
    s_breakpointAddress = pointers->record->address;
    // int3 is one byte long, so adding 1 moves rip to the instruction after it. Without this the
    // same int3 would trap again.
    pointers->context->rip += 1;
    return PLAT_EXCEPTION_CONTINUE_EXECUTION;
}

TEST(PlatException, BreakpointPointsAtTheInt3AndGoesOnAfterIt) {
    s_breakpoints = 0;
    PlatExceptionFilter previous = PlatExceptionSetFilter(SteppingFilter);
    uintptr_t at = 0;
    // Label 1 stands right before the int3, so leaq puts that instruction's own address in at.
    asm volatile("leaq 1f(%%rip), %0\n1:\n\tint3" : "=r"(at));
    int after = s_breakpoints;
    PlatExceptionSetFilter(previous);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(s_breakpointAddress, at);
}

TEST(PlatException, ThreadsGetTheirOwnAlternateStack) {
    EXPECT_TRUE(PlatExceptionStackInstall());
    EXPECT_TRUE(PlatExceptionStackInstall()); // a second call does nothing
    bool installed = false, hadStack = true;
    // On Linux an alternate signal stack belongs to one thread and a new thread starts without
    // one, so the installs above do not count here. The worker only records results, which are
    // checked after the join.
    std::thread worker([&] {
        stack_t before;
        // With a null first argument sigaltstack changes nothing and only reports the current
        // stack.
        sigaltstack(nullptr, &before);
        installed = PlatExceptionStackInstall();
        stack_t after;
        sigaltstack(nullptr, &after);
        hadStack =
            !(after.ss_flags & SS_DISABLE) && after.ss_size >= 64 * 1024 && after.ss_sp != before.ss_sp;
        PlatExceptionStackRelease();
        stack_t released;
        sigaltstack(nullptr, &released);
        // Combined with the earlier result, so a good release cannot hide a bad install.
        hadStack = hadStack && (released.ss_flags & SS_DISABLE);
    });
    worker.join();
    EXPECT_TRUE(installed);
    EXPECT_TRUE(hadStack);
}

} // namespace
