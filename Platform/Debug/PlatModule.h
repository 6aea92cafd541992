// PlatModule.h: the modules (executable and shared libraries) loaded in the process, and symbol lookup.
#pragma once

#include <cstdint>

struct PlatModule {
    uint64_t base;    // load address: where its ELF header is mapped
    uint64_t size;    // bytes from base to the end of its last file mapping
    const char* path; // full path, or a kernel name such as "[vdso]"; valid during the visit only
};

// Calls visit for each loaded module in address order until it answers false. Reads /proc/self/maps with
// plain system calls: async-signal-safe, no heap. False when the list cannot be read.
bool PlatModuleEnum(bool (*visit)(void* param, const PlatModule& module), void* param);

// Bounds of the mapping that holds address (for a thread's stack: the whole stack); false when none
// does or the map cannot be read. Async-signal-safe.
bool PlatModuleFindRegion(uint64_t address, uint64_t* start, uint64_t* end);

struct PlatSymbol {
    const char* modulePath; // null when no module holds the address
    uint64_t moduleBase;
    const char* name; // exported symbol, null when the module exports none there
    uint64_t address; // the symbol's address (0 without a name)
};

// Symbol of the code at address, through the dynamic loader (only exported symbols have names). False
// when no module holds it. Safe in a crash handler once PlatModulePrepare has run, unless the crash
// happened inside the loader itself.
bool PlatModuleFindSymbol(uint64_t address, PlatSymbol* symbol);

// Resolves what the lookup needs ahead of time and notes the executable's load address. Call it outside
// signal handlers (start-up); calling it again does no harm.
void PlatModulePrepare();

// The executable's load address as noted by PlatModulePrepare; 0 before it ran.
uint64_t PlatModuleExeBase();
