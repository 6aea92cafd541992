// Mem.h: the process's one allocator, a thin front end over the C heap; every call names its call site.
#pragma once

#include "Base/Rtl/Types.h"

// A request must be strictly below this many bytes.
constexpr unsigned MAX_ALLOC = 0x7FFFFFFF;

// Flag bits of the allocation calls.
enum : unsigned {
    MEM_FLAG_IN_PLACE = 1, // MemRealloc of an existing block: resize in place or fail, never move
    MEM_FLAG_ZERO = 2,     // zero-fill a newly obtained block
};

// New block of at least bytes, any thread; never null: running out of memory ends the process.
// bytes >= MAX_ALLOC is a fatal assertion.
void* MemAlloc(unsigned bytes, unsigned flags, const char* file, int line);

// Resizes block (null: as MemAlloc). With MEM_FLAG_IN_PLACE answers null and leaves the block unchanged
// when it cannot grow where it is. Added bytes are never zeroed.
void* MemRealloc(void* block, unsigned bytes, unsigned flags, const char* file, int line);

// MemAlloc of bytes followed by a copy of bytes from source.
void* MemDup(const void* source, unsigned bytes, unsigned flags, const char* file, int line);

void MemFree(void* block);           // null is ignored
unsigned MemSize(const void* block); // usable bytes as the heap reports them

void MemCopy(void* dest, const void* source, unsigned bytes); // ranges must not overlap
int MemCompare(const void* a, const void* b, unsigned bytes); // -1, 0 or 1; bytes compare unsigned
void MemSet(void* dest, unsigned char value, unsigned bytes);
void MemZero(void* dest, unsigned bytes);
void MemZeroSecure(void* buffer, unsigned bytes); // not removed by the compiler; for secrets

// Never returns: writes the out-of-memory report and ends the process. Also for memory obtained elsewhere.
[[noreturn]] void MemOutOfMemory(const char* file, int line);

void MemSetCrashing(); // a crash report is being written: no leak report at exit
bool MemIsCrashing();

// Runs the live-block report into fileName (in the current folder). This heap keeps no list of live
// blocks, so nothing is enumerated and no file is created.
void MemReportLiveBlocks(const char* fileName, bool showMessages);

// Memory figures in mebibytes, and the memory load in percent.
struct MemStatus {
    uint32_t totalPhys;
    uint32_t availPhys;
    uint32_t totalPageFile;
    uint32_t availPageFile;
    uint32_t totalVirtual;
    uint32_t availVirtual;
    uint32_t memoryLoad;
};
void MemGetStatus(MemStatus* status);

// Allocation with the caller's own file and line.
#define MEM_ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
