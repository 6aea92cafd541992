// OsTestFolder.h: a temporary folder for the operating-system layer's tests, with its path in both forms.
#pragma once

#include "Base/Rtl/Types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::u16string OsTestWide(const std::string& text) {
    return std::u16string(text.begin(), text.end()); // the tests' paths are ASCII
}

inline std::string OsTestNarrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

namespace OsTestFolderLocal {
// Why: a death test's child makes its own folder and dies before any destructor runs. Its folders carry the
// parent's process id, and the parent removes them when it ends.
inline std::string ChildPrefix(pid_t parent) {
    return "OsTest.c" + std::to_string(parent) + ".";
}

struct CChildSweep {
    ~CChildSweep() {
        const std::string prefix = ChildPrefix(getpid());
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", error))
            if (entry.path().filename().string().starts_with(prefix))
                std::filesystem::remove_all(entry.path(), error);
    }
};
inline CChildSweep s_childSweep;
} // namespace OsTestFolderLocal

// A fresh folder under /tmp, removed with everything in it at the end.
class COsTestFolder {
public:
    COsTestFolder() {
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        std::string folder =
            "/tmp/" + (child ? OsTestFolderLocal::ChildPrefix(getppid()) : "OsTest.") + "XXXXXX";
        if (mkdtemp(folder.data())) m_native = folder;
    }
    ~COsTestFolder() {
        std::error_code error;
        std::filesystem::permissions(m_native, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(m_native, error);
    }
    bool Ok() const { return !m_native.empty(); }
    std::string Native(const std::string& rest = "") const {
        return rest.empty() ? m_native : m_native + "/" + rest;
    }
    // Windows form: "\" separators.
    std::u16string Wide(const std::string& rest = "") const {
        std::u16string wide = OsTestWide(Native(rest));
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        return wide;
    }
    void WriteFile(const std::string& rest, const std::string& content = "x") const {
        std::filesystem::create_directories(std::filesystem::path(Native(rest)).parent_path());
        FILE* file = fopen(Native(rest).c_str(), "wb");
        if (!file) return;
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }

private:
    std::string m_native;
};
