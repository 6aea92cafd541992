// PlatPath.cpp: UTF-16 to UTF-8 and back for paths, without the heap, mkdir along a path, matching the case
// of existing names, and the user's folders.
#include "Platform/Path/PlatPath.h"

#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decodes a UTF-8 system path into wide text, "/" becoming "\\" when asked; 0 (dest empty) when the path
// is not valid UTF-8 or does not fit.
unsigned Widen(wchar* dest, unsigned chars, const char* native, bool backslashes) {
    if (!chars) return 0;
    unsigned count = 0;
    for (int used; *native; native += used) {
        uint32_t code;
        used = Utf8Decode(native, UINT_MAX, &code);
        if (used <= 0 || count + Utf16Length(code) >= chars) {
            dest[0] = 0;
            return 0;
        }
        if (backslashes && code == '/') code = u'\\';
        count += Utf16Encode(code, dest + count);
    }
    dest[count] = 0;
    return count;
}

} // namespace

bool PlatPathToNative(char* dest, unsigned destBytes, const wchar* path) {
    if (!destBytes) return false;
    unsigned used = 0;
    for (unsigned available = StrLen(path); available;) {
        uint32_t code;
        unsigned units = Utf16Decode(path, available, &code);
        // Why: an unpaired surrogate has no system form; replacing it would open another file.
        if (code == UTF_REPLACEMENT && UtfIsSurrogate(*path)) {
            dest[0] = 0;
            return false;
        }
        if (code == u'\\') code = '/';
        if (used + Utf8Length(code) >= destBytes) {
            dest[0] = 0;
            return false;
        }
        used += Utf8Encode(code, dest + used);
        path += units;
        available -= units;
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
    return Widen(dest, chars, native, false);
}

bool PlatPathCanWriteDir(const wchar* path) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(native, sizeof(native), path) || !native[0]) return false;
    // Why: a folder that an installation will make is as good as its nearest parent that exists.
    for (;;) {
        struct stat info;
        if (stat(native, &info) == 0) return S_ISDIR(info.st_mode) && access(native, W_OK | X_OK) == 0;
        if (errno != ENOENT) return false;
        char* slash = strrchr(native, '/');
        if (!slash) return false;
        if (slash == native)
            slash[1] = 0; // the root
        else
            *slash = 0;
    }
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

unsigned PlatPathFromNative(wchar* dest, unsigned chars, const char* native) {
    return Widen(dest, chars, native, true);
}

