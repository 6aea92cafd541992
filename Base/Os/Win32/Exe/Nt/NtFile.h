// NtFile.h: the I/O layer's file back end: the file record, its operations, the procedures behind the
// file slots of the table, its completion handlers, and its part in the layer's start and stop.
#pragma once

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Path.h"
#include "Platform/Aio/PlatAio.h"

// A file opened through the layer. The connection head comes first: the completion engine sees a
// file as its NtConn.
struct NtFile {
    NtConn head;              // ioType NT_FILE; handle -1 once closed
    FIoFileNotify notifyProc; // null once the open failed
    TLink<NtFile> openLink;   // in the open files (under the file lock)
    TLink<NtFile> pendLink;   // in the files waiting for the retry timer (under the file lock)
    uint32_t queueWrites;     // flushes issued and not yet run; new writes wait behind them
    uint32_t sectorSizeMask;  // sector size - 1 for an unbuffered file, else 0
    int fd;                   // closed when the last transfer that may use it is gone
    // The system cannot read this file without waiting: not asked again.
    std::atomic<bool> noCachedReads;
    wchar fullPath[MAX_PATH];
};

// A read or a write, or one chunk of one split after the system ran short of resources.
struct NtFileTransfer {
    NtOp head;
    NtFileTransfer* parent; // null until split or retried; the parent points to itself
    uint32_t chunkBytes;    // this chunk's length
    bool sync;              // done before the issuing call returns
    IoFileRwRecord record;  // the whole transfer (a chunk's own part for a child)
    PlatAioRequest aio;     // this chunk's system transfer
};

struct NtFileFlushOp {
    NtOp head;
    IoFileFlushRecord record;
    uint64_t truncateSize; // IO_FILE_DONT_TRUNCATE for none
};

struct NtFileMarkerOp {
    NtOp head;
    IoFileMarkerRecord record;
};

// Transfers larger than this are cut into chunks of this size once the system refused one for lack of
// resources.
constexpr uint32_t NT_FILE_CHUNK_BYTES = 4u << 20;

// ---- The file slots of the table (see the front ends in Exe.h) ----

NtFile* NtFileOpen(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                   void* userParam, uint64_t* size, uint64_t* lastWriteTime);
// As NtFileOpen with the platform's own access, disposition, sharing and flag words (PlatFile.h); starts
// the layer first. Null with the code in *error.
NtFile* NtFileOpenEx(const wchar* path, FIoFileNotify notifyProc, unsigned* error, unsigned access,
                     unsigned disposition, unsigned sharing, unsigned systemFlags, void* userParam,
                     uint64_t* size, uint64_t* lastWriteTime);
void NtFileClose(NtFile* file, uint64_t truncateSize);
uint32_t NtFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* userParam);
uint32_t NtFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                     void* userParam);
uint32_t NtFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam);
bool NtFileReadCached(NtFile* file, uint64_t offset, void* buffer, unsigned bytes);
unsigned NtFileGetSectorSize(NtFile* file); // bytes; asserts for a buffered file
bool NtFileWaitComplete(NtFile* file, uint32_t id, unsigned ms);
uint32_t NtFileNotify(NtFile* file, unsigned notify, void* userParam);
// Sets the last-write time (a file time); a failure is logged at Error and changes nothing.
void NtFileSetTime(NtFile* file, uint64_t lastWriteTime);

// ---- Completion handlers and the record's end (the engine's back-end table) ----

bool NtFileOnTransfer(NtConn* conn, NtOp* op, uint32_t bytes); // false while chunks of it are still out
bool NtFileOnFlush(NtConn* conn, NtOp* op, uint32_t bytes);
bool NtFileOnMarker(NtConn* conn, NtOp* op, uint32_t bytes);
bool NtFileOnQueued(NtConn* conn, NtOp* op, uint32_t bytes); // a queued transfer's turn: issues it
void NtFileDestroy(NtConn* conn);

// ---- The layer's start and stop ----

// Puts the completion handlers above into the engine's empty slots and creates the retry timer,
// unscheduled. One step of the pool's start.
void NtFileStartup();
// Waits (up to ms, EXE_WAIT_INFINITE for ever) until no file operation is outstanding, stops the I/O
// threads, then fails fatally ("Error: file '%S' still open") for a file still open. First step of the
// pool's stop.
void NtFileShutdown(unsigned ms);
// Deletes the retry timer (waiting while it runs). Last step of the pool's stop.
void NtFileDeleteRetryTimer();

// The open code (0, 2, 3, 4 or 5) of a system error code; an unexpected one is logged at Perf and is 3.
unsigned NtFileMapError(unsigned systemError);
