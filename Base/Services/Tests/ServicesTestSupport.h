// ServicesTestSupport.h: what the data services' tests share: a temporary folder for files, and a log
// handler that records every line.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Types.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under /tmp, removed with everything in it at the end.
class CServicesTestFolder {
public:
    CServicesTestFolder() {
        char folder[] = "/tmp/ServicesTest.XXXXXX";
        if (mkdtemp(folder)) m_native = folder;
    }
    ~CServicesTestFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_native, error);
    }
    std::string Native(const std::string& name) const { return m_native + "/" + name; }
    std::u16string Wide(const std::string& name) const {
        std::string path = Native(name);
        return std::u16string(path.begin(), path.end()); // the tests' paths are ASCII
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Native(name), std::ios::binary) << bytes;
    }

private:
    std::string m_native;
};

// UTF-16 little-endian bytes of text, with a byte-order mark in front when bom.
inline std::string ServicesUtf16(const std::u16string& text, bool bom = true) {
    std::string bytes;
    if (bom) bytes += "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += (char)(unit & 0xFF);
        bytes += (char)(unit >> 8);
    }
    return bytes;
}

// Records every log line while it lives.
class CServicesLogRecorder {
public:
    CServicesLogRecorder() {
        Lines().clear();
        LogAddHandler(Record);
    }
    ~CServicesLogRecorder() { LogRemoveHandler(Record); }
    const std::vector<std::pair<unsigned, std::u16string>>& All() const { return Lines(); }
    std::vector<std::u16string> At(unsigned severity) const {
        std::vector<std::u16string> texts;
        for (auto& [s, text] : Lines())
            if (s == severity) texts.push_back(text);
        return texts;
    }
    void Clear() { Lines().clear(); }

private:
    static std::vector<std::pair<unsigned, std::u16string>>& Lines() {
        static std::vector<std::pair<unsigned, std::u16string>> s_lines;
        return s_lines;
    }
    static unsigned Record(unsigned severity, const wchar* text) {
        Lines().push_back({severity, text});
        return 0;
    }
};