namespace {

bool EqualFoldAscii(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Replaces component (length bytes, inside native) by the first entry of folder that matches it.
bool MatchInFolder(const char* folder, char* component, size_t length) {
    DIR* dir = opendir(folder);
    if (!dir) return false;
    char best[256] = {};
    bool found = false;
    while (struct dirent* entry = readdir(dir)) {
        if (strlen(entry->d_name) != length || !EqualFoldAscii(entry->d_name, component, length)) continue;
        // Why: readdir's order is the file system's; the smallest name makes the choice repeatable.
        if (!found || strcmp(entry->d_name, best) < 0) {
            memcpy(best, entry->d_name, length + 1);
            found = true;
        }
    }
    closedir(dir);
    if (found) memcpy(component, best, length);
    return found;
}

} // namespace

bool PlatPathResolveCase(char* native) {
    struct stat info;
    if (!native[0]) return false;
    if (lstat(native, &info) == 0) return true;
    int savedErrno = errno;
    bool whole = true;
    char* start = native;
    while (*start == '/') ++start;
    while (*start) {
        char* end = start;
        while (*end && *end != '/') ++end;
        size_t length = (size_t)(end - start);
        char kept = *end;
        *end = 0;
        bool dots = (length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.');
        bool exists = dots || lstat(native, &info) == 0;
        *end = kept;
        if (!exists) {
            // The folder that holds the component: what comes before it ("." for a relative first one).
            char folder[PLAT_PATH_NATIVE_BYTES];
            size_t folderBytes = (size_t)(start - native);
            if (folderBytes == 0) {
                strcpy(folder, ".");
            } else {
                memcpy(folder, native, folderBytes);
                folder[folderBytes] = 0;
            }
            if (!MatchInFolder(folder, start, length)) {
                whole = false;
                break;
            }
        }
        start = end;
        while (*start == '/') ++start;
    }
    errno = savedErrno;
    return whole && lstat(native, &info) == 0;
}

namespace {

// Copies text and a trailing "/" (when missing) into dest; bytes written, 0 when it does not fit.
unsigned CopyFolder(char* dest, unsigned bytes, const char* text, const char* more = "") {
    if (!bytes) return 0;
    size_t a = strlen(text), b = strlen(more);
    bool slash = (a + b == 0) || (b ? more[b - 1] != '/' : text[a - 1] != '/');
    size_t total = a + b + (slash ? 1 : 0);
    if (!a || total >= bytes) {
        dest[0] = 0;
        return 0;
    }
    memcpy(dest, text, a);
    memcpy(dest + a, more, b);
    if (slash) dest[a + b] = '/';
    dest[total] = 0;
    return (unsigned)total;
}

// An environment folder is taken only when it is an absolute path, as the XDG rules ask.
const char* AbsoluteEnv(const char* name) {
    const char* value = getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

} // namespace

unsigned PlatPathGetHomeDir(char* dest, unsigned bytes) {
    if (const char* home = AbsoluteEnv("HOME")) return CopyFolder(dest, bytes, home);
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/') {
        if (bytes) dest[0] = 0;
        return 0;
    }
    return CopyFolder(dest, bytes, found->pw_dir);
}

unsigned PlatPathGetConfigDir(char* dest, unsigned bytes) {
    if (const char* config = AbsoluteEnv("XDG_CONFIG_HOME")) return CopyFolder(dest, bytes, config);
    char home[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetHomeDir(home, sizeof(home))) {
        if (bytes) dest[0] = 0;
        return 0;
    }
    return CopyFolder(dest, bytes, home, ".config");
}

namespace {

// The documents folder named in the user-dirs file: XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path.
bool ReadUserDirs(char* dest, unsigned bytes, const char* home) {
    char config[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetConfigDir(config, sizeof(config))) return false;
    char path[PLAT_PATH_NATIVE_BYTES];
    if (CopyFolder(path, sizeof(path), config, "user-dirs.dirs") == 0) return false;
    path[strlen(path) - 1] = 0; // a file, not a folder: drop the "/" that CopyFolder added
    FILE* file = fopen(path, "r");
    if (!file) return false;
    char line[1024];
    bool found = false;
    while (!found && fgets(line, sizeof(line), file)) {
        const char* key = "XDG_DOCUMENTS_DIR=\"";
        if (strncmp(line, key, strlen(key)) != 0) continue;
        char* value = line + strlen(key);
        char* quote = strchr(value, '"');
        if (!quote) break;
        *quote = 0;
        if (strncmp(value, "$HOME/", 6) == 0)
            found = CopyFolder(dest, bytes, home, value + 6) != 0;
        else if (value[0] == '/')
            found = CopyFolder(dest, bytes, value) != 0;
    }
    fclose(file);
    return found;
}

} // namespace

unsigned PlatPathGetDocumentsDir(char* dest, unsigned bytes) {
    if (const char* documents = AbsoluteEnv("XDG_DOCUMENTS_DIR")) return CopyFolder(dest, bytes, documents);
    char home[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetHomeDir(home, sizeof(home))) {
        if (bytes) dest[0] = 0;
        return 0;
    }
    if (ReadUserDirs(dest, bytes, home)) return (unsigned)strlen(dest);
    return CopyFolder(dest, bytes, home, "Documents");
}

unsigned PlatPathGetTempDir(char* dest, unsigned bytes) {
    const char* temp = AbsoluteEnv("TMPDIR");
    return CopyFolder(dest, bytes, temp ? temp : "/tmp");
}

unsigned PlatPathGetRuntimeDir(char* dest, unsigned bytes) {
    if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) return CopyFolder(dest, bytes, runtime);
    char config[PLAT_PATH_NATIVE_BYTES], product[64];
    StrToUtf8(product, ProductName(), sizeof(product));
    if (!PlatPathGetConfigDir(config, sizeof(config)) || !CopyFolder(dest, bytes, config, product)) {
        if (bytes) dest[0] = 0;
        return 0;
    }
    // Why 0700: a lock or socket that another account could reach would let it hold up this user's game.
    mkdir(config, 0700);
    if (mkdir(dest, 0700) != 0 && errno != EEXIST) {
        dest[0] = 0;
        return 0;
    }
    return (unsigned)strlen(dest);
}

unsigned PlatPathGetCurrentDir(char* dest, unsigned bytes) {
    char current[PLAT_PATH_NATIVE_BYTES];
    if (!getcwd(current, sizeof(current))) {
        if (bytes) dest[0] = 0;
        return 0;
    }
    return CopyFolder(dest, bytes, current);
}

unsigned PlatPathGetModuleFile(const void* address, char* dest, unsigned bytes) {
    if (!bytes) return 0;
    dest[0] = 0;
    char file[PATH_MAX];
    if (!address) {
        ssize_t length = readlink("/proc/self/exe", file, sizeof(file) - 1);
        if (length <= 0) return 0;
        file[length] = 0;
    } else {
        Dl_info info;
        if (!dladdr(address, &info) || !info.dli_fname || !realpath(info.dli_fname, file)) return 0;
    }
    size_t length = strlen(file);
    if (length >= bytes) return 0;
    memcpy(dest, file, length + 1);
    return (unsigned)length;
}

bool PlatPathSetCurrentDir(const char* native) {
    return chdir(native) == 0;
}
