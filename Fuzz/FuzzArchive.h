// FuzzArchive.h: what the fuzzers that store into the content archive share: a fresh archive in a folder of
// its own as the process's default, closed and removed when the process ends.
#pragma once

#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdlib>
#include <string>

namespace FuzzArchiveLocal {
inline HArchive s_archive;
inline void (*s_beforeClose)();

// Why: an archive still open when the I/O layer stops is a fatal error; close it first, and the folder goes.
inline void Close() {
    if (s_beforeClose) s_beforeClose();
    ArchiveSetDefault(nullptr);
    HandleClose(s_archive);
}
} // namespace FuzzArchiveLocal

// Opens "/tmp/<name>.XXXXXX/Vq.dat" as the default archive; at exit beforeClose (when given) runs, then the
// archive closes and the folder goes. Aborts when the archive cannot be made.
inline HArchive FuzzArchiveOpen(const char* name, void (*beforeClose)() = nullptr) {
    using namespace FuzzArchiveLocal;
    const std::string path = FuzzFolder(name) + "Vq.dat";
    const std::u16string wide(path.begin(), path.end());
    s_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!s_archive) abort();
    ArchiveSetDefault(s_archive);
    s_beforeClose = beforeClose;
    atexit(Close);
    return s_archive;
}
