// Char.h: character classes of UTF-16 code units: the letters allowed in names, ASCII case, the table of
// supported Unicode ranges and the per-ideograph flags of the Chinese and Japanese name and chat rules.
// All are pure and may be called from any thread.
#pragma once

#include "Base/Rtl/Types.h"

// 1 when ch is a letter in character and account names (Latin, Greek and Cyrillic, kana, bopomofo, Hangul,
// CJK ideographs and full-width Latin letters), else 0.
int StrIsLetter(wchar ch);

wchar CharToLowerAscii(wchar ch); // "A".."Z" to "a".."z"; every other unit unchanged
wchar CharToUpperAscii(wchar ch); // "a".."z" to "A".."Z"; every other unit unchanged

// Number of ranges in the supported-range table.
constexpr unsigned CHAR_RANGES = 17;
// The index (0 to CHAR_RANGES - 1) of the supported range that holds ch, or -1 when none does.
int CharRangeIndex(wchar ch);

// Flag bits of an ideograph (U+4E00 to U+9FA5): admitted in the names of each language when set.
constexpr uint8_t CHAR_IDEOGRAPH_SIMPLIFIED_CHINESE = 0x40;
constexpr uint8_t CHAR_IDEOGRAPH_TRADITIONAL_CHINESE = 0x10;
constexpr uint8_t CHAR_IDEOGRAPH_JAPANESE = 0x04;
// The flag byte of ch: four 2-bit fields (bits 7-6 simplified Chinese, 5-4 traditional Chinese, 3-2 Japanese,
// 1-0 Korean); 0 outside U+4E00 to U+9FA5.
uint8_t CharIdeographFlags(wchar ch);
