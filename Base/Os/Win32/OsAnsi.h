// OsAnsi.h: one wrapper per file-system call, each taking the program's wide Windows-form paths. This is
// the one place where such a path becomes a system path: UTF-8, "/" separators, and an existing entry
// whose case differs is matched component by component.
#pragma once

#include "Base/Rtl/Path.h"
#include "Base/Rtl/Types.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"

// Every wrapper fails on a path of MAX_PATH characters or more (last error 3) and on one that is not valid
// UTF-16 (123); a failure leaves the system's code in the last error (OsGetLastError). Any thread.

// The system path of a wide path (dest of PLAT_PATH_NATIVE_BYTES): UTF-8, "/" separators, the case of
// existing components matched. False with the last error set (see above, and 3 for an empty path).
bool OsPathToNative(const wchar* path, char* dest);

inline unsigned OsGetLastError() {
    return PlatErrorGetLast();
}
inline void OsSetLastError(unsigned code) {
    PlatErrorSetLast(code);
}

// Opens a file with the access, sharing, disposition and flag words of Platform/File/PlatFile.h: a
// descriptor to close with OsCloseFile, or -1.
int OsCreateFile(const wchar* path, unsigned access, unsigned share, unsigned disposition, unsigned flags);
void OsCloseFile(int file); // -1 is ignored

bool OsCreateDirectory(const wchar* path);
bool OsRemoveDirectory(const wchar* path);
bool OsDeleteFile(const wchar* path);
bool OsMoveFile(const wchar* from, const wchar* to); // the target must not exist
unsigned OsGetFileAttributes(const wchar* path); // PLAT_FILE_ATTR_... bits, PLAT_FILE_ATTR_INVALID on failure
bool OsSetFileAttributes(const wchar* path, unsigned attributes);

// Folder search: the entries of the pattern's folder whose names match its last component ("*" any run,
// "?" one character, "A".."Z" folded; "*.*" matches every name). "." and ".." are listed. Names that are
// not valid UTF-8 are skipped (logged once).
struct OsFind;
typedef OsFind* HOsFind;
struct OsFindData {
    unsigned attributes;
    uint64_t size;
    uint64_t writeTime;
    wchar name[MAX_PATH];
};
// The first match, or null: 3 when the folder is missing, 2 when nothing matches. dirFlags are the
// PLAT_DIR_... flags of PlatDirOpen (PLAT_DIR_KINDS_ONLY: attributes hold the kind only, size and time 0).
HOsFind OsFindFirstFile(const wchar* pattern, OsFindData* data, unsigned dirFlags = 0);
bool OsFindNextFile(HOsFind find, OsFindData* data); // false at the end (18)
void OsFindClose(HOsFind find);                      // null is ignored

// The current folder without a trailing "\" (except the root): its length, or 0 (dest empty, logged)
// when it cannot be read or does not fit.
unsigned GetDir(unsigned chars, wchar* dest);
bool OsSetCurrentDir(const wchar* dir); // a null dir asserts
// Full path of path (see PathFromString): its length, or 0 with dest empty.
unsigned GetFullPathName(const wchar* path, unsigned chars, wchar* dest);
// File of the module holding the address module (null: the executable): its length, or 0 (dest empty).
unsigned GetModuleName(const void* module, wchar* dest, unsigned chars);
// The user's documents folder, created when missing: its length, or 0; chars must be at least MAX_PATH.
unsigned GetPersonalDir(wchar* dest, unsigned chars);
// The temporary folder ending with "\": its length, or 0 when it does not fit.
unsigned OsGetTempDir(wchar* dest, unsigned chars);

// The system's text for an error code, line breaks turned into blanks; chars 0 asserts.
void OsFormatError(unsigned code, wchar* dest, unsigned chars);

// Free bytes of the volume holding path: the smaller of what this user may use and what is free; 0 on
// failure.
uint64_t OsDiskFreeSpace(const wchar* path);
