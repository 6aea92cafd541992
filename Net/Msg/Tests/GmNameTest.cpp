// GmNameTest.cpp: name normalisation and the name rules of every mode, one table of edge cases.
#include "Net/Msg/MsgRules.h"

#include "Base/Services/Char.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs name normalisation and the name rules over tables of literal inputs and compares both the
// rewritten text and the returned numbers. Narrow makes a printable trace label, with '?' for
// characters outside ASCII, and Ideographs picks Chinese and Japanese characters by their flag in
// the character table, so those rows follow that table. The remaining tests pin the limit, mode
// and rule lookups, and then the calls that must end the process.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text) out += ch < 0x80 ? (char)ch : '?';
    return out;
}

TEST(GmNameNormalize, Cases) {
    struct Case {
        std::u16string name, want;
        unsigned result;
    };
    // Outer blanks go, an inner run of spaces and tabs becomes one space, and each word gets a
    // capital followed by small letters. Result 27 does not stop the rewriting: "x" still becomes
    // "X".
    const Case cases[] = {
        {u"  tARN \t  hOLM  ", u"Tarn Holm", 0},     {u"x", u"X", 27}, {u"   ", u"", 27}, {u"a b", u"A B", 0},
        {u"\u00e9lan vital", u"\u00c9lan Vital", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        std::u16string name = c.name;
        EXPECT_EQ(GmNameNormalize(name.data()), c.result);
        // The name is rewritten in its own buffer and may get shorter while the string object
        // keeps its old size. The first row goes from 16 characters to 9, so the comparison stops
        // at the new terminator.
        EXPECT_EQ(std::u16string(name.c_str()), c.want);
    }
}

// Two ideographs each with the given flag bit, found in the table.
std::u16string Ideographs(uint8_t bit, unsigned count) {
    std::u16string out;
    // Stops at the count asked for, or returns fewer characters when the range holds too few with
    // that flag.
    for (char16_t ch = 0x4E00; ch <= 0x9FA5 && out.size() < count; ++ch)
        if (CharIdeographFlags(ch) & bit) out += ch;
    return out;
}

TEST(GmNameApplyRules, EdgeCases) {
    struct Case {
        const char* what;
        unsigned creatorType, mode;
        std::u16string src;
        unsigned maxDst;
        std::u16string want;
        unsigned failed, vacant;
    };
    const std::u16string chs = Ideographs(CHAR_IDEOGRAPH_SIMPLIFIED_CHINESE, 2);
    const std::u16string jpn = Ideographs(CHAR_IDEOGRAPH_JAPANESE, 1);
    // The failed column is a bit mask, so one name can break several rules: 20 letters for type 0
    // give 0x09, which is 0x08 for the missing second word plus 0x01 for the length. A refused
    // character becomes '#' and keeps its place. Vacant is the room left: "Tarn Holm" has 9
    // characters and leaves 10, and the same 20 letters for type 1 leave 11 of 31. In mode 0 an
    // ideograph takes two places, so two of them leave 12 of 16.
    const Case cases[] = {
        {"Latin two words", 0, 2, u"Tarn Holm", 32, u"Tarn Holm", 0, 10},
        {"Latin one word", 0, 2, u"Tarnholm", 32, u"Tarnholm", 0x08, 11},
        {"Latin second word lower", 0, 2, u"Tarn holm", 32, u"Tarn #olm", 0x10, 10},
        {"Latin 20 letters for type 0", 0, 2, u"Abcdefghijklmnopqrst", 32, u"Abcdefghijklmnopqrs#", 0x09, 0},
        {"Latin 20 letters for type 1", 1, 2, u"Abcdefghijklmnopqrst", 32, u"Abcdefghijklmnopqrst", 0x08, 11},
        {"Latin digit", 0, 2, u"Tarn Holm2", 32, u"Tarn Holm#", 0x20, 9},
        {"Latin trailing space", 0, 2, u"Tarn ", 32, u"Tarn#", 0x10, 14},
        {"Latin double space", 0, 2, u"Tarn  Holm", 32, u"Tarn #Holm", 0x10, 9},
        {"Latin too short", 0, 2, u"Ab", 32, u"Ab", 0x0A, 17},
        {"Latin empty", 0, 2, u"", 32, u"", 0x0A, 19},
        {"Latin symbol", 0, 2, u"Tarn-Holm", 32, u"Tarn#Holm", 0x18, 10},
        {"Latin cut by the buffer", 0, 2, u"Tarn Holm", 5, u"Tarn", 0x01, 14},
        {"tag upper after upper", 2, 2, u"ABC", 32, u"ABC", 0, 1},
        {"tag with a space", 2, 2, u"A B", 32, u"A B", 0x40, 1},
        {"tag too long", 2, 2, u"ABCDE", 32, u"ABCD#", 0x01, 0},
        {"simplified Chinese two ideographs count 4", 0, 0, chs, 32, chs, 0, 12},
        {"simplified Chinese one ideograph", 0, 0, chs.substr(0, 1), 32, chs.substr(0, 1), 0x02, 14},
        {"simplified Chinese without ideograph", 0, 0, u"Abcd", 32, u"Abcd", 0x04, 12},
        {"simplified Chinese with a space", 0, 0, chs.substr(0, 1) + u" " + chs.substr(1, 1), 32,
         chs.substr(0, 1) + u"#" + chs.substr(1, 1), 0x40, 11},
        {"Japanese kana", 0, 3, u"\u305f\u306a\u304b", 32, u"\u305f\u306a\u304b", 0, 10},
        {"Japanese ideograph and long mark", 0, 3, jpn + u"\u30fc\u30bf", 32, jpn + u"\u30fc\u30bf", 0, 11},
        {"Japanese ending in a middle dot", 0, 3, u"\u305f\u306a\u30fb", 32, u"\u305f\u306a#", 0x10, 11},
        {"Japanese long mark first", 0, 3, u"\u30fc\u305f\u306a", 32, u"#\u305f\u306a", 0x10, 11},
        {"Korean Hangul", 0, 4, u"\ud64d\uae38\ub3d9", 32, u"\ud64d\uae38\ub3d9", 0, 16},
        {"Korean digits allowed", 0, 4, u"\ud64d\uae38\ub3d91", 32, u"\ud64d\uae38\ub3d91", 0, 15},
        {"Korean space allowed", 0, 4, u"\ud64d \uae38\ub3d9", 32, u"\ud64d \uae38\ub3d9", 0, 15},
        {"Korean without Hangul", 0, 4, u"Abc", 32, u"Abc", 0x04, 16},
        {"Korean tag, space refused", 2, 4, u"\ud64d \uae38", 32, u"\ud64d#\uae38", 0x40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t dst[64];
        // No row expects 99, so an output that the call leaves unwritten shows up as a mismatch.
        unsigned failed = 99, vacant = 99;
        GmNameApplyRules(c.creatorType, dst, c.src.c_str(), c.maxDst, c.mode, &failed, &vacant);
        EXPECT_EQ(std::u16string(dst), c.want);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(vacant, c.vacant);
    }
}

TEST(GmNameTables, LimitsModesAndRules) {
    unsigned min, max;
    GmNameGetLimits(1, 2, &min, &max);
    EXPECT_EQ(min, 3u);
    EXPECT_EQ(max, 31u);
    // The lookups answer an unknown mode 5 with zeros, whereas GmNameApplyRules treats the same
    // mode as fatal in the death test below.
    GmNameGetLimits(0, 5, &min, &max);
    EXPECT_EQ(min + max, 0u);
    EXPECT_EQ(GmNameGetRuleFlags(4), 0x17u);
    EXPECT_EQ(GmNameGetRuleFlags(5), 0u);
    EXPECT_EQ(GmNameGetTagRules(), 0x73u);
    unsigned count;
    const unsigned* modes = GmNameGetModes(3, false, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0], 1u);
    EXPECT_EQ(modes[1], 2u);
    modes = GmNameGetModes(9, false, &count); // territories 7 and above use territory 0's list
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 2u);
    modes = GmNameGetModes(1, true, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 4u);
}

TEST(GmNameDeathTest, CallerMistakesAreFatal) {
    // The threadsafe style starts the test program afresh for each death check, so the process
    // that dies is a child and this one goes on. The second argument is a pattern searched for in
    // the child's error output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char16_t dst[8];
    unsigned failed, vacant;
    EXPECT_DEATH(GmNameApplyRules(0, dst, u"Ab", 8, 5, &failed, &vacant), "NAME_MODES");
    // A buffer of one character has room for the terminator alone, so the smallest accepted size
    // is 2.
    EXPECT_DEATH(GmNameApplyRules(0, dst, u"Ab", 1, 2, &failed, &vacant), "1 < maxDstChars");
    EXPECT_DEATH(GmNameApplyRules(0, dst, nullptr, 8, 2, &failed, &vacant), "src");
    EXPECT_DEATH(GmNameNormalize(nullptr), "name");
}

} // namespace
