// StrPrintfTest.cpp: the bounded formatter in both widths: C conversions checked against the C library,
// the legacy wide conventions, cutting, and malformed formats.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Byte-wise widening of ASCII text, for formats and expected results.
std::u16string Widen(const std::string& text) {
    // Why sized once: the integer table widens 370,000 strings, and appending a unit at a time
    // was a quarter of its run under the sanitizers.
    std::u16string wide(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) wide[i] = (char16_t)(unsigned char)text[i];
    return wide;
}

// Formats a narrow and a wide form of the same format and arguments; both must give the same text, which is
// returned (wide non-ASCII as '?').
template <class... ARGS> std::string Both(const char* format, ARGS... args) {
    char narrow[512];
    int narrowResult = StrPrintf(narrow, sizeof(narrow), format, args...);
    wchar wide[512];
    std::u16string wideFormat = Widen(format);
    int wideResult = StrPrintf(wide, 512, wideFormat.c_str(), args...);
    EXPECT_EQ(narrowResult, wideResult) << format;
    EXPECT_EQ(Widen(narrow), std::u16string(wide)) << format;
    return narrow;
}

struct IntLength {
    const char* ours;
    const char* c; // the same length for the C library
    bool wide64;
};

const IntLength s_intLengths[] = {
    {"hh", "hh", false}, {"h", "h", false}, {"", "", false},  {"I32", "", false}, {"l", "l", true},
    {"ll", "ll", true},  {"j", "j", true},  {"z", "z", true}, {"t", "t", true},   {"I64", "ll", true},
};

} // namespace

TEST(StrPrintf, IntegersMatchTheCLibrary) {
    static const char* const flags[] = {"",   "-",  "+",  " ",  "#",  "0",    "-0",
                                        "+0", " 0", "#0", "-#", "+ ", "-+#0 "};
    static const char* const widths[] = {"", "1", "6", "23"};
    static const char* const precisions[] = {"", ".", ".0", ".1", ".4", ".21"};
    static const int64_t values[] = {0, 1, -1, 42, 0x7F, -255, 0x12345678, INT32_MIN, INT64_MIN, INT64_MAX};
    for (const IntLength& length : s_intLengths) {
        for (char conversion : std::string("diuoxX")) {
            for (const char* flag : flags) {
                for (const char* width : widths) {
                    for (const char* precision : precisions) {
                        std::string format = std::string("[%") + flag + width + precision;
                        std::string ours = format + length.ours + conversion + "]";
                        std::string theirs = format + length.c + conversion + "]";
                        for (int64_t value : values) {
                            char expected[128];
                            if (length.wide64)
                                snprintf(expected, sizeof(expected), theirs.c_str(), (long long)value);
                            else
                                snprintf(expected, sizeof(expected), theirs.c_str(), (int)value);
                            std::string got = length.wide64 ? Both(ours.c_str(), (long long)value)
                                                            : Both(ours.c_str(), (int)value);
                            ASSERT_EQ(got, expected) << ours << " of " << value;
                        }
                    }
                }
            }
        }
    }
}

TEST(StrPrintf, TextAndCharactersMatchTheCLibrary) {
    static const char* const specs[] = {"%s",    "%10s", "%-10s", "%.3s", "%10.3s", "%-10.3s", "%.0s",
                                        "%.20s", "%c",   "%5c",   "%-5c", "%%",     "%5%x"};
    for (const char* format : specs) {
        char expected[64];
        if (strchr(format, 'c')) {
            snprintf(expected, sizeof(expected), format, 'Q');
            EXPECT_EQ(Both(format, 'Q'), expected) << format;
        } else if (strchr(format, 's')) {
            snprintf(expected, sizeof(expected), format, "hello");
            char narrow[64];
            StrPrintf(narrow, 64, format, "hello");
            EXPECT_STREQ(narrow, expected) << format;
            wchar wide[64];
            StrPrintf(wide, 64, Widen(format).c_str(), u"hello");
            EXPECT_EQ(std::u16string(wide), Widen(expected)) << format;
        } else {
            EXPECT_EQ(Both(format), format[1] == '%' ? "%" : "%x") << format;
        }
    }
}

