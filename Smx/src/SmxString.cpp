// SmxString.cpp: the byte-string routines.
#include "Smx/src/SmxString.h"

#include "Smx/src/SmxMemory.h"

namespace Smx {

// Byte-at-a-time routines for zero-terminated strings and raw memory blocks. The unlimited
// comparisons call the limited ones with size_t(-1), so each ordering rule lives in one loop, and
// appending, searching and duplicating build on strLength. No routine checks its pointer arguments
// for null or knows a destination's size; both are up to the caller.
size_t strLength(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

char* strCopy(char* dest, const char* src) {
    size_t i = 0;
    do dest[i] = src[i];
    while (src[i++]);
    return dest;
}

char* strCopyN(char* dest, const char* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        dest[i] = src[i];
        // Unlike strncpy, the rest is not zero-filled: "ab" with n = 8 writes three bytes.
        if (!src[i]) break;
    }
    return dest;
}

char* strAppend(char* dest, const char* src) {
    strCopy(dest + strLength(dest), src);
    return dest;
}

char* strAppendN(char* dest, const char* src, size_t n) {
    char* end = dest + strLength(dest);
    size_t i = 0;
    for (; i < n && src[i]; ++i) end[i] = src[i];
    // The terminator comes on top of n, so dest needs room for its old length + n + 1 bytes.
    end[i] = 0;
    return dest;
}

char charLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

int strCompare(const char* a, const char* b) {
    return strCompareN(a, b, size_t(-1));
}

int strCompareN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

int strCompareNoCase(const char* a, const char* b) {
    return strCompareNoCaseN(a, b, size_t(-1));
}

int strCompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)charLower(a[i]), y = (unsigned char)charLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

const char* strFind(const char* haystack, const char* needle) {
    size_t length = strLength(needle);
    for (const char* p = haystack;; ++p) {
        // Compared before the end test, so an empty needle matches even an empty haystack;
        // strCompareN stops at the haystack's terminator.
        if (strCompareN(p, needle, length) == 0) return p;
        if (!*p) return nullptr;
    }
}

int memCompare(const void* a, const void* b, size_t n) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

void* memMove(void* dest, const void* src, size_t n) {
    unsigned char* d = (unsigned char*)dest;
    const unsigned char* s = (const unsigned char*)src;
    // With dest = src + 1, a forward copy would overwrite bytes not yet read.
    if (d > s)
        for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
    else
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return dest;
}

char* strDuplicate(const char* s) {
    size_t bytes = strLength(s) + 1;
    char* copy = (char*)memAlloc(bytes, __FILE__, __LINE__, 0, false);
    return copy ? strCopy(copy, s) : nullptr;
}

// The terminator ends the loop too, so an all-blank string gives its end, not null.
const char* skipWhitespace(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n') ++s;
    return s;
}

} // namespace Smx
