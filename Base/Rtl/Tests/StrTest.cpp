// StrTest.cpp: the string routines, number parsing, the tokenizer, hex and GUID text, and the UTF-8 coder.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::u16string WidenNumberText(const std::string& text) {
    std::u16string wide;
    for (char ch : text) wide += (char16_t)(unsigned char)ch;
    return wide;
}

std::string Bytes(const char* text) {
    return text;
}

} // namespace

// ---- Length, search and comparison -------------------------------------------------------------------

TEST(StrLen, BothWidths) {
    EXPECT_EQ(StrLen(""), 0u);
    EXPECT_EQ(StrLen("abc"), 3u);
    EXPECT_EQ(StrLen(u"abc\u00E9"), 4u);
    EXPECT_EQ(StrBytes("abc"), 4u);
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytes(u""), 2u);
}

TEST(StrChr, FindsWithinTheBoundAndNeverTheTerminator) {
    const char* text = "abcabc";
    EXPECT_EQ(StrChr(text, 'c'), text + 2);
    EXPECT_EQ(StrChr(text, 'c', 2), nullptr);
    EXPECT_EQ(StrChr(text, 'c', 3), text + 2);
    EXPECT_EQ(StrChr(text, 'z'), nullptr);
    EXPECT_EQ(StrChr(text, '\0'), nullptr);
    EXPECT_EQ(StrChrR(text, 'a'), text + 3);
    EXPECT_EQ(StrChrR("", 'a'), nullptr);
    EXPECT_EQ(StrChrR(text, '\0'), nullptr);
    const wchar* wide = u"x\u00E9y\u00E9";
    EXPECT_EQ(StrChr(wide, u'\u00E9'), wide + 1);
    EXPECT_EQ(StrChrR(wide, u'\u00E9'), wide + 3);
    // The writable forms hand back a writable pointer into the same text.
    char owned[] = "key=value";
    *StrChr(owned, '=') = 0;
    EXPECT_STREQ(owned, "key");
}

TEST(StrCmp, SignedNarrowUnsignedWideAndBounded) {
    struct Case {
        const char* a;
        const char* b;
        unsigned maxChars;
        int cmp, cmpI;
    };
    static const Case cases[] = {
        {"abc", "abc", STR_NO_LIMIT, 0, 0},
        {"\xE9", "e", STR_NO_LIMIT, -1, -1}, // narrow bytes compare signed: 0xE9 sorts below 'e'
        {"ABC", "abd", STR_NO_LIMIT, -1, -1},
        {"ABC", "abc", STR_NO_LIMIT, -1, 0},
        {"abc", "ab", STR_NO_LIMIT, 1, 1},
        {"ab", "abc", STR_NO_LIMIT, -1, -1},
        {"abcX", "abcY", 3, 0, 0},
        {"ab", "ab\0x", 10, 0, 0},              // stops after a common terminator
        {"[", "A", STR_NO_LIMIT, 1, -1},        // '[' lies between 'Z' and 'a': folding changes the order
        {"\xC9", "\xE9", STR_NO_LIMIT, -1, -1}, // only A-Z fold
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(StrCmp(c.a, c.b, c.maxChars), c.cmp);
        EXPECT_EQ(StrCmp(c.b, c.a, c.maxChars), -c.cmp);
        EXPECT_EQ(StrCmpI(c.a, c.b, c.maxChars), c.cmpI);
        EXPECT_EQ(StrCmpI(c.b, c.a, c.maxChars), -c.cmpI);
    }
    // Wide units compare unsigned: U+00E9 sorts above 'e'.
    EXPECT_EQ(StrCmp(u"\u00E9", u"e"), 1);
    EXPECT_EQ(StrCmp(u"\xFFFF", u"a"), 1);
    EXPECT_EQ(StrCmpI(u"HELLO", u"hello"), 0);
    EXPECT_EQ(StrCmpI(u"\u00C9", u"\u00E9"), -1);
}

