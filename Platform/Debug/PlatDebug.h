// PlatDebug.h: reading memory that may not be there, and walking a thread's frame-pointer chain.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatContext;

// Copies bytes from address into dest through the kernel, so an unmapped or protected address answers
// false instead of faulting (dest's contents are then unspecified). Async-signal-safe.
bool PlatDebugReadMemory(void* dest, const void* address, size_t bytes);

// One frame of a walk: pc is the frame's instruction, frame its frame pointer, returnAddress the caller's
// instruction and args the four stack words above the return address (0 where unreadable).
struct PlatStackFrame {
    uint64_t pc;
    uint64_t frame;
    uint64_t returnAddress;
    uint64_t args[4];
};

// Walks the rbp chain from the context (the build keeps frame pointers): frame 0 is the context's rip and
// rbp. Stops at the first frame whose link cannot be read or does not lead up the stack. Frames written,
// at most maxFrames; 0 when maxFrames is 0. Async-signal-safe.
unsigned PlatDebugWalkStack(const PlatContext& context, PlatStackFrame* frames, unsigned maxFrames);
