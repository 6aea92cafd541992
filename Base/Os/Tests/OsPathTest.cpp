// OsPathTest.cpp: splitting and joining, full and relative paths as text, and the operations that reach
// the file system, against a real temporary folder.
#include "Base/Os/Win32/OsPath.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The null branch keeps OsTestNarrow from being handed a null pointer, so a case with no source
// can still be named in a trace.
std::string Trace(const wchar* text) {
    return text ? OsTestNarrow(text) : "(null)";
}

TEST(OsPath, ProgramDirIsTheExecutablesFolder) {
    // readlink writes no terminator. The zeroed buffer, with its last byte held back from the
    // call, supplies the one that strrchr and the string below need.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    // Ends one past the last slash, so the slash stays: "/tmp/bin/tests" gives "/tmp/bin/".
    // PathGetProgramDir is thus expected to end its folder with a separator.
    std::string folder(exe, strrchr(exe, '/') + 1);
    // Widens byte by byte without decoding, which matches the real path only while that is ASCII.
    std::u16string expected(folder.begin(), folder.end());
    // The system reports its own slashes, while the path functions answer with backslashes.
    for (char16_t& ch : expected)
        if (ch == u'/') ch = u'\\';
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    EXPECT_EQ(std::u16string(dir), expected);
}

// ---- Full paths as text ---------------------------------------------------------------------------------

TEST(OsPath, FromString) {
    struct Case {
        const wchar* source;
        bool ok;
        const wchar* expected;
    };
    const Case cases[] = {
        {u"\\a\\b\\..\\c", true, u"\\a\\c"},
        {u"/a/./b/", true, u"\\a\\b\\"}, // a trailing slash is kept
        {u"\\a\\b\\.", true, u"\\a\\b"},
        {u"\\..\\..\\x", true, u"\\x"}, // never above the root
        {u"\\\\a\\\\b", true, u"\\a\\b"},
        {u"\\", true, u"\\"},
        {u"C:\\x", false, u""}, // a drive letter names nothing here
        {u"", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.source));
        // Filled beforehand so that the refused cases prove something: they expect an empty dest,
        // which PathFromString must have written itself.
        wchar dest[MAX_PATH] = u"junk";
        EXPECT_EQ(PathFromString(dest, c.source, MAX_PATH), c.ok);
        EXPECT_EQ(std::u16string(dest), c.expected);
    }
    // Relative paths are taken against the current folder; dest may be the source.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The expected text already lacks the "." step: "sub\.\f.txt" under "/work" has to become
    // "\work\sub\f.txt".
    std::u16string expected = OsTestWide(std::string(cwd) + "/sub/f.txt");
    std::replace(expected.begin(), expected.end(), u'/', u'\\');
    wchar path[MAX_PATH] = u"sub\\.\\f.txt";
    ASSERT_TRUE(PathFromString(path, path, MAX_PATH));
    EXPECT_EQ(std::u16string(path), expected);
    // Too long for the path limit: refused with the path-not-found code.
    std::u16string tooLong = u"\\" + std::u16string(MAX_PATH, u'x');
    wchar dest[2 * MAX_PATH];
    EXPECT_FALSE(PathFromString(dest, tooLong.c_str(), arrsize(dest)));
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(dest[0], 0);
}

TEST(OsPath, FullPathInBaseFolderLeavesTheCurrentFolder) {
    char before[4096], after[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    wchar dest[MAX_PATH];
    // The ".." takes back "x" as text alone; neither "x" nor the base folder is created by this
    // test.
    EXPECT_TRUE(PathGetFullPathIn(dest, u"x\\..\\y.txt", MAX_PATH, u"\\tmp\\base"));
    EXPECT_EQ(std::u16string(dest), u"\\tmp\\base\\y.txt");
    // A path that starts at the root ignores the base folder.
    EXPECT_TRUE(PathGetFullPathIn(dest, u"\\abs\\f", MAX_PATH, u"\\tmp\\base"));
    EXPECT_EQ(std::u16string(dest), u"\\abs\\f");
    // A base with a drive letter is refused just as such a source is in FromString. dest still
    // holds "\abs\f" from the call before, so the check below shows that a failure empties it.
    EXPECT_FALSE(PathGetFullPathIn(dest, u"f", MAX_PATH, u"C:\\base"));
    EXPECT_EQ(dest[0], 0);
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    // The current folder belongs to the whole process, so resolving against another base must not
    // change it, not even for the failing call.
    EXPECT_STREQ(before, after);
}

// ---- The file system ------------------------------------------------------------------------------------

class OsPathDisk : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to work with
    // paths under a folder that was not made.
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    // gtest builds a new fixture object for each test, so no test sees the files of another
    // through this member.
    COsTestFolder m_folder;
};

