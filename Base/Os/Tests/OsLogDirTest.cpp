// OsLogDirTest.cpp: the log folder is set once, made on demand and defaults to the program's folder.
#include "Base/Os/OsLogDir.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The folder is process-wide and set once, so each case runs in a child process; a failed check exits
// with its line number.
#define CHILD_CHECK(expr)                                                                                    \
    do {                                                                                                     \
        if (!(expr)) {                                                                                       \
            fprintf(stderr, "failed: %s (line %d)\n", #expr, __LINE__);                                      \
            _exit(1);                                                                                        \
        }                                                                                                    \
    } while (0)

class OsLogDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/OsLogDirTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    std::string m_dir;
};

TEST_F(OsLogDirTest, SetOnceCreatesTheFolderWithItsParents) {
    std::string wanted = m_dir + "/a/b\\c";
    EXPECT_EXIT(
        {
            CHILD_CHECK(OsSetLogDir(OsTestWide(wanted).c_str()));
            CHILD_CHECK(!OsSetLogDir(OsTestWide(m_dir + "/other").c_str()));
            wchar got[OS_LOG_DIR_CHARS];
            CHILD_CHECK(OsGetLogDir(OS_LOG_DIR_CHARS, got));
            CHILD_CHECK(got == OsTestWide(wanted));
            // A destination too small for the folder gets nothing rather than a cut path.
            wchar small[8] = u"junk";
            CHILD_CHECK(!OsGetLogDir(8, small) && small[0] == 0);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/other"));
}

TEST_F(OsLogDirTest, UnsetFolderIsTheProgramFolder) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string programDir = std::filesystem::path(exe).parent_path().string() + "/";
    EXPECT_EXIT(
        {
            wchar got[OS_LOG_DIR_CHARS];
            CHILD_CHECK(OsGetLogDir(OS_LOG_DIR_CHARS, got));
            CHILD_CHECK(got == OsTestWide(programDir));
            // Once read, it is set: a later OsSetLogDir does nothing.
            CHILD_CHECK(!OsSetLogDir(OsTestWide(m_dir + "/late").c_str()));
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/late"));
}

TEST_F(OsLogDirTest, RefusedPathsLeaveItUnsetOrSetAsGiven) {
    EXPECT_EXIT(
        {
            // Too long: refused, and the folder stays unset for a later call.
            std::u16string tooLong = OsTestWide(m_dir + "/" + std::string(OS_LOG_DIR_CHARS, 'x'));
            CHILD_CHECK(!OsSetLogDir(tooLong.c_str()));
            // A file in the way: the folder cannot be made, but it is set all the same.
            FILE* blocker = fopen((m_dir + "/file").c_str(), "w");
            CHILD_CHECK(blocker);
            fclose(blocker);
            CHILD_CHECK(!OsSetLogDir(OsTestWide(m_dir + "/file/sub").c_str()));
            wchar got[OS_LOG_DIR_CHARS];
            CHILD_CHECK(OsGetLogDir(OS_LOG_DIR_CHARS, got) && got == OsTestWide(m_dir + "/file/sub"));
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
