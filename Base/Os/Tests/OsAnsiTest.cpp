// OsAnsiTest.cpp: the file-system wrappers: dispositions, sharing between opens and processes, folder
// search, the errors of bad names, and the user's folders.
#include "Base/Os/Win32/OsAnsi.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the file wrappers against a real temporary folder and checks the results through a second
// route. Wide paths go into the wrappers, while Native paths go to std::filesystem, so a wrapper
// cannot vouch for itself. Nearly every expected failure is followed at once by OsGetLastError,
// because a later wrapper call may replace the code. The sharing tests hold one open while trying
// another, first within the process and then against a forked child. Environment and
// current-folder changes affect the whole process, so the tests that make them also put them back.
class OsAnsi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    COsTestFolder m_folder;
};

// The steps build on one file: missing, then created with 5 bytes, then opened with its bytes
// kept, then cut to 0. Reordering them changes the expected codes and sizes.
TEST_F(OsAnsi, Dispositions) {
    std::u16string path = m_folder.Wide("f.bin");
    EXPECT_EQ(OsCreateFile(path.c_str(), PLAT_FILE_READ, 0, PLAT_FILE_OPEN_EXISTING, 0), -1);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_FILE_NOT_FOUND);
    // Here the parent folder is missing, not just the file, and that has its own code.
    EXPECT_EQ(OsCreateFile(m_folder.Wide("no/f.bin").c_str(), PLAT_FILE_READ, 0, PLAT_FILE_OPEN_EXISTING, 0),
              -1);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_PATH_NOT_FOUND);

    int file = OsCreateFile(path.c_str(), PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_NEW, 0);
    ASSERT_GE(file, 0);
    EXPECT_EQ(write(file, "hello", 5), 5);
    OsCloseFile(file);
    EXPECT_EQ(OsCreateFile(path.c_str(), PLAT_FILE_WRITE, 0, PLAT_FILE_CREATE_NEW, 0), -1);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_FILE_EXISTS);

    file = OsCreateFile(path.c_str(), PLAT_FILE_READ, PLAT_FILE_SHARE_READ, PLAT_FILE_OPEN_ALWAYS, 0);
    ASSERT_GE(file, 0);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_ALREADY_EXISTS); // opened, and it was there
    OsCloseFile(file);
    // Still 5 bytes: open-always must not truncate a file that already exists.
    EXPECT_EQ(std::filesystem::file_size(m_folder.Native("f.bin")), 5u);

    file = OsCreateFile(path.c_str(), PLAT_FILE_WRITE, 0, PLAT_FILE_TRUNCATE_EXISTING, 0);
    ASSERT_GE(file, 0);
    OsCloseFile(file);
    EXPECT_EQ(std::filesystem::file_size(m_folder.Native("f.bin")), 0u);

    // A folder is not a file.
    EXPECT_EQ(OsCreateFile(m_folder.Wide().c_str(), PLAT_FILE_READ, PLAT_FILE_SHARE_READ,
                           PLAT_FILE_OPEN_EXISTING, 0),
              -1);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_ACCESS_DENIED);
}

// One pair of opens on the same file; opens says whether the second succeeds while the first is
// still held.
struct ShareCase {
    unsigned firstAccess, firstShare;
    unsigned secondAccess, secondShare;
    bool opens;
};

constexpr unsigned R = PLAT_FILE_READ, W = PLAT_FILE_WRITE, SR = PLAT_FILE_SHARE_READ,
                   SW = PLAT_FILE_SHARE_WRITE;

// The check runs both ways: the second access must be within the first share, and the first access
// within the second share. In the fourth row the second open's read is allowed by the first's SR,
// but the first open's W is not in the second's SR, so it fails. Adding SW to the second share, as
// in the fifth row, lets it open.
const ShareCase s_shareCases[] = {
    {R, SR, R, SR, true},          // readers sharing reads
    {R, SR, R | W, SR, false},     // a writer where only reads are shared
    {R, SR | SW, R | W, SR, true}, // a writer where the reader shares writes too
    {R | W, SR, R, SR, false},     // a reader that does not share writes, after a writer
    {R | W, SR, R, SR | SW, true}, // a reader that shares writes
    {R, 0, R, SR, false},          // nothing shared
    {W, SR | SW, W, SR | SW, true},
};

TEST_F(OsAnsi, SharingBetweenOpens) {
    m_folder.WriteFile("shared.bin");
    std::u16string path = m_folder.Wide("shared.bin");
    for (const ShareCase& c : s_shareCases) {
        SCOPED_TRACE(std::to_string(c.firstAccess >> 30) + "/" + std::to_string(c.firstShare) + " then " +
                     std::to_string(c.secondAccess >> 30) + "/" + std::to_string(c.secondShare));
        int first = OsCreateFile(path.c_str(), c.firstAccess, c.firstShare, PLAT_FILE_OPEN_EXISTING, 0);
        ASSERT_GE(first, 0);
        int second = OsCreateFile(path.c_str(), c.secondAccess, c.secondShare, PLAT_FILE_OPEN_EXISTING, 0);
        EXPECT_EQ(second >= 0, c.opens);
        if (!c.opens) {
            EXPECT_EQ(OsGetLastError(), PLAT_ERROR_SHARING_VIOLATION);
        }
        // Both handles go before the next row, since a share left behind would decide that row's
        // result. In the refused rows second is -1 here.
        OsCloseFile(second);
        OsCloseFile(first);
    }
    // Closing gives the file back.
    int again = OsCreateFile(path.c_str(), R | W, 0, PLAT_FILE_OPEN_EXISTING, 0);
    EXPECT_GE(again, 0);
    OsCloseFile(again);
}