TEST_F(OsPathDisk, CreateDirectoryCodes) {
    m_folder.WriteFile("file");
    std::filesystem::create_directory(m_folder.Native("there"));
    std::u16string tooLong = m_folder.Wide(std::string(MAX_PATH, 'x'));
    // A high surrogate with no partner has no valid UTF-8 form, so no file name can be made from
    // it. It is appended to the wide text because Wide takes a narrow string.
    std::u16string badName = m_folder.Wide("bad") + u"\xD800";
    struct Case {
        std::u16string path;
        unsigned flags;
        unsigned code;
    };
    // The cases run in this order on one folder. Without PATH_DIR_SYSTEM_CODES the answers are
    // small numbers: 1 when the path cannot be reached or made, 3 when a file has the name, 4 when
    // the folder exists and the caller asked to hear of it. With the flag the same outcomes come
    // as PLAT_ERROR codes. An existing folder counts as success unless PATH_DIR_REPORT_EXISTING is
    // given, but an existing file is an error either way. The failing "a/b/c" must leave no "a"
    // behind, or the case after it would answer differently.
    const Case cases[] = {
        {m_folder.Wide("new"), 0, 0},
        {m_folder.Wide("there"), 0, 0},
        {m_folder.Wide("there"), PATH_DIR_REPORT_EXISTING, 4},
        {m_folder.Wide("there"), PATH_DIR_SYSTEM_CODES, 0},
        {m_folder.Wide("there"), PATH_DIR_SYSTEM_CODES | PATH_DIR_REPORT_EXISTING, PLAT_ERROR_ALREADY_EXISTS},
        {m_folder.Wide("file"), 0, 3},
        {m_folder.Wide("file"), PATH_DIR_SYSTEM_CODES, PLAT_ERROR_ALREADY_EXISTS},
        {m_folder.Wide("a/b/c"), 0, 1}, // parents missing
        {m_folder.Wide("a/b/c"), PATH_DIR_SYSTEM_CODES, PLAT_ERROR_PATH_NOT_FOUND},
        {m_folder.Wide("d/e/f"), PATH_DIR_ALL_LEVELS, 0},
        {m_folder.Wide("g/h/name.txt"), PATH_DIR_ALL_LEVELS | PATH_DIR_FILE_PATH, 0},
        {m_folder.Wide("file/sub"), PATH_DIR_ALL_LEVELS, 1}, // a file is in the way
        {tooLong, 0, 1},
        {tooLong, PATH_DIR_SYSTEM_CODES, PLAT_ERROR_PATH_NOT_FOUND},
        {badName, 0, 1},
        {badName, PATH_DIR_SYSTEM_CODES, PLAT_ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OsTestNarrow(c.path) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(PathCreateDirectory(c.path.c_str(), c.flags), c.code);
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Native("d/e/f")));
    // With PATH_DIR_FILE_PATH the last component is taken as a file name: "g" and "h" are made,
    // "name.txt" is not.
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Native("g/h")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("g/h/name.txt")));
}

TEST_F(OsPathDisk, RemoveDirectoryStopsAtTheFirstFolderNotEmpty) {
    std::filesystem::create_directories(m_folder.Native("keep/x/y/z"));
    m_folder.WriteFile("keep/stay.txt");
    // Without PATH_DIR_ALL_LEVELS only the named folder goes; its parent "y" stays although it is
    // now empty.
    PathRemoveDirectory(m_folder.Wide("keep/x/y/z").c_str(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("keep/x/y/z")));
    EXPECT_TRUE(std::filesystem::exists(m_folder.Native("keep/x/y")));
    // "f.txt" never existed: PATH_DIR_FILE_PATH only strips it, which leaves "keep/x/y" to start
    // from. "y" and then "x" are removed as each is empty, and "stay.txt" stops the climb at
    // "keep".
    PathRemoveDirectory(m_folder.Wide("keep/x/y/f.txt").c_str(), PATH_DIR_ALL_LEVELS | PATH_DIR_FILE_PATH);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("keep/x")));
    EXPECT_TRUE(std::filesystem::exists(m_folder.Native("keep/stay.txt")));
}

