// Mem.cpp: the allocator front end, the global operator new and delete, and the out-of-memory path.
#include "Base/Rtl/Mem.h"

#include "Base/Rtl/Assert.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "Base/Rtl/MemLocal.h"
#include "Platform/Kernel/PlatMemory.h"
#include "Platform/Kernel/PlatSleep.h"
#include "Platform/Process/PlatExit.h"

namespace {

size_t CHeapUsableSize(void* block) {
    return malloc_usable_size(block);
}

const MemHeap s_cHeap = {malloc, realloc, free, CHeapUsableSize};

// Why: read on every allocation from every thread, and swapped only by tests.
std::atomic<const MemHeap*> s_heap{&s_cHeap};

std::atomic<bool> s_crashing{false};
std::atomic<uint32_t> s_outOfMemory{0};
thread_local bool t_reportingOutOfMemory = false;

const MemHeap& Heap() {
    return *s_heap.load(std::memory_order_relaxed);
}

void* TakeBlock(unsigned bytes, unsigned flags, const char* file, int line) {
    void* block = Heap().alloc(bytes);
    if (!block) MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO) memset(block, 0, bytes);
    return block;
}

} // namespace

void* MemAlloc(unsigned bytes, unsigned flags, const char* file, int line) {
    if (bytes > MAX_ALLOC - 1) AssertFail("bytes < MAX_ALLOC", __FILE__, __LINE__);
    return TakeBlock(bytes, flags, file, line);
}

void* MemRealloc(void* block, unsigned bytes, unsigned flags, const char* file, int line) {
    if (bytes > MAX_ALLOC - 1) AssertFail("bytes < MAX_ALLOC", __FILE__, __LINE__);
    if (!block) return TakeBlock(bytes, flags, file, line);
    if (flags & MEM_FLAG_IN_PLACE)
        // Why: the C heap cannot grow a block where it stands, so "in place" means the block is already big
        // enough; anything else fails and the caller copies.
        return Heap().usableSize(block) >= bytes ? block : nullptr;
    void* moved = Heap().realloc(block, bytes ? bytes : 1);
    if (!moved) MemOutOfMemory(file, line);
    return moved;
}

void* MemDup(const void* source, unsigned bytes, unsigned flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    memcpy(block, source, bytes);
    return block;
}

void MemFree(void* block) {
    if (block) Heap().free(block);
}

unsigned MemSize(const void* block) {
    return (unsigned)Heap().usableSize(const_cast<void*>(block));
}

// Why: the C library forbids null pointers even for 0 bytes, and empty arrays have null blocks.
void MemCopy(void* dest, const void* source, unsigned bytes) {
    if (bytes) memcpy(dest, source, bytes);
}

int MemCompare(const void* a, const void* b, unsigned bytes) {
    if (!bytes) return 0;
    int result = memcmp(a, b, bytes);
    return (result > 0) - (result < 0);
}

void MemSet(void* dest, unsigned char value, unsigned bytes) {
    if (bytes) memset(dest, value, bytes);
}

void MemZero(void* dest, unsigned bytes) {
    MemSet(dest, 0, bytes);
}

void MemZeroSecure(void* buffer, unsigned bytes) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    while (bytes--) *p++ = 0;
}

void MemOutOfMemory(const char* file, int line) {
    if (s_outOfMemory.exchange(1)) {
        // Why: the report of the first failure ends the process; a second failure inside that report must
        // not wait for itself.
        if (t_reportingOutOfMemory) PlatProcessExitNow(1);
        for (;;) PlatThreadSleep(1000);
    }
    t_reportingOutOfMemory = true;
    MemReportLiveBlocks("MemErr.log", false);
    AssertFail("Out of memory", file, line);
}

void MemSetCrashing() {
    s_crashing.store(true);
}

bool MemIsCrashing() {
    return s_crashing.load();
}

void MemReportLiveBlocks(const char*, bool) {}

void MemGetStatus(MemStatus* status) {
    PlatMemoryStatus s;
    PlatMemoryGetStatus(&s);
    auto mib = [](uint64_t bytes) { return (uint32_t)(bytes >> 20); };
    status->totalPhys = mib(s.totalPhys);
    status->availPhys = mib(s.availPhys);
    status->totalPageFile = mib(s.totalSwap);
    status->availPageFile = mib(s.availSwap);
    status->totalVirtual = mib(s.totalVirtual);
    status->availVirtual = mib(s.availVirtual);
    status->memoryLoad = s.totalPhys ? (uint32_t)(100 - s.availPhys * 100 / s.totalPhys) : 0;
}

void MemSetHeap(const MemHeap* heap) {
    s_heap.store(heap ? heap : &s_cHeap);
}

// Why: every allocation of the process goes through the one allocator, so every form of new and delete
// does too (a form left to the C++ runtime would free blocks it did not take).
namespace {
unsigned NewBytes(size_t bytes) {
    return bytes > MAX_ALLOC ? MAX_ALLOC : (unsigned)bytes;
}

void* NewAligned(size_t bytes, std::align_val_t alignment) {
    size_t align = (size_t)alignment;
    if (bytes > MAX_ALLOC - 1) AssertFail("bytes < MAX_ALLOC", __FILE__, __LINE__);
    void* block = aligned_alloc(align, (bytes + align - 1) / align * align);
    if (!block) MemOutOfMemory(__FILE__, __LINE__);
    return block;
}
} // namespace

void* operator new(size_t bytes) {
    return MemAlloc(NewBytes(bytes), 0, __FILE__, __LINE__);
}
void* operator new[](size_t bytes) {
    return operator new(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return operator new(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return operator new(bytes);
}
void* operator new(size_t bytes, std::align_val_t alignment) {
    return NewAligned(bytes, alignment);
}
void* operator new[](size_t bytes, std::align_val_t alignment) {
    return NewAligned(bytes, alignment);
}
void operator delete(void* block) noexcept {
    MemFree(block);
}
void operator delete[](void* block) noexcept {
    MemFree(block);
}
void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}
// Aligned blocks come from the C heap directly, whatever heap the test seam installed.
void operator delete(void* block, std::align_val_t) noexcept {
    free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    free(block);
}
