// DnArchive.cpp: the content archive beside the program: opened once with its optional snapshot archive,
// counted by its users, flushed, and closed by the last of them.
#include "Vq/Download/Download.h"
#include "Vq/Download/DnDialog.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Vq/Const/Const.h"

namespace {

// Finds, opens and shares the content archive for the rest of the program. DnArchiveOpen builds
// both paths from one base, tries the snapshot before the main archive, and sets the interface
// handles only once the main one is open. DnArchiveRelease undoes all of it at the last count. The
// flush and the getters assert a live count, so they belong between an open and its release. The
// shared statics carry no lock here.
constexpr unsigned OPEN_TRIES = 10;
constexpr unsigned OPEN_RETRY_MS = 500;
constexpr unsigned TEXT_CANNOT_OPEN = 10;
constexpr unsigned MESSAGE_CHARS = 520;

HArchive s_archive;
HArchive s_archiveInterface;
uint32_t s_archiveRefCount;
HArchive s_snapshotArchive;
HArchive s_snapshotInterface;
wchar s_testBase[MAX_PATH];
void (*s_showError)(const char* message) = DnErrorShow;

void RepairProgress(unsigned position, unsigned total) {
    DnArchiveRepairProgress(position, total);
}

// Gives the path without an extension; DnArchiveOpen appends ".snapshot" and ".dat". A base set by
// DnArchiveTestSetBase wins over the program's directory.
void GetBase(wchar* base, unsigned chars) {
    if (s_testBase[0]) {
        StrCopy(base, s_testBase, chars);
        return;
    }
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(base, dir, ProductShortName(), chars);
}

void ShowCannotOpen(const wchar* path) {
    wchar message[MESSAGE_CHARS];
    StrPrintf(message, arrsize(message), ConstTxtEmbGetText(TEXT_CANNOT_OPEN), path);
    LogMsg(LOG_ERROR, u"DnArchiveOpen: the archive %s cannot be opened", path);
    // A UTF-16 unit takes at most three bytes in UTF-8, so 520 units fit in 1560 bytes.
    char utf8[3 * MESSAGE_CHARS];
    StrToUtf8(utf8, message, sizeof(utf8));
    s_showError(utf8);
}

} // namespace

uint32_t DnArchiveOpen(uint32_t open) {
    // Counted before anything can fail, and for a zero open too: a caller that gets 0 back is
    // still a user until it calls DnArchiveRelease.
    ++s_archiveRefCount;
    if (s_archive || !open) return 1;
    wchar base[MAX_PATH], path[MAX_PATH];
    GetBase(base, arrsize(base));
    StrPrintf(path, arrsize(path), u"%s.snapshot", base);
    // Why the look first: the snapshot is optional, and a failed open is logged at Error.
    if (OsGetFileAttributes(path) != PLAT_FILE_ATTR_INVALID)
        s_snapshotArchive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr, nullptr);
    StrPrintf(path, arrsize(path), u"%s.dat", base);
    for (unsigned attempt = 1; attempt <= OPEN_TRIES && !s_archive; ++attempt) {
        s_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, RepairProgress);
        // No wait follows the last try: ten failures cost nine waits, 4.5 seconds.
        if (!s_archive && attempt < OPEN_TRIES) PlatClockSleep(OPEN_RETRY_MS); // the clock seam
    }
    if (!s_archive) {
        ShowCannotOpen(path);
        return 0;
    }
    ArchiveSetDefault(s_archive);
    if (s_snapshotArchive) {
        s_snapshotInterface = s_snapshotArchive;
        ArchiveAddSource(s_snapshotArchive);
    }
    s_archiveInterface = s_archive;
    return 1;
}

void DnArchiveRelease() {
    if (!s_archiveRefCount) ASSERT_TEXT("s_archiveRefCount");
    if (--s_archiveRefCount) return;
    if (s_archive) {
        ArchiveFlush(s_archive, true);
        ArchiveSetDefault(nullptr);
        HandleClose(s_archive);
    }
    // Tested apart from s_archive: when the main archive failed to open, the snapshot may still be
    // open.
    if (s_snapshotArchive) HandleClose(s_snapshotArchive);
    s_archive = s_snapshotArchive = nullptr;
    s_archiveInterface = s_snapshotInterface = nullptr;
}

void DnArchiveFlush(uint32_t final) {
    ASSERT(s_archive);
    ASSERT(s_archiveRefCount);
    ArchiveFlush(nullptr, final != 0);
}

HArchive DnArchiveGetInterface() {
    ASSERT(s_archiveInterface);
    ASSERT(s_archiveRefCount);
    return s_archiveInterface;
}

// Null when no snapshot was opened, so callers must test it; DnArchiveGetInterface asserts
// instead.
HArchive DnArchiveGetSnapshotInterface() {
    ASSERT(s_archiveRefCount);
    return s_snapshotInterface;
}

void DnArchiveTestSetBase(const wchar* base) {
    StrCopy(s_testBase, base ? base : u"", arrsize(s_testBase));
}

void DnArchiveTestSetErrorShow(void (*show)(const char* message)) {
    s_showError = show ? show : DnErrorShow;
}
