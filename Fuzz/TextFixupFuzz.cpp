// TextFixupFuzz.cpp: an arbitrary string text substituted with arbitrary literal parameters, then the
// grammar fix-ups of an arbitrary language. The display text stays bounded, is terminated and holds no
// character below 10.
#include "Engine/Text/TextLocal.h"

#include <cstdint>
#include <string>

int TextFixupFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned language = data[0] % LANGUAGES;
    const unsigned feminine = data[1] & 1;
    // Words after the two bytes: the string text up to a 0 word, then up to three parameters split by 0.
    std::u16string parts[4];
    unsigned part = 0;
    for (size_t i = 2; i + 1 < size && part < 4; i += 2) {
        const wchar w = (wchar)(data[i] | data[i + 1] << 8);
        if (!w) {
            ++part;
            continue;
        }
        // Parameters hold display characters only; a string text may hold anything but its terminator.
        if (part == 0 || w >= STRING_CHAR_FIRST) parts[part] += w;
    }
    TextContextReset();
    const wchar* coded = TextFormat(1, 7, parts[1].c_str(), 8, parts[2].c_str(), 10,
                                    TextFormat(2, 9, parts[3].c_str()), 3, 1234567);
    const wchar* term = coded;
    while (*term) ++term;
    ++term;
    TArray<wchar> substituted;
    TArray<uint32_t> ids;
    // Only headers without unresolved segments are replaced: resolve the nested one first.
    TArray<wchar> first;
    if (!CParser::Substitute(coded, term, 2, u"<%str3%>", &first, &ids)) return 0;
    ids.Trim(0);
    if (!CParser::Substitute(first.Ptr(), first.Term(), 1, parts[0].c_str(), &substituted, &ids)) {
        TextReleaseBuffers();
        return 0;
    }
    TArray<wchar> display;
    TextFixup::Process(TextContextGet(), &display, substituted.Ptr(), language, feminine);
    if (!display.Count() || display[display.Count() - 1] != 0) __builtin_trap();
    if (display.Count() > substituted.Count() * 8 + 16) __builtin_trap();
    for (unsigned i = 0; i + 1 < display.Count(); ++i)
        if (display[i] < STRING_CHAR_FIRST) __builtin_trap();
    TextReleaseBuffers();
    return 0;
}
