// PlatFile.h: the file system under the program's file wrappers: opening with sharing rules, folders,
// deleting and moving, attributes, folder listings and free space. Paths are native UTF-8; a failure
// answers false, -1 or null and leaves its code in the thread's last error (Platform/Error).
#pragma once

#include <cstddef>
#include <cstdint>

// Access, sharing, disposition and flag words of PlatFileOpen, with the values callers already use.
enum : unsigned {
    PLAT_FILE_READ = 0x80000000,
    PLAT_FILE_WRITE = 0x40000000,

    PLAT_FILE_SHARE_READ = 1,
    PLAT_FILE_SHARE_WRITE = 2,
    PLAT_FILE_SHARE_DELETE = 4,

    PLAT_FILE_CREATE_NEW = 1,        // fails with 80 when it exists
    PLAT_FILE_CREATE_ALWAYS = 2,     // created, or emptied
    PLAT_FILE_OPEN_EXISTING = 3,     // fails with 2 (3 when its folder is missing)
    PLAT_FILE_OPEN_ALWAYS = 4,       // opened, or created
    PLAT_FILE_TRUNCATE_EXISTING = 5, // opened and emptied

    PLAT_FILE_FLAG_WRITE_THROUGH = 0x80000000, // writes reach the disk before they complete
    PLAT_FILE_FLAG_NO_BUFFERING = 0x20000000,  // bypass the cache where the file system allows it
};

// Attribute bits.
enum : unsigned {
    PLAT_FILE_ATTR_READONLY = 0x1, // nobody may write it
    PLAT_FILE_ATTR_HIDDEN = 0x2,   // its name starts with "."
    PLAT_FILE_ATTR_SYSTEM = 0x4,   // neither a file nor a folder (device, pipe, socket)
    PLAT_FILE_ATTR_DIRECTORY = 0x10,
    PLAT_FILE_ATTR_NORMAL = 0x80,   // a plain file with none of the others
    PLAT_FILE_ATTR_REPARSE = 0x400, // a symbolic link (the rest describe its target)
    PLAT_FILE_ATTR_INVALID = 0xFFFFFFFF,
};

// The process's standard error stream, for PlatFileWriteAll.
constexpr int PLAT_FILE_STDERR = 2;

// Opens a regular file: a descriptor (close-on-exec) that the caller closes with PlatFileClose, or -1.
// Sharing is kept between every open of the same file, in this and other processes: an open fails with
// 32 when it asks for access that an earlier open does not share, or does not share what an earlier open
// has. A folder fails with 5, any other kind of entry with 2. On success the last error is 183 when
// OPEN_ALWAYS or CREATE_ALWAYS found the file already there, else 0. Any thread.
int PlatFileOpen(const char* path, unsigned access, unsigned share, unsigned disposition, unsigned flags);
// Closes the descriptor: false (last error set) when the system reports that written data was lost; -1 is
// ignored (true).
bool PlatFileClose(int file);
// Reads up to bytes from the descriptor's position, going on after short reads and interruptions until
// the end of the file: the bytes read (fewer at the end), or -1 (last error set). Any thread.
int64_t PlatFileRead(int file, void* buffer, size_t bytes);
// Moves the descriptor's position to position bytes from the start; false (last error set) on failure.
bool PlatFileSeek(int file, uint64_t position);
// The size in bytes of the open file, or -1 (last error set).
int64_t PlatFileSize(int file);
// Gives up the descriptor's part in the sharing rules while it stays open for transfers already under way:
// from now on other opens are judged as if it were closed. -1 is ignored.
void PlatFileReleaseSharing(int file);
// Writes every byte to file, going on after short writes and interruptions; false (errno kept, ENOSPC when
// the system took nothing without a reason) when the system refuses more. Async-signal-safe: the crash
// handler writes its report with it. Any thread.
bool PlatFileWriteAll(int file, const void* data, size_t bytes);

