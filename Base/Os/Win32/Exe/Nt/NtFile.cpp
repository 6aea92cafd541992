// NtFile.cpp: files opened for overlapped I/O: opening under the sharing rules, transfers run by the
// platform's I/O threads and completed on the workers, flushes that hold back later writes, markers, waits
// for an operation, the retry of transfers refused for lack of resources, closing, and the file layer's
// part in the pool's start and stop.
#include "Base/Os/Win32/Exe/Nt/NtFile.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Kernel/PlatThread.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr unsigned OPEN_FLAGS_CONFLICT = IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READONLY;
constexpr unsigned RW_FLAGS_CONFLICT = IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC;
constexpr int32_t RETRY_BUSY_MS = 10; // the retry timer's next try while the file lock is taken
constexpr unsigned SYNC_RETRY_MS = 10;
constexpr unsigned STOP_POLL_MS = 10;
constexpr unsigned STILL_OPEN_CHARS = 516;

// The file lock guards the open files and the retry list. Where a file's own lock is held too, the
// file's lock is taken first.
CPlatCritSect s_fileLock;
LIST_DECLARE(NtFile, openLink) s_openFiles;
LIST_DECLARE(NtFile, pendLink) s_retryFiles;
std::atomic<HExeTimer> s_retryTimer{nullptr};
std::atomic<int32_t> s_flushesAndMarkers{0}; // issued and not yet run

NtFile* FileOf(NtConn* conn) {
    return (NtFile*)conn;
}

void SleepMs(unsigned ms) {
    PlatThreadSleep(ms);
}

void CheckFile(NtFile* file) {
    ASSERT(file);
    ASSERT(file->head.ioType == NT_FILE);
}

void CheckOpenFile(NtFile* file) {
    CheckFile(file);
    ASSERT(file->head.handle >= 0);
}

bool IsResourceError(unsigned code) {
    return code >= PLAT_ERROR_NO_SYSTEM_RESOURCES && code <= PLAT_ERROR_COMMITMENT_LIMIT;
}

const char* Direction(const NtFileTransfer* transfer) {
    return transfer->aio.write ? "write" : "read";
}

// ---- Opening ----

int OpenAttempt(const wchar* path, unsigned access, unsigned share, unsigned disposition, unsigned flags,
                unsigned* error) {
    const int fd = OsCreateFile(path, access, share, disposition, flags);
    *error = fd >= 0 ? 0 : NtFileMapError(OsGetLastError());
    return fd;
}

NtFile* OpenFailed(const char* function, const wchar* path, unsigned error) {
    LogMsg(LOG_ERROR, "%s: '%S' not opened (code %u)", function, PathShow(path).text, error);
    return nullptr;
}

// Makes the record of an open descriptor, which it owns from here on. Null (descriptor closed) on failure.
NtFile* MakeFile(const char* function, const wchar* path, int fd, FIoFileNotify notifyProc, unsigned* error,
                 bool unbuffered, void* userParam, uint64_t* size, uint64_t* lastWriteTime) {
    uint64_t fileSize = 0, writeTime = 0;
    if (const unsigned code = PlatAioGetInfo(fd, &fileSize, &writeTime)) {
        OsCloseFile(fd);
        *error = NtFileMapError(code);
        return OpenFailed(function, path, *error);
    }

    NtFile* file = new (MEM_ALLOC(sizeof(NtFile))) NtFile{};
    NtConnInit(&file->head, NT_FILE);
    file->head.handle = fd;
    file->head.userParam = userParam;
    file->fd = fd;
    file->notifyProc = notifyProc;
    IoPerfCounterAdd(IOPERF_FILES, 1);
    if (unbuffered) {
        const unsigned sectorSize = PlatAioSectorSize(fd);
        ASSERT(sectorSize && !(sectorSize & (sectorSize - 1)));
        file->sectorSizeMask = sectorSize - 1;
    }
    StrCopy(file->fullPath, path, MAX_PATH);
    if (!NtConnAttach(&file->head)) {
        *error = 2;
        file->notifyProc = nullptr;
        NtConnRelease(&file->head); // closes the descriptor with the record
        return OpenFailed(function, path, *error);
    }
    {
        CPlatCritSectScope files(s_fileLock);
        s_openFiles.LinkTail(file);
    }
    if (size) *size = fileSize;
    if (lastWriteTime) *lastWriteTime = writeTime;
    return file;
}

