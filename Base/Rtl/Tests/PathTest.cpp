// PathTest.cpp: path composition: the joined forms, slashes turned into "\", in-place use and cutting;
// splitting, joining, relative paths and the name queries.
#include "Base/Rtl/Path.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Null gets a readable label because some table rows leave parts out, and the converter is not
// asked to handle it.
std::string Trace(const wchar* text) {
    if (!text) return "(null)";
    char narrow[1024];
    StrToUtf8(narrow, text, sizeof(narrow));
    return narrow;
}

// One table drives several functions, and this value selects the call in the Composition test.
enum Op { COMBINE, DIR, BASE, FILE_NAME, SET_EXT, DEFAULT_EXT };

struct PathCase {
    Op op;
    const wchar* a;
    const wchar* b;
    // The size of the destination in characters, terminator included.
    unsigned chars;
    const wchar* expected;
};

// In each row b is null when the function takes a single path. DIR keeps its trailing slash, so
// the folder and the FILE_NAME result together give the whole path. Only the last extension
// counts, so f.tar.gz loses just .gz.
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
        // Each wide character is narrowed on its own, which works because the table holds only
        // ASCII.
        SCOPED_TRACE(std::string(c.a, c.a + StrLen(c.a)) + " op " + std::to_string(c.op));
        // One element more than the largest size in the table, so there is always a guard element
        // after the destination.
        wchar dst[65];
        // Filling bytes with 0x55 makes each 16-bit character 0x5555, the value looked for at
        // dst[c.chars] below. With a size of 10, for example, dst[10] must be untouched.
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
    // The destination is also the folder, so the name has to be added after text that is already
    // in place.
    PathCombine(path, path, u"log.txt", 64);
    EXPECT_EQ(std::u16string(path), u"C:\\Games\\log.txt");
    wchar file[64] = u"\\log.txt";
    // The destination is now the second input. Its text must move up four characters to make room
    // for D:\x, and writing the folder first would overwrite the name before it was read.
    PathCombine(file, u"D:\\x", file, 64);
    EXPECT_EQ(std::u16string(file), u"D:\\x\\log.txt");
}

// ---- Splitting and joining -----------------------------------------------------------------------------

struct SplitCase {
    const wchar* path;
    const wchar* drive;
    const wchar* dir;
    const wchar* name;
    const wchar* ext;
};

// In each row the four parts joined together give the original path again, so splitting loses and
// changes nothing. The last dot of a name starts the extension even when it is the first
// character, which leaves .profile with an empty name.
const SplitCase s_splitCases[] = {
    {u"\\\\srv\\share\\dir\\f.tar.gz", u"\\\\srv\\share", u"\\dir\\", u"f.tar", u".gz"}, // network root
    {u"//srv/share", u"//srv/share", u"", u"", u""},
    {u"\\\\srv", u"\\\\srv", u"", u"", u""},
    {u"C:\\a\\b.txt", u"C:", u"\\a\\", u"b", u".txt"},
    {u"C:b.txt", u"C:", u"", u"b", u".txt"},
    {u"a/b/", u"", u"a/b/", u"", u""},               // slashes kept as written
    {u"dir.x\\name", u"", u"dir.x\\", u"name", u""}, // a folder's dot is no extension
    {u".profile", u"", u"", u"", u".profile"},
    {u"\\home\\p\\Vq", u"", u"\\home\\p\\", u"Vq", u""},
    {u"", u"", u"", u"", u""},
};

TEST(Path, Split) {
    for (const SplitCase& c : s_splitCases) {
        SCOPED_TRACE(Trace(c.path));
        wchar drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], name[PATH_PART_CHARS], ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, name, ext);
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(std::u16string(ext), c.ext);
        // Asking for the name alone must give the same result as asking for all four parts.
        PathSplit(c.path, nullptr, nullptr, name, nullptr); // every output is optional
        EXPECT_EQ(std::u16string(name), c.name);
    }
    // A part longer than its buffer is cut, never overrun.
    std::u16string longName(400, u'n');
    // The eight extra elements catch an overrun. The 400 characters must stay longer than
    // PATH_PART_CHARS - 1 for the cut to happen.
    wchar name[PATH_PART_CHARS + 8];
    std::fill(name, name + arrsize(name), u'#');
    PathSplit((u"\\x\\" + longName + u".e").c_str(), nullptr, nullptr, name, nullptr);
    // One place is kept for the terminator, so the text is one character shorter than the buffer.
    EXPECT_EQ(std::u16string(name), std::u16string(PATH_PART_CHARS - 1, u'n'));
    EXPECT_EQ(name[PATH_PART_CHARS], u'#');
}

// A part may be null or empty, and both mean that it is absent.
struct MakeCase {
    const wchar* drive;
    const wchar* dir;
    const wchar* name;
    const wchar* ext;
    unsigned chars;
    const wchar* expected;
};

// The first row needs every repair at once: a separator after the drive, the name's own slash not
// doubled, "/" turned into "\" and the dot added. The third row puts back together the parts from
// the first split case. In the cut row abc\def.g is stopped after five characters.
const MakeCase s_makeCases[] = {
    {u"C:", u"a/b", u"/f", u"txt", 64, u"C:\\a\\b\\f.txt"},
    {nullptr, u"a\\", u"f", u".txt", 64, u"a\\f.txt"},
    {u"\\\\srv\\share", u"\\dir\\", u"f.tar", u".gz", 64, u"\\\\srv\\share\\dir\\f.tar.gz"},
    {nullptr, nullptr, u"/", nullptr, 64, u""}, // a name that is only a slash is skipped
    {u"", u"", u"f", u"", 64, u"f"},
    {nullptr, u"abc", u"def", u"g", 6, u"abc\\d"}, // cut at 5 characters and the end
    {nullptr, u"abc", nullptr, nullptr, 1, u""},
};