TEST(StrPrintf, FloatsMatchTheCLibrary) {
    static const char* const specs[] = {"%f",      "%.0f", "%#.0f", "%+.3f", "% 12.4f", "%-12.2f|",
                                        "%012.3f", "%F",   "%e",    "%.2E",  "%g",      "%#g",
                                        "%.10G",   "%a",   "%.3A",  "%lf",   "%*.*f"};
    static const double values[] = {0.0, -0.0, 1.5, -123.456, 0.1, 1e300, -1e-300, 65536.0, INFINITY, -NAN};
    for (const char* format : specs) {
        for (double value : values) {
            char expected[512];
            std::string got;
            if (strchr(format, '*')) {
                snprintf(expected, sizeof(expected), format, 14, 3, value);
                got = Both(format, 14, 3, value);
            } else {
                snprintf(expected, sizeof(expected), format, value);
                got = Both(format, value);
            }
            EXPECT_EQ(got, expected) << format << " of " << value;
        }
    }
    char expected[64];
    snprintf(expected, sizeof(expected), "%.3Lf|%Le", (long double)2.5L, (long double)-1e4000L);
    EXPECT_EQ(Both("%.3Lf|%Le", (long double)2.5L, (long double)-1e4000L), expected);
}

TEST(StrPrintf, CutsToTheDestinationAndReturnsWhatWasKept) {
    struct Case {
        unsigned chars;
        const char* expected;
        int result;
    };
    // "0123456789" is 10 characters.
    static const Case cases[] = {
        {8, "0123456", 7},      // the example of the format's contract
        {10, "012345678", 9},   // one short
        {11, "0123456789", 10}, // exact fit
        {1, "", 0},
        {0, nullptr, 0}, // nothing written at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        char narrow[16];
        wchar wide[16];
        memset(narrow, '#', sizeof(narrow));
        for (wchar& ch : wide) ch = u'#';
        EXPECT_EQ(StrPrintf(narrow, c.chars, "%s%d", "01234", 56789), c.result);
        EXPECT_EQ(StrPrintf(wide, c.chars, u"%s%d", u"01234", 56789), c.result);
        if (c.expected) {
            EXPECT_STREQ(narrow, c.expected);
            EXPECT_EQ(std::u16string(wide), Widen(c.expected));
        }
        // Nothing is written beyond the destination.
        for (unsigned i = c.chars; i < 16; ++i) {
            EXPECT_EQ(narrow[i], '#');
            EXPECT_EQ(wide[i], u'#');
        }
    }
}

TEST(StrPrintf, CutsEveryConversionInsideTheBound) {
    // Each conversion cut at every size: the text is always the start of the full text, never more.
    typedef int (*Formatter)(char* dest, unsigned chars);
    static const Formatter formatters[] = {
        [](char* d, unsigned n) { return StrPrintf(d, n, "%d|%x", 12345, 0xABC); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%-9s|", "abc"); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%08.3f", 3.14159); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%p", (void*)0xDEAD); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%S", u"ab"); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%12C", (int)u'x'); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%*d", 10, -7); },
        [](char* d, unsigned n) { return StrPrintf(d, n, "%e%%", 1234.5); },
    };
    for (unsigned f = 0; f < arrsize(formatters); ++f) {
        char full[128];
        int length = formatters[f](full, sizeof(full));
        ASSERT_GT(length, 0);
        for (unsigned chars = 1; chars <= (unsigned)length + 1; ++chars) {
            SCOPED_TRACE(testing::Message() << full << " into " << chars);
            char out[130];
            memset(out, '#', sizeof(out));
            unsigned kept = chars - 1 < (unsigned)length ? chars - 1 : (unsigned)length;
            EXPECT_EQ(formatters[f](out, chars), (int)kept);
            EXPECT_EQ(std::string(out), std::string(full, kept));
            EXPECT_EQ(out[chars], '#');
        }
    }
}

