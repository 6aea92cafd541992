// ExeFileDiskTest.cpp: disk files through the file manager: the order of writes, flushes and cuts of a
// rewrite (ordered or not), shared objects and reads, failed flushes on record, files too large to hold,
// deleting, and the time a file had when it was opened.
#include "Base/Rtl/Exe/Tests/ExeFileTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs disk files through the file manager on real files and compares two views: what a caller
// sees through Lock, and what reaches the disk, seen through a CExeIoSpy, SizeOnDisk or FileBytes.
// A test opens a file, writes or locks it and releases it. Settle must come between the release
// and a look at the final file, because writes, cuts and the close can still be under way when the
// release returns. Open and Lock wrap the manager's calls; a file from Open has to be released by
// the test.
class ExeFileDiskTest : public ExeFileFixture {
protected:
    // Asks the file system and not the manager, so a cut still to come shows as the old length. A
    // failed stat gives ~0, which matches no size expected here.
    uint64_t SizeOnDisk(const std::string& name) const {
        struct stat info = {};
        return stat(m_folder.Native(name).c_str(), &info) == 0 ? (uint64_t)info.st_size : ~0ull;
    }
    CExeDiskFile* Open(const std::string& name, unsigned flags, unsigned* error = nullptr) {
        return ExeFileDiskOpen(Path(name).c_str(), flags, error);
    }
    // Copies the content and unlocks at once, so the result outlives later writes and the release.
    // It also reads the byte just past the content, which the buffer must therefore have.
    static Bytes Lock(CExeDiskFile* file) {
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)ExeFileDiskLock(file, &bytes);
        Bytes content(data, data + bytes);
        EXPECT_EQ(data[bytes], 0); // text is terminated
        ExeFileUnlock(data);
        return content;
    }
};

// In the tables below, a flush or close with this value in place of a length leaves the file's
// length alone.
constexpr uint64_t NO_CUT = IO_FILE_DONT_TRUNCATE;

} // namespace

TEST_F(ExeFileDiskTest, RewritesIssueTheirWritesFlushesAndCutsInOrder) {
    struct RewriteCase {
        const char* what;
        size_t before, after;
        bool ordered;
        std::vector<ExeIoCall> calls; // from the write to the close
    };
    // Growing in order from 100 to 150 first writes the 50 new bytes past the old end and flushes
    // them, and only then replaces the first 100, so the old content stays whole until the tail is
    // down. Shrinking in order to 60 writes first and lets the flush cut at 60. Not ordered, there
    // is no flush and the close makes the cut.
    const RewriteCase cases[] = {
        {"ordered, growing",
         100,
         150,
         true,
         {{'w', 100, 50, false}, {'f', NO_CUT, 0, false}, {'w', 0, 100, false}, {'c', NO_CUT, 0, false}}},
        {"ordered, shrinking",
         100,
         60,
         true,
         {{'w', 0, 60, false}, {'f', 60, 0, false}, {'c', NO_CUT, 0, false}}},
        {"ordered, same size", 100, 100, true, {{'w', 0, 100, false}, {'c', NO_CUT, 0, false}}},
        {"ordered, from empty", 0, 70, true, {{'w', 0, 70, false}, {'c', NO_CUT, 0, false}}},
        {"not ordered, shrinking", 100, 60, false, {{'w', 0, 60, false}, {'c', 60, 0, false}}},
        {"not ordered, growing", 100, 150, false, {{'w', 0, 150, false}, {'c', NO_CUT, 0, false}}},
        {"to nothing", 100, 0, false, {{'c', 0, 0, false}}},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_folder.WriteFile("file.dat", std::string(c.before, 'o'));
        CExeIoSpy spy;
        const unsigned flags =
            FILE_OPEN_READ | FILE_OPEN_WRITE | (c.ordered ? (unsigned)FILE_OPEN_ORDERED_REWRITE : 0u);
        CExeDiskFile* file = Open("file.dat", flags);
        ASSERT_NE(file, nullptr);
        // This lock returns the old content, so its read is over before the spy is cleared and
        // cannot turn up among the calls compared below.
        EXPECT_EQ(Lock(file), Bytes(c.before, 'o'));
        spy.Clear();
        const Bytes content(c.after, 'n');
        ExeFileDiskWrite(file, content.data(), (unsigned)content.size(), c.ordered);
        EXPECT_EQ(Lock(file), content); // seen at once, whatever the disk holds yet
        ExeFileDiskRelease(file);
        // The close is the last call of each row, and the spy's list is complete only once it has
        // been made.
        Settle();
        const std::vector<ExeIoCall> calls = spy.Calls();
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls[i].kind, c.calls[i].kind);
            EXPECT_EQ(calls[i].offset, c.calls[i].offset);
            EXPECT_EQ(calls[i].bytes, c.calls[i].bytes);
        }
        EXPECT_EQ(FileBytes("file.dat"), content);
    }
}

