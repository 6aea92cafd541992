// OsPath.cpp: path operations on the program's wide paths: splitting and joining as strings, and the
// operations that reach the file system through the wrappers of OsAnsi.
#include "Base/Os/Win32/OsPath.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

namespace {

bool IsSlash(wchar ch) {
    return ch == u'\\' || ch == u'/';
}

} // namespace

// GetFullPathName answers 0 on failure, so any nonzero length counts as success and the length
// itself is dropped.
bool PathFromString(wchar* dest, const wchar* source, unsigned destChars) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destChars);
    return GetFullPathName(source, destChars, dest) != 0;
}

// An absolute path ignores baseDir altogether. A relative one is built in local buffers before
// dest is written, so dest may be the same buffer as path or baseDir.
bool PathGetFullPathIn(wchar* dest, const wchar* path, unsigned destChars, const wchar* baseDir) {
    ASSERT(baseDir);
    ASSERT(destChars);
    ASSERT(dest);
    ASSERT(path);
    // Why: the path is resolved as text against the base folder; changing the process's current folder
    // for it would race with every other thread that uses a relative path.
    if (!PathIsRelative(path)) return PathFromString(dest, path, destChars);
    wchar base[MAX_PATH];
    if (!PathFromString(base, baseDir, MAX_PATH)) {
        dest[0] = 0;
        return false;
    }
    // Room for twice MAX_PATH lets an overlong join show itself: text that filled this buffer
    // would still measure at least MAX_PATH and be refused below, so a cut path never goes on to
    // be resolved. The limit applies before ".." is resolved, so a long join is refused even if
    // its full form would be short.
    wchar joined[2 * MAX_PATH];
    StrCopy(joined, base, arrsize(joined));
    StrAppend(joined, u"\\", arrsize(joined));
    StrAppend(joined, path, arrsize(joined));
    if (StrLen(joined) >= MAX_PATH) {
        OsSetLastError(PLAT_ERROR_PATH_NOT_FOUND);
        dest[0] = 0;
        return false;
    }
    return PathFromString(dest, joined, destChars);
}

bool PathGetModuleName(const void* module, wchar* dest, unsigned destChars) {
    ASSERT(dest);
    ASSERT(destChars);
    wchar name[MAX_PATH];
    if (!GetModuleName(module, name, MAX_PATH)) {
        LogMsg(LOG_ERROR, "GetModuleName() failed %#x", OsGetLastError());
        dest[0] = 0;
        return false;
    }
    if (!GetFullPathName(name, destChars, dest)) {
        LogMsg(LOG_ERROR, "GetFullPathName() failed %#x", OsGetLastError());
        dest[0] = 0;
        return false;
    }
    return true;
}

bool PathGetExeName(wchar* dest, unsigned destChars) {
    return PathGetModuleName(nullptr, dest, destChars);
}

// There is no return value, so an empty dst is the only sign of failure;
// PathSetCurrentToProgramDir tests for it before changing folder.
void PathGetProgramDir(wchar* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar exe[MAX_PATH];
    if (!PathGetExeName(exe, MAX_PATH)) {
        dst[0] = 0;
        return;
    }
    PathGetDir(dst, exe, dstChars);
}

unsigned PathGetPersonalDir(wchar* dest, unsigned destChars) {
    ASSERT(destChars >= MAX_PATH);
    unsigned length = GetPersonalDir(dest, destChars);
    if (!length) {
        LogMsg(LOG_ERROR, "GetPersonalDir() failed %#x", OsGetLastError());
        dest[0] = 0;
    }
    return length;
}

void PathGetTempDir(wchar* dest, unsigned destChars) {
    ASSERT(dest);
    ASSERT(destChars);
    if (!OsGetTempDir(dest, destChars)) StrCopy(dest, u"\\tmp\\", destChars);
}

