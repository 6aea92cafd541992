// DnTrackTest.cpp: the progress tracker on the fake clock with scripted file-client counters: a value that
// only moves forward, follows the bytes of the files as the server announces them and reaches 4096 only once
// every file is expanded, the hold at zero, the first guess of the bytes to come, the rate and its fall when
// the transfer stalls, and the phases.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"
#include "Vq/Download/Tests/DnFakeClient.h"

#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Shown {
    uint32_t change, percent, value, phase, bytes, rate;
    int32_t filesLeft;
};

Shown Read(const FcProgress& p, int32_t state = FILECLI_STATE_CONNECTED) {
    Shown s{};
    ITrackGetState(state, &p, &s.change, &s.percent, &s.value, &s.phase, &s.bytes, &s.rate, &s.filesLeft);
    return s;
}

class DnTrack : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClockFakeStart(0xFFFFF000u, 0); // the tick wraps during the tests
        DnFakeClient::Install();
        DownloadSetEnabled(1);
    }
    void TearDown() override {
        ITrackEnd();
        DnFakeClient::Remove();
        PlatClockFakeStop();
    }
    // Starts tracking from the fake's current counters.
    static void Begin(const FcProgress& start, uint32_t hold = 0) {
        DnFakeClient::Get().progress = start;
        ITrackBegin(hold, 0);
    }
};

TEST_F(DnTrack, ValueOnlyRisesAndReachesFullOnlyOnceEveryFileIsExpanded) {
    FcProgress p{};
    p.totalFileCount = 20;
    Begin(p);
    uint32_t last = 0;
    // Each 50 ms one more file of 8,000 bytes arrives; expansion lags three files behind.
    for (uint32_t n = 1; n <= 20; ++n) {
        PlatClockFakeAdvance(50);
        p.downloadIndex = n;
        p.totalBytes = n * 8000;
        p.bloatIndex = n >= 3 ? n - 3 : 0;
        const Shown s = Read(p);
        EXPECT_GE(s.value, last) << n;
        EXPECT_LT(s.value, 4096u) << n;
        EXPECT_EQ(s.phase, n < 20 ? DOWNLOAD_PHASE_DOWNLOADING : DOWNLOAD_PHASE_DECOMPRESSING) << n;
        EXPECT_EQ(s.filesLeft, (int32_t)(20 - p.bloatIndex));
        EXPECT_EQ(s.bytes, n * 8000);
        last = s.value;
    }
    EXPECT_GT(last, 3000u); // the bytes paid for most of the way
    for (uint32_t b = 18; b <= 20; ++b) {
        PlatClockFakeAdvance(50);
        p.bloatIndex = b;
        const Shown s = Read(p);
        EXPECT_GE(s.value, last);
        last = s.value;
    }
    const Shown done = Read(p);
    EXPECT_EQ(done.value, 4096u);
    EXPECT_EQ(done.percent, 100u);
    EXPECT_EQ(done.phase, DOWNLOAD_PHASE_LOADING);
    EXPECT_EQ(done.filesLeft, 0);
}

TEST_F(DnTrack, HoldAtZeroKeepsZeroAndNoFileCountUntilReleased) {
    FcProgress p{};
    p.totalFileCount = 4;
    Begin(p, 1);
    p.downloadIndex = 3;
    p.totalBytes = 500000;
    PlatClockFakeAdvance(100);
    Shown s = Read(p);
    EXPECT_EQ(s.percent, 0u);
    EXPECT_EQ(s.value, 0u);
    EXPECT_EQ(s.filesLeft, -1);
    EXPECT_EQ(s.bytes, 500000u); // bytes and rate are shown all the same
    ITrackReleaseHold();
    PlatClockFakeAdvance(100);
    s = Read(p);
    EXPECT_GT(s.value, 0u);
    EXPECT_EQ(s.filesLeft, 4);
}

TEST_F(DnTrack, FilesAllPresentLocallyStillReachFull) {
    FcProgress p{};
    p.totalFileCount = 5;
    Begin(p);
    p.downloadIndex = p.presentCount = 5;
    Shown s = Read(p);
    EXPECT_LT(s.value, 4096u); // nothing expanded yet
    EXPECT_EQ(s.phase, DOWNLOAD_PHASE_DECOMPRESSING);
    p.bloatIndex = 5;
    s = Read(p);
    EXPECT_EQ(s.value, 4096u);
    EXPECT_EQ(s.phase, DOWNLOAD_PHASE_LOADING);
    EXPECT_EQ(s.bytes, 0u);
}

