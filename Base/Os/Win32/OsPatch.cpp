// OsPatch.cpp: the patch lock, starting copies of the executable, opening and writing its files with
// the move-aside fall-backs, and the three steps of a patch cycle.
#include "Base/Os/Win32/OsPatch.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPatchLocal.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/Aio/PlatAio.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Process/PlatProcess.h"

#include <cerrno>

namespace {

// Why in the runtime folder: a lock is no file of the program's; there it ends with the session, as the
// named mutex it stands for does.
constexpr char LOCK_NAME[] = "CV-Mutex-OsPatch.lock";
constexpr unsigned MOVE_ASIDE_NAMES = 100; // ".000" to ".099"
constexpr unsigned PATCH_NAMES = 1000;     // ".000" to ".999"
constexpr unsigned SHARING_RETRY_MS = 50;
constexpr unsigned FINISH_WAIT_MS = 2000;
constexpr unsigned MAX_ARGS = 256;
constexpr unsigned ARG_BYTES = 32768;
// Why: a program started by its predecessor (a patch step or a relaunch) carries on that run; the mark
// in its environment tells it so, for instance to add to the run's log instead of starting it afresh.
constexpr char CONTINUES_MARK[] = "TH_CONTINUES_RUN=1";

int s_lock = -1;
FOsPatchRefuse s_refuse;

void NumberedExt(wchar* ext, unsigned number) {
    StrPrintf(ext, 8, u".%03u", number);
}

bool Refused(const wchar* path, bool move) {
    if (!s_refuse || !s_refuse(path, move)) return false;
    OsSetLastError(PLAT_ERROR_SHARING_VIOLATION);
    return true;
}

bool IsSharingViolation(unsigned error) {
    // A running executable refuses writers as a file open without sharing does.
    return error == PLAT_ERROR_SHARING_VIOLATION || error == PlatErrorFromErrno(ETXTBSY);
}

int OpenOnce(const wchar* path, bool write) {
    if (write) {
        if (Refused(path, false)) return -1;
        return OsCreateFile(path, PLAT_FILE_WRITE, 0, PLAT_FILE_OPEN_ALWAYS, 0);
    }
    return OsCreateFile(path, PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_EXISTING, 0);
}

// Moves path to the first of its ".000" to ".099" names that accepts it, each deleted first.
void MoveAside(const wchar* path) {
    if (OsGetFileAttributes(path) == PLAT_FILE_ATTR_INVALID) return;
    for (unsigned n = 0; n < MOVE_ASIDE_NAMES; ++n) {
        wchar ext[8], aside[MAX_PATH];
        NumberedExt(ext, n);
        if (!OsPatchSiblingPath(aside, MAX_PATH, path, ext)) return;
        OsDeleteFile(aside);
        if (Refused(path, true)) continue;
        if (OsMoveFile(path, aside)) return;
    }
}

bool WriteAll(int file, const uint8_t* bytes, unsigned count) {
    if (PlatFileWriteAll(file, bytes, count)) return true;
    PlatErrorSetLastFromErrno();
    LogMsg(LOG_ERROR, "OsPatch: write failed [%u]", OsGetLastError());
    return false;
}

// Puts the running copy in place of the real executable. Why: a rename replaces the real file in one
// step, so a crash midway never leaves a half-written executable; copying over it is the fall-back.
bool PutInPlace(const wchar* copy, const wchar* real) {
    char from[PLAT_PATH_NATIVE_BYTES], to[PLAT_PATH_NATIVE_BYTES];
    if (!OsPathToNative(copy, from) || !OsPathToNative(real, to)) {
        LogMsg(LOG_ERROR, u"OsPatchFinish: '%s' is not a usable path; the copy runs as the client",
               PathShow(copy).text);
        return false;
    }
    if (PlatFileReplace(from, to)) return true;
    size_t count = 0;
    uint8_t* image = PlatFileReadAll(from, MAX_ALLOC - 2, &count);
    if (!image || !count) {
        MemFree(image);
        LogMsg(LOG_ERROR, u"OsPatchFinish: cannot read '%s'; the copy runs as the client",
               PathShow(copy).text);
        return false;
    }
    const bool written = OsPatchWriteFile(real, image, (unsigned)count, FINISH_WAIT_MS);
    MemFree(image);
    return written;
}

void Unlock() {
    PlatProcessLockRelease(s_lock);
    s_lock = -1;
}

} // namespace

