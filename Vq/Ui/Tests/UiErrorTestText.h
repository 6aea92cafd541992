// UiErrorTestText.h: fixture string files for the tests of the error texts and boxes: every text id the
// boxes use reads "<id>(%str1%|%str2%|%str3%|%num1%)", so that a decoded text shows which ids it is made of
// and what each parameter holds ("1240(1272|001)").
#pragma once

#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Rtl/Str.h"

#include <string>
#include <vector>

constexpr unsigned UI_ERROR_TEST_STRINGS_PER_FILE = 2048;
constexpr unsigned UI_ERROR_TEST_FILES = 49; // ids up to 100,351

// Registers the English fixture files with pack (made with UI_ERROR_TEST_STRINGS_PER_FILE, no delay).
inline void UiErrorTestAddTexts(CTextTestPack* pack) {
    // Why: written once per program; the string files are large and every test reads the same ones.
    static const std::vector<std::vector<uint8_t>> s_files = [] {
        std::vector<std::vector<uint8_t>> files;
        for (unsigned file = 0; file < UI_ERROR_TEST_FILES; ++file) {
            std::vector<PackString> strings(UI_ERROR_TEST_STRINGS_PER_FILE);
            for (unsigned i = 0; i < UI_ERROR_TEST_STRINGS_PER_FILE; ++i) {
                const std::string text = std::to_string(file * UI_ERROR_TEST_STRINGS_PER_FILE + i) +
                                         "(%str1%|%str2%|%str3%|%num1%)";
                strings[i].text.assign(text.begin(), text.end());
            }
            files.push_back(PackStringFile(strings));
        }
        return files;
    }();
    for (const std::vector<uint8_t>& file : s_files) pack->AddRawFile(LANGUAGE_ENGLISH, file);
}

// A decoded text in UTF-8 with the empty trailing parameters dropped: "1272(|||)" reads "1272".
inline std::string UiErrorTestTidy(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            char buffer[8];
            snprintf(buffer, sizeof(buffer), "\\u%04x", (unsigned)c);
            out += buffer;
        }
        if (c != u')') continue;
        // Drop the "|" and "(" that only empty parameters left before this ")".
        out.pop_back();
        while (!out.empty() && out.back() == '|') out.pop_back();
        if (!out.empty() && out.back() == '(')
            out.pop_back();
        else
            out += ')';
    }
    return out;
}

struct UiErrorTestSink {
    std::vector<std::u16string> got;
    static void Collect(void* param, const wchar* text) { ((UiErrorTestSink*)param)->got.emplace_back(text); }
};

// Decodes coded with pack's files (on the calling thread's text context).
inline std::string UiErrorTestShown(CTextTestPack* pack, const wchar* coded) {
    UiErrorTestSink sink;
    TextDecode(coded, UiErrorTestSink::Collect, &sink);
    pack->PumpAll();
    if (sink.got.size() != 1) return "<not decoded>";
    return UiErrorTestTidy(sink.got[0]);
}