TEST(StrStr, FindsParts) {
    const char* text = "aaabXaab";
    EXPECT_EQ(StrStr(text, "aab"), text + 1);
    EXPECT_EQ(StrStr(text, ""), text);
    EXPECT_NE(StrStr("", ""), nullptr); // an empty part matches even an empty text
    EXPECT_EQ(StrStr(text, "abc"), nullptr);
    EXPECT_EQ(StrStr("ab", "abc"), nullptr);
    EXPECT_EQ(StrStr(text, "xaa"), nullptr);
    EXPECT_EQ(StrStrI(text, "xAA"), text + 4);
    const wchar* wide = u"Stra\u00DFE";
    EXPECT_EQ(StrStrI(wide, u"\u00DFe"), wide + 4);
    EXPECT_EQ(StrStrI(u"\u00C9", u"\u00E9"), nullptr);
}

// ---- Copying and case ------------------------------------------------------------------------------

TEST(StrCopy, BoundedAndAlwaysTerminated) {
    char out[8];
    memset(out, '#', sizeof(out));
    StrCopy(out, "abc", 0);
    EXPECT_EQ(out[0], '#'); // size 0 writes nothing
    StrCopy(out, "abcdef", 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], '#');
    StrCopy(out, "ab", 8);
    EXPECT_STREQ(out, "ab");

    wchar wide[4];
    EXPECT_EQ(StrCopyLen(wide, u"abcdef", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(StrCopyLen(wide, u"", 4), 0u);
    EXPECT_EQ(StrCopyLen(wide, u"x", 0), 0u);
}

TEST(StrAppend, WithinTheSameBound) {
    char out[8] = "ab";
    StrAppend(out, "cd", sizeof(out));
    EXPECT_STREQ(out, "abcd");
    StrAppend(out, "efghij", sizeof(out));
    EXPECT_STREQ(out, "abcdefg");
    StrAppend(out, "x", sizeof(out));
    EXPECT_STREQ(out, "abcdefg");
    // A destination whose text fills the whole bound is cut and terminated, never read beyond it.
    char full[4] = {'a', 'b', 'c', 'd'};
    StrAppend(full, "x", sizeof(full));
    EXPECT_STREQ(full, "abc");
    wchar wide[6] = u"ab";
    StrAppend(wide, u"\u00E9\u00E9\u00E9\u00E9", 6);
    EXPECT_EQ(std::u16string(wide), u"ab\u00E9\u00E9\u00E9");
}

TEST(StrDup, CopiesIntoAHeapBlock) {
    char* copy = StrDup("text");
    EXPECT_STREQ(copy, "text");
    EXPECT_GE(MemSize(copy), 5u);
    MemFree(copy);
    wchar* wide = StrDup(u"w\u00E9");
    EXPECT_EQ(std::u16string(wide), u"w\u00E9");
    MemFree(wide);
    char* empty = StrDup("");
    EXPECT_STREQ(empty, "");
    MemFree(empty);
}

TEST(StrLower, FoldsAsciiOnlyAndCharLowerAlsoLatin1) {
    wchar text[] = u"AbZ\u00C9[@";
    StrLower(text);
    EXPECT_EQ(std::u16string(text), u"abz\u00C9[@");
    wchar bounded[] = u"ABCD";
    StrLower(bounded, 2);
    EXPECT_EQ(std::u16string(bounded), u"abCD");
    wchar out[4];
    StrCopyLower(out, u"XYZW", 4);
    EXPECT_EQ(std::u16string(out), u"xyz");

    struct Case {
        wchar ch, lower;
    };
    static const Case cases[] = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {u'@', u'@'},   {u'[', u'['},
        {191, 191},   {192, 224},   {214, 246},   {215, 215},     {216, 216}, // x sign and O-stroke stay
        {217, 249},   {221, 253},   {222, 222},   {0x100, 0x100},
    };
    for (const Case& c : cases) EXPECT_EQ(StrCharLower(c.ch), c.lower) << (unsigned)c.ch;
}

TEST(StrHexDigit, UsesTheLowNibble) {
    EXPECT_EQ(StrHexDigit(0), '0');
    EXPECT_EQ(StrHexDigit(10), 'A');
    EXPECT_EQ(StrHexDigit(0x1F), 'F');
}

