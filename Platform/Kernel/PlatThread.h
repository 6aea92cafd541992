// PlatThread.h: threads of the system with their 15-character names, started on request, waited for
// with a time-out, and released by whoever created them.
#pragma once

#include "Platform/Kernel/PlatSleep.h"

#include <cstdint>
#include <pthread.h>

// Longest system name of a thread in bytes, without the terminator.
constexpr unsigned PLAT_THREAD_NAME_CHARS = 15;

struct PlatThread;
typedef unsigned (*FPlatThreadProc)(void* param);

// Starts a thread named name (UTF-8, cut to 15 bytes without splitting a character) that runs proc(param)
// once released: at once, or with startSuspended at PlatThreadResume. The thread exists and its ids are
// known when the call returns. The creator owns the result and releases it with PlatThreadClose. Null on
// failure, with the system error in *error (when error is not null). Any thread.
PlatThread* PlatThreadCreate(FPlatThreadProc proc, void* param, const char* name, bool startSuspended,
                             int* error);
void PlatThreadResume(PlatThread* thread); // lets a suspended thread run its procedure; once only

// Waits up to ms milliseconds (0xFFFFFFFF: without a time-out) for the procedure to return; true when it
// has. Any thread but the thread itself, any number of waiters.
bool PlatThreadWait(PlatThread* thread, unsigned ms);
// Releases the creator's hold: an ended thread is joined, a running one detached (it frees itself when
// it ends). Null is ignored. The pointer is invalid afterwards.
void PlatThreadClose(PlatThread* thread);

pthread_t PlatThreadId(const PlatThread* thread); // the pthread id, for signals and comparisons
uint32_t PlatThreadTid(const PlatThread* thread); // the kernel thread id
uint32_t PlatThreadCurrentTid();                  // the calling thread's kernel id; async-signal-safe

// Raises the thread above normal threads where the system allows it (two nice steps); false (nothing
// changed) where it does not. Harmless either way.
bool PlatThreadRaisePriority(PlatThread* thread);

// Sleeps the calling thread for at least us microseconds, on again after signals; 0 yields the processor.
void PlatThreadSleepUs(unsigned us);

// The calling thread's system name, terminated, in a buffer of at least 16 bytes.
void PlatThreadGetCurrentName(char* dest, unsigned bytes);
