// StoreFileTest.cpp: the store's content-file table: one download per file, one ready broadcast, retries
// of files that cannot be opened yet, the region filter and the release.
#include "Vq/Download/DnLocal.h"
#include "Vq/Ui/Store/Tests/StoreTestWorld.h"

#include <algorithm>

namespace {

class StoreFileTest : public StoreTestWorld {};

constexpr uint32_t STORE_TEST_FILE = 0x10101; // entry 1's picture in the fixture rows

TEST_F(StoreFileTest, OneFileAskedEveryFrameQueuesOnceAndIsAnnouncedOnce) {
    // Not in the archive yet: nothing opens, and each frame tries again.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(StoreFileRequest(STORE_TEST_FILE, 0), 0u);
    EXPECT_EQ(m_queued, std::vector<uint32_t>{STORE_TEST_FILE});
    EXPECT_TRUE(m_opened.empty());

    // Arrived but not resident: opened once, not ready.
    m_openable.insert(STORE_TEST_FILE);
    EXPECT_EQ(StoreFileRequest(STORE_TEST_FILE, 0), 0u);
    EXPECT_EQ(StoreFileRequest(STORE_TEST_FILE, 0), 0u);
    EXPECT_EQ(m_opened, std::vector<uint32_t>{STORE_TEST_FILE});

    m_resident.insert(STORE_TEST_FILE);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(StoreFileRequest(STORE_TEST_FILE, 0), 1u);
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_FILE_READY, STORE_TEST_FILE, 0}};
    EXPECT_EQ(m_heard, expected);
    EXPECT_EQ(m_queued.size(), 1u);
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(m_closed.empty()); // kept open until the release
    EXPECT_EQ(StoreFileRequest(0, 0), 0u);
    EXPECT_EQ(m_queued.size(), 1u);
}

TEST_F(StoreFileTest, ReleasingClosesTheOpenFilesAndForgetsThemAll) {
    m_openable = {1, 2, 3};
    m_resident = {2, 3};
    EXPECT_EQ(StoreFileRequest(1, 0), 0u); // open, not ready
    EXPECT_EQ(StoreFileRequest(2, 1), 1u); // closed when ready
    EXPECT_EQ(StoreFileRequest(3, 0), 1u); // ready, kept open
    EXPECT_EQ(StoreFileRequest(4, 0), 0u); // cannot be opened
    EXPECT_EQ(m_closed, std::vector<uint32_t>{2});
    EXPECT_EQ(StoreFileCount(), 4u);
    StoreFileReleaseAll();
    std::sort(m_closed.begin(), m_closed.end());
    EXPECT_EQ(m_closed, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(StoreFileCount(), 0u);
    // The next store starts anew: the file is queued again.
    m_queued.clear();
    EXPECT_EQ(StoreFileRequest(2, 0), 1u);
    EXPECT_EQ(m_queued, std::vector<uint32_t>{2});
}

TEST_F(StoreFileTest, ABatchOfIdsCountsTheResidentOnesAcrossItsHashBatches) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 150; ++id) {
        ids.push_back(id % 10 ? id : 0); // ids of 0 are skipped
        m_openable.insert(id);
        if (id % 3) m_resident.insert(id);
    }
    // 1..150 without the tens (135 files), of which those not divisible by 3 are resident: 135 - 45 = 90.
    EXPECT_EQ(StoreFileRequestIds(ids.data(), (unsigned)ids.size(), 0), 90u);
    EXPECT_EQ(m_queued.size(), 135u);
    EXPECT_EQ(Heard(STORE_MSG_FILE_READY), 90u);
    EXPECT_EQ(StoreFileRequestIds(ids.data(), (unsigned)ids.size(), 0), 90u);
    EXPECT_EQ(m_queued.size(), 135u);
    EXPECT_EQ(Heard(STORE_MSG_FILE_READY), 90u);
    EXPECT_EQ(StoreFileRequest(149, 0), 1u);
    EXPECT_EQ(StoreFileRequest(150, 0), 0u);
}

TEST_F(StoreFileTest, ACategorysProductsOfOtherRegionsAreNeverRequested) {
    m_territory = 2;
    m_language = 4; // region 4
    StoreFileRequestEntry(0);
    // The fixture's regional copies 0-5, 7-12 and 31-36 are in regions 1 to 6: only the fourth of each.
    for (uint32_t entry : {0u, 1u, 2u, 4u, 5u, 7u, 12u, 31u, 33u})
        EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10100 + entry), 0) << entry;
    for (uint32_t entry : {3u, 10u, 34u, 6u, 14u, 19u, 64u}) // the fourth copies, and the regionless rows
        EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10100 + entry), 1) << entry;
    EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10200 + 3), 1);
    EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10100 + 50), 0); // category 1

    m_queued.clear();
    StoreFileRequestEntry(1);
    StoreFileRequestEntry(1); // every frame: each file is queued once
    EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10100 + 50), 1);
    EXPECT_EQ(std::count(m_queued.begin(), m_queued.end(), 0x10100 + 3), 0);
    StoreFileRequestEntry(2); // no such category
}

// The download goes through the real downloader to its file client: one request, high priority, once.
TEST_F(StoreFileTest, TheFirstRequestAsksTheDownloadersFileClientOnceAtHighPriority) {
    static std::vector<std::pair<std::vector<uint32_t>, unsigned>> s_asked;
    s_asked.clear();
    static const DnFileClient client = {
        [](const uint32_t* ids, unsigned count, unsigned flags) {
            s_asked.push_back({std::vector<uint32_t>(ids, ids + count), flags});
            return (uint32_t)s_asked.size();
        },
        [] { return 0u; },
        [](uint32_t) {},
        [](uint32_t) { return FILECLI_STATE_CONNECTED; },
        [](FcProgress*) { return FILECLI_STATE_CONNECTED; },
        [](uint32_t*) { return FILECLI_STATE_CONNECTED; },
        [] { return 0u; },
        [](uint32_t) {},
        [](unsigned) {},
        [] {},
        [](uint32_t) {},
        [](uint32_t, uint32_t*, NetAddr*) { return false; },
        [](NetAddr*) { return false; },
    };
    DnTestSetFileClient(&client);
    StoreCalls calls = Calls();
    calls.queueFile = StoreRealCalls().queueFile;
    StoreTestSetCalls(&calls);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(StoreFileRequest(STORE_TEST_FILE, 0), 0u);
    StoreFileReleaseAll();
    StoreTestSetCalls(&Calls());
    DnTestSetFileClient(nullptr);
    ASSERT_EQ(s_asked.size(), 1u);
    EXPECT_EQ(s_asked[0].first, std::vector<uint32_t>{STORE_TEST_FILE});
    EXPECT_EQ(s_asked[0].second, 2u); // the file client's high priority
}

} // namespace
