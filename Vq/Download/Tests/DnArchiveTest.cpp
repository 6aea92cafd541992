// DnArchiveTest.cpp: the content archive's users, its flush and close by the last user, and the ten tries
// of an archive that cannot be opened (500 ms apart on the fake clock) ending in the error text.
#include "Vq/Download/Download.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> s_errors;

void RecordError(const char* message) {
    s_errors.push_back(message);
}

class DnArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClockFakeStart(0xFFFFF000u, 0);
        DnArchiveTestSetBase(m_folder.Wide("Vq").c_str());
        DnArchiveTestSetErrorShow(RecordError);
        s_errors.clear();
    }
    void TearDown() override {
        DnArchiveTestSetBase(nullptr);
        DnArchiveTestSetErrorShow(nullptr);
        PlatClockFakeStop();
    }
    COsTestFolder m_folder;
};

TEST_F(DnArchiveTest, EveryUserCountsAndTheLastOneWritesTheArchiveOut) {
    MapLogCapture log;
    EXPECT_EQ(DnArchiveOpen(0), 1u); // counts a user, opens nothing
    EXPECT_EQ(DnArchiveOpen(1), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u) << "the snapshot is optional";
    EXPECT_EQ(DnArchiveOpen(1), 1u);
    HArchive archive = DnArchiveGetInterface();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(DnArchiveGetSnapshotInterface(), nullptr);
    HFile file = FileOpenId(77, FILE_OPEN_WRITE, nullptr); // the default archive
    FileWrite(file, "kept", 4);
    HandleClose(file);
    DnArchiveFlush(0);
    DnArchiveRelease();
    DnArchiveRelease();
    EXPECT_EQ(DnArchiveGetInterface(), archive); // one user left
    DnArchiveRelease();

    // Opened again, it holds what was written.
    ASSERT_EQ(DnArchiveOpen(1), 1u);
    file = FileOpenId(77, FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    unsigned bytes = 0;
    const char* data = (const char*)FileLock(file, &bytes);
    EXPECT_EQ(std::string(data, bytes), "kept");
    FileUnlock(file, data);
    HandleClose(file);
    DnArchiveRelease();
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(DnArchiveTest, AnArchiveThatCannotBeOpenedIsTriedTenTimesHalfASecondApart) {
    ASSERT_EQ(mkdir(m_folder.Native("Vq.dat").c_str(), 0755), 0); // a folder where the archive should be
    const uint32_t start = ExeGetMs();
    EXPECT_EQ(DnArchiveOpen(1), 0u);
    EXPECT_EQ(ExeGetMs() - start, 9u * 500u);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].rfind("Unable To Open Archive File", 0), 0u) << s_errors[0];
    EXPECT_NE(s_errors[0].find("Vq.dat. Please verify"), std::string::npos) << s_errors[0];
    DnArchiveRelease(); // the user counted by the failed open
}

} // namespace