unsigned PathCreateDirectory(const wchar* path, unsigned flags) {
    ASSERT(path);
    wchar full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) return (flags & PATH_DIR_SYSTEM_CODES) ? OsGetLastError() : 1;
    if (flags & PATH_DIR_FILE_PATH) {
        wchar folder[MAX_PATH];
        PathGetDir(folder, full, MAX_PATH);
        StrCopy(full, folder, MAX_PATH);
    }
    // These hold the outcome of the last attempt only. With all levels asked for, parents that
    // already exist fail on the way down, and that must not count against the final folder.
    bool made = false, tried = false;
    unsigned error = 0;
    if (flags & PATH_DIR_ALL_LEVELS) {
        wchar* p = full;
        while (IsSlash(*p)) ++p;
        while (*p && !IsSlash(*p)) ++p; // the first component is never created
        while (*p) {
            while (IsSlash(*p)) ++p;
            // A trailing slash leaves no further component, so the result of the previous attempt
            // stands.
            if (!*p) break;
            while (*p && !IsSlash(*p)) ++p;
            wchar kept = *p;
            *p = 0;
            made = OsCreateDirectory(full);
            error = made ? 0 : OsGetLastError();
            tried = true;
            *p = kept;
        }
    }
    // Reached without PATH_DIR_ALL_LEVELS, and also with it when the path has a single component
    // such as "\home", which the loop above skips.
    if (!tried) {
        made = OsCreateDirectory(full);
        error = made ? 0 : OsGetLastError();
    }
    if (made) return 0;
    // The creation's error was saved first, so this query cannot disturb it. The attributes are
    // needed only to tell an existing folder, which is a success, from a file of the same name.
    unsigned attributes =
        error == PLAT_ERROR_ALREADY_EXISTS ? OsGetFileAttributes(full) : PLAT_FILE_ATTR_INVALID;
    bool isFolder = attributes != PLAT_FILE_ATTR_INVALID && (attributes & PLAT_FILE_ATTR_DIRECTORY);
    if (flags & PATH_DIR_SYSTEM_CODES) return isFolder && !(flags & PATH_DIR_REPORT_EXISTING) ? 0 : error;
    if (error == PLAT_ERROR_ACCESS_DENIED) return 2;
    if (error != PLAT_ERROR_ALREADY_EXISTS || attributes == PLAT_FILE_ATTR_INVALID) return 1;
    if (isFolder) return (flags & PATH_DIR_REPORT_EXISTING) ? 4 : 0;
    return 3;
}

void PathRemoveDirectory(const wchar* path, unsigned flags) {
    ASSERT(path);
    wchar full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) return;
    if (flags & PATH_DIR_FILE_PATH) {
        wchar folder[MAX_PATH];
        PathGetDir(folder, full, MAX_PATH);
        StrCopy(full, folder, MAX_PATH);
    }
    // Climbs one parent per pass and stops at the first folder that cannot be removed, such as one
    // that still holds entries.
    for (;;) {
        unsigned attributes = OsGetFileAttributes(full);
        if (attributes == PLAT_FILE_ATTR_INVALID || !(attributes & PLAT_FILE_ATTR_DIRECTORY) ||
            (attributes & PLAT_FILE_ATTR_REPARSE) || !OsRemoveDirectory(full))
            return;
        if (!(flags & PATH_DIR_ALL_LEVELS)) return;
        // Cuts the last component and the slashes before it: "\a\b\c" goes from length 6 to 5 and
        // then 4, leaving "\a\b". The last loop keeps one leading slash, so "\a" becomes the root
        // "\".
        unsigned before = StrLen(full), length = before;
        while (length && IsSlash(full[length - 1])) --length;
        while (length && !IsSlash(full[length - 1])) --length;
        while (length > 1 && IsSlash(full[length - 1])) --length;
        // For the root itself the length falls to 0, which ends the climb; a text that did not get
        // shorter would otherwise loop forever.
        if (!length || length >= before) return;
        full[length] = 0;
    }
}