TEST_F(DnTrack, BeforeTheFirstFileTheGuessIsFifteenKilobytesAFilePlusTheListToCome) {
    // Ten files to come: 10 x 15,360 + 131,072 = 284,672 bytes, so one step of 4095 is worth 70 bytes.
    FcProgress p{};
    p.totalFileCount = 10;
    Begin(p);
    p.totalBytes = 69;
    EXPECT_EQ(Read(p).value, 0u);
    p.totalBytes = 70;
    EXPECT_EQ(Read(p).value, 1u);
}

TEST_F(DnTrack, RateFollowsTheSamplesAndFallsWhenTheTransferStalls) {
    FcProgress p{};
    p.totalFileCount = 1000;
    Begin(p);
    uint32_t rate = 0;
    for (uint32_t n = 1; n <= 8; ++n) {
        PlatClockFakeAdvance(100);
        p.totalBytes = n * 5120;
        rate = Read(p).rate;
    }
    EXPECT_EQ(rate, 51200u);
    PlatClockFakeAdvance(200); // twice the usual gap: not yet a stall
    EXPECT_EQ(Read(p).rate, 51200u);
    PlatClockFakeAdvance(700);
    const uint32_t stalled = Read(p).rate; // 700 ms counted beyond the usual gaps: 35,840 B in 1,400 ms
    EXPECT_EQ(stalled, 25600u);
    PlatClockFakeAdvance(5000);
    EXPECT_LT(Read(p).rate, stalled);
}

TEST_F(DnTrack, RateOfAFastTransferDoesNotWrap) {
    FcProgress p{};
    p.totalFileCount = 1000;
    Begin(p);
    uint32_t rate = 0;
    for (uint32_t n = 1; n <= 8; ++n) {
        PlatClockFakeAdvance(100);
        p.totalBytes = n * 1000000; // 10 MB/s: seven gaps hold 7 MB
        rate = Read(p).rate;
    }
    EXPECT_EQ(rate, 10000000u);
}

TEST_F(DnTrack, PhasesByFileClientState) {
    struct Case {
        int32_t state;
        uint32_t phase;
        int32_t filesLeft;
    };
    const Case cases[] = {
        {FILECLI_STATE_LOOKUP, DOWNLOAD_PHASE_CONNECTING, -1},
        {FILECLI_STATE_CONNECTING, DOWNLOAD_PHASE_CONNECTING, -1},
        {FILECLI_STATE_CONNECTED, DOWNLOAD_PHASE_DOWNLOADING, 3},
        {FILECLI_STATE_CONNECT_FAILURE, DOWNLOAD_PHASE_FAILED, -1},
    };
    FcProgress p{};
    p.totalFileCount = 3;
    Begin(p);
    for (const Case& c : cases) {
        const Shown s = Read(p, c.state);
        EXPECT_EQ(s.phase, c.phase) << c.state;
        EXPECT_EQ(s.filesLeft, c.filesLeft) << c.state;
    }
    p.busy = 1; // files left are unknown while a task is not expanded
    EXPECT_EQ(Read(p).filesLeft, -1);
}

TEST_F(DnTrack, ChangeValueMovesWithWhatIsShown) {
    FcProgress p{};
    p.totalFileCount = 3;
    Begin(p);
    const uint32_t first = Read(p).change;
    EXPECT_EQ(Read(p).change, first);
    p.totalBytes = 10;
    EXPECT_NE(Read(p).change, first);
}

TEST_F(DnTrack, DisabledDownloadsReadFullAndLoading) {
    FcProgress p{};
    for (uint32_t hold : {0u, 1u}) {
        Begin(p, hold);
        DownloadSetEnabled(0);
        const Shown s = Read(p);
        EXPECT_EQ(s.percent, hold ? 0u : 100u);
        EXPECT_EQ(s.value, hold ? 0u : 4096u);
        EXPECT_EQ(s.phase, DOWNLOAD_PHASE_LOADING);
        EXPECT_EQ(s.filesLeft, -1);
        DownloadSetEnabled(1);
    }
}

