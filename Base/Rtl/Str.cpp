// Str.cpp: the narrow and wide string routines, number parsing, the tokenizer and GUID text.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Narrow characters compare as signed bytes, wide ones as unsigned units.
inline int CompareValue(char ch) {
    // A byte of 0x80 or more is negative here: 0xE9 counts as -23 and sorts before every ASCII
    // character.
    return (signed char)ch;
}
inline int CompareValue(wchar ch) {
    return ch;
}

// Changes A to Z only, so the searches and comparisons that ignore case still tell accented
// capitals from their small forms.
template <class CH> inline CH FoldAscii(CH ch) {
    return (ch >= 'A' && ch <= 'Z') ? (CH)(ch + 32) : ch;
}

template <class CH> unsigned Len(const CH* text) {
    const CH* p = text;
    while (*p) ++p;
    return (unsigned)(p - text);
}

// The terminator ends the scan before it is compared, so looking for 0 gives null, unlike strchr.
template <class CH> const CH* Chr(const CH* text, CH ch, unsigned maxChars) {
    for (unsigned i = 0; i < maxChars && text[i]; ++i)
        if (text[i] == ch) return text + i;
    return nullptr;
}

template <class CH> const CH* ChrR(const CH* text, CH ch) {
    const CH* last = nullptr;
    for (; *text; ++text)
        if (*text == ch) last = text;
    return last;
}

// With FOLD the order is that of the lower-case forms: '_' (95) sorts before "A", which counts as
// 97, but after it without FOLD. A limit of 0 makes any two texts equal.
template <bool FOLD, class CH> int Cmp(const CH* a, const CH* b, unsigned maxChars) {
    for (unsigned i = 0; i < maxChars; ++i) {
        CH ca = a[i], cb = b[i];
        if constexpr (FOLD) {
            ca = FoldAscii(ca);
            cb = FoldAscii(cb);
        }
        if (ca != cb) return CompareValue(ca) < CompareValue(cb) ? -1 : 1;
        // The characters are equal here, so a zero means that both texts end together.
        if (!ca) return 0;
    }
    return 0;
}

template <bool FOLD, class CH> const CH* Find(const CH* text, const CH* part) {
    // An empty part is found at the start, even in an empty text.
    if (!*part) return text;
    for (; *text; ++text) {
        // A text that ends inside the part stops the match: its terminator differs from the part's
        // next character, so nothing beyond it is read.
        unsigned i = 0;
        while (part[i] && (FOLD ? FoldAscii(text[i]) == FoldAscii(part[i]) : text[i] == part[i])) ++i;
        if (!part[i]) return text;
    }
    return nullptr;
}

// chars counts the terminator, the result does not: "abcdef" into 4 characters writes "abc" and
// returns 3. With 0 the destination is not touched.
template <class CH> unsigned Copy(CH* dest, const CH* source, unsigned chars) {
    if (!chars) return 0;
    unsigned i = 0;
    for (; i + 1 < chars && source[i]; ++i) dest[i] = source[i];
    dest[i] = 0;
    return i;
}

template <class CH> void Append(CH* dest, const CH* source, unsigned chars) {
    if (!chars) return;
    unsigned len = 0;
    while (len < chars && dest[len]) ++len;
    // No terminator lies within the buffer: it is closed at its last character and nothing is
    // appended.
    if (len == chars) {
        dest[chars - 1] = 0;
        return;
    }
    // The room left includes the old terminator's place: with 8 characters and a length of 5, Copy
    // gets 3 and adds at most 2.
    Copy(dest + len, source, chars - len);
}

template <class CH> CH* Dup(const CH* text) {
    unsigned bytes = (Len(text) + 1) * (unsigned)sizeof(CH);
    return (CH*)MemDup(text, bytes, 0, __FILE__, __LINE__);
}

template <class CH> unsigned FromUInt64(CH* dest, unsigned chars, uint64_t value) {
    if (!chars) return 0;
    // UINT64_MAX, 18446744073709551615, has exactly 20 digits.
    CH digits[20];
    unsigned count = 0;
    // The digits come out lowest first and fill the array from its end; testing after the first
    // round makes 0 give "0".
    do {
        digits[sizeof(digits) / sizeof(CH) - 1 - count++] = (CH)('0' + value % 10);
        value /= 10;
    } while (value);
    const CH* first = digits + (sizeof(digits) / sizeof(CH) - count);
    // A short buffer keeps the leading digits: 12345 into 4 characters becomes "123".
    unsigned written = count < chars - 1 ? count : chars - 1;
    for (unsigned i = 0; i < written; ++i) dest[i] = first[i];
    dest[written] = 0;
    return written;
}

