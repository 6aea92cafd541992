// OsLogDir.cpp: the log folder, set once, lock-free so that a crash handler can read it.
#include "Base/Os/OsLogDir.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/Path/PlatPath.h"

#include <atomic>
#include <sched.h>

namespace {

enum : unsigned { DIR_EMPTY, DIR_SETTING, DIR_SET };

// Why: a crash handler may interrupt the thread that is setting the folder; it must neither block on a
// lock that thread holds nor read a half-written path, so the path is published by one state word.
std::atomic<unsigned> s_state{DIR_EMPTY};
wchar s_dir[OS_LOG_DIR_CHARS];

// Rounds a reader waits for a folder that another thread is setting before it gives up.
constexpr unsigned SETTING_WAIT_ROUNDS = 1000;

bool CopyOut(unsigned chars, wchar* dest) {
    if (StrLen(s_dir) >= chars) {
        if (chars) dest[0] = 0;
        return false;
    }
    StrCopy(dest, s_dir, chars);
    return true;
}

} // namespace

bool OsGetLogDir(unsigned chars, wchar* dest) {
    for (unsigned round = 0; round < SETTING_WAIT_ROUNDS; ++round) {
        unsigned state = s_state.load(std::memory_order_acquire);
        if (state == DIR_SET) return CopyOut(chars, dest);
        if (state == DIR_EMPTY && s_state.compare_exchange_strong(state, DIR_SETTING)) {
            if (!PlatPathGetProgramDir(s_dir, OS_LOG_DIR_CHARS)) {
                s_state.store(DIR_EMPTY);
                break;
            }
            PlatPathCreateDir(s_dir);
            s_state.store(DIR_SET, std::memory_order_release);
            return CopyOut(chars, dest);
        }
        sched_yield();
    }
    if (chars) dest[0] = 0;
    return false;
}

bool OsSetLogDir(const wchar* path) {
    ASSERT(path);
    unsigned state = DIR_EMPTY;
    if (!s_state.compare_exchange_strong(state, DIR_SETTING)) return false;
    if (StrLen(path) >= OS_LOG_DIR_CHARS) {
        s_state.store(DIR_EMPTY);
        LogMsg(LOG_ERROR, "OsSetLogDir: the path of %u characters is too long; the log folder stays unset",
               StrLen(path));
        return false;
    }
    StrCopy(s_dir, path, OS_LOG_DIR_CHARS);
    bool made = PlatPathCreateDir(s_dir);
    s_state.store(DIR_SET, std::memory_order_release);
    if (!made)
        LogMsg(LOG_ERROR, "OsSetLogDir: cannot create '%S'; the log folder is set without it",
               PathShow(path).text);
    return made;
}