TEST_F(ExeFileDiskTest, NotOrderedShrinkStaysLongUntilClosed) {
    m_folder.WriteFile("file.dat", std::string(100, 'o'));
    CExeDiskFile* file = Open("file.dat", FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    const Bytes content(60, 'n');
    ExeFileDiskWrite(file, content.data(), 60, false);
    // True whether or not the write has landed: 60 bytes over the first part of a file of 100 do
    // not change its length, and the cut waits for the close.
    EXPECT_EQ(SizeOnDisk("file.dat"), 100u);
    ExeFileDiskRelease(file);
    Settle();
    EXPECT_EQ(SizeOnDisk("file.dat"), 60u);
    EXPECT_EQ(FileBytes("file.dat"), content);
}

TEST_F(ExeFileDiskTest, SharedOpensReadOnceAndSeeEachOthersWrites) {
    m_folder.WriteFile("file.dat", std::string(3000, 'r'));
    m_folder.WriteFile("empty.dat", "");
    CExeIoSpy spy;
    CExeDiskFile* first = Open("file.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    // Paths are matched without regard to case, so this gives the object already open.
    CExeDiskFile* second = Open("FILE.DAT", FILE_OPEN_READ);
    CExeDiskFile* empty = Open("empty.dat", FILE_OPEN_READ);
    ASSERT_TRUE(first && second && empty);
    EXPECT_EQ(first, second);
    EXPECT_EQ(spy.Count('r'), 1u); // one read for both; none for the empty file
    EXPECT_TRUE(ExeFileDiskIsReady(empty));
    EXPECT_EQ(Lock(second), Bytes(3000, 'r'));
    EXPECT_EQ(Lock(empty), Bytes());
    const Bytes content(10, 'w');
    ExeFileDiskWrite(first, content.data(), 10, false);
    EXPECT_EQ(Lock(second), content);
    // Each open counts as a reference, so the shared object is released twice, through two equal
    // pointers.
    ExeFileDiskRelease(first);
    ExeFileDiskRelease(second);
    ExeFileDiskRelease(empty);
}

TEST_F(ExeFileDiskTest, FailedFlushIsLoggedAtError) {
    m_folder.WriteFile("file.dat", std::string(100, 'o'));
    CExeIoSpy spy;
    // Going from 100 to 60 bytes in order needs a flush that cuts at 60, which is the call made to
    // fail.
    spy.failCuts = true;
    CExeDiskFile* file = Open("file.dat", FILE_OPEN_WRITE | FILE_OPEN_ORDERED_REWRITE);
    ASSERT_NE(file, nullptr);
    CLogRecorder log;
    const Bytes content(60, 'n');
    ExeFileDiskWrite(file, content.data(), 60, true);
    ExeFileDiskRelease(file);
    Settle();
    EXPECT_EQ(log.Count(LOG_ERROR, "ExeFileDiskWrite: flushing '"), 1u);
    const Bytes onDisk = FileBytes("file.dat");
    // With the cut failed the file may still be longer than 60 bytes, so only the new content at
    // its start is compared.
    ASSERT_GE(onDisk.size(), 60u);
    EXPECT_EQ(Bytes(onDisk.begin(), onDisk.begin() + 60), content);
}

TEST_F(ExeFileDiskTest, OpenCodesAndFilesTooLargeToHold) {
    unsigned error = 0;
    EXPECT_EQ(Open("missing.dat", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);

    const std::string huge = m_folder.Native("huge.dat");
    m_folder.WriteFile("huge.dat", "");
    // truncate lengthens the file to one byte over the limit without writing that many bytes.
    ASSERT_EQ(truncate(huge.c_str(), (off_t)EXE_BUFFER_MAX_BYTES + 1), 0);
    CLogRecorder log;
    EXPECT_EQ(Open("huge.dat", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_ACCESS);
    EXPECT_EQ(log.Count(LOG_ERROR, "more than can be read into memory"), 1u);
    // Writing needs no buffer of the old content: allowed, and nothing is cut.
    CExeDiskFile* file = Open("huge.dat", FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    // The path is already open for writing, but sharing that object does not get a reader round
    // the size limit.
    EXPECT_EQ(Open("huge.dat", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_ACCESS);
    ExeFileDiskRelease(file);
    Settle();
    EXPECT_EQ(SizeOnDisk("huge.dat"), (uint64_t)EXE_BUFFER_MAX_BYTES + 1);
}

TEST_F(ExeFileDiskTest, DeletingAndTheTimeAtOpen) {
    m_folder.WriteFile("file.dat", "content");
    struct stat info = {};
    ASSERT_EQ(stat(m_folder.Native("file.dat").c_str(), &info), 0);
    // stat counts from 1970, the file manager in units of 100 ns from 1601, 11644473600 seconds
    // earlier. Second 1 of 1970 becomes 116444736010000000.
    const uint64_t fileTime =
        ((uint64_t)info.st_mtim.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)info.st_mtim.tv_nsec / 100;
    CExeDiskFile* file = Open("file.dat", FILE_OPEN_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ExeFileGetTime(ExeFileOf(file)), fileTime);
    unsigned error = 0;
    EXPECT_FALSE(ExeFileDiskDelete(Path("file.dat").c_str(), &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    ExeFileDiskRelease(file);
    Settle(); // the object goes with its read
    EXPECT_TRUE(ExeFileDiskDelete(Path("file.dat").c_str(), &error));
    // Success sets the code to 0, clearing the sharing error of the first attempt.
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(ExeFileDiskDelete(Path("file.dat").c_str(), &error));
    // Deleting a file that is gone reports an access error, while opening a missing one reports
    // not found.
    EXPECT_EQ(error, (unsigned)FILE_ERROR_ACCESS);
}
