// StrUtf8.cpp: the UTF-8 coder between UTF-16 text and the UTF-8 used at the program's edges.
#include "Base/Rtl/Str.h"

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

inline bool IsHigh(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLow(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Reads one character of UTF-16 text that ends at the terminator or at end: a pair gives one code point,
// an unpaired surrogate U+FFFD. Returns the units used.
unsigned NextCodePoint(const wchar* text, const wchar* end, uint32_t* codePoint) {
    uint32_t unit = text[0];
    if (IsHigh(unit) && text + 1 < end && IsLow(text[1])) {
        *codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00u);
        return 2;
    }
    // Why: a lone surrogate has no UTF-8 form; writing it as one would produce text other decoders reject.
    *codePoint = (IsHigh(unit) || IsLow(unit)) ? REPLACEMENT : unit;
    return 1;
}

inline unsigned Utf8Length(uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

void EncodeUtf8(uint32_t codePoint, unsigned length, char* out) {
    static const uint8_t LEAD[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    for (unsigned i = length - 1; i > 0; --i) {
        out[i] = (char)(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = (char)(LEAD[length] | codePoint);
}

// Decodes one UTF-8 character from at most available bytes at p (the text also ends at a zero byte).
// Returns the bytes used, or 0 for invalid or cut-short input.
unsigned DecodeUtf8(const uint8_t* p, unsigned available, uint32_t* codePoint) {
    uint8_t lead = p[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    unsigned length;
    uint32_t value;
    // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0; // a stray continuation byte, an overlong 2-byte lead or a byte never used in UTF-8
    }
    for (unsigned i = 1; i < length; ++i) {
        // Why: a terminator inside the sequence ends the text; it is never read as a continuation.
        if (i >= available || !p[i]) return 0;
        uint8_t byte = p[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
        value = value << 6 | (byte & 0x3F);
    }
    *codePoint = value;
    return length;
}

} // namespace

unsigned StrToUtf8(char* dest, const wchar* source, unsigned destBytes) {
    if (!destBytes) return 0;
    const wchar* end = source + StrLen(source);
    unsigned written = 0;
    while (source < end) {
        uint32_t codePoint;
        unsigned units = NextCodePoint(source, end, &codePoint);
        unsigned length = Utf8Length(codePoint);
        if (written + length > destBytes - 1) break;
        EncodeUtf8(codePoint, length, dest + written);
        written += length;
        source += units;
    }
    dest[written] = 0;
    return written;
}

unsigned StrUtf8Bytes(const wchar* source, unsigned maxChars) {
    unsigned length = 0;
    while (length < maxChars && source[length]) ++length;
    const wchar* end = source + length;
    unsigned bytes = 1;
    while (source < end) {
        uint32_t codePoint;
        source += NextCodePoint(source, end, &codePoint);
        bytes += Utf8Length(codePoint);
    }
    return bytes;
}

int StrFromUtf8(wchar* dest, const char* source, unsigned destChars, unsigned sourceBytes) {
    if (!destChars) return 0;
    const uint8_t* p = (const uint8_t*)source;
    unsigned remaining = sourceBytes;
    unsigned written = 0;
    while (remaining && *p) {
        uint32_t codePoint;
        unsigned used = DecodeUtf8(p, remaining, &codePoint);
        if (!used) {
            dest[0] = 0;
            return -1;
        }
        unsigned units = codePoint >= 0x10000 ? 2 : 1;
        if (written + units > destChars - 1) break; // full: cut before the character, never inside a pair
        if (units == 2) {
            dest[written++] = (wchar)(0xD800 + ((codePoint - 0x10000) >> 10));
            dest[written++] = (wchar)(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            dest[written++] = (wchar)codePoint;
        }
        p += used;
        remaining -= used;
    }
    dest[written] = 0;
    return (int)written;
}

int StrFromUtf8(wchar* dest, const char* source, unsigned destChars) {
    return StrFromUtf8(dest, source, destChars, STR_NO_LIMIT);
}
