// PlatMemory.cpp: pages through mmap, figures from sysinfo and /proc.
#include "Platform/Kernel/PlatMemory.h"

#include <cstdio>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

// Maps and unmaps private anonymous pages, and fills a status record from sysinfo, which two /proc
// readers then refine. Each reader answers 0 when it gets no figure, and nothing is cached between
// calls.
void* PlatVirtualAlloc(size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void PlatVirtualFree(void* pages, size_t bytes) {
    if (pages) munmap(pages, bytes);
}

static uint64_t ReadMemAvailable() {
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[128];
    unsigned long long kib = 0;
    while (fgets(line, sizeof(line), f))
        if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
    fclose(f);
    // Still 0 when no line matched. The kernel writes this figure in KiB, so 2048 becomes 2097152
    // bytes.
    return (uint64_t)kib * 1024;
}

static uint64_t ReadProcessVirtualSize() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    // The first field of statm is the total program size in pages, hence the scaling by page size
    // below.
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
    return (uint64_t)pages * (uint64_t)sysconf(_SC_PAGESIZE);
}

void PlatMemoryGetStatus(PlatMemoryStatus* status) {
    *status = {};
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; if it fails, the zeros set above remain.
        status->totalPhys = (uint64_t)info.totalram * info.mem_unit;
        status->availPhys = (uint64_t)info.freeram * info.mem_unit;
        status->totalSwap = (uint64_t)info.totalswap * info.mem_unit;
        status->availSwap = (uint64_t)info.freeswap * info.mem_unit;
    }
    // MemAvailable includes reclaimable cache, which freeram leaves out; on 0 the sysinfo figure
    // stays.
    if (uint64_t available = ReadMemAvailable()) status->availPhys = available;
    // Why: a 64-bit process on x86_64 has 128 TiB of user address space.
    status->totalVirtual = (uint64_t)1 << 47;
    status->availVirtual = status->totalVirtual - ReadProcessVirtualSize();
}