// Reads the whole regular file at path (opened for reading with shared reads, as PlatFileOpen does) into a
// new block that the caller frees with MemFree, followed by one zero byte that *bytes does not count: null
// when it cannot be opened or read, or PLAT_ERROR_FILE_TOO_LARGE when it holds more than limit bytes (then
// nothing of it was read). A file that shrinks meanwhile gives what was there. Any thread.
uint8_t* PlatFileReadAll(const char* path, uint64_t limit, size_t* bytes);

// Gives the next piece of a file's content: true with it in *data and *bytes, false after the last.
typedef bool (*FPlatFileNextPiece)(void* state, const void** data, size_t* bytes);
// Saves the pieces, in order, as the file at path with exactly the given mode (0600, 0755, ...): written to
// the new file path + ".tmp" (a stale one is removed first; it is created with O_CREAT|O_EXCL and a link
// there is never followed), flushed to the disk, renamed over path, and the folder flushed. So path holds
// either its old bytes or all of the new ones, after a crash too, and never had a wider mode than asked.
// False (last error set, the temporary file removed, path untouched) on failure; path must be shorter than
// PLAT_FILE_SAVE_PATH_BYTES. Uses neither the heap nor a lock: async-signal-safe, so the crash path saves
// with it too. Any thread.
constexpr unsigned PLAT_FILE_SAVE_PATH_BYTES = 4096;
bool PlatFileSaveAtomic(const char* path, unsigned mode, FPlatFileNextPiece next, void* state);

// One piece of a file that the form of PlatFileSaveAtomic below writes.
struct PlatFilePiece {
    const void* data;
    size_t bytes;
};
// PlatFileSaveAtomic of count pieces in an array.
bool PlatFileSaveAtomic(const char* path, unsigned mode, const PlatFilePiece* pieces, unsigned count);

bool PlatFileCreateDir(const char* path); // one level; 183 when it exists, 3 when its parent is missing
bool PlatFileRemoveDir(const char* path); // an empty folder; 145 when it is not empty
bool PlatFileDelete(const char* path);    // a file (or link); 5 for a folder
// Renames from to to, which must not exist (183 when it does); 17 across file systems.
bool PlatFileMove(const char* from, const char* to);
// Renames from to to in one step, replacing to when it exists; 17 across file systems.
bool PlatFileReplace(const char* from, const char* to);

// Attribute bits of an entry (PLAT_FILE_ATTR_INVALID on failure); size and time may be null: the file's
// bytes (0 for a folder) and its last write as a file time (100 ns units since 1601).
unsigned PlatFileGetAttributes(const char* path, uint64_t* size, uint64_t* writeTime);
// Applies the read-only bit to a file (the other bits cannot be set and are ignored).
bool PlatFileSetAttributes(const char* path, unsigned attributes);

// Bytes free on the file system that holds path: what this user may use and the total free; false on
// failure.
bool PlatFileDiskFree(const char* path, uint64_t* available, uint64_t* free);

// Listing of one folder, "." and ".." included, in the file system's order.
struct PlatDir;
struct PlatDirEntry {
    const char* name; // UTF-8, valid until the next call on the listing
    unsigned attributes;
    uint64_t size;
    uint64_t writeTime;
};
// Flags of PlatDirOpen.
enum : unsigned {
    // Entries carry only their kind: attributes hold the directory, system, hidden and link bits (or
    // NORMAL), never read-only, and size and writeTime are 0. The kind comes from the listing itself; an
    // entry's status is read only when the file system gives no kind or the entry is a link.
    PLAT_DIR_KINDS_ONLY = 1,
};
PlatDir* PlatDirOpen(const char* folder, unsigned flags = 0); // null on failure (3 when it is missing)
bool PlatDirNext(PlatDir* dir, PlatDirEntry* entry); // false at the end (18)
void PlatDirClose(PlatDir* dir);                     // null is ignored

// Lets every user read the file, and run it when its owner may; never adds write access. False on failure.
bool PlatFileAllowEveryoneRead(const char* path);
