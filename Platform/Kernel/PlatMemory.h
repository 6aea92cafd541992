// PlatMemory.h: pages straight from the system (not the heap) and the system's memory figures.
#pragma once

#include <cstddef>
#include <cstdint>

// Committed read-write pages, zero-filled; null when the system refuses. Async-signal-safe.
void* PlatVirtualAlloc(size_t bytes);
void PlatVirtualFree(void* pages, size_t bytes); // bytes as given to PlatVirtualAlloc; null is ignored

struct PlatMemoryStatus {
    uint64_t totalPhys, availPhys;       // bytes of RAM
    uint64_t totalSwap, availSwap;       // bytes of swap
    uint64_t totalVirtual, availVirtual; // bytes of the process's address space
};
void PlatMemoryGetStatus(PlatMemoryStatus* status);