// Two pipes fix the order: ready tells the parent whether the child's open worked, and done keeps
// the child alive, file open, until the parent has made its checks.
TEST_F(OsAnsi, SharingAcrossProcesses) {
    m_folder.WriteFile("shared.bin");
    std::u16string path = m_folder.Wide("shared.bin");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int file = OsCreateFile(path.c_str(), R, SR, PLAT_FILE_OPEN_EXISTING, 0);
        char byte = file >= 0 ? 'y' : 'n';
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // that the parent is still using. Status 2 marks a failed pipe transfer.
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has tried its open; without this wait the parent could get to the
    // file first.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // The other process reads and shares reads: a read-write open fails, a shared read opens.
    EXPECT_EQ(OsCreateFile(path.c_str(), R | W, SR, PLAT_FILE_OPEN_EXISTING, 0), -1);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_SHARING_VIOLATION);
    int reader = OsCreateFile(path.c_str(), R, SR, PLAT_FILE_OPEN_EXISTING, 0);
    EXPECT_GE(reader, 0);
    OsCloseFile(reader);
    EXPECT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    // The wait must come before the exclusive open below, as the child holds its share until it
    // exits.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The other process is gone, and so is its share.
    int writer = OsCreateFile(path.c_str(), R | W, 0, PLAT_FILE_OPEN_EXISTING, 0);
    EXPECT_GE(writer, 0);
    OsCloseFile(writer);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(OsAnsi, BadNamesFailWithTheirCodes) {
    // The last name alone is MAX_PATH characters, so the full path is over the limit whatever the
    // folder's length.
    std::u16string tooLong = m_folder.Wide(std::string(MAX_PATH, 'x'));
    // A low surrogate with no high surrogate before it is not valid UTF-16, so the name has no
    // proper conversion.
    std::u16string bad = m_folder.Wide("f") + u"\xDC00";
    struct Case {
        std::u16string path;
        unsigned code;
    };
    const Case cases[] = {{tooLong, PLAT_ERROR_PATH_NOT_FOUND},
                          {bad, PLAT_ERROR_INVALID_NAME},
                          {u"", PLAT_ERROR_PATH_NOT_FOUND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Open-always would create the file if the name were accepted, which the empty-folder
        // check at the end would reveal.
        EXPECT_EQ(OsCreateFile(c.path.c_str(), R | W, 0, PLAT_FILE_OPEN_ALWAYS, 0), -1);
        EXPECT_EQ(OsGetLastError(), c.code);
        EXPECT_FALSE(OsCreateDirectory(c.path.c_str()));
        EXPECT_EQ(OsGetLastError(), c.code);
        EXPECT_EQ(OsGetFileAttributes(c.path.c_str()), PLAT_FILE_ATTR_INVALID);
        EXPECT_EQ(OsGetLastError(), c.code);
        OsFindData data;
        EXPECT_EQ(OsFindFirstFile(c.path.c_str(), &data), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Native()));
}

TEST_F(OsAnsi, MoveAttributesAndSearch) {
    m_folder.WriteFile("a.txt", "abc");
    m_folder.WriteFile("b.txt");
    EXPECT_FALSE(OsMoveFile(m_folder.Wide("a.txt").c_str(), m_folder.Wide("b.txt").c_str()));
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_ALREADY_EXISTS);
    // The file was written as a.txt, so the move must find it without regard to case. The 3 bytes
    // checked next show that it was this file that moved.
    EXPECT_TRUE(OsMoveFile(m_folder.Wide("A.TXT").c_str(), m_folder.Wide("c.txt").c_str()));
    EXPECT_EQ(std::filesystem::file_size(m_folder.Native("c.txt")), 3u);

    // A file with no special attribute reports NORMAL rather than 0.
    EXPECT_EQ(OsGetFileAttributes(m_folder.Wide("c.txt").c_str()), (unsigned)PLAT_FILE_ATTR_NORMAL);
    EXPECT_TRUE(OsSetFileAttributes(m_folder.Wide("c.txt").c_str(), PLAT_FILE_ATTR_READONLY));
    EXPECT_EQ(OsGetFileAttributes(m_folder.Wide("c.txt").c_str()), (unsigned)PLAT_FILE_ATTR_READONLY);
    EXPECT_TRUE(OsSetFileAttributes(m_folder.Wide("c.txt").c_str(), 0));
    EXPECT_EQ(OsGetFileAttributes(m_folder.Wide().c_str()), (unsigned)PLAT_FILE_ATTR_DIRECTORY);

    OsFindData data;
    HOsFind find = OsFindFirstFile(m_folder.Wide("*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    // A set, because the order in which a search returns entries is not part of what is tested.
    std::set<std::string> names;
    // OsFindFirstFile has already filled data with the first entry, so the body must run before
    // the first OsFindNextFile.
    do names.insert(OsTestNarrow(data.name));
    while (OsFindNextFile(find, &data));
    // Read before OsFindClose, which could change the last error. This code tells a finished
    // search from a broken one.
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_NO_MORE_FILES);
    OsFindClose(find);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "b.txt", "c.txt"}));
    // A pattern without matches and a missing folder both give null; only the error code separates
    // them.
    EXPECT_EQ(OsFindFirstFile(m_folder.Wide("*.none").c_str(), &data), nullptr);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OsFindFirstFile(m_folder.Wide("missing/*").c_str(), &data), nullptr);
    EXPECT_EQ(OsGetLastError(), PLAT_ERROR_PATH_NOT_FOUND);
}