// ---- Integer parsing ----------------------------------------------------------------------------

template <class CH> inline bool IsSpace(CH ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

template <class CH> inline unsigned DigitValue(CH ch) {
    if (ch >= '0' && ch <= '9') return (unsigned)(ch - '0');
    if (ch >= 'a' && ch <= 'z') return (unsigned)(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z') return (unsigned)(ch - 'A' + 10);
    // Above the largest base, 36, so the terminator and any other character end a run of digits.
    return 99;
}

// Sign and magnitude stay apart so that each caller can clamp to the range of its own type.
struct ParsedInteger {
    uint64_t magnitude; // saturated at UINT64_MAX
    bool negative;
    bool overflow; // the digits exceed 64 bits
};

// Parses the common syntax of strtol and strtoul into a sign and a saturated 64-bit magnitude. Returns the
// character after the last digit, or text when no number was found (the result is then zero).
template <class CH> const CH* ParseInteger(const CH* text, int base, ParsedInteger* out) {
    *out = {0, false, false};
    if (base < 0 || base == 1 || base > 36) return text;
    const CH* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Why: "0x" is a prefix only when a hex digit follows; otherwise the "0" alone is the number.
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
    // Base 0 reads the base from the text: "0x1F" is 31, "010" is 8 and "10" is 10.
    if (base == 0) base = hexPrefix ? 16 : (*p == '0' ? 8 : 10);
    if (base == 16 && hexPrefix) p += 2;

    const CH* digits = p;
    uint64_t value = 0;
    bool overflow = false;
    // The loop runs on after an overflow, so the returned position lies behind the whole number.
    // In base 10, 1844674407370955161 may still take a 5, which gives UINT64_MAX; a 6 sets the
    // flag.
    for (unsigned digit; (digit = DigitValue(*p)) < (unsigned)base; ++p) {
        // Why: any number of digits may come from outside; saturate instead of wrapping.
        if (value > (UINT64_MAX - digit) / (unsigned)base)
            overflow = true;
        else
            value = value * (unsigned)base + digit;
    }
    // Returning text, not p, also gives back the spaces and sign already skipped, so a caller sees
    // that nothing was read.
    if (p == digits) return text;
    *out = {overflow ? UINT64_MAX : value, negative, overflow};
    return p;
}

template <class CH> int32_t ToInt(const CH* text, const CH** end, int base) {
    ParsedInteger parsed;
    const CH* after = ParseInteger(text, base, &parsed);
    if (end) *end = after;
    // The negative range reaches one further: a magnitude of 0x80000000 is still exact and gives
    // INT32_MIN. The negation is done in unsigned 64 bits, where it cannot overflow.
    if (parsed.negative) return parsed.magnitude > 0x80000000u ? INT32_MIN : (int32_t)(0 - parsed.magnitude);
    return parsed.magnitude > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)parsed.magnitude;
}

template <class CH> uint32_t ToUnsigned(const CH* text, const CH** end, int base) {
    ParsedInteger parsed;
    const CH* after = ParseInteger(text, base, &parsed);
    if (end) *end = after;
    // The limit is tested before the sign is applied, so "-4294967296" gives UINT32_MAX, not 0.
    if (parsed.magnitude > UINT32_MAX) return UINT32_MAX;
    uint32_t value = (uint32_t)parsed.magnitude;
    // A minus sign wraps as in strtoul: "-1" gives 4294967295.
    return parsed.negative ? 0u - value : value;
}

// ---- Tokens -------------------------------------------------------------------------------------

inline bool IsSeparator(const wchar* separators, wchar ch) {
    // The terminator is never a separator, so skipping separators stops at the end of the text.
    return ch && Chr(separators, ch, STR_NO_LIMIT);
}

// Finds the next token of *cursor. Returns its first character and length and whether one was found; the
// cursor moves past the token (and its closing quote).
int NextToken(const wchar** cursor, const wchar* separators, const wchar** token, unsigned* length) {
    const wchar* p = *cursor;
    bool quoted = false;
    while (IsSeparator(separators, *p)) {
        // Quotes work only when the caller lists the quote among the separators. An opening one
        // ends the skipping, so separators after it belong to the token: with space, comma and
        // quote listed, `, "a b" c` gives `a b`, then `c`.
        if (*p++ == u'"') {
            quoted = true;
            break;
        }
    }
    *token = p;
    while (*p && (quoted ? *p != u'"' : !IsSeparator(separators, *p))) ++p;
    *length = (unsigned)(p - *token);
    // Left in place, the closing quote would open a quoted token on the next call. Without a
    // closing quote the token runs to the end of the text.
    if (quoted && *p == u'"') ++p;
    *cursor = p;
    // An empty pair of quotes is a token of length 0; only running out of text without a quote
    // means none was found.
    return *length || quoted;
}

} // namespace