// ---- Transfers ----

void FillChunk(NtFile* file, NtFileTransfer* transfer, uint64_t offset, void* buffer, uint32_t bytes,
               bool write) {
    transfer->chunkBytes = bytes;
    PlatAioRequest& aio = transfer->aio;
    aio.port = &s_exe.port;
    aio.key = &file->head;
    aio.op = &transfer->head;
    aio.file = file->fd;
    aio.write = write;
    aio.buffer = buffer;
    aio.bytes = bytes;
    aio.offset = offset;
}

// 0 when the chunk was started: from then on a worker may complete, deliver and free it at any moment.
unsigned StartChunk(NtFileTransfer* transfer) {
    return PlatAioStart(&transfer->aio, transfer->sync ? PLAT_AIO_NOW : 0);
}

void CheckStartError(const NtFileTransfer* transfer, unsigned code) {
    if (!IsResourceError(code)) AssertFailFormat("Disk %s failed %u", Direction(transfer), code);
}

void Retry(NtFile* file, NtFileTransfer* op);

// Starts a transfer (or a chunk, or a queued one whose turn came).
void IssueTransfer(NtFile* file, NtFileTransfer* transfer) {
    const uint32_t type = transfer->head.opType;
    if (type == OP_QUEUED_FILE_WRITE || type == OP_QUEUED_FILE_READ) {
        CPlatCritSectScope scope(file->head.lock);
        transfer->head.opType = type == OP_QUEUED_FILE_WRITE ? OP_FILE_WRITE : OP_FILE_READ;
    }
    const unsigned code = StartChunk(transfer);
    if (!code) return;
    CheckStartError(transfer, code);
    Retry(file, transfer);
}

// The chunks of a synchronous transfer run one after another on the caller's thread, each tried again
// every 10 ms while the system lacks resources.
void RetrySync(NtFile* file, NtFileTransfer* op, const TArray<NtFileTransfer*>& children) {
    const unsigned count = children.Count();
    {
        CPlatCritSectScope scope(file->head.lock);
        op->head.pending += count;
        for (unsigned i = 0; i < count; ++i)
            file->head.opList.Link(&children[i]->head, LIST_LINK_BEFORE, &op->head);
    }
    // Why: the chunks come from the local array, never from op or a started chunk, which a worker may
    // deliver and free as soon as it is started.
    for (unsigned i = 0; i <= count; ++i) {
        NtFileTransfer* chunk = i ? children[i - 1] : op;
        for (unsigned code = StartChunk(chunk); code; code = StartChunk(chunk)) {
            CheckStartError(chunk, code);
            SleepMs(SYNC_RETRY_MS);
        }
    }
}