TEST(StrPrintf, HugeWidthsAreCutNotWritten) {
    char narrow[8];
    wchar wide[8];
    EXPECT_EQ(StrPrintf(narrow, 8, "%2147483647d", 5), 7);
    EXPECT_STREQ(narrow, "       ");
    EXPECT_EQ(StrPrintf(narrow, 8, "%99999999999999999999d|%s", 5, "x"), 7);
    EXPECT_EQ(StrPrintf(narrow, 8, "%.2147483647d", 5), 7);
    EXPECT_STREQ(narrow, "0000000");
    EXPECT_EQ(StrPrintf(wide, 8, u"%-*s|", INT_MIN, u"ab"), 7);
    EXPECT_EQ(std::u16string(wide), u"ab     ");
    EXPECT_EQ(StrPrintf(wide, 8, u"%1000.900f", 1.0), 7);
    EXPECT_EQ(std::u16string(wide), u"       ");
}

TEST(StrPrintf, MalformedFormatsKeepTheTextBeforeThem) {
    struct Case {
        const char* format;
        const char* kept;
    };
    static const Case cases[] = {
        {"abc%", "abc"},  // a lone '%' at the end
        {"ab%-05", "ab"}, // a format cut short
        {"a%d%q", "a7"},  // an unknown conversion
        {"x%n", "x"},     // %n is refused
        {"%hn", ""},
        {"%I16d", ""}, // only I32 and I64
        {"%I", ""},
        {"%Ld", ""}, // L is for floats only
        {"%hf", ""},
        {"%zs", ""},
        {"%lp", ""},
        {"%\xC3\xA9", ""},         // a non-ASCII conversion
        {"0123456789%d%", "0123"}, // the text was cut already: still an error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        char narrow[5];
        memset(narrow, '#', sizeof(narrow));
        EXPECT_EQ(StrPrintf(narrow, 5, c.format, 7, 8), -1);
        EXPECT_STREQ(narrow, c.kept);
        wchar wide[5];
        std::u16string wideFormat = Widen(c.format);
        EXPECT_EQ(StrPrintf(wide, 5, wideFormat.c_str(), 7, 8), -1);
        EXPECT_EQ(std::u16string(wide), Widen(c.kept));
    }
}

TEST(StrPrintf, PointersAreSixteenUpperCaseDigits) {
    EXPECT_EQ(Both("%p", (void*)0xDEADbeefULL), "00000000DEADBEEF");
    EXPECT_EQ(Both("%p", (void*)nullptr), "0000000000000000");
    EXPECT_EQ(Both("%p", (void*)0xFEDCBA9876543210ULL), "FEDCBA9876543210");
    EXPECT_EQ(Both("[%20p]", (void*)1), "[    0000000000000001]");
    EXPECT_EQ(Both("[%-#+ 020.3p]", (void*)1), "[0000000000000001    ]");
}