unsigned StrLen(const char* text) {
    return (unsigned)strlen(text);
}
unsigned StrLen(const wchar* text) {
    return Len(text);
}
unsigned StrBytes(const char* text) {
    return StrLen(text) + 1;
}
unsigned StrBytes(const wchar* text) {
    // Bytes, not characters, with the terminator: a wide text of 3 characters takes 8.
    return 2 * (Len(text) + 1);
}

const char* StrChr(const char* text, char ch, unsigned maxChars) {
    return Chr(text, ch, maxChars);
}
const wchar* StrChr(const wchar* text, wchar ch, unsigned maxChars) {
    return Chr(text, ch, maxChars);
}
const char* StrChrR(const char* text, char ch) {
    return ChrR(text, ch);
}
const wchar* StrChrR(const wchar* text, wchar ch) {
    return ChrR(text, ch);
}

int StrCmp(const char* a, const char* b, unsigned maxChars) {
    return Cmp<false>(a, b, maxChars);
}
int StrCmp(const wchar* a, const wchar* b, unsigned maxChars) {
    return Cmp<false>(a, b, maxChars);
}
int StrCmpI(const char* a, const char* b, unsigned maxChars) {
    return Cmp<true>(a, b, maxChars);
}
int StrCmpI(const wchar* a, const wchar* b, unsigned maxChars) {
    return Cmp<true>(a, b, maxChars);
}

const char* StrStr(const char* text, const char* part) {
    return Find<false>(text, part);
}
const wchar* StrStr(const wchar* text, const wchar* part) {
    return Find<false>(text, part);
}
const char* StrStrI(const char* text, const char* part) {
    return Find<true>(text, part);
}
const wchar* StrStrI(const wchar* text, const wchar* part) {
    return Find<true>(text, part);
}

void StrCopy(char* dest, const char* source, unsigned chars) {
    Copy(dest, source, chars);
}
void StrCopy(wchar* dest, const wchar* source, unsigned chars) {
    Copy(dest, source, chars);
}
unsigned StrCopyLen(wchar* dest, const wchar* source, unsigned chars) {
    return Copy(dest, source, chars);
}
void StrAppend(char* dest, const char* source, unsigned chars) {
    Append(dest, source, chars);
}
void StrAppend(wchar* dest, const wchar* source, unsigned chars) {
    Append(dest, source, chars);
}
char* StrDup(const char* text) {
    return Dup(text);
}
wchar* StrDup(const wchar* text) {
    return Dup(text);
}

// Works in place and adds no terminator, so the text may fill all of chars without one.
void StrLower(wchar* text, unsigned chars) {
    for (unsigned i = 0; i < chars && text[i]; ++i) text[i] = FoldAscii(text[i]);
}

void StrCopyLower(wchar* dest, const wchar* source, unsigned chars) {
    if (!chars) return;
    unsigned i = 0;
    for (; i + 1 < chars && source[i]; ++i) dest[i] = FoldAscii(source[i]);
    dest[i] = 0;
}

wchar StrCharLower(wchar ch) {
    // Unlike FoldAscii this also covers 192 to 214 and 217 to 221, whose small forms lie 32
    // higher: 192 becomes 224.
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 192 && ch <= 214) || (ch >= 217 && ch <= 221))
        return (wchar)(ch + 32);
    return ch;
}

char StrHexDigit(unsigned value) {
    // Only the low four bits count: 0x1F gives 'F'.
    return "0123456789ABCDEF"[value & 15];
}

unsigned StrFromUInt64(char* dest, unsigned chars, uint64_t value) {
    return FromUInt64(dest, chars, value);
}
unsigned StrFromUInt64(wchar* dest, unsigned chars, uint64_t value) {
    return FromUInt64(dest, chars, value);
}

int32_t StrToInt(const char* text, const char** end, int base) {
    return ToInt(text, end, base);
}
int32_t StrToInt(const wchar* text, const wchar** end, int base) {
    return ToInt(text, end, base);
}
uint32_t StrToUnsigned(const char* text, const char** end, int base) {
    return ToUnsigned(text, end, base);
}
uint32_t StrToUnsigned(const wchar* text, const wchar** end, int base) {
    return ToUnsigned(text, end, base);
}