// A transfer the system refused for lack of resources: cut into chunks of at most 4 MiB (children ahead
// of their parent in the list, so that the parent, which carries the id and the notification, is
// delivered last); what cannot start now waits as a queued transfer for the retry timer or its turn.
void Retry(NtFile* file, NtFileTransfer* op) {
    const uint32_t type = op->head.opType;
    if (type != OP_FILE_READ && type != OP_FILE_WRITE)
        ASSERT_TEXT("(op->opType == OP_FILE_READ) || (op->opType == OP_FILE_WRITE)");

    TArray<NtFileTransfer*> children;
    if (!op->parent) {
        op->parent = op;
        const uint32_t total = op->record.bytes;
        if (total > NT_FILE_CHUNK_BYTES) {
            FillChunk(file, op, op->record.offset, op->record.buffer, NT_FILE_CHUNK_BYTES, op->aio.write);
            for (uint32_t done = NT_FILE_CHUNK_BYTES; done < total; done += NT_FILE_CHUNK_BYTES) {
                const uint32_t bytes =
                    total - done < NT_FILE_CHUNK_BYTES ? total - done : NT_FILE_CHUNK_BYTES;
                NtFileTransfer* child = new (MEM_ALLOC(sizeof(NtFileTransfer))) NtFileTransfer{};
                child->head.opType = type;
                child->head.overlapped.offset = op->record.offset + done;
                child->head.pending = 1;
                child->parent = op;
                child->sync = op->sync;
                child->record = {nullptr, 0, op->record.offset + done, (char*)op->record.buffer + done,
                                 bytes};
                FillChunk(file, child, child->record.offset, child->record.buffer, bytes, op->aio.write);
                file->head.refs.fetch_add(1);
                children.Add(child);
            }
        }
    }
    if (op->sync) {
        RetrySync(file, op, children);
        return;
    }

    const unsigned count = children.Count();
    // Why: held throughout, so that no chunk can be delivered (and freed) while this loop still looks at
    // the others: a chunk's completion takes this lock before anything else.
    CPlatCritSectScope scope(file->head.lock);
    op->head.pending += count;
    for (unsigned i = 0; i <= count; ++i) {
        NtFileTransfer* chunk = i ? children[i - 1] : op;
        if (i) file->head.opList.Link(&chunk->head, LIST_LINK_BEFORE, &op->head);
        const unsigned code = StartChunk(chunk);
        if (!code) continue;
        CheckStartError(chunk, code);

        const uint32_t queued = type == OP_FILE_READ ? OP_QUEUED_FILE_READ : OP_QUEUED_FILE_WRITE;
        chunk->head.opType = queued;
        for (unsigned j = i + 1; j <= count; ++j) {
            children[j - 1]->head.opType = queued;
            file->head.opList.Link(&children[j - 1]->head, LIST_LINK_BEFORE, &op->head);
        }
        const NtOp* head = file->head.opList.Head();
        bool atHead = head == &chunk->head;
        for (unsigned j = i + 1; j <= count; ++j) atHead = atHead || head == &children[j - 1]->head;
        // At the head nothing will start it in turn: the retry timer does. Why only one of these: a queued
        // transfer of another caller at the head is already being started (by the timer, or by its turn
        // coming), and the timer must not find it started under its feet.
        if (atHead) {
            {
                CPlatCritSectScope files(s_fileLock);
                s_retryFiles.LinkTail(file);
            }
            if (HExeTimer timer = s_retryTimer.load()) ExeTimerSet(timer, 0, EXE_TIMER_ONLY_EARLIER);
        }
        return;
    }
}

int32_t RetryTimerProc(void*) {
    if (!s_fileLock.TryEnter()) return RETRY_BUSY_MS;
    NtFile* file = s_retryFiles.Head();
    if (!file) {
        s_fileLock.Leave();
        return -1;
    }
    file->pendLink.Unlink();
    s_fileLock.Leave();

    // The queued transfer at the head holds a reference: the file stays while it waits.
    NtOp* head;
    {
        CPlatCritSectScope scope(file->head.lock);
        head = file->head.opList.Head();
    }
    if (!head) ASSERT_TEXT("file->opList.Head()");
    if (head->opType != OP_QUEUED_FILE_READ && head->opType != OP_QUEUED_FILE_WRITE)
        ASSERT_TEXT("(file->opList.Head()->opType == OP_QUEUED_FILE_READ) || "
                    "(file->opList.Head()->opType == OP_QUEUED_FILE_WRITE)");
    IssueTransfer(file, (NtFileTransfer*)head);
    return 0;
}

