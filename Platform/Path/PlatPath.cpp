// PlatPath.cpp: UTF-16 to UTF-8 and back for paths, without the heap, and mkdir along a path.
#include "Platform/Path/PlatPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends one code point as UTF-8; false when it does not fit before the terminator's place.
bool PutUtf8(char* dest, unsigned destBytes, unsigned& used, uint32_t code) {
    char bytes[4];
    unsigned count;
    if (code < 0x80) {
        bytes[0] = (char)code;
        count = 1;
    } else if (code < 0x800) {
        bytes[0] = (char)(0xC0 | (code >> 6));
        bytes[1] = (char)(0x80 | (code & 0x3F));
        count = 2;
    } else if (code < 0x10000) {
        bytes[0] = (char)(0xE0 | (code >> 12));
        bytes[1] = (char)(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (code & 0x3F));
        count = 3;
    } else {
        bytes[0] = (char)(0xF0 | (code >> 18));
        bytes[1] = (char)(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = (char)(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = (char)(0x80 | (code & 0x3F));
        count = 4;
    }
    if (used + count >= destBytes) return false;
    for (unsigned i = 0; i < count; ++i) dest[used++] = bytes[i];
    return true;
}

// Next code point of a UTF-8 text; false for a malformed or overlong sequence.
bool TakeUtf8(const unsigned char*& p, uint32_t* code) {
    unsigned char lead = *p++;
    unsigned extra;
    uint32_t value, lowest;
    if (lead < 0x80) {
        *code = lead;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, lowest = 0x10000;
    } else {
        return false;
    }
    while (extra--) {
        if ((*p & 0xC0) != 0x80) return false;
        value = (value << 6) | (*p++ & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *code = value;
    return true;
}

} // namespace

bool PlatPathToNative(char* dest, unsigned destBytes, const wchar* path) {
    if (!destBytes) return false;
    unsigned used = 0;
    for (const wchar* p = path; *p; ++p) {
        uint32_t code = *p;
        if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t)(p[1] - 0xDC00);
            ++p;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            dest[0] = 0;
            return false;
        } else if (code == u'\\') {
            code = '/';
        }
        if (!PutUtf8(dest, destBytes, used, code)) {
            dest[0] = 0;
            return false;
        }
    }
    dest[used] = 0;
    return true;
}

unsigned PlatPathGetProgramDir(wchar* dest, unsigned chars) {
    if (!chars) return 0;
    dest[0] = 0;
    int savedErrno = errno;
    char native[PLAT_PATH_NATIVE_BYTES];
    ssize_t length = readlink("/proc/self/exe", native, sizeof(native) - 1);
    errno = savedErrno;
    if (length <= 0) return 0;
    // Keep the folder and its trailing slash.
    while (length > 0 && native[length - 1] != '/') --length;
    native[length] = 0;
    unsigned count = 0;
    const unsigned char* p = (const unsigned char*)native;
    while (*p) {
        uint32_t code;
        if (!TakeUtf8(p, &code)) {
            dest[0] = 0;
            return 0;
        }
        unsigned units = code >= 0x10000 ? 2 : 1;
        if (count + units >= chars) {
            dest[0] = 0;
            return 0;
        }
        if (units == 2) {
            dest[count++] = (wchar)(0xD800 + ((code - 0x10000) >> 10));
            dest[count++] = (wchar)(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            dest[count++] = (wchar)code;
        }
    }
    dest[count] = 0;
    return count;
}

bool PlatPathCreateDir(const wchar* path) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(native, sizeof(native), path) || !native[0]) return false;
    int savedErrno = errno;
    // Why: each parent is made in turn, so a path whose parents are missing still comes out whole.
    for (char* p = native + 1;; ++p) {
        if (*p != '/' && *p != 0) continue;
        char kept = *p;
        *p = 0;
        if (mkdir(native, 0777) != 0 && errno != EEXIST) {
            errno = savedErrno;
            return false;
        }
        *p = kept;
        if (!kept) break;
    }
    struct stat info;
    bool made = stat(native, &info) == 0 && S_ISDIR(info.st_mode);
    errno = savedErrno;
    return made;
}
