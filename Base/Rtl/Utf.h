// Utf.h: one character at a time in UTF-8 and UTF-16, the pieces every text conversion is built from.
// Inline, no state, async-signal-safe.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t UTF_REPLACEMENT = 0xFFFD;

inline bool UtfIsSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// One character of UTF-16 text of which available (> 0) units may be read: the units used, 2 for a pair.
// An unpaired surrogate gives UTF_REPLACEMENT.
inline unsigned Utf16Decode(const wchar* text, unsigned available, uint32_t* codePoint) {
    uint32_t unit = text[0];
    if (unit >= 0xD800 && unit <= 0xDBFF && available > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        *codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00u);
        return 2;
    }
    *codePoint = UtfIsSurrogate(unit) ? UTF_REPLACEMENT : unit;
    return 1;
}

inline unsigned Utf16Length(uint32_t codePoint) {
    return codePoint >= 0x10000 ? 2 : 1;
}

// Writes codePoint (a Unicode scalar value) as UTF-16 into out; answers the units written.
inline unsigned Utf16Encode(uint32_t codePoint, wchar* out) {
    if (codePoint < 0x10000) {
        out[0] = (wchar)codePoint;
        return 1;
    }
    out[0] = (wchar)(0xD800 + ((codePoint - 0x10000) >> 10));
    out[1] = (wchar)(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    return 2;
}

inline unsigned Utf8Length(uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes codePoint as UTF-8 into out (room for 4 bytes); answers the bytes written.
inline unsigned Utf8Encode(uint32_t codePoint, char* out) {
    static constexpr uint8_t LEAD[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    unsigned length = Utf8Length(codePoint);
    for (unsigned i = length - 1; i > 0; --i) {
        out[i] = (char)(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = (char)(LEAD[length] | codePoint);
    return length;
}

// One character of UTF-8 text of which at most available bytes may be read (a zero byte also ends it and is
// never taken as part of a character). Answers:
//   n > 0: a valid character of n bytes in *codePoint;
//   0:     a valid start that runs past available (the text was cut there);
//   -n:    invalid: overlong, an encoded surrogate, above U+10FFFF, a stray continuation byte or a byte
//          never used in UTF-8; n (>= 1) bytes form the longest start that could have been valid.
inline int Utf8Decode(const char* text, unsigned available, uint32_t* codePoint) {
    const uint8_t* p = (const uint8_t*)text;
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
        return -1;
    }
    for (unsigned i = 1; i < length; ++i) {
        if (i >= available) return 0;
        uint8_t byte = p[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return -(int)i; // also a zero byte
        value = value << 6 | (byte & 0x3F);
    }
    *codePoint = value;
    return (int)length;
}