TEST_F(OsPathDisk, FilesAndCaseOfExistingNames) {
    m_folder.WriteFile("Data/File.TXT", "12345");
    EXPECT_TRUE(PathIsFile(m_folder.Wide("Data/File.TXT").c_str()));
    EXPECT_TRUE(PathIsFile(m_folder.Wide("DATA/file.txt").c_str())); // matched component by component
    EXPECT_FALSE(PathIsFile(m_folder.Wide("Data").c_str()));
    EXPECT_FALSE(PathIsFile(m_folder.Wide("Data/none").c_str()));
    // A new file goes into the folder that exists under another case.
    int file =
        OsCreateFile(m_folder.Wide("data/New.txt").c_str(), PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_NEW, 0);
    ASSERT_GE(file, 0);
    OsCloseFile(file);
    EXPECT_TRUE(std::filesystem::exists(m_folder.Native("Data/New.txt")));
    EXPECT_TRUE(PathDeleteFile(m_folder.Wide("DATA/FILE.txt").c_str()));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("Data/File.TXT")));
    // The exact name now fails too, since the file went under its other spelling. The folder still
    // exists, hence the file-not-found code and not the path-not-found one.
    EXPECT_FALSE(PathDeleteFile(m_folder.Wide("Data/File.TXT").c_str()));
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_FILE_NOT_FOUND);
}

// Paths (relative to folder where they lie under it) and kinds of a listing in the order found.
std::vector<std::string> Listed(const TArray<PathFoundFile>& files, const COsTestFolder& folder) {
    std::vector<std::string> listed;
    // The closing backslash keeps a neighbour whose name merely begins like the folder's from
    // matching, and makes the cut below start at the entry's own name.
    const std::string prefix = OsTestNarrow(folder.Wide()) + "\\";
    for (unsigned i = 0; i < files.Count(); ++i) {
        const std::string path = OsTestNarrow(files[i].path);
        // compare gives 0 when the path starts with the prefix, so the first branch is the path
        // that lies elsewhere, kept whole. A file c.dat in "sub" becomes "sub\c.dat:1".
        listed.push_back((path.compare(0, prefix.size(), prefix) ? path : path.substr(prefix.size())) + ":" +
                         std::to_string(files[i].kind));
    }
    return listed;
}

// The same, in any order.
std::set<std::string> Found(const TArray<PathFoundFile>& files, const COsTestFolder& folder) {
    // The order in which a folder yields its entries is up to the file system, so fixed
    // expectations compare as sets. A set also merges duplicates; where order or number matters,
    // compare Listed.
    const std::vector<std::string> listed = Listed(files, folder);
    return {listed.begin(), listed.end()};
}

TEST_F(OsPathDisk, FindFiles) {
    m_folder.WriteFile("a.dat", "123");
    m_folder.WriteFile("b.txt");
    m_folder.WriteFile("ab.DAT");
    m_folder.WriteFile(".hidden.dat");
    m_folder.WriteFile("sub/c.dat");
    m_folder.WriteFile("sub/deep/d.dat");
    m_folder.WriteFile(".hid/e.dat");
    // The link leads back to the top folder: a recursive search that entered it would come round
    // again and list paths under "sub\loop".
    std::filesystem::create_directory_symlink(m_folder.Native(), m_folder.Native("sub/loop"));
    struct Case {
        std::string pattern;
        unsigned flags;
        std::set<std::string> expected;
    };
    // The number after the colon is a sum: 1 for a file, 2 for a folder, 4 more for a name that
    // starts with a dot, so ".hidden.dat" is 5 and ".hid" is 6. Hidden goes by the entry's own
    // name: "e.dat" in ".hid" is 1, yet it is reached only with PATH_FIND_HIDDEN. "*.*" also
    // matches "sub", which has no dot, and "**" searches sub-folders without PATH_FIND_RECURSE.
    const Case cases[] = {
        {"*.dat", PATH_FIND_FILES, {"a.dat:1", "ab.DAT:1"}},
        {"?.dat", PATH_FIND_FILES, {"a.dat:1"}},
        {"*.dat", PATH_FIND_FILES | PATH_FIND_HIDDEN, {"a.dat:1", "ab.DAT:1", ".hidden.dat:5"}},
        {"*", PATH_FIND_DIRS, {"sub:2"}},
        {"*.*", PATH_FIND_DIRS | PATH_FIND_HIDDEN, {"sub:2", ".hid:6"}},
        {"*.dat",
         PATH_FIND_FILES | PATH_FIND_RECURSE,
         {"a.dat:1", "ab.DAT:1", "sub\\c.dat:1", "sub\\deep\\d.dat:1"}},
        {"**.dat", PATH_FIND_FILES, {"a.dat:1", "ab.DAT:1", "sub\\c.dat:1", "sub\\deep\\d.dat:1"}},
        {"*.dat",
         PATH_FIND_FILES | PATH_FIND_RECURSE | PATH_FIND_HIDDEN,
         {"a.dat:1", "ab.DAT:1", ".hidden.dat:5", "sub\\c.dat:1", "sub\\deep\\d.dat:1", ".hid\\e.dat:1"}},
        {"none*", PATH_FIND_FILES, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " flags " + std::to_string(c.flags));
        // Declared inside the loop so that each case starts from an empty array and holds only its
        // own finds.
        TArray<PathFoundFile> files;
        PathFindFiles(&files, m_folder.Wide(c.pattern).c_str(), c.flags);
        EXPECT_EQ(Found(files, m_folder), c.expected);
    }
    TArray<PathFoundFile> files;
    // A pattern without wildcards is matched regardless of case as well, and finds "a.dat" with
    // the three bytes written above.
    PathFindFiles(&files, m_folder.Wide("A.DAT").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(files[0].size, 3u);
    EXPECT_GT(files[0].writeTime, 0x01D0000000000000ull);
    // A missing folder finds nothing and is not an error.
    PathFindFiles(&files, m_folder.Wide("missing/*").c_str(), PATH_FIND_FILES);
    // The one entry is still that of the search before: a search in a missing folder leaves the
    // caller's array as it was.
    EXPECT_EQ(files.Count(), 1u);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_PATH_NOT_FOUND);
}