uint32_t StartTransfer(NtFile* file, bool write, uint64_t offset, void* buffer, unsigned bytes,
                       unsigned flags, void* userParam) {
    CheckOpenFile(file);
    if ((flags & RW_FLAGS_CONFLICT) == RW_FLAGS_CONFLICT)
        ASSERT_TEXT("(flags & (IO_FILE_RW_NOTIFY|IO_FILE_RW_SYNC)) != (IO_FILE_RW_NOTIFY|IO_FILE_RW_SYNC)");
    ASSERT(!(offset & file->sectorSizeMask));
    ASSERT(!(bytes & file->sectorSizeMask));
    ASSERT(!((unsigned_ptr)buffer & file->sectorSizeMask));

    NtFileTransfer* transfer = new (MEM_ALLOC(sizeof(NtFileTransfer))) NtFileTransfer{};
    transfer->head.overlapped.offset = offset;
    transfer->head.opType = write ? OP_FILE_WRITE : OP_FILE_READ;
    transfer->head.notify = (flags & IO_FILE_RW_NOTIFY) ? 1 : 0;
    transfer->head.pending = 1;
    transfer->sync = (flags & IO_FILE_RW_SYNC) != 0;
    transfer->record = {userParam, 0, offset, buffer, bytes};
    FillChunk(file, transfer, offset, buffer, bytes, write);
    file->head.refs.fetch_add(1);
    IoPerfCounterAdd(write ? IOPERF_FILE_WRITING : IOPERF_FILE_READING, (int32_t)bytes);

    uint32_t id;
    bool queued = false;
    {
        CPlatCritSectScope scope(file->head.lock);
        id = NtConnNextId(&file->head);
        transfer->head.ioId = id;
        transfer->record.ioId = id;
        file->head.opList.LinkTail(&transfer->head);
        if (write && file->queueWrites) {
            // A synchronous write is waited for at once: it cannot wait behind a flush as well.
            ASSERT(!file->queueWrites || !transfer->sync);
            transfer->head.opType = OP_QUEUED_FILE_WRITE; // the flush issues it
            queued = true;
        }
    }
    if (!queued) IssueTransfer(file, transfer);
    return id;
}

// Appends a flush or marker (taking the file's lock, or re-entering it); true when it is first in the
// list and so must be posted now, once the lock is left.
bool AppendBarrier(NtFile* file, NtOp* op, uint32_t* id) {
    CPlatCritSectScope scope(file->head.lock);
    *id = op->ioId = NtConnNextId(&file->head);
    file->head.opList.LinkTail(op);
    s_flushesAndMarkers.fetch_add(1);
    file->head.refs.fetch_add(1);
    return file->head.opList.Head() == op;
}

void CallNotify(NtFile* file, NtOp* op, unsigned code, void* record) {
    if (!op->notify) return;
    op->notify = 0;
    file->notifyProc(file, code, record, &file->head.userParam);
}

} // namespace

// ---- Opening and closing ----

unsigned NtFileMapError(unsigned systemError) {
    switch (systemError) {
    case PLAT_ERROR_SUCCESS:
        return 0;
    case PLAT_ERROR_FILE_NOT_FOUND:
        return 2;
    case PLAT_ERROR_PATH_NOT_FOUND:
    case PLAT_ERROR_INVALID_NAME:
    case PLAT_ERROR_ERRNO_FLAG | ENETUNREACH:
    case PLAT_ERROR_ERRNO_FLAG | EHOSTUNREACH:
        return 3;
    case PLAT_ERROR_ACCESS_DENIED:
    case PLAT_ERROR_FILE_EXISTS:
    case PLAT_ERROR_ALREADY_EXISTS:
        return 4;
    case PLAT_ERROR_SHARING_VIOLATION:
        return 5;
    default:
        LogMsg(LOG_PERF, "Unexpected Win32 error [%#x]", systemError);
        return 3;
    }
}

