// OsAnsi.cpp: the file-system wrappers: each turns its wide paths into system paths and calls the
// platform's file layer.
#include "Base/Os/Win32/OsAnsi.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Platform/Path/PlatPath.h"

namespace {

bool IsWidePathSlash(wchar ch) {
    return ch == u'\\' || ch == u'/';
}

// The step that the path-taking wrappers share. On false the last error is already set, so a
// caller can return at once and must not use native.
bool ToNative(const wchar* path, char* native) {
    unsigned length = 0;
    while (path[length] && length < MAX_PATH) ++length;
    // The longest path that passes has MAX_PATH - 1 characters, which leaves room for a
    // terminator. An empty path is refused with the same code as one that is too long.
    if (length >= MAX_PATH || length == 0) {
        PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!PlatPathToNative(native, PLAT_PATH_NATIVE_BYTES, path)) {
        PlatErrorSetLast(PLAT_ERROR_INVALID_NAME);
        return false;
    }
    // Works in place on the system form, so it has to follow the conversion.
    PlatPathResolveCase(native);
    return true;
}

// Converts a native folder from the platform (ending with "/") to Windows form, optionally without its
// trailing separator (the root keeps it). Length, or 0 (dest empty) when it is not valid UTF-8 or does not
// fit in chars and MAX_PATH.
unsigned FolderToWide(const char* native, wchar* dest, unsigned chars, bool trimSlash) {
    // The result is built here first, so dest receives either the whole folder or an empty string,
    // never a part.
    wchar folder[MAX_PATH];
    unsigned length = PlatPathFromNative(folder, MAX_PATH, native);
    if (!length) {
        if (chars) dest[0] = 0;
        return 0;
    }
    // "\tmp\" of length 5 becomes "\tmp" of length 4. The test for length > 1 keeps the root "\"
    // from becoming empty, which callers would read as a failure.
    if (trimSlash && length > 1 && IsWidePathSlash(folder[length - 1])) folder[--length] = 0;
    // length leaves out the terminator, so 4 characters need chars to be at least 5. With chars 0
    // nothing is written to dest at all.
    if (length >= chars) {
        if (chars) dest[0] = 0;
        return 0;
    }
    StrCopy(dest, folder, chars);
    return length;
}

} // namespace

bool OsPathToNative(const wchar* path, char* dest) {
    ASSERT(path);
    ASSERT(dest);
    return ToNative(path, dest);
}

int OsCreateFile(const wchar* path, unsigned access, unsigned share, unsigned disposition, unsigned flags) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    // -1 is also what a caller gets for a path that cannot be converted; the last error then comes
    // from ToNative.
    if (!ToNative(path, native)) return -1;
    return PlatFileOpen(native, access, share, disposition, flags);
}

void OsCloseFile(int file) {
    PlatFileClose(file);
}

bool OsCreateDirectory(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    // When the conversion fails the platform is not called, so the last error set by ToNative
    // stays. The wrappers below rely on the same short circuit.
    return ToNative(path, native) && PlatFileCreateDir(native);
}

bool OsRemoveDirectory(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    return ToNative(path, native) && PlatFileRemoveDir(native);
}

bool OsDeleteFile(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    return ToNative(path, native) && PlatFileDelete(native);
}

bool OsMoveFile(const wchar* from, const wchar* to) {
    ASSERT(from);
    ASSERT(to);
    // Both system paths are needed at once, so each has its own buffer. If both are bad, the last
    // error is the one for from.
    char nativeFrom[PLAT_PATH_NATIVE_BYTES], nativeTo[PLAT_PATH_NATIVE_BYTES];
    return ToNative(from, nativeFrom) && ToNative(to, nativeTo) && PlatFileMove(nativeFrom, nativeTo);
}

unsigned OsGetFileAttributes(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!ToNative(path, native)) return PLAT_FILE_ATTR_INVALID;
    return PlatFileGetAttributes(native, nullptr, nullptr);
}

