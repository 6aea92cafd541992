// ExeApi.cpp: the I/O layer's table of procedures and its front ends, the flag of threads that must not
// block, and the performance counters.
#include "Base/Os/Win32/Exe/ExeLocal.h"

#include "Base/Os/Win32/Exe/Nt/NtFile.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/Process/PlatProcess.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

// ---- Process-wide state ----

// Nonzero while this thread must not block.
thread_local unsigned s_tlsFailWaitCall = 0;

std::atomic<int32_t> s_perfCounters[NUM_IOPERF_COUNTERS];

// 1 until the exit procedure is registered; cleared by an atomic exchange.
std::atomic<uint32_t> s_exitProcPending{1};
CPlatCritSect s_initLock;

// Why: a peer that closes its end must end a send with an error, not the process with SIGPIPE.
bool IgnoreBrokenPipes() {
    if (!PlatProcessIgnoreBrokenPipes()) AssertFailFormat("sigaction(SIGPIPE) %#x", (unsigned)errno);
    return true;
}
[[maybe_unused]] const bool s_brokenPipesIgnored = IgnoreBrokenPipes();

} // namespace

// Why: constant-initialised, so every slot is filled before any constructor of any file runs.
constinit const ExeApi s_api = {
    NtQuit,
    NtRun,
    NtInitialize,
    NtShutdown,
    NtSleep,
    NtQueueCall,
    NtPageAlloc,
    NtPageFree,
    NtFileOpen,
    NtFileOpenEx,
    NtFileClose,
    NtFileRead,
    NtFileWrite,
    NtFileFlush,
    NtFileGetSectorSize,
    NtFileWaitComplete,
    NtFileNotify,
    NtFileSetTime,
    NtSocketConnect,
    NtListenConnectCancel,
    NtSocketSend,
    NtSocketWrite,
    NtSocketCloseApi,
    NtSocketDelete,
    NtSocketSetNotifyProc,
    NtSocketSetSendBufferMin,
    NtSocketSetDelay,
    NtListenOpen,
    NtListenClose,
    NtListenSetBuffers,
};

// ---- Start-up front ends ----

void ExeInitialize() {
    if (s_exitProcPending.exchange(0)) atexit(ExeExitProc);
    CPlatCritSectScope scope(s_initLock);
    s_api.initialize();
}

void ExeRun() {
    s_api.run();
}
void ExeQuit() {
    s_api.quit();
}
void ExeSleep(unsigned ms) {
    s_api.sleep(ms);
}
bool ExeQueueCall(FExeCallProc proc, void* param) {
    return s_api.queueCall(proc, param);
}

void ExeSetFailWaitCall(unsigned value) {
    s_tlsFailWaitCall = value;
}
unsigned ExeGetFailWaitCall() {
    return s_tlsFailWaitCall;
}

void AssertCanWait(const char* file, int line) {
    if (s_tlsFailWaitCall) AssertFail("AssertCanWait", file, line);
}

void AssertFailFormat(const char* format, ...) {
    char text[257];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, sizeof(text), format, args);
    va_end(args);
    AssertFail(text, nullptr, 0);
}

// ---- Counters ----

int32_t IoPerfCounterGet(unsigned id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_perfCounters[id].load(std::memory_order_relaxed);
}

void IoPerfCounterAdd(unsigned id, int32_t delta) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_perfCounters[id].fetch_add(delta, std::memory_order_relaxed);
}

// ---- File and socket front ends ----

NtFile* IoFileOpen(const wchar* fullPath, FIoFileNotify notifyProc, unsigned* error, unsigned flags,
                   void* userParam, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    // The caller passes the full, normalised form, under which the file is known everywhere else.
    wchar temp[MAX_PATH];
    if (!PathFromString(temp, fullPath, arrsize(temp)))
        ASSERT_TEXT("PathFromString(temp, fullPath, arrsize(temp))");
    if (StrCmpI(fullPath, temp)) ASSERT_TEXT("!StrCmpI(fullPath, temp)");
    ExeInitialize();
    return s_api.fileOpen(fullPath, notifyProc, error, flags, userParam, size, lastWriteTime);
}

void IoFileClose(NtFile* file, uint64_t truncateSize) {
    ASSERT(file);
    s_api.fileClose(file, truncateSize);
}

uint32_t IoFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* userParam) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return s_api.fileRead(file, offset, buffer, bytes, flags, userParam);
}

bool IoFileReadCached(NtFile* file, uint64_t offset, void* buffer, unsigned bytes) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    // Why not through the table: no operation is made, so there is nothing for a back end to run.
    return NtFileReadCached(file, offset, buffer, bytes);
}

uint32_t IoFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                     void* userParam) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return s_api.fileWrite(file, offset, buffer, bytes, flags, userParam);
}

uint32_t IoFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* userParam) {
    return s_api.fileFlush(file, truncateSize, notify, userParam);
}

bool IoFileWaitComplete(NtFile* file, uint32_t id, unsigned ms) {
    return s_api.fileWaitComplete(file, id, ms);
}

uint32_t IoFileNotify(NtFile* file, unsigned notify, void* userParam) {
    return s_api.fileNotify(file, notify, userParam);
}

bool IoFileDelete(const wchar* path) {
    ASSERT(path);
    if (OsDeleteFile(path)) return true;
    const unsigned code = OsGetLastError();
    LogMsg(LOG_ERROR, "IoFileDelete: '%S' was not deleted (error %u)", PathShow(path).text, code);
    OsSetLastError(code); // the caller reads the reason
    return false;
}

void IoSocketConnect(uint32_t* cancelId, const NetAddr* target, FIoSocketNotify notifyProc, uint32_t bindAddr,
                     void* userValue, const void* data, unsigned bytes, unsigned timeoutMs, unsigned bindPort,
                     unsigned sendBufferBytes, unsigned receiveBufferBytes) {
    ExeInitialize();
    s_api.socketConnect(cancelId, target, notifyProc, bindAddr, userValue, data, bytes, timeoutMs, bindPort,
                        sendBufferBytes, receiveBufferBytes);
}

void IoSocketConnectCancel(FIoSocketNotify notifyProc, uint32_t cancelId) {
    s_api.socketConnectCancel(notifyProc, cancelId);
}

bool IoSocketSend(NtSocket* sock, const void* data, unsigned bytes) {
    return s_api.socketSend(sock, data, bytes);
}
void IoSocketClose(NtSocket* sock) {
    s_api.socketClose(sock);
}
void IoSocketDelete(NtSocket* sock) {
    s_api.socketDelete(sock);
}
void IoSocketSetDelay(NtSocket* sock, unsigned delay) {
    s_api.socketSetDelay(sock, delay);
}
