// PlatDebugTest.cpp: memory reads that cannot fault (both roads), and the frame-pointer walk.
#include "Platform/Debug/PlatDebug.h"

#include "Platform/Debug/PlatContext.h"
#include "Platform/Debug/PlatDebugLocal.h"
#include "Platform/Kernel/PlatMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

TEST(PlatDebugRead, ReadableUnreadableAndPartlyReadable) {
    // Two pages, the second one inaccessible.
    char* pages = (char*)PlatVirtualAlloc(8192);
    ASSERT_NE(pages, nullptr);
    memcpy(pages + 4096 - 8, "abcdefgh", 8);
    ASSERT_EQ(mprotect(pages + 4096, 4096, PROT_NONE), 0);

    for (bool pipeRoad : {false, true}) {
        SCOPED_TRACE(pipeRoad ? "pipe" : "process_vm_readv");
        PlatDebugForcePipeRead(pipeRoad);
        char got[16] = {};
        EXPECT_TRUE(PlatDebugReadMemory(got, pages + 4096 - 8, 8));
        EXPECT_EQ(memcmp(got, "abcdefgh", 8), 0);
        EXPECT_FALSE(PlatDebugReadMemory(got, pages + 4096 - 8, 16)); // runs into the closed page
        EXPECT_FALSE(PlatDebugReadMemory(got, (const void*)0x10, 4));
        EXPECT_TRUE(PlatDebugReadMemory(got, (const void*)0x10, 0));
        // More than a pipe holds at once.
        std::vector<char> big(100000, 'q'), copy(100000);
        EXPECT_TRUE(PlatDebugReadMemory(copy.data(), big.data(), big.size()));
        EXPECT_EQ(copy, big);
    }
    PlatDebugForcePipeRead(false);
    PlatVirtualFree(pages, 8192);
}

uint64_t s_returns[3];

[[gnu::noinline]] unsigned Innermost(PlatStackFrame* frames, unsigned max) {
    s_returns[0] = (uint64_t)__builtin_return_address(0);
    PlatContext context;
    PlatContextCapture(&context);
    return PlatDebugWalkStack(context, frames, max);
}

[[gnu::noinline]] unsigned Middle(PlatStackFrame* frames, unsigned max) {
    s_returns[1] = (uint64_t)__builtin_return_address(0);
    unsigned count = Innermost(frames, max);
    asm volatile("" ::: "memory"); // keeps the call from becoming a jump
    return count;
}

[[gnu::noinline]] unsigned Outer(PlatStackFrame* frames, unsigned max) {
    s_returns[2] = (uint64_t)__builtin_return_address(0);
    unsigned count = Middle(frames, max);
    asm volatile("" ::: "memory");
    return count;
}

TEST(PlatDebugWalk, FollowsTheFramePointersOfRealCalls) {
    PlatStackFrame frames[8];
    ASSERT_GE(Outer(frames, 8), 4u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].returnAddress, s_returns[i]);
        EXPECT_EQ(frames[i + 1].pc, s_returns[i]);
        EXPECT_LT(frames[i].frame, frames[i + 1].frame);
    }
    EXPECT_EQ(Outer(frames, 2), 2u); // the limit holds
}

TEST(PlatDebugWalk, StopsWhereTheChainEnds) {
    // A made-up stack: three frames, each link leading up, the last one without a return address.
    alignas(16) uint64_t stack[12] = {};
    stack[0] = (uint64_t)&stack[4], stack[1] = 0x1111, stack[2] = 0xA0, stack[3] = 0xA1;
    stack[4] = (uint64_t)&stack[8], stack[5] = 0x2222;
    stack[8] = 0, stack[9] = 0;
    PlatContext context = {};
    context.rip = 0x9999;
    context.rbp = (uint64_t)&stack[0];
    PlatStackFrame frames[8];
    ASSERT_EQ(PlatDebugWalkStack(context, frames, 8), 3u);
    EXPECT_EQ(frames[0].pc, 0x9999u);
    EXPECT_EQ(frames[0].returnAddress, 0x1111u);
    EXPECT_EQ(frames[0].args[0], 0xA0u);
    EXPECT_EQ(frames[0].args[1], 0xA1u);
    EXPECT_EQ(frames[0].args[2], (uint64_t)&stack[8]);
    EXPECT_EQ(frames[1].pc, 0x1111u);
    EXPECT_EQ(frames[2].pc, 0x2222u);
    EXPECT_EQ(frames[2].returnAddress, 0u);

    // A link that points down the stack (or to itself) is garbage: the walk ends there.
    stack[4] = (uint64_t)&stack[0];
    EXPECT_EQ(PlatDebugWalkStack(context, frames, 8), 2u);
    // An unreadable or misaligned frame pointer: only the context's own frame.
    for (uint64_t rbp : {(uint64_t)0x10, (uint64_t)&stack[0] + 3}) {
        context.rbp = rbp;
        ASSERT_EQ(PlatDebugWalkStack(context, frames, 8), 1u);
        EXPECT_EQ(frames[0].pc, 0x9999u);
        EXPECT_EQ(frames[0].returnAddress, 0u);
    }
    EXPECT_EQ(PlatDebugWalkStack(context, frames, 0), 0u);
}

} // namespace
