// StrPrintf.cpp: the bounded printf-style formatter shared by narrow and wide text, and StrArrayPrintf.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Utf.h"

#include <climits>
#include <cstdio>

// Why: the crash report formats from a signal handler, so nothing below allocates, locks or keeps state;
// only the floating conversions call snprintf, which gives no such promise.

namespace {

enum : unsigned {
    FLAG_LEFT = 1,
    FLAG_PLUS = 2,
    FLAG_SPACE = 4,
    FLAG_ALT = 8,
    FLAG_ZERO = 16,
};

enum class Length : uint8_t { NONE, HH, H, L, LL, J, Z, T, LONG_DOUBLE, I32, I64 };

struct Conv {
    unsigned flags;
    unsigned width;
    int precision; // -1 when none was given
    Length length;
    char conversion;
};

// The output: never writes at or beyond limit, and remembers whether anything was cut.
template <class CH> struct TSink {
    CH* dest;
    unsigned pos;
    unsigned limit;
    bool cut;

    unsigned Room() const { return limit - pos; }
    void Put(CH ch) {
        if (pos < limit)
            dest[pos++] = ch;
        else
            cut = true;
    }
    void Fill(CH ch, unsigned count) {
        if (count > limit - pos) count = limit - pos, cut = true;
        for (CH *p = dest + pos, *end = p + count; p < end; ++p) *p = ch;
        pos += count;
    }
    void Write(const CH* text, unsigned count) {
        if (count > limit - pos) count = limit - pos, cut = true;
        for (unsigned i = 0; i < count; ++i) dest[pos + i] = text[i];
        pos += count;
    }
    // A character of several units that does not fit: the text ends before it, and nothing more is written.
    void CutBefore() {
        cut = true;
        limit = pos;
    }
};

// ---- Unicode helpers for the cross-width conversions (lenient: bad input becomes U+FFFD) ---------

// One character of UTF-8 text of which at most available bytes may be read (it also ends at a zero byte).
// Invalid bytes give U+FFFD and consume the longest valid start of a sequence (at least one byte).
// Returns 0 when a valid sequence runs past available: the caller stops there.
unsigned NextUtf8(const char* text, unsigned available, uint32_t* codePoint) {
    int used = Utf8Decode(text, available, codePoint);
    if (used >= 0) return (unsigned)used;
    *codePoint = UTF_REPLACEMENT;
    return (unsigned)-used;
}

// ---- Conversions --------------------------------------------------------------------------------

template <class CH> void PadBefore(TSink<CH>& out, const Conv& conv, unsigned length) {
    if (!(conv.flags & FLAG_LEFT) && conv.width > length) out.Fill(' ', conv.width - length);
}
template <class CH> void PadAfter(TSink<CH>& out, const Conv& conv, unsigned length) {
    if ((conv.flags & FLAG_LEFT) && conv.width > length) out.Fill(' ', conv.width - length);
}

template <class CH>
void PutInteger(TSink<CH>& out, const Conv& conv, uint64_t magnitude, bool negative, bool isSigned) {
    unsigned base = 10;
    bool upper = false;
    switch (conv.conversion) {
    case 'o':
        base = 8;
        break;
    case 'X':
        upper = true;
        [[fallthrough]];
    case 'x':
        base = 16;
        break;
    case 'p':
        base = 16, upper = true;
        break;
    }
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";

    CH buffer[24];
    CH* end = buffer + sizeof(buffer) / sizeof(CH);
    CH* first = end;
    if (base == 10) {
        for (; magnitude; magnitude /= 10) *--first = (CH)('0' + magnitude % 10);
    } else {
        unsigned shift = base == 16 ? 4 : 3;
        for (; magnitude; magnitude >>= shift) *--first = (CH)digitSet[magnitude & (base - 1)];
    }
    // The C rule: precision 0 prints no digit for 0; otherwise 0 prints one "0".
    if (first == end && conv.precision != 0) *--first = '0';
    unsigned digits = (unsigned)(end - first);

    CH sign = 0;
    unsigned signLength = 0;
    if (negative)
        sign = '-';
    else if (isSigned && (conv.flags & FLAG_PLUS))
        sign = '+';
    else if (isSigned && (conv.flags & FLAG_SPACE))
        sign = ' ';
    if (sign) signLength = 1;

    bool hexPrefix = base == 16 && (conv.flags & FLAG_ALT) && digits && *first != '0';
    unsigned prefixLength = hexPrefix ? 2 : 0;
    unsigned zeros = conv.precision > 0 && (unsigned)conv.precision > digits ? conv.precision - digits : 0;
    if (base == 8 && (conv.flags & FLAG_ALT) && !zeros && (!digits || *first != '0')) zeros = 1;
    if ((conv.flags & FLAG_ZERO) && !(conv.flags & FLAG_LEFT) && conv.precision < 0) {
        unsigned used = signLength + prefixLength + zeros + digits;
        if (conv.width > used) zeros += conv.width - used;
    }
    unsigned length = signLength + prefixLength + zeros + digits;

    PadBefore(out, conv, length);
    if (sign) out.Put(sign);
    if (hexPrefix) {
        out.Put('0');
        out.Put(upper ? 'X' : 'x');
    }
    out.Fill('0', zeros);
    out.Write(first, digits);
    PadAfter(out, conv, length);
}

template <class CH> void PutSameWidthText(TSink<CH>& out, const Conv& conv, const CH* text) {
    unsigned max = conv.precision < 0 ? UINT_MAX : (unsigned)conv.precision;
    unsigned length = 0;
    while (length < max && text[length]) ++length;
    PadBefore(out, conv, length);
    out.Write(text, length);
    PadAfter(out, conv, length);
}

// Wide text into narrow output, as UTF-8. The precision bounds both the units read and the bytes written.
void PutOtherWidthText(TSink<char>& out, const Conv& conv, const wchar* text) {
    unsigned max = conv.precision < 0 ? UINT_MAX : (unsigned)conv.precision;
    unsigned available = 0;
    while (available < max && text[available]) ++available;
    unsigned bytes = 0, units = 0;
    while (units < available) {
        uint32_t codePoint;
        unsigned used = Utf16Decode(text + units, available - units, &codePoint);
        unsigned length = Utf8Length(codePoint);
        if (bytes + length > max) break;
        bytes += length;
        units += used;
    }
    PadBefore(out, conv, bytes);
    for (unsigned i = 0; i < units;) {
        uint32_t codePoint;
        i += Utf16Decode(text + i, available - i, &codePoint);
        unsigned length = Utf8Length(codePoint);
        if (out.Room() < length) {
            out.CutBefore();
            break;
        }
        out.pos += Utf8Encode(codePoint, out.dest + out.pos);
    }
    PadAfter(out, conv, bytes);
}

// Narrow text (UTF-8) into wide output. The precision bounds the bytes read, so the units written too.
void PutOtherWidthText(TSink<wchar>& out, const Conv& conv, const char* text) {
    unsigned max = conv.precision < 0 ? UINT_MAX : (unsigned)conv.precision;
    unsigned read = 0, units = 0;
    uint32_t codePoint;
    for (unsigned used; read < max && text[read]; read += used) {
        if (!(used = NextUtf8(text + read, max - read, &codePoint))) break;
        units += Utf16Length(codePoint);
    }
    PadBefore(out, conv, units);
    // The same limit as the counting pass, so that every character is cut the same way.
    for (unsigned i = 0; i < read;) {
        i += NextUtf8(text + i, max - i, &codePoint);
        wchar units[2];
        unsigned length = Utf16Encode(codePoint, units);
        if (out.Room() < length) {
            out.CutBefore(); // never half a pair
            break;
        }
        for (unsigned k = 0; k < length; ++k) out.Put(units[k]);
    }
    PadAfter(out, conv, units);
}

// One character of the other width: a wide character as UTF-8, or a narrow one (ASCII only) as UTF-16.
void PutOtherWidthChar(TSink<char>& out, const Conv& conv, unsigned ch) {
    wchar text[2] = {(wchar)ch, 0};
    Conv bounded = conv;
    bounded.precision = -1;
    if (!text[0]) { // a zero character is written like %c writes it
        PadBefore(out, conv, 1);
        out.Put(0);
        PadAfter(out, conv, 1);
        return;
    }
    PutOtherWidthText(out, bounded, text);
}
void PutOtherWidthChar(TSink<wchar>& out, const Conv& conv, unsigned ch) {
    PadBefore(out, conv, 1);
    out.Put((char)ch >= 0 ? (wchar)(char)ch : (wchar)UTF_REPLACEMENT);
    PadAfter(out, conv, 1);
}

// Floating conversions go through snprintf with the resolved conv, writing straight into the destination's
// free room (a wide destination has twice the bytes needed, and is widened in place afterwards).
// Returns false when snprintf fails.
template <class CH> bool PutFloat(TSink<CH>& out, const Conv& conv, double value, long double longValue) {
    char format[48];
    char* f = format;
    *f++ = '%';
    if (conv.flags & FLAG_LEFT) *f++ = '-';
    if (conv.flags & FLAG_PLUS) *f++ = '+';
    if (conv.flags & FLAG_SPACE) *f++ = ' ';
    if (conv.flags & FLAG_ALT) *f++ = '#';
    if (conv.flags & FLAG_ZERO) *f++ = '0';
    if (conv.width) f += StrFromUInt64(f, 12, conv.width);
    if (conv.precision >= 0) {
        *f++ = '.';
        f += StrFromUInt64(f, 12, (unsigned)conv.precision);
    }
    if (conv.length == Length::LONG_DOUBLE) *f++ = 'L';
    *f++ = conv.conversion;
    *f = 0;

    unsigned room = out.Room();
    char* target = (char*)(out.dest + out.pos);
    int result = conv.length == Length::LONG_DOUBLE ? snprintf(target, room + 1, format, longValue)
                                                    : snprintf(target, room + 1, format, value);
    if (result < 0) return false;
    unsigned written = (unsigned)result < room ? (unsigned)result : room;
    if ((unsigned)result > room) out.cut = true;
    if constexpr (sizeof(CH) > 1) {
        // Why: widen from the last byte back, so no byte is overwritten before it was read.
        for (unsigned i = written; i-- > 0;) out.dest[out.pos + i] = (CH)(uint8_t)target[i];
    }
    out.pos += written;
    return true;
}

// ---- The format parser --------------------------------------------------------------------------

inline bool IsDigit(unsigned ch) {
    return ch >= '0' && ch <= '9';
}

// Reads a decimal number, saturating at INT_MAX.
template <class CH> unsigned ReadNumber(const CH** cursor) {
    const CH* p = *cursor;
    unsigned value = 0;
    for (; IsDigit(*p); ++p) value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + (unsigned)(*p - '0');
    *cursor = p;
    return value;
}

// Parses the conv after '%'. Returns false for a malformed one.
template <class CH> bool ParseSpec(const CH** cursor, va_list* args, Conv* conv) {
    const CH* p = *cursor;
    *conv = {0, 0, -1, Length::NONE, 0};
    for (;; ++p) {
        switch (*p) {
        case '-':
            conv->flags |= FLAG_LEFT;
            continue;
        case '+':
            conv->flags |= FLAG_PLUS;
            continue;
        case ' ':
            conv->flags |= FLAG_SPACE;
            continue;
        case '#':
            conv->flags |= FLAG_ALT;
            continue;
        case '0':
            conv->flags |= FLAG_ZERO;
            continue;
        }
        break;
    }
    if (*p == '*') {
        ++p;
        int width = va_arg(*args, int);
        if (width < 0) {
            conv->flags |= FLAG_LEFT;
            width = width == INT_MIN ? INT_MAX : -width;
        }
        conv->width = (unsigned)width;
    } else {
        conv->width = ReadNumber(&p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision = va_arg(*args, int);
            conv->precision = precision < 0 ? -1 : precision;
        } else {
            conv->precision = (int)ReadNumber(&p);
        }
    }
    switch (*p) {
    case 'h':
        conv->length = p[1] == 'h' ? (++p, Length::HH) : Length::H;
        ++p;
        break;
    case 'l':
        conv->length = p[1] == 'l' ? (++p, Length::LL) : Length::L;
        ++p;
        break;
    case 'j':
        conv->length = Length::J;
        ++p;
        break;
    case 'z':
        conv->length = Length::Z;
        ++p;
        break;
    case 't':
        conv->length = Length::T;
        ++p;
        break;
    case 'L':
        conv->length = Length::LONG_DOUBLE;
        ++p;
        break;
    case 'I':
        if (p[1] == '3' && p[2] == '2')
            conv->length = Length::I32;
        else if (p[1] == '6' && p[2] == '4')
            conv->length = Length::I64;
        else
            return false;
        p += 3;
        break;
    }
    unsigned conversion = *p;
    if (conversion >= 0x80) return false;
    conv->conversion = (char)conversion;
    Length length = conv->length;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (length == Length::LONG_DOUBLE) return false;
        break;
    case 'c':
    case 'C':
    case 's':
    case 'S':
        if (length != Length::NONE && length != Length::H && length != Length::L) return false;
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length != Length::NONE && length != Length::L && length != Length::LONG_DOUBLE) return false;
        break;
    case 'p':
    case '%':
        if (length != Length::NONE) return false;
        break;
    default:
        // Why: %n would write through an argument; a format from outside must never do that. It is refused
        // with the unknown conversions and the end of the text.
        return false;
    }
    *cursor = p + 1;
    return true;
}

