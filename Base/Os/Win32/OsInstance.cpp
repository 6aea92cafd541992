// OsInstance.cpp: the single-instance check: take the lock, else raise the other copy's window or wait
// for that copy to end.
#include "Base/Os/Win32/OsInstance.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/OsInstanceLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Error/PlatError.h"
#include "Platform/Instance/PlatInstance.h"

namespace {

constexpr unsigned WAIT_TOTAL_MS = 60000;
// Also how often the other copy is asked to come forward, so a window that opens late is still
// found.
constexpr unsigned WAIT_STEP_MS = 250;

CPlatInstance* s_platform = nullptr;

} // namespace

unsigned OsSingleInstanceCheck(const char* title, unsigned* timedOut) {
    ASSERT(title);
    ASSERT(timedOut);
    *timedOut = 0;
    char name[256];
    StrPrintf(name, arrsize(name), "CV-Mutex-Window-%s", title);
    CPlatInstance* platform = s_platform ? s_platform : PlatInstanceSystem();

    unsigned result = platform->Lock(name);
    if (result == PLAT_INSTANCE_OWNED) return 0;
    if (result == PLAT_INSTANCE_FAILED) {
        LogMsg(LOG_ERROR,
               "OsSingleInstanceCheck: cannot open the lock '%s' (error %#x); another copy cannot be "
               "ruled out",
               name, PlatErrorGetLast());
        *timedOut = 1;
        return 1;
    }
    uint32_t start = ExeGetMs();
    for (;;) {
        if (platform->AskToRaise(title)) return 1;
        // Owning the lock here means the other copy let go of it, so this one may run after all.
        if (platform->WaitLock(WAIT_STEP_MS) == PLAT_INSTANCE_OWNED) return 0;
        // Tested after the wait, so at least one request and one wait are made. The unsigned
        // difference survives the clock's wrap: from 0xFFFFFF00 to 0x00000100 is 0x200, or 512 ms.
        if ((int32_t)(ExeGetMs() - start) >= (int32_t)WAIT_TOTAL_MS) break;
    }
    *timedOut = 1;
    return 1;
}

void OsSingleInstanceSetPlatform(CPlatInstance* platform) {
    s_platform = platform;
}
