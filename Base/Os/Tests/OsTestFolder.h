// OsTestFolder.h: a temporary folder for the operating-system layer's tests, with its path in both forms.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::u16string OsTestWide(const std::string& text) {
    return std::u16string(text.begin(), text.end()); // the tests' paths are ASCII
}

inline std::string OsTestNarrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// A fresh folder under /tmp, removed with everything in it at the end.
class COsTestFolder {
public:
    COsTestFolder() {
        char folder[] = "/tmp/OsTest.XXXXXX";
        if (mkdtemp(folder)) m_native = folder;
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
