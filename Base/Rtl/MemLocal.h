// MemLocal.h: the allocator's seam for tests and benchmarks: the heap underneath.
#pragma once

#include "Base/Rtl/Mem.h"

// Test seam: the heap underneath. Null restores the C heap. Set it only while no other thread allocates.
struct MemHeap {
    void* (*alloc)(size_t bytes);
    void* (*realloc)(void* block, size_t bytes);
    void (*free)(void* block);
    size_t (*usableSize)(void* block);
};
void MemSetHeap(const MemHeap* heap);