bool OsPatchSiblingPath(wchar* dest, unsigned chars, const wchar* path, const wchar* ext) {
    ASSERT(dest && chars && path && ext);
    const unsigned keep = OsPatchIsCopy(path) ? (unsigned)(PathFindExtension(path) - path) : StrLen(path);
    if (keep + StrLen(ext) >= chars) {
        dest[0] = 0;
        return false;
    }
    StrCopy(dest, path, keep + 1);
    StrAppend(dest, ext, chars);
    return true;
}

bool OsPatchIsCopy(const wchar* path) {
    ASSERT(path);
    const wchar* ext = PathFindExtension(path);
    if (!StrCmpI(ext, u".tmp")) return true;
    if (StrLen(ext) != 4) return false;
    for (unsigned i = 1; i < 4; ++i)
        if (ext[i] < u'0' || ext[i] > u'9') return false;
    return true;
}

bool OsPatchLock() {
    if (s_lock >= 0) return true;
    char path[PLAT_PATH_NATIVE_BYTES];
    const unsigned folder = PlatPathGetRuntimeDir(path, sizeof(path));
    if (!folder || folder + sizeof(LOCK_NAME) > sizeof(path)) {
        LogMsg(LOG_ERROR,
               "OsPatchLock: no runtime folder for the lock file; going on without the patch lock");
        return false;
    }
    StrCopy(path + folder, LOCK_NAME, sizeof(LOCK_NAME));
    s_lock = PlatProcessLockTake(path);
    if (s_lock < 0) {
        LogMsg(LOG_ERROR, "OsPatchLock: cannot lock '%s' [%u]; going on without the patch lock", path,
               OsGetLastError());
        return false;
    }
    return true;
}

bool OsPatchLaunch(const wchar* path, bool imageFlag) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!OsPathToNative(path, native)) {
        LogMsg(LOG_ERROR, u"OsPatchLaunch: '%s' is not a usable path [%u]; nothing started",
               PathShow(path).text, OsGetLastError());
        return false;
    }
    // This process's own arguments follow the new program's path, unchanged.
    static char args[ARG_BYTES];
    const char* argv[MAX_ARGS + 3];
    unsigned argc = 0;
    argv[argc++] = native;
    const unsigned bytes = PlatProcessGetArgs(args, sizeof(args));
    if (!bytes)
        LogMsg(LOG_ERROR, "OsPatchLaunch: this process's arguments cannot be read; '%s' starts without them",
               native);
    bool first = true;
    for (unsigned at = 0; at < bytes; at += StrLen(args + at) + 1) {
        if (first) {
            first = false; // the running program's own path
            continue;
        }
        if (argc == MAX_ARGS + 1) {
            LogMsg(LOG_ERROR, "OsPatchLaunch: more than %u arguments; '%s' is not started", MAX_ARGS, native);
            return false;
        }
        argv[argc++] = args + at;
    }
    if (imageFlag) argv[argc++] = "-image";
    argv[argc] = nullptr;
    int error = 0;
    if (!PlatProcessSpawn(native, argv, CONTINUES_MARK, &error)) {
        LogMsg(LOG_ERROR, "OsPatchLaunch: cannot start '%s' [%u]", native, OsGetLastError());
        return false;
    }
    return true;
}

int OsPatchOpenFile(const wchar* path, bool write, unsigned timeoutMs) {
    ASSERT(path);
    int file = OpenOnce(path, write);
    if (file >= 0) return file;
    MoveAside(path);
    for (;;) {
        file = OpenOnce(path, write);
        if (file >= 0 || !IsSharingViolation(OsGetLastError()) || !timeoutMs) return file;
        const unsigned pause = timeoutMs < SHARING_RETRY_MS ? timeoutMs : SHARING_RETRY_MS;
        ExeSleep(pause);
        timeoutMs -= pause;
    }
}

