// Str.h: narrow (8-bit) and wide (UTF-16) string routines under shared names, the bounded formatter, UTF-8
// conversion, number parsing, the tokenizer and GUID text.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdarg>

template <class T> class TArray;

// Every routine that writes takes the destination's size in characters (units), the terminator's place
// included, never writes beyond it and always terminates, except that a size of 0 writes nothing.
// Every routine that reads stops at the terminator or after maxChars characters, whichever comes first.
// All routines are reentrant, keep no state, and may be called from any thread.
constexpr unsigned STR_NO_LIMIT = (unsigned)-1;

// ---- Length, search and comparison -------------------------------------------------------------------

unsigned StrLen(const char* text); // characters before the terminator
unsigned StrLen(const wchar* text);
unsigned StrBytes(const char* text);  // bytes including the terminator
unsigned StrBytes(const wchar* text); // 2 x (characters + 1)

// First ch within maxChars characters, or null. The terminator is never found (ch 0 gives null).
const char* StrChr(const char* text, char ch, unsigned maxChars = STR_NO_LIMIT);
const wchar* StrChr(const wchar* text, wchar ch, unsigned maxChars = STR_NO_LIMIT);
// Last ch, or null (always null for an empty text or ch 0).
const char* StrChrR(const char* text, char ch);
const wchar* StrChrR(const wchar* text, wchar ch);

// -1, 0 or 1 at the first difference within maxChars characters; stops after a common terminator.
// Narrow characters compare as signed bytes (0x80..0xFF sort below 0x00..0x7F); wide units unsigned.
int StrCmp(const char* a, const char* b, unsigned maxChars = STR_NO_LIMIT);
int StrCmp(const wchar* a, const wchar* b, unsigned maxChars = STR_NO_LIMIT);
// As StrCmp after folding only "A".."Z" to lower case in both texts.
int StrCmpI(const char* a, const char* b, unsigned maxChars = STR_NO_LIMIT);
int StrCmpI(const wchar* a, const wchar* b, unsigned maxChars = STR_NO_LIMIT);

// First occurrence of part in text, or null; an empty part matches at the start. StrStrI folds "A".."Z" only.
const char* StrStr(const char* text, const char* part);
const wchar* StrStr(const wchar* text, const wchar* part);
const char* StrStrI(const char* text, const char* part);
const wchar* StrStrI(const wchar* text, const wchar* part);

// Writable forms of the searches above, for callers that own the text.
inline char* StrChr(char* text, char ch, unsigned maxChars = STR_NO_LIMIT) {
    return (char*)StrChr((const char*)text, ch, maxChars);
}
inline wchar* StrChr(wchar* text, wchar ch, unsigned maxChars = STR_NO_LIMIT) {
    return (wchar*)StrChr((const wchar*)text, ch, maxChars);
}
inline char* StrChrR(char* text, char ch) {
    return (char*)StrChrR((const char*)text, ch);
}
inline wchar* StrChrR(wchar* text, wchar ch) {
    return (wchar*)StrChrR((const wchar*)text, ch);
}
inline char* StrStr(char* text, const char* part) {
    return (char*)StrStr((const char*)text, part);
}
inline wchar* StrStr(wchar* text, const wchar* part) {
    return (wchar*)StrStr((const wchar*)text, part);
}
inline char* StrStrI(char* text, const char* part) {
    return (char*)StrStrI((const char*)text, part);
}
inline wchar* StrStrI(wchar* text, const wchar* part) {
    return (wchar*)StrStrI((const wchar*)text, part);
}

// ---- Copying and case ------------------------------------------------------------------------------

// Copies at most chars - 1 characters and terminates. The ranges must not overlap.
void StrCopy(char* dest, const char* source, unsigned chars);
void StrCopy(wchar* dest, const wchar* source, unsigned chars);
unsigned StrCopyLen(wchar* dest, const wchar* source, unsigned chars); // StrCopy; returns characters copied
// Appends source after the text already in dest, within the same bound. Always terminates (a dest whose
// text fills all chars is cut at chars - 1).
void StrAppend(char* dest, const char* source, unsigned chars);
void StrAppend(wchar* dest, const wchar* source, unsigned chars);
// New copy from MemAlloc; the caller frees it with MemFree. Never null.
char* StrDup(const char* text);
wchar* StrDup(const wchar* text);

void StrLower(wchar* text, unsigned chars = STR_NO_LIMIT);           // folds "A".."Z" in place
void StrCopyLower(wchar* dest, const wchar* source, unsigned chars); // StrCopy, folding "A".."Z"
wchar StrCharLower(wchar ch); // lower case of "A".."Z" and Latin-1 192..214 and 217..221; others unchanged
char StrHexDigit(unsigned value); // "0123456789ABCDEF"[value & 15]

// ---- Formatting -------------------------------------------------------------------------------------

