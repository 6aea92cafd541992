// PlatError.cpp: errno translated into the program's error codes, and the thread's last error.
#include "Platform/Error/PlatError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One value per thread, so a failure on one thread never overwrites the code another is about to
// read. The setters below store program codes here, never a raw errno, and a new thread starts at
// 0, which is PLAT_ERROR_SUCCESS.
thread_local unsigned s_lastError = 0;

struct ErrnoCode {
    int error;
    unsigned code;
};

// Several errnos may share a code, so the translation cannot be reversed: EMFILE and ENFILE both
// give 4. An errno says nothing of which part of a path was missing, so ENOENT is always 2 here,
// and PlatFile.cpp picks 3 itself through MissingCode.
const ErrnoCode s_errnoCodes[] = {
    {ENOENT, PLAT_ERROR_FILE_NOT_FOUND},     {ENOTDIR, PLAT_ERROR_PATH_NOT_FOUND},
    {EMFILE, PLAT_ERROR_TOO_MANY_OPEN},      {ENFILE, PLAT_ERROR_TOO_MANY_OPEN},
    {EACCES, PLAT_ERROR_ACCESS_DENIED},      {EPERM, PLAT_ERROR_ACCESS_DENIED},
    {EISDIR, PLAT_ERROR_ACCESS_DENIED},      {EBADF, PLAT_ERROR_INVALID_HANDLE},
    {ENOMEM, PLAT_ERROR_NOT_ENOUGH_MEMORY},  {EXDEV, PLAT_ERROR_NOT_SAME_DEVICE},
    {EROFS, PLAT_ERROR_WRITE_PROTECT},       {EWOULDBLOCK, PLAT_ERROR_SHARING_VIOLATION},
    {ENOTSUP, PLAT_ERROR_NOT_SUPPORTED},     {EEXIST, PLAT_ERROR_ALREADY_EXISTS},
    {EINVAL, PLAT_ERROR_INVALID_PARAMETER},  {ENOSPC, PLAT_ERROR_DISK_FULL},
    {EDQUOT, PLAT_ERROR_DISK_FULL},          {EILSEQ, PLAT_ERROR_INVALID_NAME},
    {ENOTEMPTY, PLAT_ERROR_DIR_NOT_EMPTY},   {EBUSY, PLAT_ERROR_BUSY},
    {ETXTBSY, PLAT_ERROR_SHARING_VIOLATION}, {ENAMETOOLONG, PLAT_ERROR_FILENAME_TOO_LONG},
    {EFBIG, PLAT_ERROR_FILE_TOO_LARGE},      {EIO, PLAT_ERROR_IO_DEVICE},
    {ELOOP, PLAT_ERROR_CANT_RESOLVE_NAME},
};

struct CodeText {
    unsigned code;
    const char* text;
};

// Also holds codes that no errno maps to, such as PLAT_ERROR_NO_MORE_FILES, which PlatDirNext sets
// itself.
const CodeText s_codeTexts[] = {
    {PLAT_ERROR_SUCCESS, "Success."},
    {PLAT_ERROR_FILE_NOT_FOUND, "File not found."},
    {PLAT_ERROR_PATH_NOT_FOUND, "Path not found."},
    {PLAT_ERROR_TOO_MANY_OPEN, "Too many open files."},
    {PLAT_ERROR_ACCESS_DENIED, "Access denied."},
    {PLAT_ERROR_INVALID_HANDLE, "Invalid handle."},
    {PLAT_ERROR_NOT_ENOUGH_MEMORY, "Not enough memory."},
    {PLAT_ERROR_NOT_SAME_DEVICE, "Cannot move to another file system."},
    {PLAT_ERROR_NO_MORE_FILES, "No more files."},
    {PLAT_ERROR_WRITE_PROTECT, "The file system is read-only."},
    {PLAT_ERROR_SHARING_VIOLATION, "The file is in use."},
    {PLAT_ERROR_NOT_SUPPORTED, "Not supported."},
    {PLAT_ERROR_FILE_EXISTS, "The file exists."},
    {PLAT_ERROR_INVALID_PARAMETER, "Invalid parameter."},
    {PLAT_ERROR_DISK_FULL, "The disk is full."},
    {PLAT_ERROR_INSUFFICIENT_BUFFER, "The buffer is too small."},
    {PLAT_ERROR_INVALID_NAME, "Invalid name."},
    {PLAT_ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {PLAT_ERROR_BUSY, "The resource is busy."},
    {PLAT_ERROR_ALREADY_EXISTS, "It already exists."},
    {PLAT_ERROR_FILENAME_TOO_LONG, "The name is too long."},
    {PLAT_ERROR_FILE_TOO_LARGE, "The file is too large."},
    {PLAT_ERROR_DIRECTORY, "Not a folder."},
    {PLAT_ERROR_IO_DEVICE, "Input/output error."},
    {PLAT_ERROR_CANT_RESOLVE_NAME, "Too many symbolic links."},
};

} // namespace

unsigned PlatErrorFromErrno(int error) {
    if (!error) return PLAT_ERROR_SUCCESS;
    for (const ErrnoCode& entry : s_errnoCodes)
        if (entry.error == error) return entry.code;
    // The flag keeps a raw errno apart from the small codes: EINTR, 4 on Linux, becomes 0x20000004
    // rather than PLAT_ERROR_TOO_MANY_OPEN.
    return PLAT_ERROR_ERRNO_FLAG | (unsigned)error;
}

// Reading does not clear the code, and many calls leave it alone when they succeed, so it is
// meaningful only right after a failure or a successful PlatFileOpen.
unsigned PlatErrorGetLast() {
    return s_lastError;
}

void PlatErrorSetLast(unsigned code) {
    s_lastError = code;
}

unsigned PlatErrorSetLastFromErrno() {
    // Call this before any cleanup such as close, which may change errno.
    s_lastError = PlatErrorFromErrno(errno);
    return s_lastError;
}

void PlatErrorText(unsigned code, char* dest, unsigned bytes) {
    if (!bytes) return;
    for (const CodeText& entry : s_codeTexts) {
        if (entry.code == code) {
            // Cuts to fit and still terminates: with bytes 5, "Success." becomes "Succ".
            snprintf(dest, bytes, "%s", entry.text);
            return;
        }
    }
    // Undoes the packing of PlatErrorFromErrno: 0x20000004 leaves the flag above the low 16 bits
    // and 4 within them. Other high bits fail the test and fall through to the number.
    if ((code & ~0xFFFFu) == PLAT_ERROR_ERRNO_FLAG) {
        char text[128];
        // Why: the GNU strerror_r answers a pointer that may or may not be the buffer it was given.
        const char* message = strerror_r((int)(code & 0xFFFF), text, sizeof(text));
        // The system's message has no full stop, so one is added to match the table's texts.
        snprintf(dest, bytes, "%s.", message);
        return;
    }
    snprintf(dest, bytes, "Error %u", code);
}