TEST_F(DnTrack, ArchiveIsFlushedEveryFiveSecondsWhileTracking) {
    FcProgress p{};
    p.totalFileCount = 3;
    Begin(p);
    const unsigned atBegin = DnFakeClient::Get().flushes;
    PlatClockFakeAdvance(4999);
    Read(p);
    EXPECT_EQ(DnFakeClient::Get().flushes, atBegin);
    PlatClockFakeAdvance(1);
    Read(p);
    EXPECT_EQ(DnFakeClient::Get().flushes, atBegin + 1);
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
    ITrackBegin(0, 1);
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
}

} // namespace

namespace {

// A download as the file client reports it: the files one after the other, each announced with its size
// before its bytes come in chunks of 32,768, and expanded expandLag files behind the last one received.
// Calls seen(k, percent) after file k has been received (k from 1).
struct TrackDownload {
    std::vector<uint32_t> sizes;
    uint32_t expandLag;
};

template <typename FSeen> void RunTrackDownload(const TrackDownload& d, FSeen seen) {
    FcProgress p{};
    p.totalFileCount = (uint32_t)d.sizes.size();
    DnFakeClient::Get().progress = p;
    ITrackBegin(0, 0);
    for (uint32_t k = 0; k < d.sizes.size(); ++k) {
        p.currentSize = d.sizes[k];
        for (p.currentBytes = 0; p.currentBytes < p.currentSize;) {
            const uint32_t chunk = std::min(32768u, p.currentSize - p.currentBytes);
            p.currentBytes += chunk;
            p.totalBytes += chunk;
            PlatClockFakeAdvance(10);
            Read(p);
        }
        p.currentBytes = p.currentSize = 0;
        p.downloadIndex = k + 1;
        p.bloatIndex = k + 1 > d.expandLag ? k + 1 - d.expandLag : 0;
        PlatClockFakeAdvance(10);
        seen(k + 1, Read(p));
    }
}

} // namespace

TEST_F(DnTrack, TheValueFollowsTheBytesOfTheFilesTheServerAnnounces) {
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t ahead, behind; // how far the percentage may lead or trail the bytes' share after a file
    };
    std::vector<uint32_t> tableThenLarge = {300};
    tableThenLarge.insert(tableThenLarge.end(), 20, 2000000);
    const Case cases[] = {
        // Each file's size comes only with it: after a small first file the files still to come are taken
        // for the average of those seen, so the bar leads the bytes a little, and never stands near full.
        {"the dependency table, then twenty files of 2 MB", tableThenLarge, 10, 0},
        {"eight files of 4 KB", std::vector<uint32_t>(8, 4096), 0, 1},
        {"a hundred files of 50 KB", std::vector<uint32_t>(100, 50000), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        uint64_t total = 0, done = 0;
        for (uint32_t size : c.sizes) total += size;
        uint32_t last = 0;
        RunTrackDownload({c.sizes, 0}, [&](uint32_t k, const Shown& s) {
            done += c.sizes[k - 1];
            const uint32_t share = (uint32_t)(done * 100 / total);
            SCOPED_TRACE(testing::Message() << "after file " << k << " of " << c.sizes.size());
            EXPECT_LE(s.percent, share + c.ahead);
            EXPECT_GE(s.percent + c.behind, share);
            EXPECT_GE(s.percent, last);
            last = s.percent;
        });
        EXPECT_EQ(last, 100u);
    }
}

TEST_F(DnTrack, EveryByteReceivedShowsNinetyNineWhileTheLastFilesAreExpanded) {
    uint32_t percent = 0, phase = 0;
    RunTrackDownload({std::vector<uint32_t>(8, 4096), 3}, [&](uint32_t, const Shown& s) {
        percent = s.percent;
        phase = s.phase;
    });
    EXPECT_EQ(percent, 99u) << "the bytes are all in";
    EXPECT_EQ(phase, DOWNLOAD_PHASE_DECOMPRESSING);
    FcProgress p{};
    p.totalFileCount = p.downloadIndex = p.bloatIndex = 8;
    p.totalBytes = 8 * 4096;
    EXPECT_EQ(Read(p).percent, 100u);
    EXPECT_EQ(Read(p).phase, DOWNLOAD_PHASE_LOADING);
}