NtFile* NtFileOpen(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                   void* userParam, uint64_t* size, uint64_t* lastWriteTime) {
    if ((flags & OPEN_FLAGS_CONFLICT) == OPEN_FLAGS_CONFLICT) ASSERT_TEXT("(flags & FLAGS) != FLAGS");
    const unsigned systemFlags =
        (flags & IO_FILE_OPEN_UNBUFFERED) ? (unsigned)PLAT_FILE_FLAG_NO_BUFFERING : 0u;
    int fd = -1;
    if (flags & IO_FILE_OPEN_READONLY) {
        *error = 5;
    } else {
        const bool create = (flags & IO_FILE_OPEN_WRITE) && !(flags & IO_FILE_OPEN_EXISTING);
        fd = OpenAttempt(fullPath, PLAT_FILE_READ | PLAT_FILE_WRITE, 0,
                         create ? PLAT_FILE_OPEN_ALWAYS : PLAT_FILE_OPEN_EXISTING, systemFlags, error);
        if (fd < 0 && (flags & IO_FILE_OPEN_WRITE)) return OpenFailed("IoFileOpen", fullPath, *error);
    }
    if (fd < 0) {
        // Read-only, shared with other readers; *error keeps why it is not read-write.
        unsigned readError = 0;
        fd = OpenAttempt(fullPath, PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_EXISTING, systemFlags,
                         &readError);
        if (fd < 0) {
            *error = readError;
            return OpenFailed("IoFileOpen", fullPath, readError);
        }
    }
    return MakeFile("IoFileOpen", fullPath, fd, notifyProc, error, flags & IO_FILE_OPEN_UNBUFFERED, userParam,
                    size, lastWriteTime);
}

NtFile* NtFileOpenEx(const wchar* path, FIoFileNotify notifyProc, unsigned* error, unsigned access,
                     unsigned disposition, unsigned sharing, unsigned systemFlags, void* userParam,
                     uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(path);
    ASSERT(notifyProc);
    ASSERT(error);
    ExeInitialize(); // no front end starts the layer for this one
    const int fd = OpenAttempt(path, access, sharing, disposition, systemFlags, error);
    if (fd < 0) return OpenFailed("IoFileOpenEx", path, *error);
    return MakeFile("IoFileOpenEx", path, fd, notifyProc, error, systemFlags & PLAT_FILE_FLAG_NO_BUFFERING,
                    userParam, size, lastWriteTime);
}

void NtFileClose(NtFile* file, uint64_t truncateSize) {
    CheckOpenFile(file);
    file->head.lock.Enter();
    {
        CPlatCritSectScope files(s_fileLock);
        if (file->pendLink.IsLinked()) ASSERT_TEXT("!file->pendLink.IsLinked()");
    }
    for (NtOp* op = file->head.opList.Head(); op; op = file->head.opList.Next(op))
        if (op->pending && op->notify) ASSERT_TEXT("IoFileClose");
    if (truncateSize != IO_FILE_DONT_TRUNCATE) {
        if (const unsigned code = PlatAioTruncate(file->fd, truncateSize))
            LogMsg(LOG_ERROR, "IoFileClose: '%S' not cut to %llu bytes (error %u); its length is unchanged",
                   PathShow(file->fullPath).text, (unsigned long long)truncateSize, code);
    }
    // Why: a transfer still queued or running holds the descriptor's number; closed now, the number could
    // name another file by the time the transfer runs. It is closed with the record instead, but counts as
    // closed for other opens at once, as the program sees it closed.
    if (file->head.opList.Empty()) {
        OsCloseFile(file->fd);
        file->fd = -1;
    } else {
        PlatFileReleaseSharing(file->fd);
    }
    file->head.handle = -1;
    file->head.lock.Leave();

    {
        CPlatCritSectScope files(s_fileLock);
        if (file->pendLink.IsLinked()) ASSERT_TEXT("!file->pendLink.IsLinked()");
        file->openLink.Unlink();
    }
    NtConnRelease(&file->head); // the owner's; the record goes with the last operation delivered
}

