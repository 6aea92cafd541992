// PlatModule.cpp: the module list from /proc/self/maps and symbols through dladdr.
#include "Platform/Debug/PlatModule.h"

#include "Platform/Debug/PlatDebug.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

std::atomic<uint64_t> s_exeBase{0};

// Line and path limits of the parser; a longer line (a path beyond PATH_MAX) is skipped.
constexpr unsigned LINE_CHARS = 4096 + 128;
constexpr unsigned MAPS_PATH_CHARS = 4096;

struct CMapsReader {
    int fd;
    char buffer[4096];
    unsigned filled;
    unsigned pos;
};

// Next line without its line feed, cut to LINE_CHARS - 1; false at the end of the file or on error.
bool ReadLine(CMapsReader& r, char* line, bool* cut) {
    unsigned length = 0;
    *cut = false;
    for (;;) {
        if (r.pos == r.filled) {
            ssize_t got;
            do got = read(r.fd, r.buffer, sizeof(r.buffer));
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                line[length] = 0;
                return length != 0;
            }
            r.filled = (unsigned)got;
            r.pos = 0;
        }
        char c = r.buffer[r.pos++];
        if (c == '\n') break;
        if (length < LINE_CHARS - 1)
            line[length++] = c;
        else
            *cut = true;
    }
    line[length] = 0;
    return true;
}

uint64_t ParseHex(const char*& p) {
    uint64_t value = 0;
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (uint64_t)(c - 'a' + 10);
        else
            return value;
    }
}

const char* SkipField(const char* p) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    return p;
}

// "start-end perms offset dev inode   path": false for a line of another shape.
bool ParseMapping(const char* line, uint64_t* start, uint64_t* end, uint64_t* offset, const char** path) {
    const char* p = line;
    *start = ParseHex(p);
    if (*p++ != '-') return false;
    *end = ParseHex(p);
    if (*p != ' ') return false;
    p = SkipField(p + 1); // perms
    *offset = ParseHex(p);
    if (*p != ' ') return false;
    p = SkipField(SkipField(p)); // the spaces, dev
    p = SkipField(p);            // inode
    *path = p;
    return *start < *end;
}

bool StartsWithElfHeader(uint64_t address) {
    static const char ELF_MAGIC[4] = {0x7f, 'E', 'L', 'F'};
    char magic[4];
    return PlatDebugReadMemory(magic, (const void*)address, sizeof(magic)) &&
           memcmp(magic, ELF_MAGIC, 4) == 0;
}

} // namespace

bool PlatModuleEnum(bool (*visit)(void* param, const PlatModule& module), void* param) {
    int savedErrno = errno;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = savedErrno;
        return false;
    }
    CMapsReader reader = {fd, {}, 0, 0};
    char line[LINE_CHARS];
    char current[MAPS_PATH_CHARS];
    PlatModule module = {0, 0, current};
    bool inModule = false, going = true, cut;
    while (going && ReadLine(reader, line, &cut)) {
        uint64_t start, end, offset;
        const char* path;
        if (cut || !ParseMapping(line, &start, &end, &offset, &path) || !*path) continue;
        if (inModule && strcmp(path, current) == 0) {
            module.size = end - module.base;
            continue;
        }
        // Why: files the program maps itself also start at offset 0; only an ELF header makes a module.
        if (offset != 0 || strlen(path) >= MAPS_PATH_CHARS || !StartsWithElfHeader(start)) continue;
        if (inModule) going = visit(param, module);
        strcpy(current, path);
        module.base = start;
        module.size = end - start;
        inModule = true;
    }
    if (going && inModule) visit(param, module);
    close(fd);
    errno = savedErrno;
    return true;
}

bool PlatModuleFindRegion(uint64_t address, uint64_t* start, uint64_t* end) {
    int savedErrno = errno;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = savedErrno;
        return false;
    }
    CMapsReader reader = {fd, {}, 0, 0};
    char line[LINE_CHARS];
    bool found = false, cut;
    while (!found && ReadLine(reader, line, &cut)) {
        uint64_t low, high, offset;
        const char* path;
        if (ParseMapping(line, &low, &high, &offset, &path) && address >= low && address < high) {
            *start = low;
            *end = high;
            found = true;
        }
    }
    close(fd);
    errno = savedErrno;
    return found;
}

bool PlatModuleFindSymbol(uint64_t address, PlatSymbol* symbol) {
    *symbol = {};
    Dl_info info;
    if (!dladdr((const void*)address, &info) || !info.dli_fname) return false;
    symbol->modulePath = info.dli_fname;
    symbol->moduleBase = (uint64_t)info.dli_fbase;
    if (info.dli_sname && info.dli_saddr) {
        symbol->name = info.dli_sname;
        symbol->address = (uint64_t)info.dli_saddr;
    }
    return true;
}

void PlatModulePrepare() {
    // Why: the first call of dladdr binds it through the loader; doing that here keeps the crash path
    // from meeting it first inside a signal handler.
    Dl_info info;
    uint64_t entry = getauxval(AT_ENTRY);
    if (entry && dladdr((const void*)entry, &info) && info.dli_fbase)
        s_exeBase.store((uint64_t)info.dli_fbase);
    else
        dladdr((const void*)&PlatModulePrepare, &info);
}

uint64_t PlatModuleExeBase() {
    return s_exeBase.load();
}
