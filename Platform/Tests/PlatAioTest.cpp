// PlatAioTest.cpp: transfers on the I/O threads and on the caller's thread posted to a completion queue,
// short reads at the end of a file, errors, the refusal seam, stopping and restarting the threads, and
// the descriptor calls.
#include "Platform/Aio/PlatAio.h"

#include "Platform/Aio/PlatAioLocal.h"
#include "Platform/Error/PlatError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file in a fresh folder under /tmp, removed with the folder.
class PlatAioTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/PlatAioTest.XXXXXX";
        // A failed assertion leaves SetUp at once; m_file is then still -1, which TearDown checks
        // for.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/data.bin";
        m_file = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(m_file, 0);
        m_port.Open();
    }
    // The order matters: the refusal seam is taken out, then the threads are stopped, which runs
    // what is still queued. Only then may the queue and the descriptor those transfers use be
    // closed.
    void TearDown() override {
        PlatAioTestSetRefuse(nullptr);
        PlatAioStop();
        m_port.Close();
        if (m_file >= 0) close(m_file);
        std::error_code error;
        // The overload with an error code does not throw, so a failed removal cannot upset the
        // teardown.
        std::filesystem::remove_all(m_folder, error);
    }

    // Builds a transfer on the test's file that reports to m_port. The tests pass the address of
    // the variable being initialised as op, so a completion leads back to its request; only the
    // address is used before the object is ready.
    PlatAioRequest Request(bool write, void* buffer, uint32_t bytes, uint64_t offset, void* op) {
        PlatAioRequest request = {};
        request.port = &m_port;
        request.key = this;
        request.op = op;
        request.file = m_file;
        request.write = write;
        request.buffer = buffer;
        request.bytes = bytes;
        request.offset = offset;
        return request;
    }
    // The next completion, waiting a minute at most.
    PlatCompletion Next() {
        PlatCompletion entry = {};
        EXPECT_TRUE(m_port.Wait(60000, &entry));
        return entry;
    }
    std::string Contents() {
        // The size comes from seeking to the end, and pread then reads from offset 0 whatever the
        // file position is.
        std::string text(lseek(m_file, 0, SEEK_END), '\0');
        EXPECT_EQ(pread(m_file, text.data(), text.size(), 0), (ssize_t)text.size());
        return text;
    }

    std::string m_folder;
    std::string m_path;
    int m_file = -1;
    CPlatCompletionQueue m_port;
};

} // namespace

TEST_F(PlatAioTest, TransfersArePostedWithTheirKeyOperationAndCount) {
    for (unsigned flags : {0u, PLAT_AIO_NOW}) {
        SCOPED_TRACE(flags);
        // Each pass starts with an empty file, so the second cannot succeed on bytes the first one
        // wrote.
        ASSERT_EQ(ftruncate(m_file, 0), 0);
        char first[] = "first", second[] = "second";
        PlatAioRequest a = Request(true, first, 5, 0, &a);
        // Starting at 100 leaves a gap behind the five bytes of the first write, which must read
        // as zeros.
        PlatAioRequest b = Request(true, second, 6, 100, &b);
        ASSERT_EQ(PlatAioStart(&a, flags), 0u);
        ASSERT_EQ(PlatAioStart(&b, flags), 0u);
        unsigned seen = 0;
        for (int i = 0; i < 2; ++i) {
            const PlatCompletion entry = Next();
            EXPECT_EQ(entry.key, this);
            PlatAioRequest* done = (PlatAioRequest*)entry.op;
            ASSERT_TRUE(done == &a || done == &b);
            // The two completions may come in either order. Each request sets its own bit, so only
            // 1 | 2 = 3 shows that both arrived; the same one twice would leave 1 or 2.
            seen |= done == &a ? 1 : 2;
            EXPECT_EQ(entry.bytes, done->bytes);
            EXPECT_EQ(done->transferred, done->bytes);
            EXPECT_EQ(done->error, 0u);
        }
        EXPECT_EQ(seen, 3u);
        const std::string text = Contents();
        // The last write ends at 100 + 6 = 106, and the gap runs from 5 to 99, which is 95 bytes.
        ASSERT_EQ(text.size(), 106u);
        EXPECT_EQ(text.substr(0, 5), "first");
        EXPECT_EQ(text.substr(5, 95), std::string(95, '\0'));
        EXPECT_EQ(text.substr(100), "second");

        char back[6] = {};
        PlatAioRequest read = Request(false, back, 6, 100, &read);
        ASSERT_EQ(PlatAioStart(&read, flags), 0u);
        EXPECT_EQ(Next().bytes, 6u);
        EXPECT_EQ(std::string(back, 6), "second");
    }
}

