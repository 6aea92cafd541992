// PlatAio.cpp: pread and pwrite on a few I/O threads fed by one queue, each finished transfer posted to
// its completion queue; fsync, ftruncate, futimens and the direct-transfer alignment of a descriptor.
#include "Platform/Aio/PlatAio.h"

#include "Base/Rtl/Log.h"
#include "Platform/Aio/PlatAioLocal.h"
#include "Platform/Error/PlatError.h"
#include "Platform/Kernel/PlatThread.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/stat.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Why fixed: transfers of one file may run side by side, and a few threads keep a disk busy without
// depending on the machine the program happens to run on.
constexpr unsigned IO_THREADS = 4;
// Looks at the queue this many times before the spinning I/O thread goes to sleep.
constexpr unsigned QUEUE_SPIN_LOOKS = 4000;
constexpr unsigned FALLBACK_SECTOR_SIZE = 4096;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t UNIX_EPOCH_FILE_SECONDS = 11644473600ull;
constexpr uint64_t FILE_TIME_PER_SECOND = 10000000ull;

pthread_mutex_t s_queueLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_wake = PTHREAD_COND_INITIALIZER;
PlatAioRequest* s_head = nullptr; // first in, first out
PlatAioRequest* s_tail = nullptr;
unsigned s_count = 0;    // requests queued
unsigned s_sleepers = 0; // I/O threads asleep on s_wake
unsigned s_signals = 0;  // wake-ups sent that no sleeper has woken from yet
bool s_stop = false;
PlatThread* s_threads[IO_THREADS] = {};
unsigned s_threadCount = 0;
// Read by the spinning I/O thread without the lock: kept off the lock's cache line.
alignas(64) std::atomic<unsigned> s_queued{0};
std::atomic<bool> s_spinning{false};

std::atomic<FPlatAioRefuse> s_refuse{nullptr};

// Clears O_DIRECT when the descriptor has it: true when there was something to clear.
bool DropDirect(int file) {
    const int flags = fcntl(file, F_GETFL);
    if (flags < 0 || !(flags & O_DIRECT)) return false;
    return fcntl(file, F_SETFL, flags & ~O_DIRECT) == 0;
}

void Transfer(PlatAioRequest* request) {
    uint32_t done = 0;
    unsigned error = 0;
    while (done < request->bytes) {
        char* at = (char*)request->buffer + done;
        const size_t rest = request->bytes - done;
        const off_t offset = (off_t)(request->offset + done);
        const ssize_t moved =
            request->write ? pwrite(request->file, at, rest, offset) : pread(request->file, at, rest, offset);
        if (moved < 0) {
            if (errno == EINTR) continue;
            // A direct read that came up short at the end of the file goes on at an offset that is not
            // aligned: that is the end, not a failure.
            if (errno == EINVAL && done && !request->write) break;
            // Why: some file systems accept O_DIRECT at open and refuse the transfer; the file then goes
            // through the cache, which callers that keep the alignment rules cannot tell apart.
            if (errno == EINVAL && !done && DropDirect(request->file)) continue;
            error = PlatErrorFromErrno(errno);
            break;
        }
        if (moved == 0) break; // the end of the file
        done += (uint32_t)moved;
    }
    request->transferred = done;
    request->error = error;
}

// Runs the transfer and posts it; the request belongs to whoever takes the completion from then on.
void RunAndPost(PlatAioRequest* request) {
    Transfer(request);
    CPlatCompletionQueue* port = request->port;
    void* op = request->op;
    if (!port->Post(request->transferred, request->key, op))
        LogMsg(LOG_ERROR, "PlatAio: the completion queue is closed; the completion of %p is lost", op);
}

// Under s_queueLock: whether a sleeping I/O thread needs a wake-up, counting it. Why: none is sent while a
// thread spins (it looks at the queue under the lock before it sleeps) or while enough are on their way.
bool NoteWake() {
    if (s_spinning.load(std::memory_order_relaxed) || s_sleepers <= s_signals) return false;
    ++s_signals;
    return true;
}

// Why: a caller that waits for one transfer before it starts the next has it ready within microseconds
// of the last completion; one I/O thread looks for it without the lock, saving its sleep and the
// starter's wake-up call. Only one, so that the lookers do not crowd the lock the starters need.
void Spin() {
    bool expected = false;
    if (!s_spinning.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    for (unsigned i = 0; i < QUEUE_SPIN_LOOKS && !s_queued.load(std::memory_order_relaxed); ++i)
        __builtin_ia32_pause();
    // Cleared before the lock is taken: a starter that still saw it set skipped its wake-up.
    s_spinning.store(false, std::memory_order_release);
}

unsigned IoThreadProc(void*) {
    for (;;) {
        if (!s_queued.load(std::memory_order_relaxed)) Spin();
        pthread_mutex_lock(&s_queueLock);
        while (!s_head && !s_stop) {
            ++s_sleepers;
            pthread_cond_wait(&s_wake, &s_queueLock);
            --s_sleepers;
            if (s_signals) --s_signals;
        }
        PlatAioRequest* request = s_head;
        if (!request) {
            pthread_mutex_unlock(&s_queueLock);
            return 0;
        }
        s_head = request->next;
        if (!s_head) s_tail = nullptr;
        s_queued.store(--s_count, std::memory_order_relaxed);
        const bool wake = s_head && NoteWake(); // more waiting: another thread takes the next
        pthread_mutex_unlock(&s_queueLock);
        if (wake) pthread_cond_signal(&s_wake);
        RunAndPost(request);
    }
}

// Under s_queueLock.
void StartThreads() {
    while (s_threadCount < IO_THREADS) {
        PlatThread* thread = PlatThreadCreate(IoThreadProc, nullptr, "FileIo", false, nullptr);
        if (!thread) break;
        s_threads[s_threadCount++] = thread;
    }
}

uint64_t ToFileTime(int64_t seconds, uint32_t nanoseconds) {
    return ((uint64_t)seconds + UNIX_EPOCH_FILE_SECONDS) * FILE_TIME_PER_SECOND + nanoseconds / 100;
}

unsigned LastError() {
    return PlatErrorFromErrno(errno);
}

} // namespace

