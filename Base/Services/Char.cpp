// Char.cpp: the letter ranges, the supported-range table and the lookup of the generated ideograph flags.
#include "Base/Services/Char.h"

namespace {

struct CharRange {
    wchar first;
    wchar last;
};

// StrIsLetter scans this table from front to back, so its result doesn't depend on the order of
// the rows.
constexpr CharRange s_letters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

// Ordered and disjoint, for the halving search.
constexpr CharRange s_ranges[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};
// CharRangeIndex returns a row's position in s_ranges, so inserting or moving a row changes the
// index of the rows after it.
static_assert(arrsize(s_ranges) == CHAR_RANGES, "one entry for each supported range");

constexpr bool RangesOrdered() {
    for (unsigned i = 0; i < CHAR_RANGES; ++i) {
        if (s_ranges[i].first > s_ranges[i].last) return false;
        // Both ends are inclusive, so a shared end counts as overlap, while neighbours such as
        // 0x001F and 0x0020 pass.
        if (i && s_ranges[i - 1].last >= s_ranges[i].first) return false;
    }
    return true;
}
static_assert(RangesOrdered(), "the halving search needs ordered, disjoint ranges");

// These bounds also size the generated table, which needs one byte for each code from first to
// last, 20,902 in all.
constexpr wchar IDEOGRAPH_FIRST = 0x4E00, IDEOGRAPH_LAST = 0x9FA5;

} // namespace

// Generated at build time by CharIdeographGen.
extern const uint8_t CHAR_IDEOGRAPH_FLAGS[IDEOGRAPH_LAST - IDEOGRAPH_FIRST + 1];

int StrIsLetter(wchar ch) {
    for (const CharRange& range : s_letters)
        if (ch >= range.first && ch <= range.last) return 1;
    return 0;
}

wchar CharToLowerAscii(wchar ch) {
    return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + 32) : ch;
}

wchar CharToUpperAscii(wchar ch) {
    return ch >= u'a' && ch <= u'z' ? (wchar)(ch - 32) : ch;
}

// The candidates are rows low up to but not including high. For 0x3042, mid goes 8, 4, 6, 7 and
// row 7 matches.
int CharRangeIndex(wchar ch) {
    unsigned low = 0, high = CHAR_RANGES;
    while (low < high) {
        unsigned mid = (low + high) / 2;
        if (ch < s_ranges[mid].first)
            high = mid;
        else if (ch > s_ranges[mid].last)
            low = mid + 1;
        else
            return (int)mid;
    }
    // Codes in a gap between rows end here, such as 0x007F.
    return -1;
}

uint8_t CharIdeographFlags(wchar ch) {
    // This check must precede the lookup, since the table starts at IDEOGRAPH_FIRST: 0x4E00 reads
    // entry 0.
    if (ch < IDEOGRAPH_FIRST || ch > IDEOGRAPH_LAST) return 0;
    return CHAR_IDEOGRAPH_FLAGS[ch - IDEOGRAPH_FIRST];
}