int64_t FetchSigned(va_list* args, Length length) {
    switch (length) {
    case Length::HH:
        return (signed char)va_arg(*args, int);
    case Length::H:
        return (short)va_arg(*args, int);
    case Length::L:
        return va_arg(*args, long);
    case Length::LL:
        return va_arg(*args, long long);
    case Length::J:
        return va_arg(*args, intmax_t);
    case Length::Z:
    case Length::T:
        return va_arg(*args, ptrdiff_t);
    case Length::I32:
        return va_arg(*args, int32_t);
    case Length::I64:
        return va_arg(*args, int64_t);
    default:
        return va_arg(*args, int);
    }
}

uint64_t FetchUnsigned(va_list* args, Length length) {
    switch (length) {
    case Length::HH:
        return (unsigned char)va_arg(*args, unsigned);
    case Length::H:
        return (unsigned short)va_arg(*args, unsigned);
    case Length::L:
        return va_arg(*args, unsigned long);
    case Length::LL:
        return va_arg(*args, unsigned long long);
    case Length::J:
        return va_arg(*args, uintmax_t);
    case Length::Z:
    case Length::T:
        return va_arg(*args, size_t);
    case Length::I32:
        return va_arg(*args, uint32_t);
    case Length::I64:
        return va_arg(*args, uint64_t);
    default:
        return va_arg(*args, unsigned);
    }
}

