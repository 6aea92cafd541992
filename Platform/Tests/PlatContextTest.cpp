// PlatContextTest.cpp: registers captured in place, and the round trip through a signal's ucontext.
#include "Platform/Debug/PlatContext.h"

#include "Platform/Debug/PlatDebug.h"

#include <gtest/gtest.h>

#include <ucontext.h>

namespace {

struct CCaptured {
    PlatContext context;
    void* frame;
    void* returnAddress;
    PlatStackFrame frames[4];
    unsigned count;
};

[[gnu::noinline]] void CaptureHere(CCaptured* out) {
    PlatContextCapture(&out->context);
    out->frame = __builtin_frame_address(0);
    out->returnAddress = __builtin_return_address(0);
    // Walked here, while the frames still exist.
    out->count = PlatDebugWalkStack(out->context, out->frames, 4);
}

TEST(PlatContext, CaptureGivesTheCallersFrame) {
    CCaptured captured = {};
    CaptureHere(&captured);
    const PlatContext& c = captured.context;
    EXPECT_EQ(c.rbp, (uint64_t)captured.frame);
    EXPECT_GE(c.rip, (uint64_t)&CaptureHere);
    EXPECT_LT(c.rip, (uint64_t)&CaptureHere + 256);
    EXPECT_LE(c.rsp, c.rbp);
    EXPECT_EQ(c.rdi, (uint64_t)&captured.context); // the argument register, as it was at the call
    EXPECT_NE(c.cs, 0);
    EXPECT_NE(c.ss, 0);

    // A walk from the captured registers leads back into this test.
    ASSERT_GE(captured.count, 2u);
    EXPECT_EQ(captured.frames[0].returnAddress, (uint64_t)captured.returnAddress);
    EXPECT_EQ(captured.frames[1].pc, (uint64_t)captured.returnAddress);
}

TEST(PlatContext, SignalContextRoundTrip) {
    ucontext_t uc = {};
    for (int i = 0; i < NGREG; ++i) uc.uc_mcontext.gregs[i] = 0x1000 + i;
    uc.uc_mcontext.gregs[REG_CSGSFS] = 0x002b000000000033; // cs 0x33, gs 0, fs 0, ss 0x2b
    uc.uc_flags = 0x2;                                     // ss is saved
    PlatContext c;
    PlatContextFromSignal(&c, &uc);
    EXPECT_EQ(c.rax, 0x1000u + REG_RAX);
    EXPECT_EQ(c.r15, 0x1000u + REG_R15);
    EXPECT_EQ(c.rip, 0x1000u + REG_RIP);
    EXPECT_EQ(c.rsp, 0x1000u + REG_RSP);
    EXPECT_EQ(c.eflags, 0x1000u + REG_EFL);
    EXPECT_EQ(c.cs, 0x33);
    EXPECT_EQ(c.ss, 0x2b);

    c.rip = 0x4242;
    c.rbx = 0x77;
    ucontext_t back = uc;
    PlatContextToSignal(&c, &back);
    EXPECT_EQ(back.uc_mcontext.gregs[REG_RIP], 0x4242);
    EXPECT_EQ(back.uc_mcontext.gregs[REG_RBX], 0x77);
    EXPECT_EQ(back.uc_mcontext.gregs[REG_R12], uc.uc_mcontext.gregs[REG_R12]);
    EXPECT_EQ(back.uc_mcontext.gregs[REG_CSGSFS], uc.uc_mcontext.gregs[REG_CSGSFS]);
}

} // namespace
