// PlatFile.cpp: open(2) with the sharing rules kept in open-file-description locks, and the other calls
// of the file system, with their errors translated.
#include "Platform/File/PlatFile.h"

#include "Platform/Error/PlatError.h"

#include "Base/Rtl/Mem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t UNIX_EPOCH_SECONDS = 11644473600ull;

// Sharing markers: one byte each, far beyond any data, held as shared locks by every open description
// of the file for as long as it stays open. They never touch the data, only other opens' checks.
constexpr off_t MARK_BASE = (off_t)0x7FFFFFFF00000000ll;
enum : off_t { MARK_HAS_READ = 0, MARK_HAS_WRITE = 1, MARK_DENIES_READ = 2, MARK_DENIES_WRITE = 3 };

uint64_t FileTime(const struct timespec& when) {
    return ((uint64_t)when.tv_sec + UNIX_EPOCH_SECONDS) * 10000000ull + (uint64_t)when.tv_nsec / 100;
}

// The directory, system, hidden and link bits of an entry of the given type; 0 for a plain visible file.
unsigned KindAttributes(const char* name, mode_t mode, bool link) {
    unsigned attributes = 0;
    if (S_ISDIR(mode))
        attributes |= PLAT_FILE_ATTR_DIRECTORY;
    else if (!S_ISREG(mode))
        attributes |= PLAT_FILE_ATTR_SYSTEM;
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    if (base[0] == '.' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0)
        attributes |= PLAT_FILE_ATTR_HIDDEN;
    if (link) attributes |= PLAT_FILE_ATTR_REPARSE;
    return attributes;
}

unsigned Attributes(const char* name, const struct stat& info, bool link) {
    unsigned attributes = KindAttributes(name, info.st_mode, link);
    if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= PLAT_FILE_ATTR_READONLY;
    return attributes ? attributes : PLAT_FILE_ATTR_NORMAL;
}

bool TakeMark(int file, off_t mark) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = MARK_BASE + mark;
    lock.l_len = 1;
    return fcntl(file, F_OFD_SETLK, &lock) == 0;
}

