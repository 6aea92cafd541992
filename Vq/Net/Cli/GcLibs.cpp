// GcLibs.cpp: what the content archive carries beside the program: the notices text, written out beside
// the executable when it changed. Libraries are never taken from the archive: the system's EGL, GLES and
// OpenAL are linked, so their loaders only report them present.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPath.h"
#include "Platform/Path/PlatPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t NOTICES_FILE = 382146;

bool s_glesLoaded;
bool s_openAlLoaded;

// The file's bytes, or false when it is absent or unreadable.
bool ReadDisk(const std::string& path, std::string* content) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) content->append(buffer, got);
    const bool ok = !ferror(file);
    fclose(file);
    return ok;
}

} // namespace

void GcWriteNoticesTo(const char* folder) {
    HFile file = FileOpenId(nullptr, NOTICES_FILE, 0, FILE_OPEN_READ, nullptr);
    if (!file) return;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const std::string notices((const char*)data, bytes);
    FileUnlock(file, data);
    HandleClose(file);

    const std::string path = std::string(folder) + "/THIRD-PARTY-LICENSES.md";
    std::string present;
    if (ReadDisk(path, &present) && present == notices) return; // unchanged: left untouched
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return;
    fwrite(notices.data(), 1, notices.size(), out);
    fclose(out);
}

void GcWriteNotices() {
    wchar folder[1024];
    PathGetProgramDir(folder, 1024);
    char native[PLAT_PATH_NATIVE_BYTES];
    if (folder[0] && OsPathToNative(folder, native)) GcWriteNoticesTo(native);
}

int GcLoadGles(uint32_t* error) {
    *error = 0;
    s_glesLoaded = true;
    return 1;
}

int GcLoadOpenAl(uint32_t* error) {
    *error = 0;
    s_openAlLoaded = true;
    return 1;
}

void GcUnloadGles() {
    s_glesLoaded = false;
}

void GcUnloadOpenAl() {
    s_openAlLoaded = false;
}

bool GcLibraryLoaded(uint32_t library) {
    return library == GC_LIBRARY_GLES ? s_glesLoaded : s_openAlLoaded;
}