namespace {

// Folder part of a pattern, as given (with "\"), and its name part.
void SplitPattern(const wchar* pattern, wchar* folder, const wchar** name) {
    *name = pattern;
    for (const wchar* p = pattern; *p; ++p)
        if (IsSlash(*p)) *name = p + 1;
    // The name starts just after the last slash, so this is the folder's length with its slash.
    // For "\a\*.txt" it is 3, and the copy below gets size 4 to leave room for the terminator. A
    // pattern without a slash gives an empty folder.
    unsigned chars = (unsigned)(*name - pattern);
    StrCopy(folder, pattern, chars + 1 < MAX_PATH ? chars + 1 : MAX_PATH);
}

// Why: run once for every entry found, so each part is measured once and copied whole.
bool Join(wchar* dest, const wchar* folder, const wchar* name, const wchar* more) {
    const unsigned folderChars = StrLen(folder), nameChars = StrLen(name), moreChars = StrLen(more);
    // The sum leaves out the terminator, so the longest accepted path has MAX_PATH - 1 characters.
    if (folderChars + nameChars + moreChars >= MAX_PATH) {
        LOG_ONCE(LOG_ERROR, u"PathFindFiles: a path under '%s' is too long and is left out",
                 PathShow(folder).text);
        return false;
    }
    MemCopy(dest, folder, folderChars * (unsigned)sizeof(wchar));
    MemCopy(dest + folderChars, name, nameChars * (unsigned)sizeof(wchar));
    // One character more than the length brings the terminator along; the two copies before it
    // write none.
    MemCopy(dest + folderChars + nameChars, more, (moreChars + 1) * (unsigned)sizeof(wchar));
    return true;
}

bool IsDots(const wchar* name) {
    return !StrCmp(name, u".") || !StrCmp(name, u"..");
}

// Works in two passes: first the entries of this folder that match the pattern, then, when
// recursion is wanted, every eligible sub-folder with the same name part. A folder's own matches
// therefore come before those below it.
void FindIn(TArray<PathFoundFile>* files, const wchar* pattern, unsigned flags) {
    wchar folder[MAX_PATH];
    const wchar* namePart;
    SplitPattern(pattern, folder, &namePart);

    OsFindData data;
    unsigned dirFlags = 0;
    if (flags & PATH_FIND_NAMES_ONLY) dirFlags = PLAT_DIR_KINDS_ONLY;
    HOsFind find = OsFindFirstFile(pattern, &data, dirFlags);
    // Finding nothing here does not end the search, because sub-folders may still hold matches.
    if (!find) {
        unsigned code = OsGetLastError();
        if (code != PLAT_ERROR_FILE_NOT_FOUND && code != PLAT_ERROR_PATH_NOT_FOUND) {
            LogMsg(LOG_ERROR, u"PathFindFiles(%s) failed %#x", PathShow(pattern).text, code);
            OsSetLastError(code);
        }
    } else {
        do {
            unsigned kind;
            if (data.attributes & PLAT_FILE_ATTR_DIRECTORY) {
                // In this do-while, continue jumps to the OsFindNextFile condition, so a skipped
                // entry still moves the search on.
                if (!(flags & PATH_FIND_DIRS) || IsDots(data.name)) continue;
                kind = PATH_FIND_DIRS;
            } else {
                if (!(flags & PATH_FIND_FILES)) continue;
                kind = PATH_FIND_FILES;
            }
            if (data.attributes & PLAT_FILE_ATTR_HIDDEN) {
                if (!(flags & PATH_FIND_HIDDEN)) continue;
                // The kind is a sum of separate bits, each added at most once: a hidden folder
                // gives 2 + 4 = 6.
                kind += PATH_FIND_HIDDEN;
            }
            if (data.attributes & PLAT_FILE_ATTR_SYSTEM) {
                if (!(flags & PATH_FIND_SYSTEM)) continue;
                kind += PATH_FIND_SYSTEM;
            }
            // Why: an entry is over half a kilobyte; it is filled in place rather than copied in.
            PathFoundFile* found = files->New();
            if (!Join(found->path, folder, data.name, u"")) {
                // The entry was appended before its path was known to fit, so it is taken off
                // again; otherwise the caller would see one without a valid path.
                files->Trim(files->Count() - 1);
                continue;
            }
            found->kind = kind;
            found->size = data.size;
            found->writeTime = data.writeTime;
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }

    if (!(flags & PATH_FIND_RECURSE) && !StrStr(pattern, u"**")) return;
    wchar all[MAX_PATH];
    // Lists everything in the folder, since a sub-folder's own name need not match the pattern:
    // "*.txt" must still lead into "docs".
    if (!Join(all, folder, u"*", u"")) return;
    // Why: the walk into sub-folders looks at kinds only, so no entry's status is read for it.
    find = OsFindFirstFile(all, &data, PLAT_DIR_KINDS_ONLY);
    if (!find) return;
    do {
        unsigned attributes = data.attributes;
        // Without the dots test, "." would make the search enter the same folder again and ".."
        // would climb out of it.
        if (!(attributes & PLAT_FILE_ATTR_DIRECTORY) || IsDots(data.name)) continue;
        if ((attributes & PLAT_FILE_ATTR_HIDDEN) && !(flags & PATH_FIND_HIDDEN)) continue;
        if ((attributes & PLAT_FILE_ATTR_SYSTEM) && !(flags & PATH_FIND_SYSTEM)) continue;
        // Why: a link back up the tree would repeat the search without end (two such links multiply it).
        if (attributes & PLAT_FILE_ATTR_REPARSE) continue;
        wchar sub[MAX_PATH], subPattern[MAX_PATH];
        // With folder "\a\", entry "b" and name part "*.txt", sub becomes "\a\b\" and subPattern
        // "\a\b\*.txt". A sub-folder whose path would be too long is passed over and the walk goes
        // on.
        if (!Join(sub, folder, data.name, u"\\") || !Join(subPattern, sub, namePart, u"")) continue;
        // This level's find stays open during the call, so each level of depth holds one handle
        // and its own set of path buffers.
        FindIn(files, subPattern, flags);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

} // namespace

void PathFindFiles(TArray<PathFoundFile>* files, const wchar* pattern, unsigned flags) {
    ASSERT(files);
    ASSERT(pattern);
    FindIn(files, pattern, flags);
}

bool PathDeleteFile(const wchar* path) {
    ASSERT(path);
    return OsDeleteFile(path);
}

bool PathIsFile(const wchar* path) {
    ASSERT(path);
    unsigned attributes = OsGetFileAttributes(path);
    return attributes != PLAT_FILE_ATTR_INVALID && !(attributes & PLAT_FILE_ATTR_DIRECTORY);
}

bool PathSetCurrentToProgramDir() {
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    if (dir[0] && OsSetCurrentDir(dir)) return true;
    LogMsg(LOG_ERROR,
           "PathSetCurrentToProgramDir: cannot make the program's folder current (%#x); the "
           "current folder stays",
           OsGetLastError());
    return false;
}
