// Exe.h: the I/O layer: start-up and shut-down, the worker pool that runs all of the program's work, named
// threads and the deadlock watchdog, timers, and the front ends of the file and socket services.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct PropContext;
struct PlatThread;

// A wait that never runs out, in every call below that takes milliseconds.
constexpr unsigned EXE_WAIT_INFINITE = 0xFFFFFFFF;

// ---- Start-up, running and shut-down ------------------------------------------------------------------

// Starts the layer once per process (later calls do nothing): registers the exit procedure that stops it
// at process exit, opens the completion queue and starts the workers. Any thread, any number of times.
void ExeInitialize();
// Hands the calling thread (the main thread) to the layer: wakes every worker once so that the idle
// procedures run, then waits until ExeQuit. Returns at once when the layer never started.
void ExeRun();
// Releases ExeRun. Any thread, any number of times; does nothing while the layer is not started.
void ExeQuit();
// Sleeps ms milliseconds; on a thread that must not block (a worker outside idle procedures) it is a fatal
// assertion "AssertCanWait".
void ExeSleep(unsigned ms);
// Fatal assertion "AssertCanWait" when the calling thread must not block; file and line name the caller.
void AssertCanWait(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// Never returns: formats (StrPrintf conventions, cut at 256 characters) and fails as AssertFail with no
// source path and line 0. For fatal failures of the system underneath.
[[noreturn]] void AssertFailFormat(const char* format, ...);

// ---- Performance counters ------------------------------------------------------------------------------

enum EIoPerfCounter : unsigned {
    IOPERF_UNUSED = 0,
    IOPERF_THREADS_RUNNING = 1,    // threads of ThreadCreate still running
    IOPERF_THREADS_STARTED = 2,    // threads ever started by ThreadCreate
    IOPERF_CONNECTING = 3,         // connections being made
    IOPERF_CONNECTS = 4,           // connections ever started
    IOPERF_ACCEPTS = 5,            // connections ever accepted on listening ports
    IOPERF_BACKLOG_CLOSES = 6,     // connections closed because their send queue stalled
    IOPERF_FIRST_DATA_CLOSES = 7,  // accepted connections closed without first data within 10 s
    IOPERF_SOCKET_WRITING = 8,     // socket bytes in issued writes
    IOPERF_SOCKET_QUEUED = 9,      // socket bytes queued and not yet issued
    IOPERF_SOCKETS = 10,           // socket records alive
    IOPERF_FILE_READING = 11,      // file bytes in outstanding reads
    IOPERF_FILE_WRITING = 12,      // file bytes in outstanding writes
    IOPERF_FILES = 13,             // file records alive
    IOPERF_LOOKUPS_RUNNING = 14,   // host lookups in progress
    IOPERF_LOOKUPS = 15,           // host lookups ever started
    IOPERF_DISPATCH_FAILURES = 16, // accepted connections whose first data matched no protocol
    NUM_IOPERF_COUNTERS = 17,
};
// The counter's current value; an index of 17 or more asserts "id < NUM_IOPERF_COUNTERS". Any thread.
int32_t IoPerfCounterGet(unsigned id);
// Atomic changes by the layer's own modules; an index of 17 or more asserts as above.
void IoPerfCounterAdd(unsigned id, int32_t delta);

// ---- Worker pool and idle procedures --------------------------------------------------------------------

// A queued call: runs on a worker, which must not block (see AssertCanWait).
typedef void (*FExeCallProc)(void* param);
// Runs proc(param) once on a worker, in no order with anything else; a null proc is skipped (it only wakes
// a worker). False, logged and nothing queued when the layer is not started. Any thread.
bool ExeQueueCall(FExeCallProc proc, void* param);

// An idle procedure: (the worker's clock in ms, worker number = index + 1, never 0) -> ms until it wants
// to run again: 0 at once, 0xFFFFFFFF no wish. Runs on a worker that may block meanwhile.
typedef unsigned (*FExeIdleProc)(uint32_t nowMs, unsigned workerNumber);
// Starts the layer (ExeInitialize) and appends proc; added twice it runs twice. Any thread.
void ExeIdleProcAdd(FExeIdleProc proc);
// Removes the first entry equal to proc (the order of the others is not kept); absent is ignored. A run
// already under way may call it once more. Any thread.
void ExeIdleProcRemove(FExeIdleProc proc);
// Runs the idle procedures once on the calling worker; answers their smallest wish, compared unsigned
// (0xFFFFFFFF when there are none). The pool's own; tests call it directly.
unsigned ExeIdleProcsRun(uint32_t nowMs, unsigned workerNumber);

// ---- Threads and the deadlock watchdog ------------------------------------------------------------------

typedef PlatThread* HThread;

// Longest name of a thread in characters; longer names are cut.
constexpr unsigned THREAD_NAME_CHARS = 15;

// One thread made by ThreadCreate, handed to its procedure; allocated and freed by the layer.
struct ThreadRec;
typedef unsigned (*FThreadProc)(ThreadRec* thread);
struct ThreadRec {
    TLink<ThreadRec> link; // in the list of running threads (the layer's)
    FThreadProc proc;
    HThread handle;
    void* param;                       // the creator's, for the procedure
    wchar name[THREAD_NAME_CHARS + 1]; // cut at 15 characters
};

// Starts a named thread listed for thread dumps until its procedure returns; it is running when the call
// returns. The caller owns the handle (ThreadWaitClose). Failure to start is fatal ("_beginthreadex").
HThread ThreadCreate(FThreadProc proc, void* param, const wchar* name);
// Waits without a time-out for the thread to end, then releases the handle. Not on the thread itself.
void ThreadWaitClose(HThread thread);

// Watchdog flag bit: the key chord Ctrl+Alt+Shift+D+L writes a thread dump.
constexpr unsigned WATCHDOG_FLAG_KEY_DUMP = 1;
// Sets, then clears flag bits; when any bit was to be set, starts the watchdog once. Any thread.
void WatchdogStart(unsigned setFlags, unsigned clearFlags);
// Stops the watchdog (waiting ms for it), then waits up to 10 s for the threads of ThreadCreate to end;
// any still listed: "Deadlock on shutdown" at severity Error and a thread dump. Exit procedure only.
void WatchdogStop(unsigned ms);

// ---- Timers ---------------------------------------------------------------------------------------------

struct ExeTimerRec;
typedef ExeTimerRec* HExeTimer;
// A timer procedure: runs on the "ExeTimer" thread with the timer's property context current; answers its
// next delay in ms (run again that long after it returned), or -1 to stay unscheduled. Any other negative
// answer is logged once per timer and read as 120000.
typedef int32_t (*FExeTimerProc)(void* param);

// Creates a timer into *timer (stored before it can first run); delay -1 leaves it unscheduled, any other
// value schedules it at now + delay. context is made current around each call (null: the default context,
// PropContextNone(): none). Starts the timer thread on first use. Any thread.
void ExeTimerCreate(HExeTimer* timer, FExeTimerProc proc, int32_t delay, void* param, PropContext* context);
// Timer flag: ExeTimerSet may only move the timer earlier (and -1 leaves it as it is).
constexpr unsigned EXE_TIMER_ONLY_EARLIER = 1;
// Reschedules to now + delay; -1 unschedules; another negative delay is logged once and read as 120000.
void ExeTimerSet(HExeTimer timer, int32_t delay, unsigned flags);
// Timer flag: ExeTimerDelete waits while a timer with the same procedure runs ("AssertCanWait" first).
constexpr unsigned EXE_TIMER_WAIT = 1;
// Deletes the timer; the timer thread frees it. Deleting twice asserts. Called with EXE_TIMER_WAIT from a
// timer procedure it returns without waiting (waiting there could never end). Any thread.
void ExeTimerDelete(HExeTimer timer, unsigned flags);
// Stops the timer thread (waiting ms); asserts that no timer and no idle procedure is left. Exit only.
void ExeTimerShutdown(unsigned ms);

// ---- Files and sockets ----------------------------------------------------------------------------------
// The front ends of the file and socket services. The socket notification codes and records are in
// Nt/NtSock.h, the address record in NetAddr.h.

struct NtFile;
struct NtSocket;
struct NetAddr;
struct IoListenPort;

// File notify procedure: (file, code, notify record, address of the file's user parameter).
typedef void (*FIoFileNotify)(NtFile* file, unsigned code, void* record, void** userParam);
// Socket notify procedure: (socket or null, code, record or null, address of the user parameter or null).
typedef uint32_t (*FIoSocketNotify)(NtSocket* sock, unsigned code, void* record, void** userParam);

// A truncation size that cuts nothing.
constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~0ull;

// Open flags of IoFileOpen; WRITE and READONLY together assert.
constexpr unsigned IO_FILE_OPEN_WRITE = 1;      // read-write; without EXISTING a missing file is created
constexpr unsigned IO_FILE_OPEN_UNBUFFERED = 2; // past the cache: offsets, lengths, buffers sector-aligned
constexpr unsigned IO_FILE_OPEN_EXISTING = 4;   // with WRITE: the file must exist already
constexpr unsigned IO_FILE_OPEN_READONLY = 8;   // reading only, shared with other readers

// Transfer flags of IoFileRead and IoFileWrite; both together assert.
constexpr unsigned IO_FILE_RW_NOTIFY = 1; // the notify procedure is called when the transfer is done
constexpr unsigned IO_FILE_RW_SYNC = 2;   // the transfer is done when the call returns

// Codes of the file notify procedure, each with its record (valid during the call only).
enum : unsigned {
    NOTIFY_FILE_FLUSH = 0,  // IoFileFlushRecord: the flush (and truncation) ran
    NOTIFY_FILE_READ = 1,   // IoFileRwRecord: the whole read is in the buffer
    NOTIFY_FILE_MARKER = 2, // IoFileMarkerRecord: every operation issued before the marker was delivered
    NOTIFY_FILE_WRITE = 3,  // IoFileRwRecord: the whole write is done
};
struct IoFileRwRecord {
    void* userParam; // the caller's, of the read or write
    uint32_t ioId;
    uint64_t offset;
    void* buffer;
    unsigned bytes;
};
struct IoFileFlushRecord {
    void* userParam;
    uint32_t ioId;
    unsigned error; // 0, or an open code (2 to 5) for what failed
};
struct IoFileMarkerRecord {
    void* userParam;
    uint32_t ioId;
};

// Opens a file by full, normalised path for overlapped I/O; null with the open code in *error (2 not
// found or not a disk file, 3 bad path or unexpected, 4 access denied or a folder, 5 in use, also by this
// process). Read-write shares nothing, read-only shares reading. On success *error is 0 for a
// read-write file and the reason it is read-only otherwise. size (bytes) and lastWriteTime (file time)
// may be null. Starts the layer first. Any thread.
NtFile* IoFileOpen(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                   void* userParam, uint64_t* size, uint64_t* lastWriteTime);
// Closes the file, first cutting it to truncateSize bytes unless that is IO_FILE_DONT_TRUNCATE (a failed cut
// is logged). An operation still to notify asserts "IoFileClose"; operations without notification may
// still be out: the file stays in use (to other opens too) until the last is delivered.
void IoFileClose(NtFile* file, uint64_t truncateSize);
// Read and write at a 64-bit offset (transfer flags above); the operation id. The buffer is the caller's
// until the transfer is done. A transfer the system refuses for lack of resources is retried, in pieces
// of at most 4 MiB; any other failure is fatal ("Disk read failed").
uint32_t IoFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* userParam);
uint32_t IoFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                     void* userParam);
// Reads on the calling thread when every one of the bytes is in memory already: true with them in buffer;
// false, with the buffer's content undefined, when any would need the disk (or the file ends first, or the
// system cannot tell). Nothing is issued and nothing is notified either way, so a false answer costs the
// caller only the read it issues instead. Any thread, while the file is open.
bool IoFileReadCached(NtFile* file, uint64_t offset, void* buffer, unsigned bytes);
// Flushes once every earlier operation was delivered, then cuts the file to truncateSize unless that is
// IO_FILE_DONT_TRUNCATE; writes issued after it wait for it, reads do not. The operation id.
uint32_t IoFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam);
// True once the operation and every one before it was delivered (at once for an id already delivered),
// false when ms ran out; "AssertCanWait" on a worker.
bool IoFileWaitComplete(NtFile* file, uint32_t id, unsigned ms);
// Queues a marker: notified (NOTIFY_FILE_MARKER) once every earlier operation was delivered. Its id.
uint32_t IoFileNotify(NtFile* file, unsigned notify, void* userParam);
// Deletes a file by name: false, with a line at Error and the system's code in the last error, when it
// could not be deleted. Any thread.
bool IoFileDelete(const wchar* path);