// Names-only listings skip the status calls; the paths and kinds they give must still be the full
// listing's, for every kind of entry: files, folders, hidden names, links to each, a dangling link and a
// pipe (a "system" entry), read-only or not, at the top and in sub-folders.
TEST_F(OsPathDisk, FindNamesOnlyGivesTheFullListingsPathsAndKinds) {
    m_folder.WriteFile("a.dat", "123");
    m_folder.WriteFile(".h.dat");
    m_folder.WriteFile("ro.dat");
    // Done after the file is written, as the owner may then no longer open it for writing. Its
    // kind stays that of a plain file, 1.
    std::filesystem::permissions(m_folder.Native("ro.dat"), std::filesystem::perms::owner_read);
    m_folder.WriteFile("dir/b.dat");
    m_folder.WriteFile(".hdir/c.dat");
    std::filesystem::create_symlink(m_folder.Native("a.dat"), m_folder.Native("flink.dat"));
    std::filesystem::create_directory_symlink(m_folder.Native("dir"), m_folder.Native("dlink"));
    // "gone" is never created, so following this link fails and its kind cannot come from a
    // target.
    std::filesystem::create_symlink(m_folder.Native("gone"), m_folder.Native("dangle.dat"));
    // Opening a pipe for reading waits for a writer, and there is none here; a listing has to tell
    // its kind without opening it.
    ASSERT_EQ(mkfifo(m_folder.Native("dir/pipe.dat").c_str(), 0600), 0);

    // Each kind of entry, but neither recursion nor names-only: the cases and calls below add
    // those themselves.
    const unsigned every = PATH_FIND_FILES | PATH_FIND_DIRS | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM;
    struct Case {
        std::string pattern;
        unsigned flags;
    };
    const Case cases[] = {
        {"*", every},
        {"*.dat", PATH_FIND_FILES},
        {"*", PATH_FIND_DIRS | PATH_FIND_HIDDEN},
        {"*.dat", every | PATH_FIND_RECURSE},
        {"**", PATH_FIND_FILES | PATH_FIND_SYSTEM},
        {"none*", every},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " flags " + std::to_string(c.flags));
        TArray<PathFoundFile> full, names;
        PathFindFiles(&full, m_folder.Wide(c.pattern).c_str(), c.flags);
        PathFindFiles(&names, m_folder.Wide(c.pattern).c_str(), c.flags | PATH_FIND_NAMES_ONLY);
        // Compared with Listed and not Found, so both searches must also agree in order and in the
        // number of entries.
        EXPECT_EQ(Listed(names, m_folder), Listed(full, m_folder));
        for (unsigned i = 0; i < names.Count(); ++i) {
            // Size and write time would need the status call that this listing leaves out, so they
            // stay 0.
            EXPECT_EQ(names[i].size, 0u);
            EXPECT_EQ(names[i].writeTime, 0u);
        }
    }
    // The comparison above holds each kind: links take their target's kind, a dangling one and a pipe
    // are system entries, and the link to a folder is listed but not entered.
    TArray<PathFoundFile> names;
    PathFindFiles(&names, m_folder.Wide("*").c_str(), every | PATH_FIND_RECURSE | PATH_FIND_NAMES_ONLY);
    // Fixed expectations, because two listings that were wrong in the same way would still agree
    // above. A system entry adds 8, so the pipe and the dangling link are 1 + 8 = 9. "dlink"
    // appears as a folder, with no "dlink\b.dat" beside it.
    EXPECT_EQ(Found(names, m_folder),
              (std::set<std::string>{"a.dat:1", ".h.dat:5", "ro.dat:1", "dir:2", ".hdir:6", "flink.dat:1",
                                     "dlink:2", "dangle.dat:9", "dir\\b.dat:1", "dir\\pipe.dat:9",
                                     ".hdir\\c.dat:1"}));
}

} // namespace