TEST_F(PlatAioTest, ReadsStopAtTheEndAndErrorsAreReported) {
    ASSERT_EQ(pwrite(m_file, "0123456789", 10, 0), 10);
    const int readOnly = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    struct ReadCase {
        const char* name;
        bool write;
        int file;
        uint64_t offset;
        uint32_t bytes;
        uint32_t transferred;
        unsigned error;
    };
    // The file holds 10 bytes: a read of 8 at offset 6 gets the last 4, and one at 50 gets none.
    // Both count as success, so a short count is the only sign of the end.
    const ReadCase cases[] = {
        {"across the end", false, m_file, 6, 8, 4, 0},
        {"past the end", false, m_file, 50, 8, 0, 0},
        {"write through a read-only descriptor", true, readOnly, 0, 4, 0, PLAT_ERROR_INVALID_HANDLE},
        {"a closed descriptor", false, 1 << 20, 0, 4, 0, PLAT_ERROR_INVALID_HANDLE},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8] = {};
        PlatAioRequest request = Request(c.write, buffer, c.bytes, c.offset, &request);
        request.file = c.file;
        // Even the transfers that must fail are accepted here with 0; their error arrives in the
        // request, with the completion.
        ASSERT_EQ(PlatAioStart(&request, 0), 0u);
        EXPECT_EQ(Next().bytes, c.transferred);
        EXPECT_EQ(request.transferred, c.transferred);
        EXPECT_EQ(request.error, c.error);
    }
    EXPECT_EQ(std::string(Contents()), "0123456789"); // the refused write changed nothing
    close(readOnly);
}

namespace {

// Has no lock, which holds only as long as the seam is called on the thread that starts the
// request.
std::vector<uint64_t> s_seen; // offsets the seam was asked about, on the starting thread

// Refuses odd offsets. The added 3 makes the code differ from the plain constant, so the test can
// tell that PlatAioStart hands on the seam's own value.
unsigned RefuseOddOffsets(const PlatAioRequest* request) {
    s_seen.push_back(request->offset);
    return (request->offset & 1) ? PLAT_ERROR_NO_SYSTEM_RESOURCES + 3 : 0;
}

} // namespace

TEST_F(PlatAioTest, RefusedRequestsAreNeitherRunNorPosted) {
    s_seen.clear();
    PlatAioTestSetRefuse(RefuseOddOffsets);
    char data[] = "abcd";
    for (unsigned flags : {0u, PLAT_AIO_NOW}) {
        SCOPED_TRACE(flags);
        PlatAioRequest refused = Request(true, data, 4, 1, &refused);
        EXPECT_EQ(PlatAioStart(&refused, flags), PLAT_ERROR_NO_SYSTEM_RESOURCES + 3);
        PlatAioRequest started = Request(true, data, 4, 2, &started);
        EXPECT_EQ(PlatAioStart(&started, flags), 0u);
        EXPECT_EQ(Next().op, &started);
        PlatCompletion extra;
        // Wait with 0 does not block. The completion of the started request was taken just before,
        // so an entry found now would be a surplus one.
        EXPECT_FALSE(m_port.Wait(0, &extra)); // nothing for the refused one
    }
    // Offsets 1 and 2 in each of the two passes: the seam is asked once per request, in both
    // modes.
    EXPECT_EQ(s_seen, (std::vector<uint64_t>{1, 2, 1, 2}));
    // The write at 2 leaves two zero bytes in front. The length 6 is given because the text would
    // otherwise end at the first of them.
    EXPECT_EQ(Contents(), std::string("\0\0abcd", 6));
    // With the seam gone, offset 1, refused before, is accepted.
    PlatAioTestSetRefuse(nullptr);
    PlatAioRequest again = Request(true, data, 4, 1, &again);
    EXPECT_EQ(PlatAioStart(&again, 0), 0u);
    EXPECT_EQ(Next().op, &again);
}

