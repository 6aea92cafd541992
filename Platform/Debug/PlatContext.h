// PlatContext.h: the x86_64 register context of a thread, captured in place or taken from a signal.
#pragma once

#include <cstdint>

// The layout is fixed: PlatContextCapture writes it from assembly.
struct PlatContext {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, ss, ds, es, fs, gs;
};

// Captures the calling thread's registers: rip is the return address of this call, rsp and rbp are the
// caller's, so a walk starts in the caller's frame. Async-signal-safe; never fails.
extern "C" void PlatContextCapture(PlatContext* context);

// Registers saved by the kernel for a signal handler (ucontext is the handler's third argument).
// ds and es are not saved there and are read live. Async-signal-safe.
void PlatContextFromSignal(PlatContext* context, const void* ucontext);

// Writes the general registers, rip and eflags back into a handler's ucontext, so that the thread resumes
// from them when the handler returns. Async-signal-safe.
void PlatContextToSignal(const PlatContext* context, void* ucontext);
