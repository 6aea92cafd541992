// PlatPathTest.cpp: wide Windows-form paths to native ones, the program's folder, folder creation.
#include "Platform/Path/PlatPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One conversion. destBytes is the size the function is told, which may be less than the real
// buffer; native is the expected text, empty for each failing row.
struct NativeCase {
    const wchar* path;
    unsigned destBytes;
    bool ok;
    const char* native;
};

// The size counts the ending zero: "abcd" needs 5 bytes, so "abcde" fails with 5. U+00E9 needs two
// bytes and the zero, so 2 is too small, and the empty path fits in 1. The pair D83D DE00 is
// U+1F600, which becomes F0 9F 98 80.
const NativeCase s_nativeCases[] = {
    {u"C:\\Games\\Vq\\Vq.dat", 64, true, "C:/Games/Vq/Vq.dat"}, // backslashes become slashes
    {u"/home/p/Logs/", 64, true, "/home/p/Logs/"},
    {u"caf\u00e9/\u65e5", 64, true, "caf\xc3\xa9/\xe6\x97\xa5"}, // two- and three-byte UTF-8
    {u"x\xd83d\xde00y", 64, true, "x\xf0\x9f\x98\x80y"},         // a surrogate pair: one four-byte form
    {u"x\xd83dy", 64, false, ""},                                // a lone high surrogate
    {u"x\xde00", 64, false, ""},                                 // a lone low surrogate
    {u"abcd", 5, true, "abcd"},                                  // exactly fits
    {u"abcde", 5, false, ""},                                    // one too many
    {u"\u00e9", 2, false, ""},                                   // a character is never split
    {u"", 1, true, ""},
};

TEST(PlatPath, ToNative) {
    for (const NativeCase& c : s_nativeCases) {
        SCOPED_TRACE(c.native);
        char dest[64];
        // The filler makes it visible when a failed conversion leaves the buffer untouched instead
        // of emptying it.
        memset(dest, '#', sizeof(dest));
        EXPECT_EQ(PlatPathToNative(dest, c.destBytes, c.path), c.ok);
        EXPECT_STREQ(dest, c.native);
    }
    // With a size of 0 there is no room even for the ending zero, so the byte must keep its value.
    char none = '#';
    EXPECT_FALSE(PlatPathToNative(&none, 0, u"a"));
    EXPECT_EQ(none, '#');
}

// The returned count leaves out the ending zero, and the folder ends in a slash, which parent_path
// drops and the test adds back. Widening the bytes one by one matches UTF-16 for an ASCII path.
TEST(PlatPath, ProgramDirIsTheExecutablesFolder) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string folder = std::filesystem::path(exe).parent_path().string() + "/";
    wchar dir[4096];
    unsigned count = PlatPathGetProgramDir(dir, 4096);
    ASSERT_EQ(count, folder.size());
    EXPECT_EQ(std::u16string(dir), std::u16string(folder.begin(), folder.end()));
    // Starting from a text that is not empty shows that a folder too long for the buffer empties
    // it as well as returning 0.
    wchar small[4] = u"xyz";
    EXPECT_EQ(PlatPathGetProgramDir(small, 4), 0u);
    EXPECT_EQ(small[0], 0);
}

