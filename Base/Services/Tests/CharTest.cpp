// CharTest.cpp: name letters, ASCII case, the supported-range table and the generated ideograph flags (its
// anchor rows and the counts of the fields that have a source).
#include "Base/Services/Char.h"

#include <gtest/gtest.h>

namespace {

// Checks the character classifiers against small tables of code points, chosen mostly at the two
// sides of a range's edge, and then counts the ideograph flags over the whole block. The lookups
// are plain functions of one character and share no state, so the tests can run in any order. A
// change to the generated flags shows up first in the anchor rows, or in the counts if it touches
// other rows.
TEST(Char, Letters) {
    struct Case {
        wchar ch;
        int letter;
    };
    // The signs U+00D7 and U+00F7 count as letters here, and full-width letters do while
    // full-width digits do not.
    const Case cases[] = {
        {0x0041, 1}, {0x005A, 1}, {0x0040, 0}, {0x005B, 0}, {0x0061, 1}, {0x00E9, 1}, {0x00D7, 1},
        {0x00F7, 1}, {0x00BF, 0}, {0x0030, 0}, {0x0390, 0}, {0x0391, 1}, {0x045F, 1}, {0x3000, 0},
        {0x3041, 1}, {0x3095, 0}, {0x30FE, 1}, {0x4E00, 1}, {0x9FA5, 1}, {0x9FA6, 0}, {0xAC00, 1},
        {0xD7A3, 1}, {0xD7A4, 0}, {0xF900, 1}, {0xFF21, 1}, {0xFF3B, 0}, {0xFF5A, 1}, {0xFF10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StrIsLetter(c.ch), c.letter) << std::hex << (unsigned)c.ch;
}

TEST(Char, AsciiCaseOnly) {
    EXPECT_EQ(CharToLowerAscii(u'A'), u'a');
    EXPECT_EQ(CharToLowerAscii(u'Z'), u'z');
    // '[' comes right after 'Z', as '{' does after 'z', so an upper bound that is one too high
    // fails here.
    EXPECT_EQ(CharToLowerAscii(u'['), u'[');
    EXPECT_EQ(CharToLowerAscii(0x00C9), 0x00C9);
    EXPECT_EQ(CharToUpperAscii(u'a'), u'A');
    EXPECT_EQ(CharToUpperAscii(u'{'), u'{');
    EXPECT_EQ(CharToUpperAscii(0x00E9), 0x00E9);
}

TEST(Char, RangeIndex) {
    struct Case {
        wchar ch;
        int index;
    };
    // -1 means that no range holds the character, as in the gap from 0x7F to 0xA0. 0xFF64 and
    // 0xFF65 are neighbours in different ranges.
    const Case cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x0041, 1},  {0x007E, 1},  {0x007F, -1},
        {0x0080, -1}, {0x00A0, -1}, {0x00A1, 2},  {0x0391, 3},  {0x2010, 4},  {0x266A, 5},
        {0x3000, 6},  {0x3041, 7},  {0x30A1, 8},  {0x3129, 9},  {0x3131, 10}, {0x4E00, 11},
        {0x9FA5, 11}, {0xAC00, 12}, {0xF900, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15},
        {0xFF9F, 15}, {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CharRangeIndex(c.ch), c.index) << std::hex << (unsigned)c.ch;
}

TEST(Char, IdeographAnchorRows) {
    struct Case {
        wchar ch;
        uint8_t flags;
    };
    // A flags byte holds four two-bit fields, from the top: Simplified Chinese, Traditional
    // Chinese, Japanese, Korean. 0x99 is 2, 1, 2, 1. Characters just outside 0x4E00 to 0x9FA5 give
    // 0.
    const Case cases[] = {{0x4E00, 0x55}, {0x4E02, 0x80}, {0x56FD, 0x44}, {0x570B, 0x99}, {0x6C49, 0x40},
                          {0x6F22, 0x95}, {0x9FA5, 0x80}, {0x4DFF, 0x00}, {0x9FA6, 0x00}, {0x0041, 0x00}};
    for (const Case& c : cases) EXPECT_EQ(CharIdeographFlags(c.ch), c.flags) << std::hex << (unsigned)c.ch;
    // The name rules: U+570B only in traditional Chinese names, U+56FD in simplified Chinese and Japanese
    // ones.
    EXPECT_FALSE(CharIdeographFlags(0x570B) & CHAR_IDEOGRAPH_SIMPLIFIED_CHINESE);
    // U+570B has 2 in its Simplified Chinese and Japanese fields, yet those masks must miss it;
    // only a field value of 1 passes here.
    EXPECT_TRUE(CharIdeographFlags(0x570B) & CHAR_IDEOGRAPH_TRADITIONAL_CHINESE);
    EXPECT_FALSE(CharIdeographFlags(0x570B) & CHAR_IDEOGRAPH_JAPANESE);
    EXPECT_TRUE(CharIdeographFlags(0x56FD) & CHAR_IDEOGRAPH_SIMPLIFIED_CHINESE);
    EXPECT_FALSE(CharIdeographFlags(0x56FD) & CHAR_IDEOGRAPH_TRADITIONAL_CHINESE);
    EXPECT_TRUE(CharIdeographFlags(0x56FD) & CHAR_IDEOGRAPH_JAPANESE);
}

TEST(Char, IdeographFieldCounts) {
    unsigned counts[4][4] = {};
    for (unsigned ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        uint8_t flags = CharIdeographFlags((wchar)ch);
        // The shift runs 6, 4, 2, 0, so row 0 of counts is the top field and the column is the
        // field's value.
        for (unsigned field = 0; field < 4; ++field) ++counts[field][(flags >> (6 - 2 * field)) & 3];
    }
    // Simplified Chinese (GB 2312): never 0.
    EXPECT_EQ(counts[0][0], 0u);
    EXPECT_EQ(counts[0][1], 6763u);
    // The block has 20902 characters and 6763 + 14139 = 20902, so the value 3 cannot occur in this
    // field either.
    EXPECT_EQ(counts[0][2], 14139u);
    // Traditional Chinese: the frequently used level of Big5.
    EXPECT_EQ(counts[1][1], 5401u);
    EXPECT_EQ(counts[1][2] + counts[1][3], 0u);
    // Japanese: JIS X 0208 level 1 and level 2.
    EXPECT_EQ(counts[2][1], 2966u);
    EXPECT_EQ(counts[2][2], 3390u);
    // Korean: KS X 1001.
    EXPECT_EQ(counts[3][1], 4620u);
    EXPECT_EQ(counts[2][3] + counts[3][3], 0u);
}

} // namespace
