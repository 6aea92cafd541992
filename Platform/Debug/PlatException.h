// PlatException.h: processor exceptions arrive as signals on an alternate stack and reach one filter as an
// exception record with the system's exception codes.
#pragma once

#include "Platform/Debug/PlatContext.h"

#include <cstdint>

enum : uint32_t {
    PLAT_EXCEPTION_ACCESS_VIOLATION = 0xC0000005,    // SIGSEGV, SIGBUS
    PLAT_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,  // SIGFPE
    PLAT_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D, // SIGILL
    PLAT_EXCEPTION_STACK_OVERFLOW = 0xC00000FD,      // SIGSEGV at the lower end of a thread's stack
    PLAT_EXCEPTION_BREAKPOINT = 0x80000003,          // SIGTRAP
    PLAT_EXCEPTION_ABORT = 0x40000015, // SIGABRT (abort()): the code of a fatal application exit
};

struct PlatExceptionRecord {
    uint32_t code;
    int signal;          // the signal it arrived as
    uint64_t address;    // the instruction's address; for a breakpoint the int3 itself
    uint32_t paramCount; // 2 for an access violation or a stack overflow raised by the processor, else 0
    uint64_t params[2];  // [0]: 1 when the access was a write, else 0; [1]: the address accessed
};

struct PlatExceptionPointers {
    PlatExceptionRecord* record;
    PlatContext* context; // for a breakpoint rip is the int3 itself: advance it by one to go on
};

// Verdicts of a filter.
enum : int {
    PLAT_EXCEPTION_CONTINUE_EXECUTION = -1, // resume from the context (changes to it take effect)
    PLAT_EXCEPTION_CONTINUE_SEARCH = 0,     // not handled: the signal's default action ends the process
    PLAT_EXCEPTION_EXECUTE_HANDLER = 1, // handled: the default action is restored and the signal re-raised
};
typedef int (*PlatExceptionFilter)(PlatExceptionPointers* pointers);

// Sets the filter that the exceptions of every thread reach and returns the previous one; the first call
// installs the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT, and the calling thread's
// alternate stack. The filter runs on the faulting thread's alternate stack with every asynchronous signal
// blocked. Call outside signal handlers.
PlatExceptionFilter PlatExceptionSetFilter(PlatExceptionFilter filter);

// Gives the calling thread its alternate signal stack (so that a stack overflow can still be reported)
// and notes its stack's bounds. Every thread calls it when it starts; a second call does nothing. False
// when no memory is left. Not async-signal-safe.
bool PlatExceptionStackInstall();

// Takes down and frees the calling thread's alternate stack; a thread calls it just before it ends.
void PlatExceptionStackRelease();