unsigned PlatAioStart(PlatAioRequest* request, unsigned flags) {
    if (FPlatAioRefuse refuse = s_refuse.load(std::memory_order_acquire)) {
        if (const unsigned code = refuse(request)) return code;
    }
    request->transferred = 0;
    request->error = 0;
    request->next = nullptr;
    if (flags & PLAT_AIO_NOW) {
        RunAndPost(request);
        return 0;
    }
    pthread_mutex_lock(&s_queueLock);
    if (!s_threadCount) StartThreads();
    if (!s_threadCount) {
        pthread_mutex_unlock(&s_queueLock);
        return PLAT_ERROR_NO_SYSTEM_RESOURCES;
    }
    if (s_tail)
        s_tail->next = request;
    else
        s_head = request;
    s_tail = request;
    s_queued.store(++s_count, std::memory_order_relaxed);
    const bool wake = NoteWake();
    pthread_mutex_unlock(&s_queueLock);
    if (wake) pthread_cond_signal(&s_wake);
    return 0;
}

void PlatAioStop() {
    pthread_mutex_lock(&s_queueLock);
    s_stop = true;
    const unsigned count = s_threadCount;
    pthread_mutex_unlock(&s_queueLock);
    pthread_cond_broadcast(&s_wake);
    // Each thread leaves only once the queue is empty, so every transfer queued still runs.
    for (unsigned i = 0; i < count; ++i) {
        PlatThreadWait(s_threads[i], PLAT_WAIT_INFINITE);
        PlatThreadClose(s_threads[i]);
        s_threads[i] = nullptr;
    }
    pthread_mutex_lock(&s_queueLock);
    s_threadCount = 0;
    s_stop = false;
    pthread_mutex_unlock(&s_queueLock);
}

unsigned PlatAioReadCached(int file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* transferred) {
    uint32_t done = 0;
    unsigned error = 0;
    while (done < bytes) {
        iovec part = {(char*)buffer + done, bytes - done};
        const ssize_t moved = preadv2(file, &part, 1, (off_t)(offset + done), RWF_NOWAIT);
        if (moved < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break; // the next byte is on the disk only
            error = errno == EOPNOTSUPP ? (unsigned)PLAT_ERROR_NOT_SUPPORTED : LastError();
            break;
        }
        if (moved == 0) break; // the end of the file
        done += (uint32_t)moved;
    }
    *transferred = done;
    return error;
}

unsigned PlatAioFlush(int file) {
    return fsync(file) == 0 ? 0 : LastError();
}

unsigned PlatAioTruncate(int file, uint64_t size) {
    // Why: a size beyond what off_t holds would turn negative.
    if (size > (uint64_t)INT64_MAX) return PLAT_ERROR_INVALID_PARAMETER;
    return ftruncate(file, (off_t)size) == 0 ? 0 : LastError();
}

unsigned PlatAioGetInfo(int file, uint64_t* size, uint64_t* writeTime) {
    struct stat info;
    if (fstat(file, &info) != 0) return LastError();
    *size = (uint64_t)info.st_size;
    *writeTime = ToFileTime(info.st_mtim.tv_sec, (uint32_t)info.st_mtim.tv_nsec);
    return 0;
}

unsigned PlatAioSetWriteTime(int file, uint64_t writeTime) {
    const uint64_t seconds = writeTime / FILE_TIME_PER_SECOND;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)((int64_t)seconds - (int64_t)UNIX_EPOCH_FILE_SECONDS);
    times[1].tv_nsec = (long)(writeTime % FILE_TIME_PER_SECOND) * 100;
    return futimens(file, times) == 0 ? 0 : LastError();
}

unsigned PlatAioSectorSize(int file) {
    struct statx info = {};
    if (statx(file, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 && (info.stx_mask & STATX_DIOALIGN)) {
        unsigned align = info.stx_dio_offset_align > info.stx_dio_mem_align ? info.stx_dio_offset_align
                                                                            : info.stx_dio_mem_align;
        if (align) return align;
    }
    // Direct transfers are unsupported here or their alignment unknown: the file system's block size is
    // always a safe one.
    struct statvfs volume;
    if (fstatvfs(file, &volume) == 0 && volume.f_bsize && !(volume.f_bsize & (volume.f_bsize - 1)))
        return (unsigned)volume.f_bsize;
    return FALLBACK_SECTOR_SIZE;
}

void PlatAioTestSetRefuse(FPlatAioRefuse refuse) {
    s_refuse.store(refuse, std::memory_order_release);
}
