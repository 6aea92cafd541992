// OsPath.h: the path operations that need the system: full paths, the program's and the user's folders,
// creating and removing folders, and finding files. Splitting, joining and relative paths are in
// Base/Rtl/Path.h.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Types.h"

// Paths are wide text in Windows form: either slash is read, "\" is written, and a full path starts with
// "\" (the system's root). Routines that write take the destination's size in characters and always
// terminate. All routines may be called from any thread; none changes the process's current folder
// except PathSetCurrentToProgramDir.

// Full path of source (relative ones against the current folder; "." and ".." resolved; a trailing slash
// kept): true and dest filled, or false with dest empty when source is empty, has a drive letter, the
// current folder cannot be read, or the result does not fit in destChars or MAX_PATH (last error 3).
// dest may be source.
bool PathFromString(wchar* dest, const wchar* source, unsigned destChars);
// As PathFromString, a relative path taken against baseDir (itself made full first) instead of the
// current folder; false with dest empty when baseDir cannot be made full.
bool PathGetFullPathIn(wchar* dest, const wchar* path, unsigned destChars, const wchar* baseDir);
// Full path of the file of the module that holds the address module (null: the executable); false, dest
// empty and a line logged at Error when it cannot be read.
bool PathGetModuleName(const void* module, wchar* dest, unsigned destChars);
bool PathGetExeName(wchar* dest, unsigned destChars);
// Folder of the running executable, ending with "\\"; empty when it cannot be read.
void PathGetProgramDir(wchar* dst, unsigned dstChars);
// The user's documents folder (created when missing), without a trailing "\": its length, or 0 with dest
// empty and a line logged at Error. destChars must be at least MAX_PATH.
unsigned PathGetPersonalDir(wchar* dest, unsigned destChars);
// The temporary folder ending with "\" ($TMPDIR, else \tmp\); \tmp\ also when it does not fit.
void PathGetTempDir(wchar* dest, unsigned destChars);

// Flags of PathCreateDirectory and PathRemoveDirectory.
enum : unsigned {
    PATH_DIR_ALL_LEVELS = 1,      // create every missing parent / remove empty parents too
    PATH_DIR_REPORT_EXISTING = 2, // an existing folder is reported (4, or the system code with flag 4)
    PATH_DIR_SYSTEM_CODES = 4,    // answer the system's error codes
    PATH_DIR_FILE_PATH = 8,       // the path names a file: act on its folder
};
// Answers 0 when the folder exists afterwards as asked. Without PATH_DIR_SYSTEM_CODES: 1 failure, 2 access
// denied, 3 a file is in the way, 4 already there (with PATH_DIR_REPORT_EXISTING). With it: the system's
// code (183 already exists, 3 path not found or too long, 123 a name that is not valid UTF-16, ...).
unsigned PathCreateDirectory(const wchar* path, unsigned flags);
// Removes an empty folder (not a link) and, with PATH_DIR_ALL_LEVELS, each parent that becomes empty.
void PathRemoveDirectory(const wchar* path, unsigned flags);

// Flags of PathFindFiles, and the kind bits of its entries (1 file, 2 folder, plus 4 hidden, 8 system).
enum : unsigned {
    PATH_FIND_FILES = 1,
    PATH_FIND_DIRS = 2,
    PATH_FIND_HIDDEN = 4,   // names starting with "."
    PATH_FIND_SYSTEM = 8,   // entries that are neither files nor folders
    PATH_FIND_RECURSE = 16, // also the sub-folders (as does "**" in the pattern)
    // Only paths and kinds are wanted: size and writeTime are left 0, and an entry's status is read only
    // where the folder listing does not give its kind (a link, or a file system that gives none).
    PATH_FIND_NAMES_ONLY = 32,
};
struct PathFoundFile {
    uint32_t kind;
    uint64_t size;      // bytes
    uint64_t writeTime; // file time of the last write
    wchar path[MAX_PATH];
};
// Appends the entries that match pattern (its name part may hold "*" and "?", compared with "A".."Z"
// folded). A failure other than nothing found is logged at Error; the last error is kept for the caller.
// Links to folders are listed but not entered.
void PathFindFiles(TArray<PathFoundFile>* files, const wchar* pattern, unsigned flags);

bool PathDeleteFile(const wchar* path); // true when the file was deleted
bool PathIsFile(const wchar* path);     // true when the path exists and is not a folder
// Makes the program's folder the current folder: the first step of start-up. False (logged) on failure.
bool PathSetCurrentToProgramDir();