TEST_F(PlatAioTest, StopRunsWhatIsQueuedAndTheThreadsComeBack) {
    // Several threads start many transfers at once; each block lands where it was asked to.
    constexpr unsigned THREADS = 4, PER_THREAD = 64, BLOCK = 512;
    // Both vectors get their full size before any transfer starts. Requests hold pointers into
    // them, and growing either one later would move what the threads are using.
    std::vector<std::vector<char>> blocks(THREADS * PER_THREAD, std::vector<char>(BLOCK));
    std::vector<PlatAioRequest> requests(THREADS * PER_THREAD);
    for (unsigned i = 0; i < blocks.size(); ++i) {
        // Blocks repeat their letter every 26, so block 0 and block 26 are both "A"; neighbours
        // always differ.
        memset(blocks[i].data(), 'A' + i % 26, BLOCK);
        requests[i] = Request(true, blocks[i].data(), BLOCK, (uint64_t)i * BLOCK, &requests[i]);
    }
    std::vector<std::thread> starters;
    for (unsigned t = 0; t < THREADS; ++t)
        starters.emplace_back([&, t] {
            // i & 7 is 0 for every eighth request, so each starter runs 8 of its 64 with
            // PLAT_AIO_NOW, and 32 of the 256 in total. Both ways are thus mixed on one file and
            // one queue.
            for (unsigned i = 0; i < PER_THREAD; ++i)
                EXPECT_EQ(PlatAioStart(&requests[t * PER_THREAD + i], (i & 7) ? 0 : PLAT_AIO_NOW), 0u);
        });
    for (std::thread& starter : starters) starter.join();
    PlatAioStop(); // returns once every queued transfer ran
    for (unsigned i = 0; i < requests.size(); ++i) {
        PlatCompletion entry;
        // No waiting is needed: after the stop all 256 completions must already be in the queue.
        ASSERT_TRUE(m_port.Wait(0, &entry)) << i;
        EXPECT_EQ(entry.bytes, BLOCK);
    }
    const std::string text = Contents();
    // 4 * 64 * 512 = 131072 bytes, without a gap, since block i starts at i * 512.
    ASSERT_EQ(text.size(), (size_t)THREADS * PER_THREAD * BLOCK);
    for (unsigned i = 0; i < requests.size(); ++i)
        ASSERT_EQ(text.substr((size_t)i * BLOCK, BLOCK), std::string(BLOCK, (char)('A' + i % 26))) << i;

    char back[4] = {};
    PlatAioRequest read = Request(false, back, 4, 0, &read);
    ASSERT_EQ(PlatAioStart(&read, 0), 0u); // threads started again
    EXPECT_EQ(Next().bytes, 4u);
    EXPECT_EQ(std::string(back, 4), "AAAA");
}

TEST_F(PlatAioTest, PostingToAClosedQueueLosesOnlyTheCompletion) {
    char data[] = "late";
    PlatAioRequest request = Request(true, data, 4, 0, &request);
    // Closed before the start, so the transfer has nowhere to post. The test therefore checks the
    // file and does not call Next, which would find no completion.
    m_port.Close();
    EXPECT_EQ(PlatAioStart(&request, PLAT_AIO_NOW), 0u);
    EXPECT_EQ(Contents(), "late");
}

TEST_F(PlatAioTest, DescriptorCalls) {
    ASSERT_EQ(PlatAioTruncate(m_file, 12345), 0u);
    uint64_t size = 0, time = 0;
    ASSERT_EQ(PlatAioGetInfo(m_file, &size, &time), 0u);
    EXPECT_EQ(size, 12345u);
    ASSERT_EQ(PlatAioTruncate(m_file, 100), 0u);
    EXPECT_EQ(PlatAioFlush(m_file), 0u);
    // 1 << 63 is one more than the largest signed 64-bit file offset, so the size has to be
    // refused.
    EXPECT_EQ(PlatAioTruncate(m_file, 1ull << 63), PLAT_ERROR_INVALID_PARAMETER);

    struct stat before = {};
    ASSERT_EQ(fstat(m_file, &before), 0);
    // 2001-01-01 00:00:00 UTC plus 1.2345678 s, as a file time.
    const uint64_t when = 126227808000000000ull + 12345678;
    // File times count 100 ns steps from 1601. The second part of the sum is 12345678 steps, or
    // 1.2345678 s, so the seconds since 1970 become 978307200 + 1 = 978307201 below.
    ASSERT_EQ(PlatAioSetWriteTime(m_file, when), 0u);
    ASSERT_EQ(PlatAioGetInfo(m_file, &size, &time), 0u);
    // The size left by the second truncation; setting the time must not change it.
    EXPECT_EQ(size, 100u);
    // Equality to the last step needs a file system that stores times at least as finely as 100
    // ns.
    EXPECT_EQ(time, when);
    struct stat after = {};
    ASSERT_EQ(fstat(m_file, &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 978307201);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec); // the access time stays
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);

    const unsigned sector = PlatAioSectorSize(m_file);
    EXPECT_GE(sector, 1u);
    // A power of two has a single bit set, so it shares none with the number below it: 512 & 511
    // is 0. Zero would pass this test too, which the check above rules out.
    EXPECT_EQ(sector & (sector - 1), 0u);

    // -1 is never a valid descriptor, so each call must turn the system's refusal into the same
    // error code.
    EXPECT_EQ(PlatAioFlush(-1), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(PlatAioGetInfo(-1, &size, &time), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(PlatAioSetWriteTime(-1, when), PLAT_ERROR_INVALID_HANDLE);
}
