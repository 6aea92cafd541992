// SmxString.h: plain byte-string routines without a locale; only "A" to "Z" fold.
#pragma once

#include <cstddef>

namespace Smx {

size_t strLength(const char* s);
char* strCopy(char* dest, const char* src);            // with the terminator
char* strCopyN(char* dest, const char* src, size_t n); // stops after a terminator; none added at n
char* strAppend(char* dest, const char* src);
char* strAppendN(char* dest, const char* src, size_t n); // at most n bytes, always terminated
char charLower(char c);                                  // only A to Z change
int strCompare(const char* a, const char* b);
int strCompareN(const char* a, const char* b, size_t n);
int strCompareNoCase(const char* a, const char* b);
int strCompareNoCaseN(const char* a, const char* b, size_t n);
const char* strFind(const char* haystack, const char* needle); // an empty needle finds the start; null
int memCompare(const void* a, const void* b, size_t n);
void* memMove(void* dest, const void* src, size_t n);
char* strDuplicate(const char* s);         // in library memory; null when out of memory
const char* skipWhitespace(const char* s); // spaces, tabs and line feeds only

} // namespace Smx
