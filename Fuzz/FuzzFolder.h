// FuzzFolder.h: a scratch folder of the fuzzer's own under /tmp, made on first use and removed with
// everything in it when the process ends, so a fuzzing run leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace FuzzFolderLocal {
inline std::string s_folder;

inline void Remove() {
    std::error_code error;
    std::filesystem::remove_all(s_folder, error);
}
} // namespace FuzzFolderLocal

// "/tmp/<name>.XXXXXX/" (with the trailing "/"); the name is fixed by the first call. Aborts when the folder
// cannot be made.
inline const std::string& FuzzFolder(const char* name) {
    using namespace FuzzFolderLocal;
    static const std::string s_path = [name] {
        std::string folder = std::string("/tmp/") + name + ".XXXXXX";
        if (!mkdtemp(folder.data())) abort();
        s_folder = folder;
        atexit(Remove);
        return folder + "/";
    }();
    return s_path;
}