bool OsSetFileAttributes(const wchar* path, unsigned attributes) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    return ToNative(path, native) && PlatFileSetAttributes(native, attributes);
}

// ---- Folder search ---------------------------------------------------------------------------------------

struct OsFind {
    // Owned by the search from OsFindFirstFile until OsFindClose closes it.
    PlatDir* dir;
    wchar pattern[MAX_PATH]; // the name part of the pattern
};

namespace {

// Folds only the 26 ASCII letters; other letters must match exactly, so an accented capital
// differs from its small form.
wchar Fold(wchar ch) {
    return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + 32) : ch;
}

// "*" any run (also empty), "?" exactly one unit, others equal after folding "A".."Z".
bool MatchName(const wchar* pattern, const wchar* name) {
    // Without this case a name that has no dot, such as "makefile", would fail, because the "."
    // would have to match a real one.
    if (!StrCmp(pattern, u"*.*")) return true;
    const wchar* star = nullptr;
    const wchar* resume = nullptr;
    while (*name) {
        // Remembers the pattern after the star and lets the star take nothing at first. Only the
        // latest star is kept: an earlier one never needs to take more once the part after it has
        // matched.
        if (*pattern == u'*') {
            while (*pattern == u'*') ++pattern;
            if (!*pattern) return true;
            star = pattern;
            resume = name;
        } else if (*pattern == u'?' || (*pattern && Fold(*pattern) == Fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // The latest star takes one more character and matching restarts behind it. For
            // "*.txt" and "a.b.txt" the attempts at "a", ".b" and "b" fail, then ".txt" matches to
            // the end. This also covers a pattern that is used up while the name goes on.
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*') ++pattern;
    // The name is used up, so only stars may be left in the pattern: "a*" matches "a", but "a?"
    // does not.
    return !*pattern;
}

// Reads on from the folder's current position to the next entry that matches. data->name serves as
// the work buffer, so it changes even for entries that are passed over; the other fields are
// filled only on a match.
bool NextMatch(OsFind* find, OsFindData* data) {
    PlatDirEntry entry;
    while (PlatDirNext(find->dir, &entry)) {
        unsigned length = PlatPathFromNative(data->name, MAX_PATH, entry.name);
        // Why: a name that is not UTF-8, or holds a "\", has no Windows form that leads back to it.
        if (!length || StrChr(data->name, u'\\')) {
            LOG_ONCE(LOG_ERROR,
                     "OsFindNextFile: a name that is not valid UTF-8 or holds a backslash is left out");
            continue;
        }
        if (!MatchName(find->pattern, data->name)) continue;
        data->attributes = entry.attributes;
        data->size = entry.size;
        data->writeTime = entry.writeTime;
        return true;
    }
    // Clears the name of the last entry that was passed over, so that a failed search does not
    // leave it behind as if it were a result.
    data->name[0] = 0;
    return false;
}

} // namespace

HOsFind OsFindFirstFile(const wchar* pattern, OsFindData* data, unsigned dirFlags) {
    ASSERT(pattern);
    ASSERT(data);
    // Set first, so that each early return below leaves an empty name.
    data->name[0] = 0;
    // The folder part (through the last slash) is a path; the rest is the name pattern.
    const wchar* name = pattern;
    for (const wchar* p = pattern; *p; ++p)
        if (IsWidePathSlash(*p)) name = p + 1;
    wchar folder[MAX_PATH];
    // For "\tmp\*.txt" this is 5: the folder is "\tmp\" and the name pattern "*.txt". A pattern
    // without a slash gives 0, and the search then runs in ".".
    unsigned folderChars = (unsigned)(name - pattern);
    if (folderChars >= MAX_PATH || StrLen(name) >= MAX_PATH) {
        PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    StrCopy(folder, folderChars ? pattern : u".", folderChars ? folderChars + 1 : 2);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!ToNative(folder, native)) return nullptr;
    PlatDir* dir = PlatDirOpen(native, dirFlags);
    if (!dir) return nullptr;
    OsFind* find = new OsFind;
    find->dir = dir;
    StrCopy(find->pattern, name, MAX_PATH);
    if (!NextMatch(find, data)) {
        // Read before the close, which may change the last error. Running out of entries on the
        // first read means that nothing matched, so that code becomes "file not found"; other
        // codes are passed on.
        unsigned code = PlatErrorGetLast();
        OsFindClose(find);
        PlatErrorSetLast(code == PLAT_ERROR_NO_MORE_FILES ? PLAT_ERROR_FILE_NOT_FOUND : code);
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(HOsFind find, OsFindData* data) {
    ASSERT(find);
    ASSERT(data);
    return NextMatch(find, data);
}

void OsFindClose(HOsFind find) {
    if (!find) return;
    PlatDirClose(find->dir);
    delete find;
}

// ---- Folders and names ----------------------------------------------------------------------------------

unsigned GetDir(unsigned chars, wchar* dest) {
    char native[PLAT_PATH_NATIVE_BYTES];
    unsigned length = 0;
    // A failed system call reports its errno, and a folder that FolderToWide refuses reports a
    // name that is too long. Both paths leave length at 0 and meet in the block below.
    if (!PlatPathGetCurrentDir(native, sizeof(native)))
        PlatErrorSetLastFromErrno();
    else if (!(length = FolderToWide(native, dest, chars, true)))
        PlatErrorSetLast(PLAT_ERROR_FILENAME_TOO_LONG);
    if (!length) {
        if (chars) dest[0] = 0;
        LogMsg(LOG_ERROR, "GetDir() failed %#x", PlatErrorGetLast());
    }
    return length;
}

bool OsSetCurrentDir(const wchar* dir) {
    ASSERT(dir);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!ToNative(dir, native)) return false;
    if (PlatPathSetCurrentDir(native)) return true;
    // Has to come straight after the failed call, before anything else can change errno.
    PlatErrorSetLastFromErrno();
    return false;
}

unsigned GetFullPathName(const wchar* path, unsigned chars, wchar* dest) {
    ASSERT(path);
    // Why: dest may be path, so the result is built aside and copied at the end.
    constexpr unsigned WORK_CHARS = 2 * MAX_PATH;
    // Twice MAX_PATH, so that a current folder plus a long relative path may pass the limit for a
    // while and still succeed if ".." shortens it again. The final length is checked after the
    // loop.
    wchar work[WORK_CHARS];
    unsigned length = 0;
    // A path with a drive letter, such as "C:\a", is refused. The test for an empty path comes
    // first, so path[1] is read only when there is one.
    bool fail = !path[0] || (path[1] == u':');
    if (!fail && !IsWidePathSlash(path[0])) {
        length = GetDir(WORK_CHARS, work);
        fail = !length;
        if (length == 1) length = 0; // the root "\": components add their own separators
    }
    const wchar* p = path;
    bool endsWithSlash = false;
    // Adds one component per round, each with its separator in front. "\a\.\b\..\c\" grows to
    // "\a", stays so for ".", becomes "\a\b", falls back to "\a" for "..", and ends as "\a\c" with
    // endsWithSlash set, which gives "\a\c\".
    while (!fail && *p) {
        while (IsWidePathSlash(*p)) ++p;
        const wchar* start = p;
        while (*p && !IsWidePathSlash(*p)) ++p;
        unsigned count = (unsigned)(p - start);
        endsWithSlash = count == 0 || IsWidePathSlash(*p);
        if (count == 0 || (count == 1 && start[0] == u'.')) {
            if (count) endsWithSlash = false;
            continue;
        }
        if (count == 2 && start[0] == u'.' && start[1] == u'.') {
            while (length && work[length - 1] != u'\\') --length;
            // At the root length is already 0 and stays so, which means that ".." cannot climb
            // above it: "\..\a" gives "\a".
            if (length) --length; // the separator before the dropped component
            endsWithSlash = false;
            continue;
        }
        // Counts the separator and the component, and the >= keeps one element free for the
        // terminator.
        if (length + 1 + count >= WORK_CHARS) {
            PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
            fail = true;
            break;
        }
        work[length++] = u'\\';
        for (unsigned i = 0; i < count; ++i) work[length++] = start[i];
    }
    if (!fail) {
        // Nothing left means the root, which still needs its "\". Otherwise a trailing separator
        // is put back if the path ended with one.
        if (length == 0 || (endsWithSlash && length + 1 < WORK_CHARS)) work[length++] = u'\\';
        work[length] = 0;
        fail = length >= MAX_PATH || length >= chars;
        if (fail) PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
    } else if (path[0] == 0 || path[1] == u':') {
        // Only the two forms refused at the start get this code. A failed GetDir or a component
        // that did not fit has set its own last error, which is kept.
        PlatErrorSetLast(PLAT_ERROR_INVALID_NAME);
    }
    if (fail) {
        if (chars) dest[0] = 0;
        return 0;
    }
    StrCopy(dest, work, chars);
    return length;
}

unsigned GetModuleName(const void* module, wchar* dest, unsigned chars) {
    char native[PLAT_PATH_NATIVE_BYTES];
    unsigned length = 0;
    if (!PlatPathGetModuleFile(module, native, sizeof(native)))
        PlatErrorSetLast(PLAT_ERROR_FILE_NOT_FOUND);
    else if (!(length = FolderToWide(native, dest, chars, false)))
        PlatErrorSetLast(PLAT_ERROR_INSUFFICIENT_BUFFER);
    // Needed for a failed module lookup, where FolderToWide never ran and dest is still untouched.
    if (!length && chars) dest[0] = 0;
    return length;
}

unsigned GetPersonalDir(wchar* dest, unsigned chars) {
    ASSERT(chars >= MAX_PATH);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetDocumentsDir(native, sizeof(native))) {
        PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        dest[0] = 0;
        return 0;
    }
    wchar wide[MAX_PATH];
    // PlatPathCreateDir takes the wide form, so the folder is converted before it can be created.
    // The return below converts it again, this time without the trailing separator.
    if (!PlatPathFromNative(wide, MAX_PATH, native) || !PlatPathCreateDir(wide)) {
        PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        dest[0] = 0;
        return 0;
    }
    return FolderToWide(native, dest, chars, true);
}

unsigned OsGetTempDir(wchar* dest, unsigned chars) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetTempDir(native, sizeof(native))) {
        if (chars) dest[0] = 0;
        return 0;
    }
    // The trailing separator is kept, so a file name can be appended directly.
    return FolderToWide(native, dest, chars, false);
}

void OsFormatError(unsigned code, wchar* dest, unsigned chars) {
    ASSERT(chars);
    char text[512];
    PlatErrorText(code, text, sizeof(text));
    StrFromAnsi(dest, text, chars);
    // Each character is replaced on its own: "\r\n" becomes two blanks and the length stays the
    // same.
    for (wchar* p = dest; *p; ++p)
        if (*p == u'\r' || *p == u'\n') *p = u' ';
}

uint64_t OsDiskFreeSpace(const wchar* path) {
    ASSERT(path);
    char native[PLAT_PATH_NATIVE_BYTES];
    uint64_t available = 0, free = 0;
    // A failure gives 0, which a caller cannot tell from a full volume except through the last
    // error.
    if (!ToNative(path, native) || !PlatFileDiskFree(native, &available, &free)) return 0;
    // The two can differ, for instance where a file system holds back blocks for root: 3 GB
    // available out of 5 GB free gives 3 GB.
    return available < free ? available : free;
}
