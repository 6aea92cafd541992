// UiErrorTestText.h: fixture string files for the tests of the error texts and boxes: every text id the
// boxes use reads "<id>(%str1%|%str2%|%str3%|%num1%)", so that a decoded text shows which ids it is made of
// and what each parameter holds ("1240(1272|001)").
#pragma once

#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Str.h"

#include <string>
#include <vector>

constexpr unsigned UI_ERROR_TEST_STRINGS_PER_FILE = 2048;
constexpr unsigned UI_ERROR_TEST_FILES = 49; // ids up to 100,351

// The texts the error texts and boxes name, and the territory names: the fixture writes these alone (the
// rest are empty), so that a wrong id shows as a missing text.
inline bool UiErrorTestIdUsed(uint32_t id) {
    static const uint32_t s_runs[][2] = {
        {0, 30},        {1240, 1340},   {31412, 31413}, {38529, 38535}, {38864, 38864}, {39372, 39488},
        {40463, 40463}, {40825, 40833}, {41252, 41252}, {41983, 41983}, {47358, 47358}, {58887, 58887},
        {59815, 59815}, {61773, 61773}, {68153, 68153}, {77601, 77643}, {78168, 78168}, {79423, 79423},
        {79557, 79557}, {79601, 79604}, {81086, 81475}, {81862, 81877}, {82873, 82873}, {85985, 85985},
        {87738, 87738}, {88053, 88054}, {89055, 89055}, {99707, 99708},
    };
    for (const auto& run : s_runs)
        if (id >= run[0] && id <= run[1]) return true;
    for (int32_t territory = -2; territory <= 10; ++territory)
        if (UiGetTerritoryTextId(territory) == id) return true;
    return false;
}

// Registers the English fixture files with pack (made with UI_ERROR_TEST_STRINGS_PER_FILE, no delay).
inline void UiErrorTestAddTexts(CTextTestPack* pack) {
    // Why: written once per program; the string files are large and every test reads the same ones.
    static const std::vector<std::vector<uint8_t>> s_files = [] {
        std::vector<std::vector<uint8_t>> files;
        for (unsigned file = 0; file < UI_ERROR_TEST_FILES; ++file) {
            std::vector<PackString> strings(UI_ERROR_TEST_STRINGS_PER_FILE);
            for (unsigned i = 0; i < UI_ERROR_TEST_STRINGS_PER_FILE; ++i) {
                const uint32_t id = file * UI_ERROR_TEST_STRINGS_PER_FILE + i;
                if (!UiErrorTestIdUsed(id)) continue;
                const std::string text = std::to_string(id) + "(%str1%|%str2%|%str3%|%num1%)";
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
    // Pumped until decoded, at most as long as PumpAll would.
    for (unsigned pump = 0; pump < 64 && sink.got.empty(); ++pump) pack->Pump(128);
    if (sink.got.size() != 1) return "<not decoded>";
    return UiErrorTestTidy(sink.got[0]);
}