// The environment variable name of a test's folder, set for one test and restored after.
class CScopedEnv {
public:
    // A null value unsets the variable. The old value is copied because the pointer from getenv
    // may not survive the setenv, and m_had tells a variable that was unset from one that was set
    // but empty.
    CScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    bool m_had;
    std::string m_old;
};

TEST_F(OsAnsi, UserFolders) {
    {
        CScopedEnv documents("XDG_DOCUMENTS_DIR", m_folder.Native("My Documents").c_str());
        wchar dest[MAX_PATH];
        // The returned length equals StrLen, so it leaves out the terminator.
        unsigned length = GetPersonalDir(dest, MAX_PATH);
        EXPECT_EQ(std::u16string(dest), m_folder.Wide("My Documents"));
        EXPECT_EQ(length, StrLen(dest));
        EXPECT_TRUE(std::filesystem::is_directory(m_folder.Native("My Documents"))); // created
    }
    {
        // With the variable unset, the folder comes from user-dirs.dirs under XDG_CONFIG_HOME. The
        // comment line in it is skipped and $HOME is expanded, giving home/Docs.
        CScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
        CScopedEnv config("XDG_CONFIG_HOME", m_folder.Native("config").c_str());
        CScopedEnv home("HOME", m_folder.Native("home").c_str());
        m_folder.WriteFile("config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        wchar dest[MAX_PATH];
        EXPECT_GT(GetPersonalDir(dest, MAX_PATH), 0u);
        EXPECT_EQ(std::u16string(dest), m_folder.Wide("home/Docs"));
    }
    {
        CScopedEnv temp("TMPDIR", m_folder.Native("tmp").c_str());
        wchar dest[MAX_PATH];
        EXPECT_GT(OsGetTempDir(dest, MAX_PATH), 0u);
        // The temporary folder comes back with a trailing backslash, unlike the documents folder
        // above.
        EXPECT_EQ(std::u16string(dest), m_folder.Wide("tmp") + u"\\");
        // Eight characters cannot hold the test folder's path, so the call returns 0 and leaves an
        // empty string, not a cut-off path.
        wchar small[8];
        EXPECT_EQ(OsGetTempDir(small, 8), 0u);
        EXPECT_EQ(small[0], 0);
    }
    EXPECT_GT(OsDiskFreeSpace(m_folder.Wide().c_str()), 0u);
    EXPECT_EQ(OsDiskFreeSpace(m_folder.Wide("missing").c_str()), 0u);
}

TEST(OsAnsiText, FormatErrorHasNoLineBreaks) {
    wchar text[128];
    OsFormatError(PLAT_ERROR_FILE_NOT_FOUND, text, arrsize(text));
    EXPECT_EQ(std::u16string(text), u"File not found.");
    // The flag marks the rest of the code as an errno value, whose text is the system's own.
    OsFormatError(PLAT_ERROR_ERRNO_FLAG | EHOSTUNREACH, text, arrsize(text));
    EXPECT_EQ(std::u16string(text), u"No route to host.");
    // The size counts the terminator: 8 leaves room for 7 characters, so "Error 99999" is cut to
    // "Error 9".
    OsFormatError(99999, text, 8);
    EXPECT_EQ(std::u16string(text), u"Error 9");
}

TEST(OsAnsiText, CurrentFolderRoundTrip) {
    wchar before[MAX_PATH];
    ASSERT_GT(GetDir(MAX_PATH, before), 0u);
    COsTestFolder folder;
    ASSERT_TRUE(OsSetCurrentDir(folder.Wide().c_str()));
    wchar now[MAX_PATH];
    EXPECT_GT(GetDir(MAX_PATH, now), 0u);
    EXPECT_EQ(std::u16string(now), folder.Wide());
    wchar full[MAX_PATH];
    // Nothing creates x.txt: the name is resolved against the current folder without needing the
    // file.
    EXPECT_GT(GetFullPathName(u"x.txt", MAX_PATH, full), 0u);
    EXPECT_EQ(std::u16string(full), folder.Wide("x.txt"));
    // Restored while folder still exists, so later tests do not start in a folder that belonged to
    // this one.
    ASSERT_TRUE(OsSetCurrentDir(before));
}

} // namespace