TEST(StrFromUInt64, KeepsTheMostSignificantDigits) {
    char out[32];
    EXPECT_EQ(StrFromUInt64(out, 32, 0), 1u);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(StrFromUInt64(out, 32, UINT64_MAX), 20u);
    EXPECT_STREQ(out, "18446744073709551615");
    EXPECT_EQ(StrFromUInt64(out, 4, 123456), 3u);
    EXPECT_STREQ(out, "123");
    EXPECT_EQ(StrFromUInt64(out, 1, 5), 0u);
    EXPECT_STREQ(out, "");
    out[0] = '#';
    EXPECT_EQ(StrFromUInt64(out, 0, 5), 0u);
    EXPECT_EQ(out[0], '#');
    wchar wide[8];
    EXPECT_EQ(StrFromUInt64(wide, 8, 9876543210ULL), 7u);
    EXPECT_EQ(std::u16string(wide), u"9876543");
}

// ---- Number parsing ---------------------------------------------------------------------------------

TEST(StrToInt, SaturatesAt32BitsAndReportsTheEnd) {
    struct Case {
        const char* text;
        int base;
        int32_t asInt;
        uint32_t asUnsigned;
        int end; // characters consumed
    };
    static const Case cases[] = {
        {"42", 10, 42, 42, 2},
        {"  \t-17xyz", 10, -17, (uint32_t)-17, 6},
        {"+8", 10, 8, 8, 2},
        {"2147483647", 10, INT32_MAX, 2147483647u, 10},
        {"2147483648", 10, INT32_MAX, 2147483648u, 10},
        {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
        {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
        {"4294967295", 10, INT32_MAX, UINT32_MAX, 10},
        {"4294967296", 10, INT32_MAX, UINT32_MAX, 10},
        {"-1", 10, -1, UINT32_MAX, 2},
        {"-4294967296", 10, INT32_MIN, UINT32_MAX, 11},
        {"99999999999999999999999999999999999999999", 10, INT32_MAX, UINT32_MAX, 41},
        {"-99999999999999999999999999999999999999999", 10, INT32_MIN, UINT32_MAX, 42},
        {"0x1F", 0, 31, 31, 4},
        {"0X1f", 16, 31, 31, 4},
        {"1f", 16, 31, 31, 2},
        {"0xg", 0, 0, 0, 1}, // "0x" with no hex digit: the number is the "0"
        {"0x", 16, 0, 0, 1},
        {"010", 0, 8, 8, 3}, // leading zero: octal
        {"08", 0, 0, 0, 1},
        {"0", 0, 0, 0, 1},
        {"zz", 36, 1295, 1295, 2},
        {"1012", 2, 5, 5, 3},
        {"", 10, 0, 0, 0}, // no number: the end is the text itself
        {"   ", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {" +x", 10, 0, 0, 0},
        {"12", 1, 0, 0, 0}, // invalid bases convert nothing
        {"12", 37, 0, 0, 0},
        {"12", -1, 0, 0, 0},
        {"\xC2\xB2", 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" base " << c.base);
        const char* end = nullptr;
        EXPECT_EQ(StrToInt(c.text, &end, c.base), c.asInt);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(StrToUnsigned(c.text, &end, c.base), c.asUnsigned);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(StrToInt(c.text, nullptr, c.base), c.asInt);

        std::u16string wide = WidenNumberText(c.text);
        const wchar* wideEnd = nullptr;
        EXPECT_EQ(StrToInt(wide.c_str(), &wideEnd, c.base), c.asInt);
        EXPECT_EQ(wideEnd - wide.c_str(), c.end);
        EXPECT_EQ(StrToUnsigned(wide.c_str(), &wideEnd, c.base), c.asUnsigned);
        EXPECT_EQ(wideEnd - wide.c_str(), c.end);
    }
    // Wide text: a unit above 0xFF is never a digit, even when its low byte would be.
    const wchar* wide = u"12\u0133";
    const wchar* end;
    EXPECT_EQ(StrToInt(wide, &end, 10), 12);
    EXPECT_EQ(end, wide + 2);
}

TEST(StrToInt, AgreesWithTheCLibraryOnRandomText) {
    // long is 64 bits here, so strtol clamped to 32 bits is what StrToInt must give, with the same end.
    std::mt19937 random(1234);
    const char alphabet[] = " \t+-0123456789abcdefxXzZ";
    const int bases[] = {0, 2, 8, 10, 16, 36};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = random() % 24; n > 0; --n) text += alphabet[random() % (sizeof(alphabet) - 1)];
        int base = bases[random() % 6];
        SCOPED_TRACE(testing::Message() << '"' << text << "\" base " << base);
        char* libEnd;
        errno = 0;
        long long expected = strtoll(text.c_str(), &libEnd, base);
        const char* end;
        ASSERT_EQ(StrToInt64(text.c_str(), &end, base), expected);
        ASSERT_EQ(end, libEnd);
        int32_t clamped = expected > INT32_MAX   ? INT32_MAX
                          : expected < INT32_MIN ? INT32_MIN
                                                 : (int32_t)expected;
        ASSERT_EQ(StrToInt(text.c_str(), &end, base), clamped);
        ASSERT_EQ(end, libEnd);
    }
}

TEST(StrToUInt64, ReadsAndSaturatesAt64Bits) {
    struct Case {
        const char* text;
        uint64_t value;
        unsigned used;
    };
    const Case cases[] = {
        {"18446744073709551615", UINT64_MAX, 20},
        {"18446744073709551616", UINT64_MAX, 20},
        {" 0x10", 16, 5},
        {"-1", UINT64_MAX, 2},
        {"42z", 42, 2},
        {"z", 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToUInt64(c.text, &end, 0), c.value) << c.text;
        EXPECT_EQ((unsigned)(end - c.text), c.used) << c.text;
    }
}

TEST(StrToInt64, SaturatesAt64Bits) {
    const char* end;
    EXPECT_EQ(StrToInt64("9223372036854775807", &end, 10), INT64_MAX);
    EXPECT_EQ(StrToInt64("9223372036854775808", &end, 10), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808", &end, 10), INT64_MIN);
    EXPECT_EQ(StrToInt64("-9223372036854775809", &end, 10), INT64_MIN);
    EXPECT_EQ(StrToInt64("-0x8000000000000000", &end, 0), INT64_MIN);
    EXPECT_EQ(StrToInt64("18446744073709551616000", &end, 10), INT64_MAX);
    EXPECT_EQ(*end, '\0');
}

TEST(StrToFloat, NarrowsTheDoubleParse) {
    struct Case {
        const char* text;
        float value;
        int end;
    };
    static const Case cases[] = {
        {"1.5", 1.5f, 3},
        {" -2.25e2x", -225.0f, 8},
        {"abc", 0.0f, 0},
        {"1e39", INFINITY, 4},
        {"-1e39", -INFINITY, 5},
        {"1e-60", 0.0f, 5},
        {"3.4028235e38", FLT_MAX, 12},   // just above the largest float, but it rounds to it
        {"3.40282357e38", INFINITY, 13}, // past the halfway point to the next power of two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end;
        EXPECT_EQ(StrToFloat(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.end);
    }
    EXPECT_EQ(StrToFloat("0.1", nullptr), 0.1f);
}

// ---- Tokens, hex and GUIDs --------------------------------------------------------------------------

namespace {

// Every token of text, each followed by '|'.
std::u16string Tokens(const wchar* text, const wchar* separators, unsigned chars = 32) {
    std::u16string all;
    wchar token[64];
    for (int guard = 0; StrTokenize(&text, token, chars, separators); ++guard) {
        if (guard > 100) return u"runaway";
        all += token;
        all += u'|';
    }
    return all;
}

} // namespace

TEST(StrTokenize, SplitsAndHonoursQuotes) {
    struct Case {
        const wchar* text;
        const wchar* separators;
        unsigned chars;
        const wchar* tokens;
    };
    static const Case cases[] = {
        {u"a \"b c\"", u" \t\"", 32, u"a|b c|"}, // the quoted token keeps its space
        {u"  one\ttwo  ", u" \t", 32, u"one|two|"},
        {u"\"\" x", u" \"", 32, u"|x|"},               // "" is an empty token
        {u"\"open ended", u" \"", 32, u"open ended|"}, // an unclosed quote runs to the end
        {u"a\"b\"c", u" \"", 32, u"a|b|c|"},           // quotes also separate
        {u"say \"hi\"", u" ", 32, u"say|\"hi\"|"},     // a quote that is no separator is a character
        {u"abcdef gh", u" ", 4, u"abc|gh|"},           // a long token is cut; the rest of it is skipped
        {u"", u" ", 32, u""},
        {u"   ", u" ", 32, u""},
    };
    for (unsigned i = 0; i < arrsize(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Tokens(cases[i].text, cases[i].separators, cases[i].chars), cases[i].tokens);
    }
}

TEST(StrTokenize, LeavesTheCursorAfterTheToken) {
    const wchar* text = u"ab, cd";
    const wchar* cursor = text;
    wchar token[8];
    EXPECT_EQ(StrTokenize(&cursor, token, 8, u", "), 1);
    EXPECT_EQ(cursor, text + 2);
    // A destination of 0 characters writes nothing but still moves on.
    token[0] = u'#';
    EXPECT_EQ(StrTokenize(&cursor, token, 0, u", "), 1);
    EXPECT_EQ(token[0], u'#');
    EXPECT_EQ(cursor, text + 6);
    EXPECT_EQ(StrTokenize(&cursor, token, 8, u", "), 0);
    EXPECT_EQ(std::u16string(token), u"");
    EXPECT_EQ(cursor, text + 6);
}

TEST(StrTokenizeToArray, TakesTheWholeToken) {
    const wchar* cursor = u" \"a long token, longer than any fixed buffer would be\" next";
    TArray<wchar> token;
    EXPECT_EQ(StrTokenizeToArray(&cursor, &token, u" \""), 1);
    EXPECT_EQ(std::u16string(token.Ptr()), u"a long token, longer than any fixed buffer would be");
    EXPECT_EQ(token.Count(), 52u);
    TArray<wchar> second, end;
    EXPECT_EQ(StrTokenizeToArray(&cursor, &second, u" \""), 1);
    EXPECT_EQ(std::u16string(second.Ptr()), u"next");
    EXPECT_EQ(StrTokenizeToArray(&cursor, &end, u" \""), 0);
    EXPECT_EQ(end.Count(), 1u); // an empty, terminated text
    EXPECT_EQ(end.Ptr()[0], 0);
}

TEST(StrTokenizeToArrayDeathTest, RequiresAnEmptyArray) {
    TArray<wchar> used;
    used.Add(u'x');
    const wchar* cursor = u"a";
    EXPECT_EXIT(StrTokenizeToArray(&cursor, &used, u" "), testing::ExitedWithCode(1),
                "!destArray->Count\\(\\)");
}

TEST(StrParseHex, ReadsExactlyTheDigitsAsked) {
    struct Case {
        const char* text;
        unsigned bytes;
        const char* separators;
        int result;
        const char* expected; // bytes as hex, when the result is 1
        int end;
    };
    static const Case cases[] = {
        {"0A1b", 2, nullptr, 1, "\x0A\x1B", 4},
        {"0x0A1b", 2, nullptr, 1, "\x0A\x1B", 6},
        {"0XfF", 1, nullptr, 1, "\xFF", 4},
        {"0A-1B-", 2, "-", 1, "\x0A\x1B", 5},   // the cursor stops after the last digit
        {"-0-A--1B", 2, "-", 1, "\x0A\x1B", 8}, // separators may split a byte
        {"0A1B2C", 2, nullptr, 1, "\x0A\x1B", 4},
        {"0A-1B", 2, nullptr, 0, nullptr, 0},
        {"0A1", 2, nullptr, 0, nullptr, 0}, // the terminator comes too early
        {"0A1G", 2, nullptr, 0, nullptr, 0},
        {"0x", 1, nullptr, 0, nullptr, 0},
        {"", 0, nullptr, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const char* cursor = c.text;
        EXPECT_EQ(StrParseHex(&cursor, c.bytes, out, c.separators), c.result);
        EXPECT_EQ(cursor - c.text, c.end);
        if (c.result) {
            EXPECT_EQ(memcmp(out, c.expected, c.bytes), 0);
            EXPECT_EQ(out[c.bytes], 0xEE);
        } else {
            // A failure leaves the destination as it was.
            for (uint8_t byte : out) EXPECT_EQ(byte, 0xEE);
        }
    }
}

TEST(Guid, ParsesAndPrintsTheRegistryForm) {
    Guid guid;
    ASSERT_EQ(GuidFromString(&guid, "01234567-89ab-CDEF-0011-2233445566FF"), 1);
    EXPECT_EQ(guid.data1, 0x01234567u);
    EXPECT_EQ(guid.data2, 0x89ABu);
    EXPECT_EQ(guid.data3, 0xCDEFu);
    static const uint8_t data4[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF};
    EXPECT_EQ(memcmp(guid.data4, data4, 8), 0);
    wchar text[40];
    GuidToString(guid, text, 40);
    EXPECT_EQ(std::u16string(text), u"01234567-89AB-CDEF-0011-2233445566FF");

    Guid zero = {};
    GuidToString(zero, text, 40);
    EXPECT_EQ(std::u16string(text), u"00000000-0000-0000-0000-000000000000");
    GuidToString(zero, text, 9);
    EXPECT_EQ(std::u16string(text), u"00000000");

    // Bad text clears the GUID.
    static const char* const bad[] = {"{01234567-89ab-CDEF-0011-2233445566FF}",
                                      "0123456789abCDEF00112233445566F",
                                      "01234567-89ab-CDEF-0011-2233445566FX", ""};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Guid cleared;
        memset(&cleared, 0xAB, sizeof(cleared));
        EXPECT_EQ(GuidFromString(&cleared, text), 0);
        EXPECT_EQ(cleared.data1, 0u);
        EXPECT_EQ(cleared.data2, 0u);
        EXPECT_EQ(cleared.data4[7], 0u);
    }
}

// ---- UTF-8 ------------------------------------------------------------------------------------------

TEST(StrToUtf8, EncodesCharactersWhole) {
    struct Case {
        std::u16string text;
        unsigned destBytes;
        const char* expected;
    };
    const Case cases[] = {
        {u"a\u00E9", 16, "a\xC3\xA9"},
        {u"\u20AC", 16, "\xE2\x82\xAC"},
        {u"\u20AC", 3, ""}, // does not fit with the terminator: nothing of it is written
        {u"\u20AC", 4, "\xE2\x82\xAC"},
        {u"\U0001F600", 16, "\xF0\x9F\x98\x80"}, // a pair is one 4-byte sequence
        {u"a\U0001F600", 5, "a"},                // never split across the limit
        {u"\xD800", 16, "\xEF\xBF\xBD"},         // unpaired surrogates become U+FFFD
        {u"\xDC00\xD800", 16, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xD83D"
         u"A",
         16,
         "\xEF\xBF\xBD"
         "A"},
        {u"\x7F\x80\x7FF\x800\xFFFF", 16, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"", 16, ""},
        {u"abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char out[16];
        memset(out, '#', sizeof(out));
        unsigned written = StrToUtf8(out, c.text.c_str(), c.destBytes);
        EXPECT_EQ(Bytes(out), c.expected);
        EXPECT_EQ(written, StrLen(c.expected));
        if (c.destBytes < 16) {
            EXPECT_EQ(out[c.destBytes], '#');
        } else {
            EXPECT_EQ(StrUtf8Bytes(c.text.c_str()), written + 1);
        }
    }
    char out[4] = {'#'};
    EXPECT_EQ(StrToUtf8(out, u"abc", 0), 0u);
    EXPECT_EQ(out[0], '#');
}

TEST(StrUtf8Bytes, CountsLikeTheEncoderWithinMaxChars) {
    EXPECT_EQ(StrUtf8Bytes(u""), 1u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 2), 3u);
    EXPECT_EQ(StrUtf8Bytes(u"\u00E9\u20AC\U0001F600"), 10u);
    // A pair cut by maxChars counts as the lone surrogate it then is.
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600", 1), 4u);
}

TEST(StrFromUtf8, DecodesValidText) {
    struct Case {
        const char* text;
        unsigned destChars;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", 16, u"a\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", 16, u"\U0001F600"}, // a 4-byte sequence becomes a pair
        {"\xF4\x8F\xBF\xBF", 16, u"\U0010FFFF"},
        {"\xEF\xBF\xBF\xEE\x80\x80", 16, u"\xFFFF\xE000"},
        {"a\xC3\xA9"
         "b",
         3, u"a\u00E9"},                // full: cut before a character
        {"a\xF0\x9F\x98\x80", 3, u"a"}, // never half a pair
        {"abc", 1, u""},
        {"", 16, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wchar out[16];
        for (wchar& ch : out) ch = u'#';
        EXPECT_EQ(StrFromUtf8(out, c.text, c.destChars), (int)c.expected.size());
        EXPECT_EQ(std::u16string(out), c.expected);
        if (c.destChars < 16) {
            EXPECT_EQ(out[c.destChars], u'#');
        }
    }
    wchar out[4] = {u'#'};
    EXPECT_EQ(StrFromUtf8(out, "abc", 0), 0);
    EXPECT_EQ(out[0], u'#');
}

TEST(StrFromUtf8, RejectsInvalidTextWithAnEmptyResult) {
    static const char* const cases[] = {
        "\x80", // stray continuation byte
        "ab\xBF",
        "\xC0\xAF",
        "\xC1\xBF", // overlong 2-byte forms
        "\xE0\x80\xAF",
        "\xE0\x9F\xBF",     // overlong 3-byte forms
        "\xF0\x8F\xBF\xBF", // overlong 4-byte form
        "\xED\xA0\x80",
        "\xED\xBF\xBF",     // encoded surrogates
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFE",
        "\xFF",
        "\xC3",
        "\xE2\x82",
        "\xF0\x9F\x98", // cut short by the terminator
        "\xC3"
        "A",
        "\xE2\x82"
        "A", // a non-continuation inside a sequence
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (unsigned)(uint8_t)text[0]);
        wchar out[8];
        for (wchar& ch : out) ch = u'#';
        EXPECT_EQ(StrFromUtf8(out, text, 8), -1);
        EXPECT_EQ(out[0], 0);
    }
}

TEST(StrFromUtf8, StopsAfterTheSourceByteCount) {
    wchar out[8];
    EXPECT_EQ(StrFromUtf8(out, "ab\xE2\x82\xAC", 8, 5), 3);
    EXPECT_EQ(std::u16string(out), u"ab\u20AC");
    EXPECT_EQ(StrFromUtf8(out, "abcdef", 8, 2), 2);
    EXPECT_EQ(std::u16string(out), u"ab");
    // A character cut by the count is cut short, and the count never reads past its bytes.
    const char unterminated[] = {'a', '\xE2', '\x82'};
    EXPECT_EQ(StrFromUtf8(out, unterminated, 8, 3), -1);
    EXPECT_EQ(std::u16string(out), u"");
    EXPECT_EQ(StrFromUtf8(out, "a\0b", 8, 3), 1); // the terminator still ends the text
    EXPECT_EQ(StrFromUtf8(out, "abc", 8, 0), 0);
}

TEST(StrFromUtf8, EveryCodePointRoundTrips) {
    char utf8[8];
    wchar wide[4], back[4];
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        unsigned units = 0;
        if (cp >= 0x10000) {
            wide[units++] = (wchar)(0xD800 + ((cp - 0x10000) >> 10));
            wide[units++] = (wchar)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide[units++] = (wchar)cp;
        }
        wide[units] = 0;
        unsigned bytes = StrToUtf8(utf8, wide, sizeof(utf8));
        ASSERT_EQ(bytes, cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << cp;
        ASSERT_EQ(StrFromUtf8(back, utf8, 4), (int)units) << cp;
        // Why units and terminator compared in place: two strings built for each of the 1.1 million code
        // points were a quarter of the case under the sanitizers.
        ASSERT_EQ(memcmp(back, wide, (units + 1) * sizeof(wchar)), 0) << cp;
    }
}

TEST(StrFromUtf8, AcceptsExactlyTheShortestForms) {
    // Every 2-byte and 3-byte pattern: accepted text re-encodes to the same bytes, and every shortest form
    // of a scalar value is accepted (the count of accepted 3-byte forms is known).
    unsigned accepted3 = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0x01; second <= 0xFF; ++second) {
            for (unsigned third = 0x00; third <= 0xFF; third += (lead >= 0xE0 && lead <= 0xEF) ? 1 : 0x100) {
                char text[4] = {(char)lead, (char)second, (char)third, 0};
                wchar out[4];
                char again[8];
                int units = StrFromUtf8(out, text, 4);
                if (units < 0) continue;
                StrToUtf8(again, out, sizeof(again));
                ASSERT_EQ(std::string(again), std::string(text))
                    << std::hex << lead << ' ' << second << ' ' << third;
                if (lead >= 0xE0 && units == 1) ++accepted3;
            }
        }
    }
    EXPECT_EQ(accepted3, 0x10000u - 0x800u - 0x800u); // U+0800..U+FFFF without the surrogates
}