TEST(Path, Make) {
    for (const MakeCase& c : s_makeCases) {
        SCOPED_TRACE(Trace(c.dir) + " " + Trace(c.name));
        wchar dest[65];
        // The filler covers the guard element too, so dest[c.chars] shows whether PathMake wrote
        // past the size it was given.
        std::fill(dest, dest + arrsize(dest), u'#');
        PathMake(dest, c.chars, c.drive, c.dir, c.name, c.ext);
        EXPECT_EQ(std::u16string(dest), c.expected);
        EXPECT_EQ(dest[c.chars], u'#');
    }
}

struct RelativeCase {
    // Says whether from is a folder. Without the flag its last component is taken as a file and
    // left out.
    unsigned fromFlags;
    const wchar* from;
    const wchar* to;
    bool ok;
    const wchar* expected;
};

// The shared leading components are removed, each one left in from becomes "..", and the rest of
// to follows. From C:\a\b to C:\a\c\f.txt they share C:\a, so b gives one ".." before c\f.txt.
// When no step up is needed the result starts with ".\". Paths with no common start, such as two
// drives, are refused.
const RelativeCase s_relativeCases[] = {
    {PATH_RELATIVE_FOLDER, u"C:\\a\\b", u"C:\\a\\c\\f.txt", true, u"..\\c\\f.txt"},
    {PATH_RELATIVE_FOLDER, u"C:\\a", u"D:\\b", false, u""},
    {0, u"C:\\a\\f.txt", u"C:\\a\\g.txt", true, u".\\g.txt"},       // from a file: its folder
    {0, u"C:\\a\\f.txt", u"C:\\a\\f.txt", true, u".\\f.txt"},       // the file itself is not a folder
    {PATH_RELATIVE_FOLDER, u"c:\\A\\", u"C:\\a\\x", true, u".\\x"}, // ASCII case folded
    {PATH_RELATIVE_FOLDER, u"\\home\\p", u"\\etc\\x", true, u"..\\..\\etc\\x"},
    {PATH_RELATIVE_FOLDER, u"C:\\a\\b\\c", u"C:\\a", true, u"..\\.."},
    {PATH_RELATIVE_FOLDER, u"C:\\ab", u"C:\\abc", true, u"..\\abc"}, // whole components only
    {PATH_RELATIVE_FOLDER, u"a", u"b", false, u""},
};

TEST(Path, MakeRelative) {
    for (const RelativeCase& c : s_relativeCases) {
        SCOPED_TRACE(Trace(c.from) + " -> " + Trace(c.to));
        // The destination starts with text so that a refused case proves it was emptied, not just
        // left alone.
        wchar dest[MAX_PATH] = u"junk";
        EXPECT_EQ(PathMakeRelative(dest, c.fromFlags, c.from, 0, c.to, MAX_PATH), c.ok);
        EXPECT_EQ(std::u16string(dest), c.expected);
    }
    // A result that does not fit is refused rather than cut into another path.
    wchar small[6] = u"junk";
    // The full answer ..\c\f.txt needs 10 characters and a terminator, but only 6 fit.
    EXPECT_FALSE(PathMakeRelative(small, PATH_RELATIVE_FOLDER, u"C:\\a\\b", 0, u"C:\\a\\c\\f.txt", 6));
    EXPECT_EQ(small[0], 0);
}

TEST(Path, NameQueries) {
    struct Case {
        const wchar* path;
        bool relative;
        const wchar* fileName;
        const wchar* extension;
    };
    // A drive letter alone makes a path not relative, even without a slash after it. A network
    // share is a root, so its last component is not a file name. An empty path counts as relative.
    const Case cases[] = {
        {u"\\home\\f.txt", false, u"f.txt", u".txt"},
        {u"/home/f", false, u"f", u""},
        {u"C:f.tar.gz", false, u"f.tar.gz", u".gz"},
        {u"a\\b.c\\d", true, u"d", u""},
        {u"\\\\srv\\share", false, u"", u""},
        {u"\\\\srv\\share\\x.y", false, u"x.y", u".y"},
        {u"", true, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.path));
        EXPECT_EQ(PathIsRelative(c.path), c.relative);
        // With no name or extension the functions must return empty text, not null, because a
        // string cannot be built from null.
        EXPECT_EQ(std::u16string(PathFindFileName(c.path)), c.fileName);
        EXPECT_EQ(std::u16string(PathFindExtension(c.path)), c.extension);
    }
}

TEST(Path, ShownInTheSystemsForm) {
    // The expected column uses "/", so these rows hold where the system separates folders that
    // way.
    const wchar* const cases[][2] = {
        {u"\\home\\p\\Documents\\Tarnholm\\", u"/home/p/Documents/Tarnholm/"},
        {u"a/b\\c.txt", u"a/b/c.txt"}, // either slash in, one out
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c[0]));
        // The string is built within the same expression, while the temporary that PathShow
        // returns still exists.
        EXPECT_EQ(std::u16string(PathShow(c[0]).text), c[1]);
    }
    // A path longer than the program's limit is cut, never overrun.
    const std::u16string longPath(2 * MAX_PATH, u'\\');
    // The input is twice the limit. The output holds MAX_PATH - 1 slashes and the terminator, and
    // the part that is kept is still converted.
    EXPECT_EQ(std::u16string(PathShow(longPath.c_str()).text), std::u16string(MAX_PATH - 1, u'/'));
}

} // namespace