// Starts the layer, then a TCP connection to target with optional first data (copied; bytes may be 0) and
// a deadline (timeoutMs, 0: 10,000 ms); *cancelId gets its odd cancel id. bindAddr (network order) and
// bindPort 0 mean any; buffer sizes 0 keep the system's. The result comes to notifyProc on a worker:
// IO_SOCKET_CONNECTED with the socket, or IO_SOCKET_CONNECT_FAILED without. Any thread.
void IoSocketConnect(uint32_t* cancelId, const NetAddr* target, FIoSocketNotify notifyProc, uint32_t bindAddr,
                     void* userValue, const void* data, unsigned bytes, unsigned timeoutMs, unsigned bindPort,
                     unsigned sendBufferBytes, unsigned receiveBufferBytes);
// Fails (IO_SOCKET_CONNECT_FAILED) every connect of notifyProc still being made; only cancelId's unless 0.
void IoSocketConnectCancel(FIoSocketNotify notifyProc, uint32_t cancelId);
// Sends a copy of the data after everything sent before, never blocking: true when sent or queued, false
// when the connection is closed (or closes now: it failed, or its queue has not moved for two minutes).
bool IoSocketSend(NtSocket* sock, const void* data, unsigned bytes);
// Closes the connection at once with a reset; the owner gets IO_SOCKET_CLOSED once nothing is in flight.
void IoSocketClose(NtSocket* sock);
// Frees a record whose IO_SOCKET_CLOSED was delivered; a second delete is logged and ignored.
void IoSocketDelete(NtSocket* sock);
// delay 0 sends small writes at once (no-delay), nonzero lets the system coalesce them; while open.
void IoSocketSetDelay(NtSocket* sock, unsigned delay);
