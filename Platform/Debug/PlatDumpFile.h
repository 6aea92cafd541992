// PlatDumpFile.h: a file written from the crash path: no heap, no stdio, numbers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatDumpFile {
    int fd;
    bool failed; // a write or the flush went wrong
    uint32_t used;
    uint8_t buffer[4096];
};

enum PlatDumpFileMode {
    PLAT_DUMP_FILE_CREATE, // always a new file: an old one is removed first
    PLAT_DUMP_FILE_APPEND, // created if missing, else written at its end
};

// Opens nativePath (UTF-8) for writing; a file it creates gets mode 0600, because what it holds (raw
// stack, typed text) is the player's. False when it cannot be opened. Async-signal-safe.
bool PlatDumpFileOpen(PlatDumpFile* file, const char* nativePath, PlatDumpFileMode mode);

void PlatDumpFileWrite(PlatDumpFile* file, const void* bytes, size_t count);
void PlatDumpFileWriteU16(PlatDumpFile* file, uint16_t value); // little-endian
void PlatDumpFileWriteU32(PlatDumpFile* file, uint32_t value); // little-endian
void PlatDumpFileWriteU64(PlatDumpFile* file, uint64_t value); // little-endian

// Flushes and closes; true when every byte reached the file. Async-signal-safe.
bool PlatDumpFileClose(PlatDumpFile* file);