TEST(PlatPath, CreateDirMakesTheMissingParents) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char base[] = "/tmp/PlatPathTest.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string root = base;
    std::u16string wideRoot(root.begin(), root.end());

    // Backslash, slash and a trailing slash in one path: each must act as a separator, and three
    // levels are made in one call.
    EXPECT_TRUE(PlatPathCreateDir((wideRoot + u"/a\\b/c/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_TRUE(PlatPathCreateDir((wideRoot + u"/a/b").c_str())); // already there

    FILE* file = fopen((root + "/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // A name that exists counts as success only when it is a folder; a file there, or in the
    // middle of the path, is a failure.
    EXPECT_FALSE(PlatPathCreateDir((wideRoot + u"/file").c_str()));
    EXPECT_FALSE(PlatPathCreateDir((wideRoot + u"/file/sub").c_str()));
    EXPECT_FALSE(PlatPathCreateDir(u""));

    std::error_code error;
    std::filesystem::remove_all(root, error);
}

// A folder can be written when it is there and writable, or when it is missing and its nearest existing
// parent is (an installation makes it); never through a file.
TEST(PlatPath, CanWriteDirLooksAtTheNearestExistingParent) {
    char base[] = "/tmp/PlatPathTest.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string root = base;
    const std::u16string wideRoot(root.begin(), root.end());
    FILE* file = fopen((root + "/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);

    struct Case {
        const char16_t* tail;
        bool writable;
    };
    // Each tail is added to the temporary folder. For "/new/deeper" neither level exists, so the
    // search has to climb two steps to reach the folder that decides the answer.
    const Case cases[] = {
        {u"", true},            // the folder itself
        {u"/new/deeper", true}, // missing: made inside the folder
        {u"/file", false},      // a file, not a folder
        {u"/file/sub", false},  // below a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tail, c.tail + std::char_traits<char16_t>::length(c.tail)));
        EXPECT_EQ(PlatPathCanWriteDir((wideRoot + c.tail).c_str()), c.writable);
    }
    EXPECT_FALSE(PlatPathCanWriteDir(u""));
    EXPECT_FALSE(std::filesystem::exists(root + "/new")); // asking makes nothing

    std::error_code error;
    std::filesystem::remove_all(root, error);
}

} // namespace

namespace {

// The opposite direction to ToNative: slashes become backslashes, and the result is the number of
// UTF-16 units without the ending zero.
TEST(PlatPath, FromNativeIsTheWindowsForm) {
    struct Case {
        const char* native;
        unsigned chars;
        const wchar* wide;
        unsigned count;
    };
    // The first row counts 12 units from 13 bytes, as the accented letter takes two bytes but one
    // unit. A surrogate pair counts as two, so the second row gives 3. The room includes the
    // ending zero: with 4, "abc" fits and "abcd" does not.
    const Case cases[] = {
        {"/home/p/caf\xc3\xa9", 64, u"\\home\\p\\caf\u00e9", 12},
        {"x\xf0\x9f\x98\x80", 64, u"x\xd83d\xde00", 3},
        {"x\xff", 64, u"", 0}, // not UTF-8
        {"abcd", 4, u"", 0},   // does not fit
        {"abc", 4, u"abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        wchar dest[64];
        EXPECT_EQ(PlatPathFromNative(dest, c.chars, c.native), c.count);
        EXPECT_EQ(std::u16string(dest), std::u16string(c.wide));
    }
}

// Needs a file system that tells upper from lower case, as is usual on Linux; the names on disk
// are the spelling that the result must take.
TEST(PlatPath, ResolveCaseMatchesExistingComponents) {
    char base[] = "/tmp/PlatPathCase.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string root = base;
    std::filesystem::create_directories(root + "/Data/Sub");
    FILE* file = fopen((root + "/Data/Sub/File.Txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    struct Case {
        std::string path;
        bool whole;
        std::string result;
    };
    // The result tells whether the whole path was found, but the text changes either way:
    // "/data/sub/new.txt" returns false and still becomes "/Data/Sub/new.txt". Parts that match
    // nothing keep their spelling, and "." and ".." stay in place instead of being folded away.
    const Case cases[] = {
        {root + "/Data/Sub/File.Txt", true, root + "/Data/Sub/File.Txt"},
        {root + "/DATA/sub/FILE.TXT", true, root + "/Data/Sub/File.Txt"},
        {root + "/data/./SUB/../Sub/file.txt", true, root + "/Data/./Sub/../Sub/File.Txt"},
        {root + "/data/sub/new.txt", false, root + "/Data/Sub/new.txt"}, // the folders still matched
        {root + "/none/sub", false, root + "/none/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char native[PLAT_PATH_NATIVE_BYTES];
        // The path is rewritten in place, so each case works on its own writable copy.
        snprintf(native, sizeof(native), "%s", c.path.c_str());
        EXPECT_EQ(PlatPathResolveCase(native), c.whole);
        EXPECT_EQ(std::string(native), c.result);
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

TEST(PlatPath, UserFoldersFollowTheEnvironment) {
    // The environment belongs to the whole process, so the variables changed below are noted first
    // and put back at the end. The had flag keeps a variable that was unset apart from one set to
    // an empty text.
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    } saved[] = {{"HOME", "", false},
                 {"XDG_CONFIG_HOME", "", false},
                 {"TMPDIR", "", false},
                 {"XDG_DOCUMENTS_DIR", "", false},
                 {"XDG_RUNTIME_DIR", "", false}};
    for (Saved& s : saved) {
        // The value is copied at once, because a later setenv or unsetenv may invalidate the
        // pointer from getenv.
        const char* value = getenv(s.name);
        s.had = value != nullptr;
        if (value) s.value = value;
    }
    // These four set up one rule each: HOME is used as given, the configuration folder falls back
    // to .config below it, a relative TMPDIR is passed over for /tmp, and a trailing slash already
    // present is not doubled.
    setenv("HOME", "/home/player", 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("TMPDIR", "relative/ignored", 1);
    setenv("XDG_DOCUMENTS_DIR", "/data/docs/", 1);
    char dest[PLAT_PATH_NATIVE_BYTES];
    EXPECT_GT(PlatPathGetHomeDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/home/player/");
    EXPECT_GT(PlatPathGetConfigDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/home/player/.config/");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_GT(PlatPathGetConfigDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/cfg/");
    EXPECT_GT(PlatPathGetTempDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/tmp/");
    EXPECT_GT(PlatPathGetDocumentsDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/data/docs/");
    // "/home/player/" needs 14 bytes with its ending zero; with 4 the function returns 0 and
    // empties the buffer instead of cutting the path.
    char small[4] = "abc";
    EXPECT_EQ(PlatPathGetHomeDir(small, sizeof(small)), 0u);
    EXPECT_EQ(small[0], 0);

    // The runtime folder: the environment's, else the product's folder under the configuration folder,
    // made for this user alone.
    setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_GT(PlatPathGetRuntimeDir(dest, sizeof(dest)), 0u);
    EXPECT_STREQ(dest, "/run/user/7/");
    // The fallback really creates a folder, so the configuration folder now has to be one that
    // exists and can be removed afterwards.
    char config[] = "/tmp/PlatPathRuntime.XXXXXX";
    ASSERT_NE(mkdtemp(config), nullptr);
    setenv("XDG_CONFIG_HOME", config, 1);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_GT(PlatPathGetRuntimeDir(dest, sizeof(dest)), 0u);
    EXPECT_EQ(std::string(dest), std::string(config) + "/Tarnholm/");
    // owner_all is mode 0700: the user may do everything, group and others nothing.
    EXPECT_EQ(std::filesystem::status(dest).permissions(), std::filesystem::perms::owner_all);
    std::error_code error;
    std::filesystem::remove_all(config, error);
    for (const Saved& s : saved) {
        if (s.had)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

} // namespace
