// StrUtf8.cpp: the UTF-8 coder between UTF-16 text and the UTF-8 used at the program's edges.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Utf.h"

// Why: a lone surrogate has no UTF-8 form; Utf16Decode turns it into U+FFFD, since writing it as it stands
// would produce text that other decoders reject.
unsigned StrToUtf8(char* dest, const wchar* source, unsigned destBytes) {
    if (!destBytes) return 0;
    unsigned available = StrLen(source);
    unsigned written = 0;
    while (available) {
        uint32_t codePoint;
        unsigned units = Utf16Decode(source, available, &codePoint);
        if (written + Utf8Length(codePoint) > destBytes - 1) break;
        written += Utf8Encode(codePoint, dest + written);
        source += units;
        available -= units;
    }
    dest[written] = 0;
    return written;
}

unsigned StrUtf8Bytes(const wchar* source, unsigned maxChars) {
    unsigned available = 0;
    while (available < maxChars && source[available]) ++available;
    unsigned bytes = 1;
    while (available) {
        uint32_t codePoint;
        unsigned units = Utf16Decode(source, available, &codePoint);
        bytes += Utf8Length(codePoint);
        source += units;
        available -= units;
    }
    return bytes;
}

int StrFromUtf8(wchar* dest, const char* source, unsigned destChars, unsigned sourceBytes) {
    if (!destChars) return 0;
    unsigned remaining = sourceBytes;
    unsigned written = 0;
    while (remaining && *source) {
        uint32_t codePoint;
        int used = Utf8Decode(source, remaining, &codePoint);
        if (used <= 0) { // invalid, or a character cut short by the end of the source
            dest[0] = 0;
            return -1;
        }
        if (written + Utf16Length(codePoint) > destChars - 1) break; // full: never half a pair
        written += Utf16Encode(codePoint, dest + written);
        source += used;
        remaining -= (unsigned)used;
    }
    dest[written] = 0;
    return (int)written;
}

int StrFromUtf8(wchar* dest, const char* source, unsigned destChars) {
    return StrFromUtf8(dest, source, destChars, STR_NO_LIMIT);
}