void NtFileDestroy(NtConn* conn) {
    NtFile* file = FileOf(conn);
    OsCloseFile(file->fd);
    IoPerfCounterAdd(IOPERF_FILES, -1);
    {
        CPlatCritSectScope files(s_fileLock);
        file->openLink.Unlink();
        file->pendLink.Unlink();
    }
    file->head.opList.UnlinkAll();
    file->~NtFile();
    MemFree(file);
}

// ---- Transfers, flushes, markers and waits ----

uint32_t NtFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* userParam) {
    return StartTransfer(file, false, offset, buffer, bytes, flags, userParam);
}

uint32_t NtFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                     void* userParam) {
    return StartTransfer(file, true, offset, (void*)buffer, bytes, flags, userParam);
}

bool NtFileReadCached(NtFile* file, uint64_t offset, void* buffer, unsigned bytes) {
    CheckOpenFile(file);
    // Why not for direct files: their transfers bypass the memory this reads from.
    if (file->sectorSizeMask || file->noCachedReads.load(std::memory_order_relaxed)) return false;
    uint32_t done = 0;
    const unsigned code = PlatAioReadCached(file->fd, offset, buffer, bytes, &done);
    if (code == PLAT_ERROR_NOT_SUPPORTED) {
        LogMsg(LOG_PERF,
               "IoFileReadCached: '%S' cannot be read without waiting; its reads all go to the "
               "I/O threads",
               PathShow(file->fullPath).text);
        file->noCachedReads.store(true, std::memory_order_relaxed);
    }
    // Anything short, an error included, is left to the issued read, which reports what is wrong.
    return !code && done == bytes;
}

uint32_t NtFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam) {
    CheckOpenFile(file);
    if (truncateSize != IO_FILE_DONT_TRUNCATE && (truncateSize & file->sectorSizeMask))
        ASSERT_TEXT("(truncateSize == IO_FILE_DONT_TRUNCATE) || !(truncateSize & file->sectorSizeMask)");
    NtFileFlushOp* flush = new (MEM_ALLOC(sizeof(NtFileFlushOp))) NtFileFlushOp{};
    flush->head.opType = OP_FILE_FLUSH;
    flush->head.notify = notify ? 1 : 0;
    flush->head.pending = 1;
    flush->record.userParam = userParam;
    flush->truncateSize = truncateSize;
    uint32_t id;
    {
        CPlatCritSectScope scope(file->head.lock);
        ++file->queueWrites;
        const bool first = AppendBarrier(file, &flush->head, &id);
        flush->record.ioId = id;
        if (!first) return id; // ordered delivery runs it in turn
    }
    NtConnPost(&file->head, &flush->head, 0);
    return id;
}

uint32_t NtFileNotify(NtFile* file, unsigned notify, void* userParam) {
    CheckOpenFile(file);
    NtFileMarkerOp* marker = new (MEM_ALLOC(sizeof(NtFileMarkerOp))) NtFileMarkerOp{};
    marker->head.opType = OP_FILE_NOTIFY;
    marker->head.notify = notify ? 1 : 0;
    marker->head.pending = 1;
    marker->record.userParam = userParam;
    uint32_t id;
    {
        CPlatCritSectScope scope(file->head.lock);
        const bool first = AppendBarrier(file, &marker->head, &id);
        marker->record.ioId = id;
        if (!first) return id;
    }
    NtConnPost(&file->head, &marker->head, 0);
    return id;
}