int64_t StrToInt64(const char* text, const char** end, int base) {
    ParsedInteger parsed;
    const char* after = ParseInteger(text, base, &parsed);
    if (end) *end = after;
    if (parsed.negative)
        return parsed.magnitude > (uint64_t)INT64_MAX + 1 ? INT64_MIN : (int64_t)(0 - parsed.magnitude);
    return parsed.magnitude > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)parsed.magnitude;
}

uint64_t StrToUInt64(const char* text, const char** end, int base) {
    ParsedInteger parsed;
    const char* after = ParseInteger(text, base, &parsed);
    if (end) *end = after;
    // The magnitude alone cannot show an overflow here, as UINT64_MAX is also a valid value:
    // "-18446744073709551615" gives 1, while one digit more gives UINT64_MAX.
    if (parsed.overflow) return UINT64_MAX;
    return parsed.negative ? 0 - parsed.magnitude : parsed.magnitude;
}

float StrToFloat(const char* text, const char** end) {
    char* after;
    double value = strtod(text, &after);
    if (end) *end = after;
    // Why: converting a double beyond the float range is undefined; round as strtof would: up to the
    // halfway point to 2^128 the value is the largest float, from there on infinity.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        float limit = std::fabs(value) < 0x1.ffffffp127 ? FLT_MAX : HUGE_VALF;
        return value < 0 ? -limit : limit;
    }
    // Infinities and NaN also come here, and convert to float as they are.
    return (float)value;
}

int StrTokenize(const wchar** cursor, wchar* dest, unsigned chars, const wchar* separators) {
    const wchar* token;
    unsigned length;
    // The cursor passes the whole token even if dest holds only part of it, so the rest is not
    // returned by the next call.
    int found = NextToken(cursor, separators, &token, &length);
    if (chars) {
        unsigned offset = length < chars - 1 ? length : chars - 1;
        for (unsigned i = 0; i < offset; ++i) dest[i] = token[i];
        ASSERT(offset < chars);
        dest[offset] = 0;
    }
    return found;
}

int StrTokenizeToArray(const wchar** cursor, TArray<wchar>* destArray, const wchar* separators) {
    ASSERT(!destArray->Count());
    const wchar* token;
    unsigned length;
    int found = NextToken(cursor, separators, &token, &length);
    // Without a token the length is 0, and the array still gets an empty, terminated text.
    destArray->SetCount(length + 1);
    wchar* dest = destArray->Ptr();
    for (unsigned i = 0; i < length; ++i) dest[i] = token[i];
    dest[length] = 0;
    return found;
}

int StrParseHex(const char** cursor, unsigned bytes, uint8_t* dest, const char* separators) {
    const char* start = *cursor;
    // The prefix is optional and accepted only at the very start, before any separator.
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) start += 2;

    // Why: check every digit before writing, so a bad text leaves the destination as it was.
    const char* p = start;
    for (unsigned digits = 0; digits < 2 * bytes; ++digits) {
        while (separators && *p && StrChr(separators, *p)) ++p;
        // A text that ends too early fails here too, since the terminator is no digit; the cursor
        // then stays where it was.
        if (DigitValue(*p) >= 16) return 0;
        ++p;
    }
    p = start;
    // The first pass found two digits for each byte, so this one needs no check for the end. The
    // high digit comes first: "1A-2b" with "-" as separator gives 0x1A, 0x2B.
    for (unsigned i = 0; i < bytes; ++i) {
        unsigned byte = 0;
        for (int nibble = 0; nibble < 2; ++nibble) {
            while (DigitValue(*p) >= 16) ++p; // only separators remain between the digits
            byte = byte << 4 | DigitValue(*p++);
        }
        dest[i] = (uint8_t)byte;
    }
    *cursor = p;
    return 1;
}

int GuidFromString(Guid* guid, const char* text) {
    uint8_t bytes[16];
    // Dashes may stand before any digit or be absent, but a brace makes the parse fail. Text after
    // the 32nd digit is not looked at.
    if (!StrParseHex(&text, sizeof(bytes), bytes, "-")) {
        memset(guid, 0, sizeof(*guid));
        return 0;
    }
    // Built by shifts, so the value follows the text on any byte order: "00112233" gives
    // 0x00112233. The last eight bytes keep the order of the text.
    guid->data1 = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
    guid->data2 = (uint16_t)(bytes[4] << 8 | bytes[5]);
    guid->data3 = (uint16_t)(bytes[6] << 8 | bytes[7]);
    memcpy(guid->data4, bytes + 8, 8);
    return 1;
}

void GuidToString(const Guid& guid, wchar* dest, unsigned chars) {
    const uint8_t* d = guid.data4;
    // The full text has 36 characters, so dest needs 37 with the terminator.
    StrPrintf(dest, chars, u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2,
              guid.data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}