// Whether another open description holds the marker.
bool OtherHolds(int file, off_t mark) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = MARK_BASE + mark;
    lock.l_len = 1;
    if (fcntl(file, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

// Takes this open's markers, then looks for a conflict with the others. Why: taking first and checking
// after means two opens racing each other may both fail, but never both succeed against the rules.
// False only on a conflict; a file system without these locks shares everything.
bool ShareCheck(int file, unsigned access, unsigned share) {
    bool marked = true;
    if (access & PLAT_FILE_READ) marked &= TakeMark(file, MARK_HAS_READ);
    if (access & PLAT_FILE_WRITE) marked &= TakeMark(file, MARK_HAS_WRITE);
    if (!(share & PLAT_FILE_SHARE_READ)) marked &= TakeMark(file, MARK_DENIES_READ);
    if (!(share & PLAT_FILE_SHARE_WRITE)) marked &= TakeMark(file, MARK_DENIES_WRITE);
    if (!marked) return true;
    if ((access & PLAT_FILE_READ) && OtherHolds(file, MARK_DENIES_READ)) return false;
    if ((access & PLAT_FILE_WRITE) && OtherHolds(file, MARK_DENIES_WRITE)) return false;
    if (!(share & PLAT_FILE_SHARE_READ) && OtherHolds(file, MARK_HAS_READ)) return false;
    if (!(share & PLAT_FILE_SHARE_WRITE) && OtherHolds(file, MARK_HAS_WRITE)) return false;
    return true;
}

// The code for ENOENT: 3 when the folder that would hold the entry is missing too, else 2.
unsigned MissingCode(const char* path) {
    char folder[4096];
    const char* slash = strrchr(path, '/');
    if (!slash) return PLAT_ERROR_FILE_NOT_FOUND;
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    if (length >= sizeof(folder)) return PLAT_ERROR_PATH_NOT_FOUND;
    memcpy(folder, path, length);
    folder[length] = 0;
    struct stat info;
    return stat(folder, &info) == 0 && S_ISDIR(info.st_mode) ? PLAT_ERROR_FILE_NOT_FOUND
                                                             : PLAT_ERROR_PATH_NOT_FOUND;
}

bool Fail(unsigned code) {
    PlatErrorSetLast(code);
    return false;
}

bool FailErrno() {
    PlatErrorSetLastFromErrno();
    return false;
}

} // namespace

int PlatFileOpen(const char* path, unsigned access, unsigned share, unsigned disposition, unsigned flags) {
    int mode;
    // Why: the sharing markers are read locks, which need a readable descriptor, so a write-only request
    // is opened read-write when the file allows it.
    if (access & PLAT_FILE_WRITE)
        mode = O_RDWR;
    else
        mode = O_RDONLY;
    int extra = O_CLOEXEC | O_NONBLOCK; // Why: opening a pipe must not block; regular files ignore it
    bool truncate = false;
    switch (disposition) {
    case PLAT_FILE_CREATE_NEW:
        extra |= O_CREAT | O_EXCL;
        break;
    case PLAT_FILE_CREATE_ALWAYS:
        extra |= O_CREAT, truncate = true;
        break;
    case PLAT_FILE_OPEN_EXISTING:
        break;
    case PLAT_FILE_OPEN_ALWAYS:
        extra |= O_CREAT;
        break;
    case PLAT_FILE_TRUNCATE_EXISTING:
        truncate = true;
        break;
    default:
        PlatErrorSetLast(PLAT_ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (truncate && !(access & PLAT_FILE_WRITE)) {
        PlatErrorSetLast(PLAT_ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (flags & PLAT_FILE_FLAG_WRITE_THROUGH) extra |= O_DSYNC;

    bool existed = true;
    if (extra & O_CREAT) {
        struct stat before;
        existed = stat(path, &before) == 0;
    }
    int file = open(path, mode | extra, 0666);
    if (file < 0 && errno == EACCES && mode == O_RDWR && !(access & PLAT_FILE_READ)) {
        mode = O_WRONLY;
        file = open(path, mode | extra, 0666);
    }
    if (file < 0) {
        int error = errno;
        if (error == ENOENT)
            PlatErrorSetLast((extra & O_CREAT) ? PLAT_ERROR_PATH_NOT_FOUND : MissingCode(path));
        else if (error == EEXIST)
            PlatErrorSetLast(PLAT_ERROR_FILE_EXISTS);
        else
            PlatErrorSetLast(PlatErrorFromErrno(error));
        return -1;
    }
    struct stat info = {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        bool folder = S_ISDIR(info.st_mode);
        close(file);
        PlatErrorSetLast(folder ? PLAT_ERROR_ACCESS_DENIED : PLAT_ERROR_FILE_NOT_FOUND);
        return -1;
    }
    fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
    if (!ShareCheck(file, access, share)) {
        close(file);
        PlatErrorSetLast(PLAT_ERROR_SHARING_VIOLATION);
        return -1;
    }
    if (truncate && ftruncate(file, 0) != 0) {
        PlatErrorSetLastFromErrno();
        close(file);
        return -1;
    }
    if (flags & PLAT_FILE_FLAG_NO_BUFFERING) {
        // Why: some file systems (tmpfs) refuse direct I/O; the file then stays cached, which callers
        // that align their transfers cannot tell apart.
        fcntl(file, F_SETFL, fcntl(file, F_GETFL) | O_DIRECT);
    }
    bool reportsExisting = disposition == PLAT_FILE_OPEN_ALWAYS || disposition == PLAT_FILE_CREATE_ALWAYS;
    PlatErrorSetLast(reportsExisting && existed ? PLAT_ERROR_ALREADY_EXISTS : PLAT_ERROR_SUCCESS);
    return file;
}

void PlatFileReleaseSharing(int file) {
    if (file < 0) return;
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = MARK_BASE;
    lock.l_len = MARK_DENIES_WRITE + 1;
    fcntl(file, F_OFD_SETLK, &lock);
}

bool PlatFileClose(int file) {
    if (file < 0) return true;
    // Why: Linux frees the descriptor even when close reports an error, so it is never retried.
    return close(file) == 0 || FailErrno();
}

int64_t PlatFileRead(int file, void* buffer, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t got = read(file, (char*)buffer + done, bytes - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) { FailErrno(); return -1; }
        if (got == 0) break;
        done += (size_t)got;
    }
    return (int64_t)done;
}

bool PlatFileSeek(int file, uint64_t position) {
    if (position > (uint64_t)INT64_MAX) return Fail(PLAT_ERROR_INVALID_PARAMETER);
    return lseek(file, (off_t)position, SEEK_SET) >= 0 || FailErrno();
}

int64_t PlatFileSize(int file) {
    struct stat info;
    if (fstat(file, &info) != 0) { FailErrno(); return -1; }
    return (int64_t)info.st_size;
}

bool PlatFileCreateDir(const char* path) {
    if (mkdir(path, 0777) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return Fail(PLAT_ERROR_PATH_NOT_FOUND);
    return FailErrno();
}

bool PlatFileRemoveDir(const char* path) {
    if (rmdir(path) == 0) return true;
    if (errno == ENOTDIR) return Fail(PLAT_ERROR_DIRECTORY);
    if (errno == ENOENT) return Fail(MissingCode(path));
    return FailErrno();
}

bool PlatFileWriteAll(int file, const void* data, size_t bytes) {
    const uint8_t* at = (const uint8_t*)data;
    while (bytes) {
        const ssize_t written = write(file, at, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = ENOSPC; // nothing taken and no reason given: no room
        if (written <= 0) return false;
        at += written;
        bytes -= (size_t)written;
    }
    return true;
}

uint8_t* PlatFileReadAll(const char* path, uint64_t limit, size_t* bytes) {
    *bytes = 0;
    const int file = PlatFileOpen(path, PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_EXISTING, 0);
    if (file < 0) return nullptr;
    struct stat info;
    if (fstat(file, &info) != 0) {
        PlatErrorSetLastFromErrno();
        close(file);
        return nullptr;
    }
    // Why: the size is checked before anything is allocated, so an outsized file costs no memory.
    if ((uint64_t)info.st_size > limit || (uint64_t)info.st_size >= MAX_ALLOC - 1) {
        close(file);
        Fail(PLAT_ERROR_FILE_TOO_LARGE);
        return nullptr;
    }
    const size_t size = (size_t)info.st_size;
    uint8_t* data = (uint8_t*)MemAlloc((unsigned)size + 1, 0, __FILE__, __LINE__);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(file, data + got, size - got, (off_t)got);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break; // shrunk meanwhile
        if (n < 0) {
            PlatErrorSetLastFromErrno();
            close(file);
            MemFree(data);
            return nullptr;
        }
        got += (size_t)n;
    }
    close(file);
    data[got] = 0;
    *bytes = got;
    return data;
}

namespace {

// Copies the first length bytes of text and then tail into dest (dest has room: checked by the caller).
void Join(char* dest, const char* text, size_t length, const char* tail) {
    memcpy(dest, text, length);
    memcpy(dest + length, tail, strlen(tail) + 1);
}

// Flushes the folder that holds path, so that a rename inside it reaches the disk.
void SyncFolderOf(const char* path) {
    char folder[PLAT_FILE_SAVE_PATH_BYTES];
    const char* slash = strrchr(path, '/');
    if (!slash)
        Join(folder, ".", 1, "");
    else
        Join(folder, path, slash == path ? 1 : (size_t)(slash - path), "");
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

struct ArrayPieces {
    const PlatFilePiece* pieces;
    unsigned count;
    unsigned next;
};

bool NextArrayPiece(void* state, const void** data, size_t* bytes) {
    ArrayPieces* array = static_cast<ArrayPieces*>(state);
    if (array->next == array->count) return false;
    *data = array->pieces[array->next].data;
    *bytes = array->pieces[array->next++].bytes;
    return true;
}

} // namespace

bool PlatFileSaveAtomic(const char* path, unsigned mode, FPlatFileNextPiece next, void* state) {
    const size_t length = strlen(path);
    if (length >= PLAT_FILE_SAVE_PATH_BYTES) return Fail(PLAT_ERROR_FILENAME_TOO_LONG);
    char temp[PLAT_FILE_SAVE_PATH_BYTES + 4];
    Join(temp, path, length, ".tmp");
    // Why: a new file (never a link or an old file that someone else may hold open) gets exactly the mode
    // asked for, whatever the umask, before any byte is in it.
    unlink(temp);
    const int file = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return FailErrno();
    bool ok = fchmod(file, (mode_t)mode) == 0;
    const void* data;
    size_t bytes;
    while (ok && next(state, &data, &bytes)) ok = PlatFileWriteAll(file, data, bytes);
    ok = ok && fsync(file) == 0;
    if (!ok) PlatErrorSetLastFromErrno();
    if (close(file) != 0 && ok) ok = FailErrno();
    if (ok && rename(temp, path) != 0) ok = FailErrno();
    if (!ok) {
        const unsigned error = PlatErrorGetLast();
        unlink(temp);
        PlatErrorSetLast(error);
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool PlatFileSaveAtomic(const char* path, unsigned mode, const PlatFilePiece* pieces, unsigned count) {
    ArrayPieces array = {pieces, count, 0};
    return PlatFileSaveAtomic(path, mode, NextArrayPiece, &array);
}

bool PlatFileDelete(const char* path) {
    if (unlink(path) == 0) return true;
    if (errno == ENOENT) return Fail(MissingCode(path));
    return FailErrno();
}

bool PlatFileMove(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // Why: a file system without the no-replace rename still must not overwrite the target.
        struct stat info;
        if (lstat(to, &info) == 0) return Fail(PLAT_ERROR_ALREADY_EXISTS);
        if (rename(from, to) == 0) return true;
    }
    if (errno == ENOENT) return Fail(MissingCode(from));
    return FailErrno();
}

bool PlatFileReplace(const char* from, const char* to) {
    if (rename(from, to) == 0) return true;
    if (errno == ENOENT) return Fail(MissingCode(from));
    return FailErrno();
}

unsigned PlatFileGetAttributes(const char* path, uint64_t* size, uint64_t* writeTime) {
    struct stat info;
    if (lstat(path, &info) != 0) {
        PlatErrorSetLast(errno == ENOENT ? MissingCode(path) : PlatErrorFromErrno(errno));
        return PLAT_FILE_ATTR_INVALID;
    }
    bool link = S_ISLNK(info.st_mode);
    if (link && stat(path, &info) != 0) {
        // A dangling link still is an entry; describe the link itself.
        lstat(path, &info);
    }
    if (size) *size = S_ISREG(info.st_mode) ? (uint64_t)info.st_size : 0;
    if (writeTime) *writeTime = FileTime(info.st_mtim);
    return Attributes(path, info, link);
}

bool PlatFileSetAttributes(const char* path, unsigned attributes) {
    struct stat info;
    if (stat(path, &info) != 0) {
        PlatErrorSetLast(errno == ENOENT ? MissingCode(path) : PlatErrorFromErrno(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) return true;
    mode_t mode = info.st_mode & 07777;
    if (attributes & PLAT_FILE_ATTR_READONLY)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (mode == (info.st_mode & 07777)) return true;
    return chmod(path, mode) == 0 || FailErrno();
}

bool PlatFileDiskFree(const char* path, uint64_t* available, uint64_t* free) {
    struct statvfs info;
    if (statvfs(path, &info) != 0) return FailErrno();
    *available = (uint64_t)info.f_bavail * info.f_frsize;
    *free = (uint64_t)info.f_bfree * info.f_frsize;
    return true;
}

struct PlatDir {
    DIR* dir;
    int fd;
    unsigned flags;
    char name[256];
};

namespace {

// The type a listing gives for an entry, or 0 when only the entry's status can tell: the file system gave
// none, or the entry is a link (whose target's kind is wanted).
mode_t ListedType(unsigned char type) {
    switch (type) {
    case DT_REG:
        return S_IFREG;
    case DT_DIR:
        return S_IFDIR;
    case DT_FIFO:
        return S_IFIFO;
    case DT_SOCK:
        return S_IFSOCK;
    case DT_CHR:
        return S_IFCHR;
    case DT_BLK:
        return S_IFBLK;
    default:
        return 0;
    }
}

} // namespace

PlatDir* PlatDirOpen(const char* folder, unsigned flags) {
    DIR* dir = opendir(folder);
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR)
            PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        else
            PlatErrorSetLastFromErrno();
        return nullptr;
    }
    PlatDir* result = new PlatDir();
    result->dir = dir;
    result->fd = dirfd(dir);
    result->flags = flags;
    return result;
}

bool PlatDirNext(PlatDir* dir, PlatDirEntry* entry) {
    for (;;) {
        errno = 0;
        struct dirent* next = readdir(dir->dir);
        if (!next) {
            PlatErrorSetLast(errno ? PlatErrorFromErrno(errno) : PLAT_ERROR_NO_MORE_FILES);
            return false;
        }
        // Why: a caller that needs only kinds is spared a status call per entry where the listing tells.
        const bool kindsOnly = dir->flags & PLAT_DIR_KINDS_ONLY;
        mode_t type = kindsOnly ? ListedType(next->d_type) : 0;
        bool link = false;
        struct stat info = {};
        if (!type) {
            if (fstatat(dir->fd, next->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
            link = S_ISLNK(info.st_mode);
            if (link && fstatat(dir->fd, next->d_name, &info, 0) != 0)
                fstatat(dir->fd, next->d_name, &info, AT_SYMLINK_NOFOLLOW);
            type = info.st_mode;
        }
        // Why: run for every entry, so a plain bounded copy rather than a formatted one.
        const size_t length = strnlen(next->d_name, sizeof(dir->name) - 1);
        memcpy(dir->name, next->d_name, length);
        dir->name[length] = 0;
        entry->name = dir->name;
        if (kindsOnly) {
            const unsigned attributes = KindAttributes(dir->name, type, link);
            entry->attributes = attributes ? attributes : PLAT_FILE_ATTR_NORMAL;
            entry->size = 0;
            entry->writeTime = 0;
            return true;
        }
        entry->attributes = Attributes(dir->name, info, link);
        entry->size = S_ISREG(info.st_mode) ? (uint64_t)info.st_size : 0;
        entry->writeTime = FileTime(info.st_mtim);
        return true;
    }
}

void PlatDirClose(PlatDir* dir) {
    if (!dir) return;
    closedir(dir->dir);
    delete dir;
}

bool PlatFileAllowEveryoneRead(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return FailErrno();
    mode_t mode = info.st_mode & 07777;
    mode |= S_IRUSR | S_IRGRP | S_IROTH;
    if (mode & S_IXUSR) mode |= S_IXGRP | S_IXOTH;
    if (mode == (info.st_mode & 07777)) return true;
    return chmod(path, mode) == 0 || FailErrno();
}