bool NtFileWaitComplete(NtFile* file, uint32_t id, unsigned ms) {
    // First, so that a call on a worker is reported as the blocking call it is.
    AssertCanWait();
    if (!id) ASSERT_TEXT("ioId");
    CheckFile(file);
    if ((int32_t)(file->head.doneId.load() - id) >= 0) return true;
    if (!ms) return false;

    NtWaiter* waiter;
    {
        CPlatCritSectScope scope(file->head.lock);
        NtOp* op = file->head.opList.Head();
        while (op && op->ioId != id) op = file->head.opList.Next(op);
        if (!op) return true; // delivered meanwhile
        // One reference for the operation (dropped by its delivery), one for this thread.
        if (!op->signalComplete) op->signalComplete = NtWaiterCreate();
        waiter = op->signalComplete;
        waiter->refs.fetch_add(1);
    }
    const bool signalled = waiter->event.Wait(ms);
    NtWaiterRelease(waiter);
    return signalled;
}

unsigned NtFileGetSectorSize(NtFile* file) {
    CheckFile(file);
    if (!file->sectorSizeMask) ASSERT_TEXT("file->sectorSizeMask");
    return file->sectorSizeMask + 1;
}

void NtFileSetTime(NtFile* file, uint64_t lastWriteTime) {
    CheckOpenFile(file);
    unsigned code;
    {
        CPlatCritSectScope scope(file->head.lock);
        code = PlatAioSetWriteTime(file->fd, lastWriteTime);
    }
    if (code)
        LogMsg(LOG_ERROR,
               "IoFileSetTime: the last-write time of '%S' was not set (error %u); it is unchanged",
               PathShow(file->fullPath).text, code);
}

// ---- Completions (workers) ----

bool NtFileOnTransfer(NtConn* conn, NtOp* op, uint32_t bytes) {
    NtFile* file = FileOf(conn);
    NtFileTransfer* transfer = (NtFileTransfer*)op;
    if (transfer->aio.error) AssertFailFormat("Disk %s failed %u", Direction(transfer), transfer->aio.error);
    if (bytes != transfer->chunkBytes) {
        // Why: only a read past the end of the file comes up short without an error; a short write, or
        // a short read of a buffered file whose caller knows its length, would lose data unseen.
        if (!file->sectorSizeMask || transfer->aio.write || bytes > transfer->chunkBytes)
            AssertFailFormat("Disk %s failed", Direction(transfer));
        memset((char*)transfer->aio.buffer + bytes, 0, transfer->chunkBytes - bytes);
    }

    if (transfer->parent) {
        NtFileTransfer* repost = nullptr;
        {
            CPlatCritSectScope scope(conn->lock);
            NtFileTransfer* parent = transfer->parent;
            if (parent != transfer) {
                // The last child in, after the parent's own chunk: the parent is delivered now.
                if (parent->head.pending-- == 2 && !parent->parent) repost = parent;
            } else if (transfer->head.pending != 1) {
                transfer->parent = nullptr; // its own chunk is in; children are still out
                return false;
            }
        }
        if (repost) NtConnPost(conn, &repost->head, repost->chunkBytes);
    }

    CallNotify(file, op, transfer->aio.write ? NOTIFY_FILE_WRITE : NOTIFY_FILE_READ, &transfer->record);
    IoPerfCounterAdd(transfer->aio.write ? IOPERF_FILE_WRITING : IOPERF_FILE_READING,
                     -(int32_t)transfer->chunkBytes);
    return true;
}

