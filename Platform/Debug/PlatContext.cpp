// PlatContext.cpp: register capture in assembly and the conversion from and to a signal's ucontext.
#include "Platform/Debug/PlatContext.h"

#include <cstddef>
#include <ucontext.h>

// The assembly below writes to fixed byte offsets that the compiler cannot check against the
// struct. These asserts stop the build when a field moves; a changed layout needs new offsets in
// both places.
static_assert(offsetof(PlatContext, rax) == 0 && offsetof(PlatContext, rbp) == 48);
// The captured rsp is 8 above its value on entry, past the return address: where the caller's
// stack stands once the function has returned.
static_assert(offsetof(PlatContext, rsp) == 56 && offsetof(PlatContext, r8) == 64);
static_assert(offsetof(PlatContext, r15) == 120 && offsetof(PlatContext, rip) == 128);
// The flags are captured late, but the moves and the leaq before them change no flags, so they are
// still the caller's.
static_assert(offsetof(PlatContext, eflags) == 136 && offsetof(PlatContext, cs) == 144);
// The last field ends at 156; alignment to 8 rounds the size up to 160.
static_assert(offsetof(PlatContext, gs) == 154 && sizeof(PlatContext) == 160);

// Why: only assembly can read every register without the compiler changing them first; a function of its
// own (rather than inline assembly) gives the caller's rip, rsp and rbp exactly.
asm(R"(
    .text
    .globl  PlatContextCapture
    .type   PlatContextCapture, @function
PlatContextCapture:
    movq    %rax, 0(%rdi)
    movq    %rbx, 8(%rdi)
    movq    %rcx, 16(%rdi)
    movq    %rdx, 24(%rdi)
    movq    %rsi, 32(%rdi)
    movq    %rdi, 40(%rdi)
    movq    %rbp, 48(%rdi)
    leaq    8(%rsp), %rax
    movq    %rax, 56(%rdi)
    movq    %r8, 64(%rdi)
    movq    %r9, 72(%rdi)
    movq    %r10, 80(%rdi)
    movq    %r11, 88(%rdi)
    movq    %r12, 96(%rdi)
    movq    %r13, 104(%rdi)
    movq    %r14, 112(%rdi)
    movq    %r15, 120(%rdi)
    movq    (%rsp), %rax
    movq    %rax, 128(%rdi)
    pushfq
    popq    %rax
    movq    %rax, 136(%rdi)
    movw    %cs, 144(%rdi)
    movw    %ss, 146(%rdi)
    movw    %ds, 148(%rdi)
    movw    %es, 150(%rdi)
    movw    %fs, 152(%rdi)
    movw    %gs, 154(%rdi)
    movq    0(%rdi), %rax
    ret
    .size   PlatContextCapture, .-PlatContextCapture
)");

// The kernel marks a saved ss in the CSGSFS word with this ucontext flag (not every libc names it).
constexpr unsigned long UC_SAVED_SS = 0x2;

// Expects the ucontext that the kernel hands to a signal handler, and fills the context with the
// registers of the interrupted code.
void PlatContextFromSignal(PlatContext* context, const void* ucontext) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
    const greg_t* g = uc->uc_mcontext.gregs;
    context->rax = (uint64_t)g[REG_RAX];
    context->rbx = (uint64_t)g[REG_RBX];
    context->rcx = (uint64_t)g[REG_RCX];
    context->rdx = (uint64_t)g[REG_RDX];
    context->rsi = (uint64_t)g[REG_RSI];
    context->rdi = (uint64_t)g[REG_RDI];
    context->rbp = (uint64_t)g[REG_RBP];
    context->rsp = (uint64_t)g[REG_RSP];
    context->r8 = (uint64_t)g[REG_R8];
    context->r9 = (uint64_t)g[REG_R9];
    context->r10 = (uint64_t)g[REG_R10];
    context->r11 = (uint64_t)g[REG_R11];
    context->r12 = (uint64_t)g[REG_R12];
    context->r13 = (uint64_t)g[REG_R13];
    context->r14 = (uint64_t)g[REG_R14];
    context->r15 = (uint64_t)g[REG_R15];
    context->rip = (uint64_t)g[REG_RIP];
    context->eflags = (uint64_t)g[REG_EFL];
    // One word packs four 16-bit selectors, from the lowest: cs, gs, fs, ss. For example,
    // 0x002B000000000033 gives cs 0x33, gs 0, fs 0 and ss 0x2B.
    uint64_t segments = (uint64_t)g[REG_CSGSFS];
    context->cs = (uint16_t)segments;
    context->gs = (uint16_t)(segments >> 16);
    context->fs = (uint16_t)(segments >> 32);
    uint16_t ss = 0, ds = 0, es = 0;
    // The signal frame holds no ds or es, so the values current in the handler stand in for them.
    asm volatile("movw %%ss, %0\n\tmovw %%ds, %1\n\tmovw %%es, %2" : "=r"(ss), "=r"(ds), "=r"(es));
    // Without the flag the top 16 bits are not a saved ss, and the current one is used.
    context->ss = (uc->uc_flags & UC_SAVED_SS) ? (uint16_t)(segments >> 48) : ss;
    context->ds = ds;
    context->es = es;
}

// Changes the saved registers, not the live ones: they take effect when the handler returns and
// the kernel reloads them. The segment word is left as it is, so changes to the selectors in the
// context are not carried over.
void PlatContextToSignal(const PlatContext* context, void* ucontext) {
    greg_t* g = static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs;
    g[REG_RAX] = (greg_t)context->rax;
    g[REG_RBX] = (greg_t)context->rbx;
    g[REG_RCX] = (greg_t)context->rcx;
    g[REG_RDX] = (greg_t)context->rdx;
    g[REG_RSI] = (greg_t)context->rsi;
    g[REG_RDI] = (greg_t)context->rdi;
    g[REG_RBP] = (greg_t)context->rbp;
    g[REG_RSP] = (greg_t)context->rsp;
    g[REG_R8] = (greg_t)context->r8;
    g[REG_R9] = (greg_t)context->r9;
    g[REG_R10] = (greg_t)context->r10;
    g[REG_R11] = (greg_t)context->r11;
    g[REG_R12] = (greg_t)context->r12;
    g[REG_R13] = (greg_t)context->r13;
    g[REG_R14] = (greg_t)context->r14;
    g[REG_R15] = (greg_t)context->r15;
    // The interrupted thread goes on at this address, with the rsp set above, so the two must
    // belong together.
    g[REG_RIP] = (greg_t)context->rip;
    g[REG_EFL] = (greg_t)context->eflags;
}
