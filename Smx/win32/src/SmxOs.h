// SmxOs.h: everything the library asks of the system outside its outputs: clocks, sleeping, threads,
// critical sections, semaphores, run-time libraries, the device-change probe and plain file reads.
#pragma once

#include "Smx/Smx.h"

#include <cstdint>

namespace Smx {

struct OsCrit;
struct OsThread;
struct OsLibrary;
struct OsFile;
class MeteredSection;
typedef MeteredSection OsSemaphore;

// The system's invalid-handle value, which the semaphore calls refuse.
inline OsSemaphore* const OS_INVALID_SEMAPHORE = reinterpret_cast<OsSemaphore*>(~uintptr_t(0));

Result osTimeMicroseconds(uint32_t* us); // the high-resolution counter in microseconds, 32 bits
Result osTimeMilliseconds(uint32_t* ms); // the millisecond tick
Result osSleep(uint32_t ms);             // under the fake clock: advances it and returns
Result osThreadId(uint32_t* id);         // the calling thread's id, never 0

typedef unsigned (*FOsThreadEntry)(void* param);
// Starts a named thread; priority -2..3 (1 and above raise it where the system lets us; nothing real-time),
// any other value leaves the default. RESULT_BAD_ARGUMENT without out, RESULT_OUT_OF_MEMORY on failure.
Result osThreadCreate(const char* name, FOsThreadEntry entry, void* param, int priority, int stackSize,
                      int unused, OsThread** out);
Result osThreadWait(OsThread* thread); // waits for the thread's entry to return
Result osThreadClose(OsThread* thread);

// Recursive critical sections; useStatic gives the one static section (the pool's own lock), which
// allocates nothing. RESULT_BAD_ARGUMENT for null, RESULT_OUT_OF_MEMORY when it cannot be allocated.
Result osCritCreate(OsCrit** out, bool useStatic);
Result osCritFree(OsCrit* crit);
Result osCritEnter(OsCrit* crit);
Result osCritLeave(OsCrit* crit);

// Counting semaphores (initial count 0, maximum 65535); the invalid handle gives RESULT_BAD_ARGUMENT.
Result osSemaphoreCreate(OsSemaphore** out);
Result osSemaphoreFree(OsSemaphore* semaphore);
Result osSemaphoreWait(OsSemaphore* semaphore); // without a time limit
Result osSemaphoreSignal(OsSemaphore* semaphore);

// Only the names the library itself passes load: "openal32.dll" is the system's OpenAL; "dsound.dll",
// "dsound3d.dll" and "avrt.dll" are in-process stand-ins. Anything else: RESULT_NO_SUCH_FILE.
Result osLibraryLoad(const char* name, OsLibrary** out);
// RESULT_BAD_ARGUMENT for null handle or out; RESULT_BAD_FORMAT for a missing entry point.
Result osLibraryGetProc(OsLibrary* library, const char* name, void** out);
Result osLibraryFree(OsLibrary* library);

// The system version the output choice goes by: a fixed 6.1 here, whatever the kernel is.
Result osGetWindowsVersion(int* major, int* minor);

// True once the number of output plus input devices differs from the previous call's; never on the first.
Result osDeviceListChanged(bool* changed);

// Opens an existing file for reading (name in UTF-16 when wide, else UTF-8; either slash). Missing file,
// missing folder or bad name: RESULT_NO_SUCH_FILE; anything else RESULT_FILE_FAILED.
Result osFileOpen(const void* name, bool wide, unsigned* size, OsFile** out);
Result osFileClose(OsFile* file); // RESULT_FILE_FAILED for the invalid handle
// Stores the bytes read in *read; fewer than count: RESULT_END_OF_DATA; a failed read RESULT_FILE_FAILED.
Result osFileRead(OsFile* file, void* buffer, unsigned count, unsigned* read);
Result osFileSeek(OsFile* file, unsigned position); // from the start; RESULT_FILE_FAILED on failure

} // namespace Smx