TEST(StrPrintf, LegacyWideConventionsInNarrowFormats) {
    char out[64];
    // %S and %C take wide text and write it as UTF-8; %hs/%ls pick the width explicitly.
    EXPECT_EQ(StrPrintf(out, 64, "%s|%S|%hs|%ls", "n", u"caf\u00E9", "h", u"\u20AC"), 13);
    EXPECT_STREQ(out, "n|caf\xC3\xA9|h|\xE2\x82\xAC");
    EXPECT_EQ(StrPrintf(out, 64, "%c%C%hc%lc", 'a', (int)u'\u00E9', 'b', (int)u'z'), 5);
    EXPECT_STREQ(out, "a\xC3\xA9"
                      "bz");
    // A pair is one 4-byte character; lone surrogates become U+FFFD.
    StrPrintf(out, 64, "%S", u"\U0001F600");
    EXPECT_STREQ(out, "\xF0\x9F\x98\x80");
    const wchar lone[] = {0xD800, u'a', 0xDC00, 0};
    StrPrintf(out, 64, "%S", lone);
    EXPECT_STREQ(out, "\xEF\xBF\xBD"
                      "a\xEF\xBF\xBD");
    // Width and precision count bytes written; precision never splits a character.
    StrPrintf(out, 64, "[%6S][%-6S][%.4S][%.3S]", u"\u00E9", u"\u00E9", u"a\u00E9b", u"a\u00E9b");
    EXPECT_STREQ(out, "[    \xC3\xA9][\xC3\xA9    ][a\xC3\xA9"
                      "b][a\xC3\xA9]");
    StrPrintf(out, 64, "[%.3S]", u"\U0001F600");
    EXPECT_STREQ(out, "[]");
    // Cut by the destination: never half a character, and the result is the length kept.
    EXPECT_EQ(StrPrintf(out, 5, "ab%S", u"\u20AC"), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(StrPrintf(out, 64, "%s|%S", (const char*)nullptr, (const wchar*)nullptr), 13);
    EXPECT_STREQ(out, "(null)|(null)");
}

TEST(StrPrintf, LegacyWideConventionsInWideFormats) {
    wchar out[64];
    // %s and %c take wide text; %S and %C narrow text read as UTF-8.
    EXPECT_EQ(StrPrintf(out, 64, u"%s|%S|%hs|%ls", u"w\u00E9", "n\xC3\xA9", "h", u"l"), 9);
    EXPECT_EQ(std::u16string(out), u"w\u00E9|n\u00E9|h|l");
    EXPECT_EQ(StrPrintf(out, 64, u"%c%C%hc%lc", (int)u'\u20AC', 'a', 'b', (int)u'\u00E9'), 4);
    EXPECT_EQ(std::u16string(out), u"\u20ACab\u00E9");
    // A 4-byte sequence becomes a pair; bad bytes become U+FFFD, and a non-ASCII %C too.
    StrPrintf(out, 64, u"%S", "\xF0\x9F\x98\x80");
    EXPECT_EQ(std::u16string(out), u"\U0001F600");
    StrPrintf(out, 64, u"%S|%S|%S|%C",
              "a\x80"
              "b",
              "\xE2\x82", "\xC0\xAF", 0xE9);
    EXPECT_EQ(std::u16string(out), u"a\uFFFDb|\uFFFD|\uFFFD\uFFFD|\uFFFD");
    // Precision counts bytes read, so a text need not be terminated within it.
    const char unterminated[3] = {'x', 'y', 'z'};
    StrPrintf(out, 64, u"[%.3S][%.2S][%5S]", unterminated, "\xC3\xA9", "\xC3\xA9");
    EXPECT_EQ(std::u16string(out), u"[xyz][\u00E9][    \u00E9]");
    StrPrintf(out, 64, u"[%.1S][%.3S]", "\xC3\xA9", "\xF0\x9F\x98\x80");
    EXPECT_EQ(std::u16string(out), u"[][]");
    // Cut by the destination: never half a pair.
    EXPECT_EQ(StrPrintf(out, 3, u"a%S", "\xF0\x9F\x98\x80"), 1);
    EXPECT_EQ(std::u16string(out), u"a");
    EXPECT_EQ(StrPrintf(out, 64, u"%s|%S", (const wchar*)nullptr, (const char*)nullptr), 13);
    EXPECT_EQ(std::u16string(out), u"(null)|(null)");
}

TEST(StrPrintf, LengthModifiersReadTheirArgumentWidth) {
    EXPECT_EQ(Both("%hhd %hhu %hd %hu", 255, 511, 65535, 65537), "-1 255 -1 1");
    EXPECT_EQ(Both("%ld %lu", LONG_MIN, ULONG_MAX), "-9223372036854775808 18446744073709551615");
    EXPECT_EQ(
        Both("%I64d %I64X %I32d %I32u", (int64_t)-5, (uint64_t)0xABCDEF0123ULL, (int32_t)-6, (uint32_t)7),
        "-5 ABCDEF0123 -6 7");
    EXPECT_EQ(Both("%zu %zd %td %jd", SIZE_MAX, (ptrdiff_t)-2, (ptrdiff_t)-3, (intmax_t)INT64_MIN),
              "18446744073709551615 -2 -3 -9223372036854775808");
    // Arguments stay in step after every kind of conversion.
    EXPECT_EQ(Both("%d %f %lld %hs %c %d", 1, 2.0, 3LL, "4", '5', 6), "1 2.000000 3 4 5 6");
}

TEST(StrPrintf, StarWidthAndPrecision) {
    EXPECT_EQ(Both("[%*d][%-*d][%*d]", 4, 1, 4, 2, -4, 3), "[   1][2   ][3   ]");
    EXPECT_EQ(Both("[%.*d][%.*d][%*.*x]", 3, 7, -1, 8, 6, 4, 0xA), "[007][8][  000a]");
}

TEST(StrPrintfV, TakesAnArgumentList) {
    struct Local {
        static int Narrow(char* dest, unsigned chars, const char* format, ...) {
            va_list args;
            va_start(args, format);
            int result = StrPrintfV(dest, chars, format, args);
            va_end(args);
            return result;
        }
        static int Wide(wchar* dest, unsigned chars, const wchar* format, ...) {
            va_list args;
            va_start(args, format);
            int result = StrPrintfV(dest, chars, format, args);
            va_end(args);
            return result;
        }
    };
    char narrow[16];
    wchar wide[16];
    EXPECT_EQ(Local::Narrow(narrow, 16, "%s-%d", "a", 42), 4);
    EXPECT_STREQ(narrow, "a-42");
    EXPECT_EQ(Local::Wide(wide, 4, u"%s-%d", u"a", 42), 3);
    EXPECT_EQ(std::u16string(wide), u"a-4");
}

TEST(StrArrayPrintf, AppendsAndGrowsUntilTheWholeTextFits) {
    TArray<char> text;
    EXPECT_EQ(StrArrayPrintf(&text, "%s=", "key"), 4);
    EXPECT_EQ(StrArrayPrintf(&text, "%d", 42), 2);
    EXPECT_EQ(text.Count(), 7u);
    EXPECT_STREQ(text.Ptr(), "key=42");
    // Results around each room size (128, 256, ...) and far beyond it.
    for (int length : {126, 127, 128, 129, 255, 256, 1000, 5000}) {
        SCOPED_TRACE(length);
        TArray<char> grown;
        grown.Add('>');
        grown.Add('\0');
        EXPECT_EQ(StrArrayPrintf(&grown, "%*d", length, 7), length);
        ASSERT_EQ(grown.Count(), (unsigned)length + 2);
        EXPECT_EQ(grown.Ptr()[0], '>');
        EXPECT_EQ(grown.Ptr()[length], '7');
        EXPECT_EQ(grown.Ptr()[length + 1], '\0');
        EXPECT_EQ(StrLen(grown.Ptr()), (unsigned)length + 1);
    }
}

TEST(StrArrayPrintf, WideTextKeepsAPairThatCrossesTheRoom) {
    // 126 units and then a pair: the first room of 128 has place for 127, so the pair is cut before; the
    // next round must still give the whole text.
    TArray<wchar> text;
    EXPECT_EQ(StrArrayPrintf(&text, u"%126d%S", 1, "\xF0\x9F\x98\x80"), 128);
    ASSERT_EQ(text.Count(), 129u);
    EXPECT_EQ(text.Ptr()[125], u'1');
    EXPECT_EQ(text.Ptr()[126], 0xD83D);
    EXPECT_EQ(text.Ptr()[127], 0xDE00);
    EXPECT_EQ(text.Ptr()[128], 0);
}

TEST(StrArrayPrintf, MalformedFormatLeavesTheTextAsItWas) {
    TArray<char> text;
    EXPECT_EQ(StrArrayPrintf(&text, "x%q"), -1);
    EXPECT_EQ(text.Count(), 0u);
    StrArrayPrintf(&text, "abc");
    EXPECT_EQ(StrArrayPrintf(&text, "%300d%", 1), -1);
    EXPECT_EQ(text.Count(), 4u);
    EXPECT_STREQ(text.Ptr(), "abc");
    TArray<wchar> wide;
    StrArrayPrintf(&wide, u"w");
    EXPECT_EQ(StrArrayPrintf(&wide, u"%n"), -1);
    EXPECT_EQ(wide.Count(), 2u);
    EXPECT_EQ(std::u16string(wide.Ptr()), u"w");
}

TEST(StrArrayPrintfV, TakesAnArgumentList) {
    struct Local {
        static int Append(TArray<wchar>* text, const wchar* format, ...) {
            va_list args;
            va_start(args, format);
            int result = StrArrayPrintfV(text, format, args);
            va_end(args);
            return result;
        }
    };
    TArray<wchar> text;
    EXPECT_EQ(Local::Append(&text, u"%s%300d", u"a", 5), 301);
    EXPECT_EQ(text.Count(), 302u);
    EXPECT_EQ(text.Ptr()[0], u'a');
    EXPECT_EQ(text.Ptr()[300], u'5');
}
