// PlatError.h: the system error codes the program reports (the Windows numbers its callers compare with),
// the thread's last error, and the translation from errno.
#pragma once

#include <cstdint>

// Error codes, with the values the program's callers expect.
enum : unsigned {
    PLAT_ERROR_SUCCESS = 0,
    PLAT_ERROR_FILE_NOT_FOUND = 2,
    PLAT_ERROR_PATH_NOT_FOUND = 3, // also: a path of 260 units or more
    PLAT_ERROR_TOO_MANY_OPEN = 4,
    PLAT_ERROR_ACCESS_DENIED = 5,
    PLAT_ERROR_INVALID_HANDLE = 6,
    PLAT_ERROR_NOT_ENOUGH_MEMORY = 8,
    PLAT_ERROR_NOT_SAME_DEVICE = 17,
    PLAT_ERROR_NO_MORE_FILES = 18,
    PLAT_ERROR_WRITE_PROTECT = 19,
    PLAT_ERROR_SHARING_VIOLATION = 32,
    PLAT_ERROR_NOT_SUPPORTED = 50,
    PLAT_ERROR_FILE_EXISTS = 80,
    PLAT_ERROR_INVALID_PARAMETER = 87,
    PLAT_ERROR_DISK_FULL = 112,
    PLAT_ERROR_INSUFFICIENT_BUFFER = 122,
    PLAT_ERROR_INVALID_NAME = 123, // also: a name that is not valid UTF-16
    PLAT_ERROR_DIR_NOT_EMPTY = 145,
    PLAT_ERROR_BUSY = 170,
    PLAT_ERROR_ALREADY_EXISTS = 183,
    PLAT_ERROR_FILENAME_TOO_LONG = 206,
    PLAT_ERROR_FILE_TOO_LARGE = 223,
    PLAT_ERROR_DIRECTORY = 267, // the name is not a folder's
    PLAT_ERROR_IO_DEVICE = 1117,
    // 1450 to 1455: the system lacks the resources for a request just now; it may succeed later.
    PLAT_ERROR_NO_SYSTEM_RESOURCES = 1450,
    PLAT_ERROR_COMMITMENT_LIMIT = 1455,
    PLAT_ERROR_CANT_RESOLVE_NAME = 1921, // too many symbolic links
    // An errno with no counterpart above is reported as this bit or'ed with the errno value.
    PLAT_ERROR_ERRNO_FLAG = 0x20000000,
};

// The error code for an errno value; 0 for 0.
unsigned PlatErrorFromErrno(int error);

// The calling thread's last error, set by the platform's file and path calls when they fail.
unsigned PlatErrorGetLast();
void PlatErrorSetLast(unsigned code);
// Sets the last error from errno and answers it.
unsigned PlatErrorSetLastFromErrno();

// The system's text for a code, in English, terminated and cut to bytes - 1; "Error <code>" for a code it
// does not know. bytes 0 writes nothing. Any thread.
void PlatErrorText(unsigned code, char* dest, unsigned bytes);
