// SmxOs.cpp: the operating-system layer over Platform/: clocks, threads, locks, libraries and files.
#include "Smx/win32/src/SmxOsLocal.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/win32/src/SmxMeteredSection.h"

#include "Platform/Audio/PlatDsound.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Library/PlatLibrary.h"

#include <new>

namespace Smx {

struct OsCrit {
    CPlatCritSect section;
};

struct OsThread {
    PlatThread* thread;
};

// An in-process stand-in for a system library: its entry points by name.
struct StandInEntry {
    const char* name;
    void* address;
};
struct StandInLibrary {
    const char* name;
    const StandInEntry* entries;
    unsigned count;
    void* (*lookup)(const char* name); // entries the stand-in itself resolves, or none
};

// osLibraryLoad sets exactly one of the two pointers; osLibraryGetProc relies on this, since it
// reads standIn without a test once system is null.
struct OsLibrary {
    PlatLibrary* system;
    const StandInLibrary* standIn;
};

struct OsFile {
    int descriptor;
};

namespace {

// constinit makes the compiler reject any run-time construction, so the section can be entered
// even from constructors that run before main.
constinit OsCrit s_staticCrit;

// Why a no-op: the scheduler's audio class has no counterpart here; the timer thread raises itself.
void* AvSetMmThreadCharacteristicsA(const char*, unsigned* taskIndex) {
    if (taskIndex) *taskIndex = 1;
    // Only the address matters: a caller takes a non-null handle as success, and every call
    // returns the same one.
    static int s_task;
    return &s_task;
}

const StandInEntry s_avrtEntries[] = {
    {"AvSetMmThreadCharacteristicsA", (void*)AvSetMmThreadCharacteristicsA},
};

// The stand-in outputs fill their tables as they land; until then no entry point is found.
const StandInLibrary s_standIns[] = {
    {"dsound.dll", nullptr, 0, PlatDsEntry},
    {"dsound3d.dll", nullptr, 0, nullptr},
    {"avrt.dll", s_avrtEntries, 1, nullptr},
};
// Callers ask for the first name; osLibraryLoad opens the second in its place.
const char* const OPENAL_NAME = "openal32.dll";
const char* const OPENAL_SYSTEM_NAME = "libopenal.so.1";

// Why fixed: the automatic output choice must not depend on the kernel's numbering.
int s_versionMajor = 6;
int s_versionMinor = 1;

unsigned NoDevices() {
    return 0;
}
unsigned (*s_deviceCounter)() = NoDevices;
bool s_deviceCountKnown = false;
unsigned s_deviceCount = 0;

// UTF-16 to UTF-8, with "\" turned into "/"; false when it does not fit or holds a lone surrogate.
bool WideToNative(const char16_t* name, char* dest, unsigned bytes) {
    // On false, dest may hold a partial name without a terminator, so the caller must not use it.
    unsigned out = 0;
    for (unsigned i = 0; name[i]; ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate at the very end is followed by the terminating 0, which is below
            // 0xDC00, so it is refused here before anything past the end is read.
            if (name[i + 1] < 0xDC00 || name[i + 1] >= 0xE000) return false;
            // Joins the pair and steps over its second half: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        char buf[4];
        unsigned n = 0;
        if (c < 0x80)
            buf[n++] = char(c == '\\' ? '/' : c);
        else if (c < 0x800)
            buf[n++] = char(0xC0 | (c >> 6)), buf[n++] = char(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            buf[n++] = char(0xE0 | (c >> 12)), buf[n++] = char(0x80 | ((c >> 6) & 0x3F)),
            buf[n++] = char(0x80 | (c & 0x3F));
        else
            buf[n++] = char(0xF0 | (c >> 18)), buf[n++] = char(0x80 | ((c >> 12) & 0x3F)),
            buf[n++] = char(0x80 | ((c >> 6) & 0x3F)), buf[n++] = char(0x80 | (c & 0x3F));
        // Using >= keeps one byte for the terminator: a 4096-byte buffer takes at most 4095 bytes
        // of name.
        if (out + n >= bytes) return false;
        for (unsigned k = 0; k < n; ++k) dest[out++] = buf[k];
    }
    dest[out] = 0;
    return true;
}

// Replacing single bytes is enough for UTF-8, because every byte of a multi-byte character has its
// high bit set and cannot equal a backslash.
bool NarrowToNative(const char* name, char* dest, unsigned bytes) {
    unsigned i = 0;
    for (; name[i]; ++i) {
        if (i + 1 >= bytes) return false;
        dest[i] = name[i] == '\\' ? '/' : name[i];
    }
    dest[i] = 0;
    return true;
}

} // namespace

// The result is cut to 32 bits and wraps about every 71.6 minutes, so callers should compare times
// by unsigned subtraction. The product is formed in 128 bits because, with a 1 GHz counter for
// example, 64 bits would overflow after about five hours.
Result osTimeMicroseconds(uint32_t* us) {
    if (!us) return RESULT_BAD_ARGUMENT;
    uint64_t frequency = PlatClockCounterFrequency();
    if (frequency == 0) {
        *us = PlatClockTickMs() * 1000u;
        return RESULT_OK;
    }
    *us = uint32_t((unsigned __int128)PlatClockCounter() * 1000000u / frequency);
    return RESULT_OK;
}

Result osTimeMilliseconds(uint32_t* ms) {
    if (!ms) return RESULT_BAD_ARGUMENT;
    *ms = PlatClockTickMs();
    return RESULT_OK;
}

Result osSleep(uint32_t ms) {
    PlatClockSleep(ms);
    return RESULT_OK;
}

Result osThreadId(uint32_t* id) {
    if (!id) return RESULT_BAD_ARGUMENT;
    // Why kept per thread: every block a sound reads asks which thread it is on, and asking the kernel
    // each time costs more than the copy of the block.
    static thread_local uint32_t t_id = 0;
    // 0 marks a thread that has not asked yet; after its first call the thread reads its own copy.
    if (t_id == 0) t_id = PlatThreadCurrentTid();
    *id = t_id;
    return RESULT_OK;
}

// The two unnamed integers, the stack size among them, are ignored. The new thread may already be
// running before *out is stored, so the entry must not count on finding its own handle there.
Result osThreadCreate(const char* name, FOsThreadEntry entry, void* param, int priority, int, int,
                      OsThread** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    OsThread* thread = memNew<OsThread>(__FILE__, __LINE__, 0);
    if (!thread) return RESULT_OUT_OF_MEMORY;
    // Why: started suspended so that the priority is in place before the entry runs.
    thread->thread = PlatThreadCreate(entry, param, name, true, nullptr);
    if (!thread->thread) {
        memDelete(thread, __FILE__, __LINE__);
        return RESULT_OUT_OF_MEMORY;
    }
    // Why: above-normal priorities only raise the thread a little; nothing real-time on a shared desktop.
    if (priority >= 1 && priority <= 3) PlatThreadRaisePriority(thread->thread);
    PlatThreadResume(thread->thread);
    *out = thread;
    return RESULT_OK;
}

Result osThreadWait(OsThread* thread) {
    if (!thread) return RESULT_BAD_ARGUMENT;
    PlatThreadWait(thread->thread, 0xFFFFFFFF);
    return RESULT_OK;
}

// Waiting does not release anything, so this call is still needed after osThreadWait to free the
// wrapper.
Result osThreadClose(OsThread* thread) {
    if (!thread) return RESULT_BAD_ARGUMENT;
    PlatThreadClose(thread->thread);
    memDelete(thread, __FILE__, __LINE__);
    return RESULT_OK;
}

// Both kinds are used and freed through the same calls; osCritFree recognises the static section
// by its address and leaves it alone, so callers need not remember which kind they hold.
Result osCritCreate(OsCrit** out, bool useStatic) {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (useStatic) {
        *out = &s_staticCrit;
        return RESULT_OK;
    }
    OsCrit* crit = memNew<OsCrit>(__FILE__, __LINE__, 0);
    if (!crit) return RESULT_OUT_OF_MEMORY;
    *out = crit;
    return RESULT_OK;
}

Result osCritFree(OsCrit* crit) {
    if (!crit) return RESULT_BAD_ARGUMENT;
    if (crit != &s_staticCrit) memDelete(crit, __FILE__, __LINE__);
    return RESULT_OK;
}

Result osCritEnter(OsCrit* crit) {
    if (!crit) return RESULT_BAD_ARGUMENT;
    crit->section.Enter();
    return RESULT_OK;
}

Result osCritLeave(OsCrit* crit) {
    if (!crit) return RESULT_BAD_ARGUMENT;
    crit->section.Leave();
    return RESULT_OK;
}

// When creation fails, *out is set to null as well.
Result osSemaphoreCreate(OsSemaphore** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = MeteredSection::create(0, 65535);
    return *out ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

Result osSemaphoreFree(OsSemaphore* semaphore) {
    if (!semaphore || semaphore == OS_INVALID_SEMAPHORE) return RESULT_BAD_ARGUMENT;
    MeteredSection::destroy(semaphore);
    return RESULT_OK;
}

Result osSemaphoreWait(OsSemaphore* semaphore) {
    if (!semaphore || semaphore == OS_INVALID_SEMAPHORE) return RESULT_BAD_ARGUMENT;
    // The result is dropped because enter can only report a timeout when given a finite limit.
    semaphore->enter(METERED_WAIT_INFINITE);
    return RESULT_OK;
}

Result osSemaphoreSignal(OsSemaphore* semaphore) {
    if (!semaphore || semaphore == OS_INVALID_SEMAPHORE) return RESULT_BAD_ARGUMENT;
    // At the maximum of 65535 leave adds nothing, and the call still returns RESULT_OK.
    semaphore->leave(1, nullptr);
    return RESULT_OK;
}

Result osLibraryLoad(const char* name, OsLibrary** out) {
    if (!name || !out) return RESULT_BAD_ARGUMENT;
    // Why: only the library's own fixed names load; nothing a caller, path or setting names is ever run.
    const StandInLibrary* standIn = nullptr;
    for (const StandInLibrary& library : s_standIns)
        if (strCompareNoCase(name, library.name) == 0) standIn = &library;
    PlatLibrary* system = nullptr;
    if (!standIn) {
        if (strCompareNoCase(name, OPENAL_NAME) != 0) return RESULT_NO_SUCH_FILE;
        system = PlatLibraryOpen(OPENAL_SYSTEM_NAME);
        if (!system) return RESULT_NO_SUCH_FILE;
    }
    OsLibrary* library = memNew<OsLibrary>(__FILE__, __LINE__, 0);
    if (!library) {
        PlatLibraryClose(system);
        return RESULT_OUT_OF_MEMORY;
    }
    library->system = system;
    library->standIn = standIn;
    *out = library;
    return RESULT_OK;
}

Result osLibraryGetProc(OsLibrary* library, const char* name, void** out) {
    if (!library || !out || !name) return RESULT_BAD_ARGUMENT;
    void* address = nullptr;
    if (library->system) {
        address = PlatLibrarySymbol(library->system, name);
    } else if (library->standIn->lookup) {
        address = library->standIn->lookup(name);
    } else {
        for (unsigned i = 0; i < library->standIn->count; ++i)
            if (strCompare(library->standIn->entries[i].name, name) == 0)
                address = library->standIn->entries[i].address;
    }
    if (!address) return RESULT_BAD_FORMAT;
    *out = address;
    return RESULT_OK;
}

Result osLibraryFree(OsLibrary* library) {
    if (!library) return RESULT_BAD_ARGUMENT;
    bool closed = PlatLibraryClose(library->system);
    memDelete(library, __FILE__, __LINE__);
    return closed ? RESULT_OK : RESULT_BAD_ARGUMENT;
}

Result osGetWindowsVersion(int* major, int* minor) {
    if (!major || !minor) return RESULT_BAD_ARGUMENT;
    *major = s_versionMajor;
    *minor = s_versionMinor;
    return RESULT_OK;
}

void osSetWindowsVersion(int major, int minor) {
    s_versionMajor = major;
    s_versionMinor = minor;
}

// Counts of 2, 2, 3, 3 on successive calls give false, false, true, false. Only the number is
// compared, so one device swapped for another between calls goes unnoticed.
Result osDeviceListChanged(bool* changed) {
    if (!changed) return RESULT_BAD_ARGUMENT;
    unsigned count = s_deviceCounter();
    *changed = s_deviceCountKnown && count != s_deviceCount;
    s_deviceCount = count;
    s_deviceCountKnown = true;
    return RESULT_OK;
}

// The remembered count stays, so a new counter with a different number shows up as a change unless
// osResetDeviceList is called too.
void osSetDeviceCounter(unsigned (*counter)()) {
    s_deviceCounter = counter ? counter : NoDevices;
}

void osResetDeviceList() {
    s_deviceCountKnown = false;
}

Result osFileOpen(const void* name, bool wide, unsigned* size, OsFile** out) {
    if (!name || !out) return RESULT_BAD_ARGUMENT;
    char native[4096];
    bool converted = wide ? WideToNative((const char16_t*)name, native, sizeof(native))
                          : NarrowToNative((const char*)name, native, sizeof(native));
    // An empty name is treated like one that cannot be converted: there is no such file.
    if (!converted || native[0] == 0) return RESULT_NO_SUCH_FILE;
    int descriptor = PlatFileOpen(native, PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_EXISTING, 0);
    if (descriptor < 0) {
        // The error is fetched straight after the failed open, before another platform call can
        // replace it.
        unsigned error = PlatErrorGetLast();
        bool missing = error == PLAT_ERROR_FILE_NOT_FOUND || error == PLAT_ERROR_PATH_NOT_FOUND ||
                       error == PLAT_ERROR_INVALID_NAME || error == PLAT_ERROR_FILENAME_TOO_LONG;
        return missing ? RESULT_NO_SUCH_FILE : RESULT_FILE_FAILED;
    }
    int64_t bytes = PlatFileSize(descriptor);
    // A failed size query and a failed allocation share the cleanup below, which closes the
    // descriptor since no OsFile owns it yet.
    OsFile* file = bytes >= 0 ? memNew<OsFile>(__FILE__, __LINE__, 0) : nullptr;
    if (!file) {
        PlatFileClose(descriptor);
        return RESULT_FILE_FAILED;
    }
    file->descriptor = descriptor;
    // Sizes beyond 32 bits are capped: a 5 GiB file reports 4294967295.
    if (size) *size = bytes > UINT32_MAX ? UINT32_MAX : unsigned(bytes);
    *out = file;
    return RESULT_OK;
}

Result osFileClose(OsFile* file) {
    if (!file) return RESULT_FILE_FAILED;
    bool closed = PlatFileClose(file->descriptor);
    memDelete(file, __FILE__, __LINE__);
    return closed ? RESULT_OK : RESULT_FILE_FAILED;
}

// At the end of the file *read becomes 0 with RESULT_END_OF_DATA; a partial read gives the same
// code with the bytes that were there, so *read must be looked at too. A failed read leaves *read
// unchanged.
Result osFileRead(OsFile* file, void* buffer, unsigned count, unsigned* read) {
    if (!file || !buffer || !read) return RESULT_BAD_ARGUMENT;
    int64_t got = PlatFileRead(file->descriptor, buffer, count);
    if (got < 0) return RESULT_FILE_FAILED;
    *read = unsigned(got);
    return got < count ? RESULT_END_OF_DATA : RESULT_OK;
}

Result osFileSeek(OsFile* file, unsigned position) {
    if (!file) return RESULT_FILE_FAILED;
    return PlatFileSeek(file->descriptor, position) ? RESULT_OK : RESULT_FILE_FAILED;
}

} // namespace Smx
