// PlatDumpFile.cpp: buffered writes through open/write/close, usable inside a signal handler.
#include "Platform/Debug/PlatDumpFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Loops because write may take only part of the bytes. Once failed is set, later calls write
// nothing, so the file never continues after a gap.
void WriteAll(PlatDumpFile* file, const uint8_t* bytes, size_t count) {
    while (count && !file->failed) {
        ssize_t written = write(file->fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, since retrying it could loop forever.
        if (written <= 0) {
            file->failed = true;
            return;
        }
        bytes += written;
        count -= (size_t)written;
    }
}

void Flush(PlatDumpFile* file) {
    WriteAll(file, file->buffer, file->used);
    // Emptied even after a failed write, so the buffer has room for whatever comes next.
    file->used = 0;
}

} // namespace

bool PlatDumpFileOpen(PlatDumpFile* file, const char* nativePath, PlatDumpFileMode mode) {
    int savedErrno = errno;
    file->failed = false;
    file->used = 0;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == PLAT_DUMP_FILE_CREATE) {
        // Why: truncating would keep an old file's wider mode; a file created anew gets 0600.
        unlink(nativePath);
        flags |= O_TRUNC;
    } else {
        flags |= O_APPEND;
    }
    do file->fd = open(nativePath, flags, 0600);
    while (file->fd < 0 && errno == EINTR);
    // Restored because a signal handler must leave the interrupted code's errno unchanged.
    errno = savedErrno;
    return file->fd >= 0;
}

void PlatDumpFileWrite(PlatDumpFile* file, const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // With used at 4090, a count of 10 gives 4100 > 4096: the 4090 bytes go out first and the ten
    // start the buffer afresh. A sum of exactly 4096 stays buffered.
    if (file->used + count > sizeof(file->buffer)) {
        Flush(file);
        // Larger than the whole buffer: written directly, in order because the flush came first.
        if (count > sizeof(file->buffer)) {
            WriteAll(file, p, count);
            return;
        }
    }
    memcpy(file->buffer + file->used, p, count);
    file->used += (uint32_t)count;
}

void PlatDumpFileWriteU16(PlatDumpFile* file, uint16_t value) {
    uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    PlatDumpFileWrite(file, bytes, sizeof(bytes));
}

void PlatDumpFileWriteU32(PlatDumpFile* file, uint32_t value) {
    uint8_t bytes[4];
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (unsigned i = 0; i < 4; ++i) bytes[i] = (uint8_t)(value >> (8 * i));
    PlatDumpFileWrite(file, bytes, sizeof(bytes));
}

void PlatDumpFileWriteU64(PlatDumpFile* file, uint64_t value) {
    uint8_t bytes[8];
    for (unsigned i = 0; i < 8; ++i) bytes[i] = (uint8_t)(value >> (8 * i));
    PlatDumpFileWrite(file, bytes, sizeof(bytes));
}

bool PlatDumpFileClose(PlatDumpFile* file) {
    // Covers a failed open and a second close, as fd is then negative.
    if (file->fd < 0) return false;
    int savedErrno = errno;
    Flush(file);
    if (close(file->fd) != 0) file->failed = true;
    file->fd = -1;
    errno = savedErrno;
    return !file->failed;
}