template <class CH> struct TOther;
template <> struct TOther<char> { typedef wchar Type; };
template <> struct TOther<wchar> { typedef char Type; };

// Formats into dest; *cut tells whether the text was cut to fit.
template <class CH> int Format(CH* dest, unsigned chars, const CH* format, va_list* args, bool* cut) {
    *cut = chars == 0;
    if (!chars) return 0;
    typedef typename TOther<CH>::Type OTHER;
    // Why: the result is an int; a bigger destination is simply not filled beyond what an int can count.
    TSink<CH> out{dest, 0, chars - 1 < (unsigned)INT_MAX ? chars - 1 : (unsigned)INT_MAX, false};
    bool malformed = false;
    for (const CH* f = format;;) {
        const CH* run = f;
        while (*f && *f != '%') ++f;
        out.Write(run, (unsigned)(f - run));
        if (!*f) break;
        ++f;
        Conv conv;
        if (!ParseSpec(&f, args, &conv)) {
            malformed = true;
            break;
        }
        // Every argument is fetched even once the output is full, so that the rest of the format is still
        // checked and the arguments stay in step.
        switch (conv.conversion) {
        case 'd':
        case 'i': {
            int64_t value = FetchSigned(args, conv.length);
            uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
            PutInteger(out, conv, magnitude, value < 0, true);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            PutInteger(out, conv, FetchUnsigned(args, conv.length), false, false);
            break;
        case 'p': {
            Conv pointer = conv;
            pointer.flags &= FLAG_LEFT;
            pointer.precision = 16;
            PutInteger(out, pointer, (uintptr_t)va_arg(*args, const void*), false, false);
            break;
        }
        case 'c':
        case 'C': {
            unsigned ch = va_arg(*args, int);
            bool same = conv.length == Length::NONE ? conv.conversion == 'c'
                                                    : (conv.length == Length::L) == (sizeof(CH) > 1);
            if (same) {
                PadBefore(out, conv, 1);
                out.Put((CH)ch);
                PadAfter(out, conv, 1);
            } else {
                PutOtherWidthChar(out, conv, ch);
            }
            break;
        }
        case 's':
        case 'S': {
            bool same = conv.length == Length::NONE ? conv.conversion == 's'
                                                    : (conv.length == Length::L) == (sizeof(CH) > 1);
            if (same) {
                const CH* text = va_arg(*args, const CH*);
                static constexpr CH NULL_TEXT[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
                PutSameWidthText(out, conv, text ? text : NULL_TEXT);
            } else {
                const OTHER* text = va_arg(*args, const OTHER*);
                static constexpr OTHER NULL_TEXT[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
                PutOtherWidthText(out, conv, text ? text : NULL_TEXT);
            }
            break;
        }
        case '%':
            out.Put('%');
            break;
        default: { // the floating conversions
            double value = 0;
            long double longValue = 0;
            if (conv.length == Length::LONG_DOUBLE)
                longValue = va_arg(*args, long double);
            else
                value = va_arg(*args, double);
            if (!out.Room())
                out.cut = true; // every floating conversion writes at least one character
            else if (!PutFloat(out, conv, value, longValue))
                malformed = true;
            break;
        }
        }
        if (malformed) break;
    }
    dest[out.pos] = 0;
    *cut = out.cut;
    return malformed ? -1 : (int)out.pos;
}

// Appends to a growable text, giving the formatter twice the room each time until the whole result fits.
template <class CH> int ArrayFormat(TArray<CH>* text, const CH* format, va_list args) {
    unsigned original = text->Count();
    bool terminated = original && !*text->Top();
    unsigned length = terminated ? original - 1 : original;
    for (uint64_t room = 128;; room *= 2) {
        int result = -1;
        bool cut = false;
        // Why: a huge width in a format from outside ends in an error, not at the allocator's fatal limit.
        if ((length + room) * sizeof(CH) < MAX_ALLOC) {
            text->SetCount((unsigned)(length + room));
            va_list copy;
            va_copy(copy, args);
            result = Format(text->Ptr() + length, (unsigned)room, format, &copy, &cut);
            va_end(copy);
        }
        if (result < 0) {
            // Why: a failed append leaves the text as it was.
            text->SetCount(original);
            if (terminated) text->Ptr()[length] = 0;
            return -1;
        }
        if (!cut) {
            text->Trim(length + (unsigned)result + 1);
            ASSERT(!*text->Top());
            return result;
        }
    }
}

// Formats from a copy of args, so that the caller's list stays usable.
template <class CH> int FormatCopy(CH* dest, unsigned chars, const CH* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    bool cut;
    int result = Format(dest, chars, format, &copy, &cut);
    va_end(copy);
    return result;
}

} // namespace

int StrPrintfV(char* dest, unsigned chars, const char* format, va_list args) {
    return FormatCopy(dest, chars, format, args);
}

int StrPrintfV(wchar* dest, unsigned chars, const wchar* format, va_list args) {
    return FormatCopy(dest, chars, format, args);
}

int StrPrintf(char* dest, unsigned chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = StrPrintfV(dest, chars, format, args);
    va_end(args);
    return result;
}

int StrPrintf(wchar* dest, unsigned chars, const wchar* format, ...) {
    va_list args;
    va_start(args, format);
    int result = StrPrintfV(dest, chars, format, args);
    va_end(args);
    return result;
}

int StrArrayPrintfV(TArray<char>* text, const char* format, va_list args) {
    return ArrayFormat(text, format, args);
}
int StrArrayPrintfV(TArray<wchar>* text, const wchar* format, va_list args) {
    return ArrayFormat(text, format, args);
}

int StrArrayPrintf(TArray<char>* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ArrayFormat(text, format, args);
    va_end(args);
    return result;
}

int StrArrayPrintf(TArray<wchar>* text, const wchar* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ArrayFormat(text, format, args);
    va_end(args);
    return result;
}
