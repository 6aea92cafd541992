// PathTest.cpp: path composition: the joined forms, slashes turned into "\", in-place use and cutting.
#include "Base/Rtl/Path.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

enum Op { COMBINE, DIR, BASE, FILE_NAME, SET_EXT, DEFAULT_EXT };

struct PathCase {
    Op op;
    const wchar* a;
    const wchar* b;
    unsigned chars;
    const wchar* expected;
};

const PathCase s_cases[] = {
    {COMBINE, u"C:\\Games", u"log.txt", 64, u"C:\\Games\\log.txt"},
    {COMBINE, u"C:\\Games\\", u"\\log.txt", 64, u"C:\\Games\\log.txt"}, // one leading slash dropped
    {COMBINE, u"a/b", u"c/d.txt", 64, u"a\\b\\c\\d.txt"},               // "/" written as "\"
    {COMBINE, u"", u"log.txt", 64, u"log.txt"},                         // no folder, no separator
    {COMBINE, u"C:\\Games", u"log.txt", 10, u"C:\\Games\\"},            // 10 characters: 9 and the end
    {DIR, u"a/b/c.txt", nullptr, 64, u"a\\b\\"},
    {DIR, u"c.txt", nullptr, 64, u""},
    {DIR, u"\\\\srv\\share\\x\\f", nullptr, 64, u"\\\\srv\\share\\x\\"},
    {BASE, u"C:\\x\\f.tar.gz", nullptr, 64, u"C:\\x\\f.tar"},
    {BASE, u"a.b/c", nullptr, 64, u"a.b\\c"}, // a "." in a folder is no extension
    {FILE_NAME, u"C:\\x/f.txt", nullptr, 64, u"f.txt"},
    {FILE_NAME, u"C:\\x\\", nullptr, 64, u""},
    {SET_EXT, u"a\\f.txt", u"log", 64, u"a\\f.log"}, // the dot is added
    {SET_EXT, u"a\\f.txt", u".log", 64, u"a\\f.log"},
    {SET_EXT, u"a\\f", u"", 64, u"a\\f"},
    {DEFAULT_EXT, u"a\\f", u".log", 64, u"a\\f.log"},
    {DEFAULT_EXT, u"a/f.txt", u".log", 64, u"a\\f.txt"}, // kept, in the written form
    {DEFAULT_EXT, u"a\\f.", u".log", 64, u"a\\f."},      // a bare dot is an extension
};

TEST(Path, Composition) {
    for (const PathCase& c : s_cases) {
        SCOPED_TRACE(std::string(c.a, c.a + StrLen(c.a)) + " op " + std::to_string(c.op));
        wchar dst[65];
        memset(dst, 0x55, sizeof(dst));
        switch (c.op) {
        case COMBINE:
            PathCombine(dst, c.a, c.b, c.chars);
            break;
        case DIR:
            PathGetDir(dst, c.a, c.chars);
            break;
        case BASE:
            PathGetBase(dst, c.a, c.chars);
            break;
        case FILE_NAME:
            PathGetFileName(dst, c.a, c.chars);
            break;
        case SET_EXT:
            PathSetExtension(dst, c.a, c.b, c.chars);
            break;
        case DEFAULT_EXT:
            PathSetDefaultExtension(dst, c.a, c.b, c.chars);
            break;
        }
        EXPECT_EQ(std::u16string(dst), std::u16string(c.expected));
        EXPECT_EQ(dst[c.chars], 0x5555) << "wrote past the destination";
    }
}

TEST(Path, CombineInPlace) {
    wchar path[64] = u"C:\\Games";
    PathCombine(path, path, u"log.txt", 64);
    EXPECT_EQ(std::u16string(path), u"C:\\Games\\log.txt");
    wchar file[64] = u"\\log.txt";
    PathCombine(file, u"D:\\x", file, 64);
    EXPECT_EQ(std::u16string(file), u"D:\\x\\log.txt");
}

TEST(Path, ProgramDirIsTheExecutablesFolder) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string folder(exe, strrchr(exe, '/') + 1);
    std::u16string expected(folder.begin(), folder.end());
    for (char16_t& ch : expected)
        if (ch == u'/') ch = u'\\';
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    EXPECT_EQ(std::u16string(dir), expected);
}

} // namespace
