// StrAnsi.cpp: the narrow-text conversions that every file name, argument and stored text goes through.
#include "Base/Rtl/StrAnsi.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"

#include <climits>

namespace {

// Windows-1252 characters of the bytes 0x80 to 0x9F; the five bytes it leaves undefined keep their own
// value, as the system's converter does.
const wchar s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
static_assert(arrsize(s_cp1252High) == 32);

// Whether the whole text is valid UTF-8: no stray continuation bytes, overlong forms, surrogates or
// values above U+10FFFF, and no sequence cut short.
bool IsUtf8(const char* text) {
    uint32_t codePoint;
    for (int used; *text; text += used)
        if ((used = Utf8Decode(text, UINT_MAX, &codePoint)) <= 0) return false;
    return true;
}

} // namespace

unsigned StrToAnsi(char* dest, const wchar* source, unsigned destChars) {
    ASSERT(dest != nullptr);
    ASSERT(destChars != (unsigned)-1);
    if (!destChars) return 0;
    return StrToUtf8(dest, source, destChars);
}

unsigned StrFromAnsi(wchar* dest, const char* source, unsigned destChars) {
    ASSERT(dest != nullptr);
    ASSERT(destChars != (unsigned)-1);
    if (!destChars) return 0;
    if (IsUtf8(source)) {
        int count = StrFromUtf8(dest, source, destChars);
        return count < 0 ? 0 : (unsigned)count;
    }
    unsigned count = 0;
    for (const unsigned char* p = (const unsigned char*)source; *p && count + 1 < destChars; ++p)
        dest[count++] = *p >= 0x80 && *p < 0xA0 ? s_cp1252High[*p - 0x80] : (wchar)*p;
    dest[count] = 0;
    return count;
}