bool OsPatchWriteFile(const wchar* path, const void* bytes, unsigned count, unsigned timeoutMs) {
    ASSERT(path && (bytes || !count));
    const unsigned attributes = OsGetFileAttributes(path);
    if (attributes != PLAT_FILE_ATTR_INVALID && (attributes & PLAT_FILE_ATTR_READONLY))
        OsSetFileAttributes(path, attributes & ~PLAT_FILE_ATTR_READONLY);
    const int file = OsPatchOpenFile(path, true, timeoutMs);
    if (file < 0) {
        LogMsg(LOG_ERROR, u"OsPatchWriteFile: cannot open '%s' for writing [%u]", PathShow(path).text,
               OsGetLastError());
        return false;
    }
    bool written = WriteAll(file, static_cast<const uint8_t*>(bytes), count);
    if (const unsigned error = PlatAioTruncate(file, count)) {
        OsSetLastError(error);
        LogMsg(LOG_ERROR, "OsPatch: write failed [%u]", OsGetLastError());
        written = false;
    }
    // Why: an executable image stays writable by its owner only; nobody else may replace what runs.
    if (!PlatProcessSetImageMode(file)) {
        LogMsg(LOG_ERROR, u"OsPatchWriteFile: cannot set the mode of '%s' [%u]", PathShow(path).text,
               OsGetLastError());
        written = false;
    }
    if (!PlatFileClose(file)) {
        LogMsg(LOG_ERROR, "OsPatch: close failed [%u]", OsGetLastError());
        written = false;
    }
    return written;
}

void OsPatchWriteAndRun(const void* image, unsigned count, const wchar* target, bool imageFlag) {
    ASSERT(image || !count);
    OsPatchLock();
    wchar base[MAX_PATH];
    if (!target || !PathFromString(base, target, MAX_PATH)) {
        if (!PathGetExeName(base, MAX_PATH)) AssertFailFormat("Unable to execute patch file '%S'", u"");
    }
    wchar path[MAX_PATH];
    StrCopy(path, base, MAX_PATH);
    if (count) {
        if (!OsPatchSiblingPath(path, MAX_PATH, base, u".tmp"))
            AssertFailFormat("Unable to write patch file '%S'", PathShow(base).text);
        for (unsigned next = 0; !OsPatchWriteFile(path, image, count, 0); ++next) {
            if (OsGetFileAttributes(path) == PLAT_FILE_ATTR_INVALID || next == PATCH_NAMES)
                AssertFailFormat("Unable to write patch file '%S'", PathShow(path).text);
            wchar ext[8];
            NumberedExt(ext, next);
            if (!OsPatchSiblingPath(path, MAX_PATH, base, ext))
                AssertFailFormat("Unable to write patch file '%S'", PathShow(base).text);
        }
    }
    if (!OsPatchLaunch(path, imageFlag))
        AssertFailFormat("Unable to execute patch file '%S'", PathShow(path).text);
}

bool OsPatchContinuesRun() {
    return PlatProcessHasMark(CONTINUES_MARK);
}

bool OsPatchRelaunch() {
    // Why locked: the new copy's start-up waits on the patch lock, so it goes on only once this process has
    // ended; started beside this one, its single-instance check would find this copy and stop at once.
    const bool heldBefore = s_lock >= 0;
    const bool locked = OsPatchLock();
    wchar path[MAX_PATH];
    if (!PathGetExeName(path, MAX_PATH)) {
        LogMsg(LOG_ERROR, "OsPatchRelaunch: the program file's path cannot be read; nothing started");
    } else if (OsPatchLaunch(path, false)) {
        return true; // the lock stays held until this process has gone
    }
    // Why let go: this process keeps running, and a copy started later must not wait for its end.
    if (locked && !heldBefore) Unlock();
    return false;
}

bool OsPatchFinish() {
    OsPatchLock();
    wchar running[MAX_PATH];
    if (!PathGetExeName(running, MAX_PATH)) {
        Unlock();
        return true;
    }
    wchar real[MAX_PATH];
    if (OsPatchIsCopy(running)) {
        if (OsPatchSiblingPath(real, MAX_PATH, running, u"") && PutInPlace(running, real) &&
            OsPatchLaunch(real, false))
            return false; // the lock stays held until this process has gone
    } else {
        // Why deleted, not emptied: here a running program's file can be deleted, so no empty copy is left
        // beside the program.
        wchar copy[MAX_PATH];
        if (OsPatchSiblingPath(copy, MAX_PATH, running, u".tmp") && !Refused(copy, true)) OsDeleteFile(copy);
        for (unsigned n = 0; n < MOVE_ASIDE_NAMES; ++n) {
            wchar ext[8], aside[MAX_PATH];
            NumberedExt(ext, n);
            if (!OsPatchSiblingPath(aside, MAX_PATH, running, ext) || !OsDeleteFile(aside)) break;
        }
    }
    Unlock();
    return true;
}

void OsPatchSetRefuse(FOsPatchRefuse refuse) {
    s_refuse = refuse;
}
