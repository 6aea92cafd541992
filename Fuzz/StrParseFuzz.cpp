// StrParseFuzz.cpp: the text parsers that read outside input: UTF-8, numbers, hex, GUIDs and tokens.
#include "Base/Rtl/Str.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Copies the input and appends a zero, because the raw bytes carry no terminator, then runs the
// parsers over it and discards their results, so only a crash or sanitizer report can fail an
// input.
int StrParseFuzzOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);

    // At most 256 UTF-16 units need 768 bytes as UTF-8, so 1024 leaves room.
    wchar wide[256];
    int chars = StrFromUtf8(wide, text.data(), 256, (unsigned)size);
    if (chars >= 0) {
        char back[1024];
        StrToUtf8(back, wide, sizeof(back));
        const wchar* cursor = wide;
        wchar token[16];
        while (StrTokenize(&cursor, token, 16, u" \t\""))
            ;
        const wchar* end;
        StrToInt(wide, &end, 0);
        StrToUnsigned(wide, &end, 16);
    }

    // These run even when the UTF-8 conversion was rejected, so malformed bytes reach the narrow
    // parsers too.
    const char* end;
    StrToInt(text.data(), &end, 0);
    StrToInt64(text.data(), &end, 10);
    StrToFloat(text.data(), &end);
    const char* cursor = text.data();
    uint8_t bytes[8];
    StrParseHex(&cursor, sizeof(bytes), bytes, "-: ");
    Guid guid;
    GuidFromString(&guid, text.data());
    return 0;
}