bool NtFileOnFlush(NtConn* conn, NtOp* op, uint32_t) {
    NtFile* file = FileOf(conn);
    NtFileFlushOp* flush = (NtFileFlushOp*)op;
    int fd;
    {
        CPlatCritSectScope scope(conn->lock);
        fd = conn->handle;
    }
    // The descriptor stays open while this flush is listed, even when the file was closed meanwhile; a
    // closed file is reported as such and left alone.
    unsigned code = fd < 0 ? PLAT_ERROR_INVALID_HANDLE : PlatAioFlush(fd);
    if (fd >= 0 && flush->truncateSize != IO_FILE_DONT_TRUNCATE) {
        // Why: a failed cut is reported too (when the flush itself worked), never passed off as done.
        const unsigned truncateCode = PlatAioTruncate(fd, flush->truncateSize);
        if (!code) code = truncateCode;
    }
    flush->record.error = code ? NtFileMapError(code) : 0;

    {
        CPlatCritSectScope scope(conn->lock);
        --file->queueWrites;
        // The writes held back by this flush start now, up to the next flush.
        for (NtOp* next = conn->opList.Head(); next;) {
            NtOp* after = conn->opList.Next(next);
            if (next != op && next->opType == OP_FILE_FLUSH) break;
            if (next->opType == OP_QUEUED_FILE_WRITE) IssueTransfer(file, (NtFileTransfer*)next);
            next = after;
        }
    }
    CallNotify(file, op, NOTIFY_FILE_FLUSH, &flush->record);
    s_flushesAndMarkers.fetch_sub(1);
    return true;
}

bool NtFileOnMarker(NtConn* conn, NtOp* op, uint32_t) {
    CallNotify(FileOf(conn), op, NOTIFY_FILE_MARKER, &((NtFileMarkerOp*)op)->record);
    s_flushesAndMarkers.fetch_sub(1);
    return true;
}

bool NtFileOnQueued(NtConn* conn, NtOp* op, uint32_t) {
    IssueTransfer(FileOf(conn), (NtFileTransfer*)op);
    return true;
}

// ---- The layer's start and stop ----

void NtFileStartup() {
    NtBackEnd backEnd = {};
    backEnd.handlers[OP_FILE_READ] = NtFileOnTransfer;
    backEnd.handlers[OP_FILE_WRITE] = NtFileOnTransfer;
    backEnd.handlers[OP_FILE_NOTIFY] = NtFileOnMarker;
    backEnd.handlers[OP_FILE_FLUSH] = NtFileOnFlush;
    backEnd.handlers[OP_QUEUED_FILE_WRITE] = NtFileOnQueued;
    backEnd.handlers[OP_QUEUED_FILE_READ] = NtFileOnQueued;
    backEnd.destroyFile = NtFileDestroy;
    NtMergeBackEnd(backEnd);

    if (s_retryTimer.load()) return;
    HExeTimer timer;
    ExeTimerCreate(&timer, RetryTimerProc, -1, nullptr, PropContextNone());
    s_retryTimer.store(timer);
}

void NtFileShutdown(unsigned ms) {
    const uint32_t start = ExeGetMs();
    for (;;) {
        bool busy;
        {
            CPlatCritSectScope files(s_fileLock);
            busy = !s_retryFiles.Empty();
        }
        busy = busy || s_flushesAndMarkers.load() || IoPerfCounterGet(IOPERF_FILE_READING) ||
               IoPerfCounterGet(IOPERF_FILE_WRITING);
        if (!busy) break;
        if (ms != EXE_WAIT_INFINITE && ExeGetMs() - start >= ms) {
            LogMsg(LOG_ERROR, "ExeShutdown: file operations still outstanding after %u ms; stopping anyway",
                   ms);
            break;
        }
        SleepMs(STOP_POLL_MS);
    }
    PlatAioStop();

    NtFile* file;
    {
        CPlatCritSectScope files(s_fileLock);
        file = s_openFiles.Head();
        if (file) file->openLink.Unlink();
    }
    if (file) {
        // Every file must be closed before the process ends: one left open is a leak of its owner.
        char text[STILL_OPEN_CHARS + 1];
        StrPrintf(text, sizeof(text), "Error: file '%S' still open", PathShow(file->fullPath).text);
        AssertFail(text, __FILE__, __LINE__);
    }
}

void NtFileDeleteRetryTimer() {
    if (HExeTimer timer = s_retryTimer.exchange(nullptr)) ExeTimerDelete(timer, EXE_TIMER_WAIT);
}
