// PlatAio.h: file transfers at 64-bit offsets, run on the platform's own I/O threads (or on the caller's)
// and posted, once done, to a completion queue; and the descriptor calls that go with them: flush, size,
// last-write time, and the alignment of direct transfers.
#pragma once

#include "Platform/Kernel/PlatCompletion.h"

#include <cstdint>

// One transfer. The caller owns it and fills the first group; it must stay alive, untouched, from
// PlatAioStart until its completion has been taken from the queue. Once the completion is posted the
// platform never touches it again.
struct PlatAioRequest {
    CPlatCompletionQueue* port; // receives (transferred, key, op)
    void* key;
    void* op;
    int file;     // descriptor, open for the direction asked
    bool write;   // pwrite, else pread
    void* buffer; // bytes long; aligned as the descriptor needs for direct transfers
    uint32_t bytes;
    uint64_t offset;

    // Filled by the platform before it posts.
    uint32_t transferred; // fewer than bytes: the end of the file (a read) or an error
    unsigned error;       // 0, or the system error code that stopped the transfer (Platform/Error)
    PlatAioRequest* next; // the I/O threads' queue
};

// Flags of PlatAioStart.
constexpr unsigned PLAT_AIO_NOW = 1; // run on the calling thread, before returning; else on an I/O thread

// Starts the transfer. 0: its completion will be posted (with PLAT_AIO_NOW, it already was). Otherwise a
// system error code and nothing was started or posted: PLAT_ERROR_NO_SYSTEM_RESOURCES when no I/O thread
// could be started, or what the test seam answered. Starts the I/O threads on first use. Any thread.
unsigned PlatAioStart(PlatAioRequest* request, unsigned flags);
// Ends the I/O threads once every transfer queued has run; the next PlatAioStart starts them again. Not on
// an I/O thread; not while another thread starts transfers.
void PlatAioStop();

// Copies what of bytes bytes at offset is in memory already, from the start of the range, on the calling
// thread and never waiting for the disk: 0 with the bytes copied in *transferred (fewer when the rest would
// need the disk or the file ends there), or the system error code (PLAT_ERROR_NOT_SUPPORTED where the system
// cannot read this way) with *transferred what was copied before. Any thread.
unsigned PlatAioReadCached(int file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* transferred);

// fsync: 0, or the system error code.
unsigned PlatAioFlush(int file);
// Cuts or extends the file to size bytes: 0, or the system error code.
unsigned PlatAioTruncate(int file, uint64_t size);
// Size in bytes and last write as a file time (100 ns units since 1601): 0, or the system error code.
unsigned PlatAioGetInfo(int file, uint64_t* size, uint64_t* writeTime);
// Sets the last write (file time, as above); the access time stays. 0, or the system error code.
unsigned PlatAioSetWriteTime(int file, uint64_t writeTime);
// The alignment (a power of two) of offsets, lengths and buffers of direct transfers on this file: what
// the file system reports, else its block size; 4096 when neither can be read.
unsigned PlatAioSectorSize(int file);
