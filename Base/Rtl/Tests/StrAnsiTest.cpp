// StrAnsiTest.cpp: wide text to the system's narrow text and back, with cutting and the Windows-1252 reading
// of bytes that are not UTF-8.
#include "Base/Rtl/StrAnsi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ToAnsiCase {
    const wchar* source;
    unsigned destChars;
    unsigned result;
    const char* expected;
};

const ToAnsiCase s_toAnsiCases[] = {
    {u"abc", 10, 3, "abc"},
    {u"0123456789", 4, 3, "012"}, // cut: the last place holds the terminator
    {u"caf\u00e9", 10, 5, "caf\xc3\xa9"},
    {u"\u00e9", 2, 0, ""}, // a character is never split
    {u"\u00e9", 3, 2, "\xc3\xa9"},
    {u"x\xd800y", 10, 5, "x\xef\xbf\xbdy"}, // an unpaired surrogate
    {u"\xd83d\xde00", 10, 4, "\xf0\x9f\x98\x80"},
    {u"abc", 0, 0, "####"}, // size 0 writes nothing
};

TEST(StrAnsi, ToAnsi) {
    for (const ToAnsiCase& c : s_toAnsiCases) {
        SCOPED_TRACE(c.expected);
        char dest[16];
        memset(dest, '#', sizeof(dest));
        dest[4] = 0;
        EXPECT_EQ(StrToAnsi(dest, c.source, c.destChars), c.result);
        EXPECT_STREQ(dest, c.expected);
    }
}

struct FromAnsiCase {
    const char* source;
    unsigned destChars;
    unsigned result;
    const wchar* expected;
};

const FromAnsiCase s_fromAnsiCases[] = {
    {"abc", 10, 3, u"abc"},
    {"caf\xc3\xa9", 10, 4, u"caf\u00e9"}, // valid UTF-8
    {"caf\xe9", 10, 4, u"caf\u00e9"},     // not UTF-8: Windows-1252
    {"\x80\x85\x9f\xa0\xff", 10, 5, u"\u20ac\u2026\u0178\u00a0\u00ff"},
    {"\x81\x8d\x8f\x90\x9d", 10, 5, u"\u0081\u008d\u008f\u0090\u009d"}, // undefined bytes keep their value
    {"\xc3\xa9\xe9", 10, 3, u"\u00c3\u00a9\u00e9"}, // one bad byte makes the whole text 1252
    {"\xed\xa0\x80", 10, 3, u"\u00ed\u00a0\u20ac"}, // an encoded surrogate is not UTF-8
    {"0123456789", 4, 3, u"012"},
    {"\xf0\x9f\x98\x80z", 3, 2, u"\xd83d\xde00"}, // a pair is cut whole or not at all
    {"\xf0\x9f\x98\x80z", 2, 0, u""},
};

TEST(StrAnsi, FromAnsi) {
    for (const FromAnsiCase& c : s_fromAnsiCases) {
        SCOPED_TRACE(c.source);
        wchar dest[16];
        EXPECT_EQ(StrFromAnsi(dest, c.source, c.destChars), c.result);
        EXPECT_EQ(std::u16string(dest), c.expected);
    }
    wchar untouched = u'#';
    EXPECT_EQ(StrFromAnsi(&untouched, "abc", 0), 0u);
    EXPECT_EQ(untouched, u'#');
}

} // namespace
