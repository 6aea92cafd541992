// PlatSystem.h: figures about the machine: its name, addresses, processors and operating system.
#pragma once

#include <cstdint>

// The machine's host name, cut to chars - 1 and terminated; characters written, 0 when it has none.
// Async-signal-safe.
unsigned PlatSystemGetComputerName(char* dest, unsigned chars);

// IPv4 addresses (network byte order) of the interfaces that are up, loopback left out, in the system's
// order; at most max written; the number written, 0 when none or on failure. Uses the heap: not for
// signal handlers.
unsigned PlatSystemGetIpv4Addresses(uint32_t* addresses, unsigned max);

// Processors online, at least 1.
unsigned PlatSystemGetProcessorCount();

struct PlatCpuId {
    char vendor[13];    // the 12-character vendor identification, terminated
    uint32_t signature; // processor signature: stepping bits 0-3, model 4-7, family 8-11, extended above
};
void PlatSystemGetCpuId(PlatCpuId* cpu); // async-signal-safe

// Major and minor version of the running kernel (its release "6.1.0-..." gives 6 and 1); false when the
// release cannot be read. Async-signal-safe.
bool PlatSystemGetOsVersion(unsigned* major, unsigned* minor);

// Whether the operating system runs 64-bit programs (always so for this build).
bool PlatSystemIs64Bit();

// The four registers (eax, ebx, ecx, edx) of a cpuid leaf; false (all 0) when the processor does not
// report that leaf (basic leaves above leaf 0's maximum, extended ones above 0x80000000's). Any thread.
bool PlatSystemCpuIdLeaf(unsigned leaf, uint32_t regs[4]);
uint64_t PlatSystemReadTsc(); // the processor's time-stamp counter

// Third number of the kernel release ("6.1.27-..." gives 27); 0 when it has none. Any thread.
unsigned PlatSystemGetOsBuild();

// The user's login name (password database, else $USER), cut to bytes - 1 and terminated; bytes written,
// 0 when none. Any thread.
unsigned PlatSystemGetUserName(char* dest, unsigned bytes);

// True when the process runs as the system's administrator (root). Any thread.
bool PlatSystemIsAdmin();

// Fills dest with bytes from the system's random source; false (dest zeroed) when it fails. Any thread.
bool PlatSystemGetRandom(void* dest, unsigned bytes);