// Bounded printf. Conversions: d i u o x X c C s S p f F e E g G a A and %%; flags - + space # 0; width and
// precision as numbers or '*'; length modifiers hh h l ll j z t L and the legacy I32 and I64 (l is 64-bit).
// Strings follow the legacy wide conventions: in a narrow format %s / %c take narrow text and %S / %C
// wide text (written as UTF-8); in a wide format %s / %c take wide text and %S / %C narrow text (read as
// UTF-8). %hs / %hc always mean narrow and %ls / %lc always wide. Unpaired surrogates and invalid UTF-8 in
// arguments come out as U+FFFD. A null string prints "(null)". %p prints 16 upper-case hex digits.
// Returns the characters written without the terminator. A text that does not fit is cut to chars - 1
// characters and chars - 1 is returned, or a little less when the cut falls before a UTF-8 character or a
// surrogate pair, which is never split. chars 0 writes nothing and returns 0. A malformed format (a lone
// '%' at the end, an unknown conversion or modifier, or %n, which is refused) returns -1, with the text
// formatted before the bad conversion kept and terminated.
// Async-signal-safe (no allocation, no locks) except the floating conversions, which use snprintf.
int StrPrintf(char* dest, unsigned chars, const char* format, ...);
int StrPrintfV(char* dest, unsigned chars, const char* format, va_list args);
int StrPrintf(wchar* dest, unsigned chars, const wchar* format, ...);
int StrPrintfV(wchar* dest, unsigned chars, const wchar* format, va_list args);

// Appends formatted text to a growable text (a last element of 0 is taken as its terminator) and leaves it
// terminated; the text grows as needed. Returns the characters appended. A malformed format, or a result
// too big for one block, returns -1 with the text left as it was. Caller's thread; allocates.
int StrArrayPrintf(TArray<char>* text, const char* format, ...);
int StrArrayPrintfV(TArray<char>* text, const char* format, va_list args);
int StrArrayPrintf(TArray<wchar>* text, const wchar* format, ...);
int StrArrayPrintfV(TArray<wchar>* text, const wchar* format, va_list args);

// Decimal text of value; "0" for 0. When dest is too small the most significant digits remain.
// Returns the characters written.
unsigned StrFromUInt64(char* dest, unsigned chars, uint64_t value);
unsigned StrFromUInt64(wchar* dest, unsigned chars, uint64_t value);

// ---- Number parsing ---------------------------------------------------------------------------------

// strtol / strtoul with 32-bit results: leading ASCII white space, an optional sign, then digits of base
// (2..36; 0 takes "0x" as hexadecimal, a leading 0 as octal, else decimal). Out-of-range values clamp to
// INT32_MIN / INT32_MAX, or to 0xFFFFFFFF for StrToUnsigned (which negates in-range values after '-').
// *end (when not null) gets the character after the number, or text itself when there is none (result 0);
// an invalid base converts nothing. Any number of digits is accepted.
int32_t StrToInt(const char* text, const char** end, int base);
int32_t StrToInt(const wchar* text, const wchar** end, int base);
uint32_t StrToUnsigned(const char* text, const char** end, int base);
uint32_t StrToUnsigned(const wchar* text, const wchar** end, int base);
int64_t StrToInt64(const char* text, const char** end, int base); // as StrToInt, clamped to 64 bits
// As StrToUnsigned with a 64-bit result: clamped to UINT64_MAX, in-range values negated after '-'.
uint64_t StrToUInt64(const char* text, const char** end, int base);
float StrToFloat(const char* text, const char** end); // strtod narrowed to float

// ---- Tokens, hex and GUIDs --------------------------------------------------------------------------

// Next token of *cursor: skips separators, then copies up to the next separator. When the double quote
// is a separator and opens the token, the token runs to the closing quote (consumed) and may hold
// separators. Characters beyond chars - 1 are skipped. Leaves *cursor after the token.
// Returns 1 when a token was found (a quoted "" gives an empty token), 0 at the end of the text.
int StrTokenize(const wchar** cursor, wchar* dest, unsigned chars, const wchar* separators);
// The same into an empty growable text (asserted), which gets the whole token and its terminator.
int StrTokenizeToArray(const wchar** cursor, TArray<wchar>* destArray, const wchar* separators);

// Reads bytes x 2 hex digits (either case, optional "0x" first, high nibble first), skipping characters
// of separators (may be null) between them. Returns 1 and moves *cursor past the last digit; on any other
// character returns 0 with *cursor and dest untouched.
int StrParseHex(const char** cursor, unsigned bytes, uint8_t* dest, const char* separators);

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hyphens optional, no braces). Returns 1, or 0 with the
// GUID cleared.
int GuidFromString(Guid* guid, const char* text);
// Writes the same form in upper case (36 characters; cut to chars - 1 like StrPrintf).
void GuidToString(const Guid& guid, wchar* dest, unsigned chars);

// ---- UTF-8 ------------------------------------------------------------------------------------------

// Encodes UTF-16 as UTF-8: a surrogate pair becomes one 4-byte sequence, an unpaired surrogate U+FFFD.
// Stops before the first character that does not fit with the terminator (a character is never split).
// Returns the bytes written without the terminator; destBytes 0 writes nothing.
unsigned StrToUtf8(char* dest, const wchar* source, unsigned destBytes);
// Bytes StrToUtf8 needs for the first maxChars units of source, terminator included (1 for empty text).
unsigned StrUtf8Bytes(const wchar* source, unsigned maxChars = STR_NO_LIMIT);
// Decodes UTF-8 into UTF-16 (characters above U+FFFF as surrogate pairs) until the terminator, the end of
// sourceBytes, or until the destination is full (the text is then cut before a character, never inside a
// pair). Returns the characters written without the terminator. Invalid UTF-8 (stray continuation bytes,
// overlong forms, encoded surrogates, values above U+10FFFF, a sequence cut short) returns -1 with dest
// holding an empty text. destChars 0 writes nothing and returns 0.
int StrFromUtf8(wchar* dest, const char* source, unsigned destChars);
int StrFromUtf8(wchar* dest, const char* source, unsigned destChars, unsigned sourceBytes);
