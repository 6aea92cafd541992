// FcCliTest.cpp: the file client over a temporary archive: tasks expanded through the dependency table,
// requests by priority within the in-flight limit, shared files, cancelling and flushing, files checked,
// stored, parked and requested again. The current server is one without a socket whose writes are
// recorded; files are handed in as the protocol would; the archive work runs on the timer thread, awaited
// through its test handshake.
#include "Net/FileCli/Tests/FcCliTestSupport.h"

#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Prop.h"

#include <condition_variable>

namespace {

TEST_F(FcCliTest, ThirtyTwoInFlightInBatchesOfSixteen) {
    std::vector<uint32_t> table = {0};
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 40; ++i) {
        AddEntry(table, FileOf(0x2000 + i), 0x2000 + i, {});
        bases.push_back(0x2000 + i);
    }
    Start(table);
    const uint32_t task = FcRequestFiles(bases.data(), (unsigned)bases.size(), 1);
    Settle();
    EXPECT_EQ(RequestSizes(), (std::vector<unsigned>{16, 16}));

    // 15 arrive: 17 slots free would allow a batch only once 16 are free.
    for (uint32_t i = 0; i < 15; ++i) Deliver(FileOf(0x2000 + i));
    EXPECT_EQ(RequestSizes(), (std::vector<unsigned>{16, 16}));
    Deliver(FileOf(0x2000 + 15));
    EXPECT_EQ(RequestSizes(), (std::vector<unsigned>{16, 16, 8}));
    for (uint32_t i = 16; i < 40; ++i) Deliver(FileOf(0x2000 + i));
    ASSERT_TRUE(WaitDone(task));
    for (uint32_t i = 0; i < 40; ++i) EXPECT_TRUE(IsCurrent(FileOf(0x2000 + i), 0x2000 + i)) << i;
    FcProgress progress = {};
    EXPECT_EQ(FcGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.totalFileCount, 40u);
    EXPECT_EQ(progress.downloadIndex, 40u);
    EXPECT_EQ(progress.bloatIndex, 40u);
    EXPECT_EQ(progress.presentCount, 0u);
}

TEST_F(FcCliTest, RequestsFollowPriorityThenCreationAndSharedFilesLeaveOnce) {
    std::vector<uint32_t> table = {0};
    for (uint32_t base : {0x3001u, 0x3002u, 0x3003u, 0x3004u}) AddEntry(table, FileOf(base), base, {});
    Start(table, /*serverFirst=*/false);
    const uint32_t low[] = {0x3001, 0x3002};
    const uint32_t high[] = {0x3003};
    const uint32_t alsoLow[] = {0x3002, 0x3004};
    const uint32_t a = FcRequestFiles(low, 2, 0);
    const uint32_t b = FcRequestFiles(high, 1, 2);
    const uint32_t c = FcRequestFiles(alsoLow, 2, 0);
    MakeServerCurrent();
    Settle();
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{FileOf(0x3003), FileOf(0x3001), FileOf(0x3002), FileOf(0x3004)}));
    for (uint32_t base : {0x3001u, 0x3002u, 0x3003u, 0x3004u}) Deliver(FileOf(base));
    for (uint32_t task : {a, b, c}) EXPECT_TRUE(WaitDone(task)) << task;
    FcProgress progress = {};
    EXPECT_EQ(FcGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.totalFileCount, 4u);
}

TEST_F(FcCliTest, DependenciesComeFirstAndEachFileOnce) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0xA000), 0xA000, {0xB000});
    AddEntry(table, FileOf(0xB000), 0xB000, {0xC000});
    AddEntry(table, FileOf(0xC000), 0xC000, {});
    Start(table);
    const uint32_t roots[] = {0xA000, 0xB000};
    FcRequestFiles(roots, 2, 0);
    Settle();
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{FileOf(0xC000), FileOf(0xB000), FileOf(0xA000)}));

    const uint32_t alone[] = {0xA000};
    ClearSent();
    FcRequestFiles(alone, 1, FC_REQUEST_NO_DEPENDENCIES | 2);
    Settle();
    EXPECT_TRUE(Requested().empty()); // A is in flight already
}

TEST_F(FcCliTest, UnknownBaseIdsFinishAtOnceAndPresentFilesAreNotRequested) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0x4001), 0x4001, {});
    AddEntry(table, FileOf(0x4002), 0x4002, {});
    Store(FileOf(0x4002), 0x4002, Content(FileOf(0x4002)));
    Start(table);
    const uint32_t unknown[] = {0x7777};
    EXPECT_TRUE(WaitDone(FcRequestFiles(unknown, 1, 0)));
    const uint32_t both[] = {0x4001, 0x4002};
    const uint32_t task = FcRequestFiles(both, 2, 0);
    Settle();
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{FileOf(0x4001)}));
    Deliver(FileOf(0x4001));
    EXPECT_TRUE(WaitDone(task));
}

TEST_F(FcCliTest, CancellingTheLastTaskFlushesAndReleasesWhatTheServerWillNotSend) {
    struct Case {
        const char* name;
        int answerIndex; // the file the server's flush answer names; -1: one not in flight
        uint32_t firstAgain;
        unsigned requestedAgain; // the first batch; 3 still in flight leave no room for a second
    };
    const Case cases[] = {{"after the third", 2, 3, 16}, {"none in flight", -1, 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> table = {0};
        std::vector<uint32_t> bases;
        for (uint32_t i = 0; i < 20; ++i) {
            AddEntry(table, FileOf(0x5000 + i), 0x5000 + i, {});
            bases.push_back(0x5000 + i);
        }
        Start(table);
        const uint32_t task = FcRequestFiles(bases.data(), 20, 1);
        Settle();
        ASSERT_EQ(Requested().size(), 20u);
        ClearSent();
        FcCancelTask(task);
        FcCancelTask(task); // gone: nothing more
        EXPECT_EQ(Flushes(), 1u);
        FcOnFlushed(c.answerIndex < 0 ? 0x999 : FileOf(0x5000 + (uint32_t)c.answerIndex));

        // A new task for the same files asks again for every file the server no longer holds for us.
        ClearSent();
        FcRequestFiles(bases.data(), 20, 1);
        Settle();
        ASSERT_EQ(Requested().size(), c.requestedAgain);
        EXPECT_EQ(Requested()[0], FileOf(0x5000 + c.firstAgain));
        Stop();
    }
}

TEST_F(FcCliTest, FilesThatNeverCameDoNotHoldUpALaterOne) {
    std::vector<uint32_t> table = {0};
    for (uint32_t i = 0; i < 3; ++i) AddEntry(table, FileOf(0x5100 + i), 0x5100 + i, {});
    Start(table);
    const uint32_t two[] = {0x5100, 0x5101};
    FcCancelTask(FcRequestFiles(two, 2, 2));
    FcOnFlushed(0); // the server delivered none of them
    const uint32_t later = 0x5102;
    const uint32_t task = FcRequestFiles(&later, 1, 0);
    Settle();
    Deliver(FileOf(later));
    EXPECT_TRUE(WaitDone(task));
    EXPECT_TRUE(IsCurrent(FileOf(later), later));
}

TEST_F(FcCliTest, AWrongCheckWordAsksForTheWholeFileAndTwiceDropsTheServer) {
    // The archive holds version 1 of the base; the table names version 2, sent as a delta against 1.
    const uint32_t base = 0x6000, v1 = 0x6001, v2 = 0x6002;
    Store(v1, base, Content(v1));
    std::vector<uint32_t> table = {0};
    AddEntry(table, v2, base, {});
    Start(table);
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    Settle();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].oldFileId, v1);
    EXPECT_TRUE(Exists(v1 | 0x80000000u)); // retired, kept as the delta base
    EXPECT_FALSE(Exists(v1));

    ClearSent();
    Deliver(v2, /*wrongCheck=*/true, v1);
    ASSERT_TRUE(WaitFor([&] { return !Sent().empty(); }));
    EXPECT_EQ(Sent()[0].fileId, v2);
    EXPECT_EQ(Sent()[0].oldFileId, 0u); // in full
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTED);

    Deliver(v2, /*wrongCheck=*/true);
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() != FILECLI_STATE_CONNECTED; }));

    ClearSent();
    MakeServerCurrent();
    Settle();
    ASSERT_EQ(Requested(), (std::vector<uint32_t>{v2}));
    Deliver(v2);
    ASSERT_TRUE(WaitDone(task));
    EXPECT_TRUE(IsCurrent(v2, base));
    EXPECT_FALSE(Exists(v1 | 0x80000000u)); // storing the new version deletes the retired ones
    EXPECT_FALSE(Exists(base | 0x80000000u));
}

TEST_F(FcCliTest, ADeltaAgainstTheRetiredVersionIsStored) {
    const uint32_t base = 0x6100, v1 = 0x6101, v2 = 0x6102;
    Store(v1, base, Content(v1));
    std::vector<uint32_t> table = {0};
    AddEntry(table, v2, base, {});
    Start(table);
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    Settle();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].oldFileId, v1);
    Deliver(v2, false, v1);
    ASSERT_TRUE(WaitDone(task));
    EXPECT_TRUE(IsCurrent(v2, base));
    EXPECT_EQ(Read(v2), Content(v2));
}

TEST_F(FcCliTest, MinimumPriorityOneParksPriorityZeroUntilTheNextStart) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0x7001), 0x7001, {});
    Start(table);
    FcSetWorkMode(1);
    const uint32_t base = 0x7001;
    FcRequestFiles(&base, 1, 0);
    Settle();
    Deliver(FileOf(0x7001));
    Settle();
    EXPECT_TRUE(ExistsStream(FileOf(0x7001), 255));
    EXPECT_FALSE(IsCurrent(FileOf(0x7001), 0x7001));
    Stop();

    // The next start finds the parked data: nothing is downloaded and the file is stored.
    Start(table);
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    ASSERT_TRUE(WaitDone(task));
    EXPECT_TRUE(Requested().empty());
    EXPECT_TRUE(IsCurrent(FileOf(0x7001), 0x7001));
    EXPECT_EQ(Read(FileOf(0x7001)), Content(FileOf(0x7001)));
    FcProgress progress = {};
    FcGetProgress(&progress);
    EXPECT_EQ(progress.presentCount, 1u);
}

TEST_F(FcCliTest, ParkedDataOfAShutDownIsStoredWithoutDownloadOnTheNextStart) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0x7101), 0x7101, {});
    // A long expansion waits in gentle mode, so the received data is still in memory at the shut-down.
    SetBloatFlags(2);
    Start(table);
    FcSetWorkMode(0x40000000);
    const uint32_t base = 0x7101;
    FcRequestFiles(&base, 1, 2);
    Settle();
    Deliver(FileOf(0x7101));
    EXPECT_FALSE(ExistsStream(FileOf(0x7101), 255));
    Stop();
    EXPECT_TRUE(ExistsStream(FileOf(0x7101), 255));

    Start(table);
    ASSERT_TRUE(WaitDone(FcRequestFiles(&base, 1, 0)));
    EXPECT_TRUE(Requested().empty());
    EXPECT_EQ(Read(FileOf(0x7101)), Content(FileOf(0x7101)));
}

TEST_F(FcCliTest, AFileForTheClientContextIsParkedWhenThereIsNone) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0x7301), 0x7301, {});
    SetBloatFlags(1); // a map: expanded only on the client's event context, which a headless run lacks
    Start(table);
    const uint32_t base = 0x7301;
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    Settle();
    Deliver(FileOf(0x7301));
    EXPECT_TRUE(ExistsStream(FileOf(0x7301), 255));
    EXPECT_FALSE(IsCurrent(FileOf(0x7301), 0x7301));
    EXPECT_EQ(FcGetTaskState(task), FILECLI_STATE_CONNECTED);
}

TEST_F(FcCliTest, AShortParkedTrailerIsDeletedAndTheFileRequested) {
    std::vector<uint32_t> table = {0};
    AddEntry(table, FileOf(0x7201), 0x7201, {});
    // A trailer that claims 1000 stored bytes behind 4.
    std::vector<uint8_t> saved = {1, 2, 3, 4, 0, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0};
    WriteStream(FileOf(0x7201), 255, saved);
    Start(table);
    const uint32_t base = 0x7201;
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !Requested().empty(); }));
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{FileOf(0x7201)}));
    EXPECT_FALSE(ExistsStream(FileOf(0x7201), 255));
    Deliver(FileOf(0x7201));
    EXPECT_TRUE(WaitDone(task));
}

TEST_F(FcCliTest, TheDependencyTableIsFetchedWhenTheArchiveLacksItAndRefetchedWhenBroken) {
    struct Case {
        const char* name;
        bool stored;       // a broken table in the archive first
        bool brokenFirst;  // the first download is malformed
    };
    const Case cases[] = {{"absent", false, false}, {"broken in the archive", true, false},
                          {"broken download", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id : {DEP_FILE, FC_BASE_DEP_TABLE, FileOf(0x8001), 0x8001u}) FileDelete(Archive(), id);
        std::vector<uint32_t> table = {0};
        AddEntry(table, FileOf(0x8001), 0x8001, {});
        const std::vector<uint8_t> good = Bytes32(table);
        const std::vector<uint8_t> broken = {1, 0, 0, 0};
        if (c.stored) Store(DEP_FILE, FC_BASE_DEP_TABLE, broken);
        SetServedContent(DEP_FILE, c.brokenFirst ? broken : good);
        StartWithoutTable();
        const uint32_t base = 0x8001;
        const uint32_t task = FcRequestFiles(&base, 1, 0);
        ASSERT_TRUE(WaitFor([&] { return !Requested().empty(); }));
        EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE}));
        Deliver(DEP_FILE);
        if (c.brokenFirst) {
            SetServedContent(DEP_FILE, good);
            ASSERT_TRUE(WaitFor([&] { return Requested().size() == 2; }));
            EXPECT_EQ(Sent()[1].fileId, DEP_FILE);
            EXPECT_EQ(Sent()[1].oldFileId, 0u);
            Deliver(DEP_FILE);
        }
        ASSERT_TRUE(WaitFor([&] { return Requested().size() >= 1 && Requested().back() == FileOf(0x8001); }));
        Deliver(FileOf(0x8001));
        EXPECT_TRUE(WaitDone(task));
        EXPECT_TRUE(IsCurrent(DEP_FILE, FC_BASE_DEP_TABLE));
        Stop();
    }
}

TEST_F(FcCliTest, ATableWithACycleIsFetchedAgainInsteadOfEndingTheProcess) {
    std::vector<uint32_t> cyclic = {0};
    AddEntry(cyclic, FileOf(0x9001), 0x9001, {0x9002});
    AddEntry(cyclic, FileOf(0x9002), 0x9002, {0x9001});
    std::vector<uint32_t> good = {0};
    AddEntry(good, FileOf(0x9001), 0x9001, {});
    Store(DEP_FILE, FC_BASE_DEP_TABLE, Bytes32(cyclic));
    SetServedContent(DEP_FILE, Bytes32(good));
    StartWithoutTable();
    const uint32_t base = 0x9001;
    const uint32_t task = FcRequestFiles(&base, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !Requested().empty(); }));
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE}));
    EXPECT_FALSE(Exists(DEP_FILE));
    Deliver(DEP_FILE);
    ASSERT_TRUE(WaitFor([&] { return Requested().back() == FileOf(0x9001); }));
    Deliver(FileOf(0x9001));
    EXPECT_TRUE(WaitDone(task));
}

TEST_F(FcCliTest, ALostServerRequestsEverythingUnfinishedFromTheNext) {
    std::vector<uint32_t> table = {0};
    for (uint32_t i = 0; i < 3; ++i) AddEntry(table, FileOf(0xD000 + i), 0xD000 + i, {});
    Start(table);
    const uint32_t bases[] = {0xD000, 0xD001, 0xD002};
    const uint32_t task = FcRequestFiles(bases, 3, 0);
    Settle();
    Deliver(FileOf(0xD000));
    FcSrvDropCurrent();
    EXPECT_EQ(FcGetTaskState(task), FILECLI_STATE_CONNECTING);
    ClearSent();
    MakeServerCurrent();
    Settle();
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{FileOf(0xD001), FileOf(0xD002)}));
    Deliver(FileOf(0xD001));
    Deliver(FileOf(0xD002));
    EXPECT_TRUE(WaitDone(task));
}

TEST_F(FcCliTest, SequencesNeverNameZero) {
    Start({0});
    PropSetSlot(PROP_SLOT_FILECLI, (void*)(uintptr_t)0xFFFFFFFEu);
    const uint32_t unknown[] = {0x7777};
    EXPECT_EQ(FcRequestFiles(unknown, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FcRequestFiles(unknown, 1, 0), 1u);
}

TEST(FcSavedTrailer, ParsesWhatItBuildsAndRefusesShortTrailers) {
    const uint8_t data[5] = {9, 8, 7, 6, 5};
    const std::vector<uint8_t> built = FcArchiveBuildSaved({0x11223344, 5, 0, 0}, data);
    ASSERT_EQ(built.size(), 8u + 12u); // padded to 4
    FcSavedTrailer trailer = {};
    ASSERT_TRUE(FcArchiveParseSaved((unsigned)built.size(), built.data(), &trailer));
    EXPECT_EQ(trailer.checkWord, 0x11223344u);
    EXPECT_EQ(trailer.dataBytes, 5u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case bad[] = {
        {"12 bytes", std::vector<uint8_t>(12, 0)},
        {"length past the data", {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"compressed past the data", {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0}},
        {"no length at all", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FcArchiveParseSaved((unsigned)c.bytes.size(), c.bytes.data(), &trailer));
    }
}

TEST(FcDecompressCheck, RefusesImpossibleSizesDamageAndAWrongCheckWord) {
    std::vector<uint8_t> plain(600);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = (uint8_t)(i / 10);
    std::vector<uint8_t> packed(plain.size());
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, plain.data(), (unsigned)plain.size(), nullptr, 0, 0);
    const uint32_t check = PeerFileCheckWord(7, plain.data(), (unsigned)plain.size());
    uint8_t* out = FcArchiveDecompressCheck(7, check, 600, packedBytes, packed.data(), nullptr, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 600), plain);
    MemFree(out);

    struct Case {
        const char* name;
        uint32_t fileId, check, output, compressed;
    };
    const Case bad[] = {
        {"wrong check word", 7, check ^ 1, 600, packedBytes},
        {"check word of another id", 8, check, 600, packedBytes},
        {"stream longer than output", 7, check, packedBytes - 1, packedBytes},
        {"no output", 7, check, 0, packedBytes},
        {"output over the limit", 7, check, FC_FILE_MAX_BYTES + 1, packedBytes},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FcArchiveDecompressCheck(c.fileId, c.check, c.output, c.compressed, packed.data(), nullptr, 0),
                  nullptr);
    }
}

} // namespace

namespace {

// Two test file servers on 127.0.0.1, one per server group, reached through the host override.
unsigned s_peerPorts[2];

bool PeerOverride(const wchar* name, NetAddr* addr, unsigned) {
    for (unsigned i = 0; i < 2; ++i) {
        const char16_t prefix[] = {u'F', u'i', u'l', u'e', (char16_t)(u'1' + i), u'.'};
        if (std::u16string(name).rfind(std::u16string(prefix, 6), 0) != 0) continue;
        *addr = {};
        addr->family = NET_ADDR_FAMILY_INET;
        addr->addr = htonl(0x7F000001);
        NetAddrSetPort(s_peerPorts[i], addr);
        return true;
    }
    return false;
}

bool Greeted(const PeerFileStats& stats, void*) {
    return stats.programId == 1;
}

bool FaultMade(const PeerFileStats& stats, void* count) {
    return stats.faultsMade >= *(unsigned*)count;
}

// No connection open or being made.
bool PoolIdle() {
    unsigned connecting = 0, ready = 0, open = 0;
    FcSrvTestCounts(&connecting, &ready, &open);
    return !connecting && !open;
}

TEST_F(FcCliTest, WithPeersABadServerIsDroppedAfterASecondFailureAndTheOtherDelivers) {
    std::vector<uint32_t> table = {0};
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 3; ++i) {
        AddEntry(table, FileOf(0xE000 + i), 0xE000 + i, {});
        bases.push_back(0xE000 + i);
    }
    PeerFile* peers[2];
    for (unsigned i = 0; i < 2; ++i) {
        PeerFileOptions options = {};
        options.compress = true;
        options.depFileId = DEP_FILE;
        options.fault = i == 0 ? PEER_FILE_FAULT_CHECK_WORD : PEER_FILE_FAULT_NONE;
        options.holdHello = i == 1;
        peers[i] = PeerFileCreate(&options);
        s_peerPorts[i] = PeerFilePort(peers[i]);
        for (uint32_t base : bases) {
            const FcBytes content = Content(FileOf(base));
            PeerFileAdd(peers[i], FileOf(base), content.data(), (unsigned)content.size());
        }
    }
    FcSrvSetHostOverride(PeerOverride);
    // Why: a connection closed before its hello flips the port of the next attempt; both are the peer's.
    FcSrvSetPorts(s_peerPorts[1], s_peerPorts[1]);
    Store(DEP_FILE, FC_BASE_DEP_TABLE, Bytes32(table));
    StartWithoutTable(/*serverFirst=*/false);
    ASSERT_TRUE(PeerFileWait(peers[1], Greeted, nullptr, 20000));
    ASSERT_TRUE(WaitForIo([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));

    const uint32_t task = FcRequestFiles(bases.data(), 3, 0);
    ASSERT_TRUE(WaitForIo([] { return FcSrvGetState() != FILECLI_STATE_CONNECTED; }));
    EXPECT_GE(PeerFileGetStats(peers[0]).requests.size(), 4u); // each file once, then again in full
    EXPECT_EQ(FcGetTaskState(task), FILECLI_STATE_CONNECTING);

    // The bad server stays silent from now on; once the retry time has passed the other one is connected
    // again and answers at once. Why its first connection is closed here: it was closed when the bad one
    // became current only if it was open by then; one opened later stays, and its hello would be slow.
    PeerFileSetFault(peers[0], PEER_FILE_FAULT_SILENT);
    PeerFileCloseAll(peers[1]);
    ASSERT_TRUE(WaitForIo(PoolIdle));
    PeerFileReleaseHello(peers[1]);
    PlatClockFakeAdvance(11000);
    ASSERT_TRUE(WaitForIo([&] { return FcGetTaskState(task) == FILECLI_STATE_COMPLETE; }));
    for (uint32_t base : bases) EXPECT_EQ(Read(FileOf(base)), Content(FileOf(base))) << base;
    EXPECT_EQ(PeerFileGetStats(peers[1]).filesSent, 3u);
    Stop();
    FcSrvSetHostOverride(nullptr);
    FcSrvSetPorts(6112, 80);
    for (PeerFile* peer : peers) PeerFileDestroy(peer);
}

// A test file server (compressing) behind the host override's slot.
PeerFile* MakeServingPeer(unsigned slot) {
    PeerFileOptions options = {};
    options.compress = true;
    options.depFileId = DEP_FILE;
    PeerFile* peer = PeerFileCreate(&options);
    s_peerPorts[slot] = PeerFilePort(peer);
    return peer;
}

TEST_F(FcCliTest, WithPeersEachFaultMadeOnceStillDeliversEveryFileAndNeverReportsAConnectFailure) {
    struct Case {
        EPeerFileFault fault;
        unsigned lost; // transfers lost to it
    };
    const Case cases[] = {
        {PEER_FILE_FAULT_SEQUENCE, 1},      {PEER_FILE_FAULT_LENGTH, 1},
        {PEER_FILE_FAULT_TYPE, 1},          {PEER_FILE_FAULT_SHORT_HEADER, 1},
        {PEER_FILE_FAULT_HEADER_TWICE, 1},  {PEER_FILE_FAULT_DATA_FIRST, 1},
        {PEER_FILE_FAULT_DATA_PAST_END, 1}, {PEER_FILE_FAULT_EMPTY_DATA, 1},
        {PEER_FILE_FAULT_UNREQUESTED, 1},   {PEER_FILE_FAULT_OVERSIZE_STREAM, 1},
        {PEER_FILE_FAULT_OVER_LIMIT, 1},    {PEER_FILE_FAULT_STALL, 1},
        {PEER_FILE_FAULT_RESET, 1},         {PEER_FILE_FAULT_CHECK_WORD, 0},
        {PEER_FILE_FAULT_SILENT, 0},        {PEER_FILE_FAULT_SHORT_HELLO, 0},
    };
    // Why a refusing second port: an attempt that wrongly switches ports after the fault finds nobody, as the
    // standard second port finds no test server.
    const PeerRefusedPort refused;
    FcSrvSetHostOverride(PeerOverride);
    for (unsigned n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.fault);
        // A server whose hello failed is never current; a second one, in the other group, delivers.
        const bool hello = PeerFileIsHelloFault(c.fault);
        PeerFile* peers[2] = {MakeServingPeer(0), hello ? MakeServingPeer(1) : nullptr};
        if (!hello) s_peerPorts[1] = s_peerPorts[0];
        std::vector<uint32_t> table = {0};
        const std::vector<uint32_t> bases =
            ServeBases(0xE100 + 0x10 * n, &table,
                       hello ? std::vector<PeerFile*>{peers[0], peers[1]} : std::vector<PeerFile*>{peers[0]});
        PeerFileQueueFault(peers[0], c.fault);
        FcSrvSetPorts(s_peerPorts[0], refused.port);
        Start(table, /*serverFirst=*/false);
        const uint32_t task = FcRequestFiles(bases.data(), (unsigned)bases.size(), 0);
        unsigned one = 1;
        ASSERT_TRUE(PeerFileWait(peers[0], FaultMade, &one, 20000));
        if (c.fault == PEER_FILE_FAULT_STALL) {
            // Half the file came, then nothing: the idle time of outstanding requests passes.
            ASSERT_TRUE(WaitForIo([] {
                uint32_t got = 0, size = 0, total = 0;
                FcSrvGetFileProgress(&got, &size, &total);
                return got > 0;
            }));
            PlatClockFakeAdvance(30000);
        }
        // A dropped server is tried again once the retry interval has passed, on its own port.
        const auto done = [task] { return FcGetTaskState(task) == FILECLI_STATE_COMPLETE; };
        for (unsigned round = 0; round < 2 && !done(); ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(WaitForIo([&] { return done() || PoolIdle(); }));
            EXPECT_NE(FcGetTaskState(task), FILECLI_STATE_CONNECT_FAILURE);
            if (round == 0) {
                EXPECT_EQ(FcSrvGetLostTransfers(), c.lost);
            }
            PlatClockFakeAdvance(10001);
            ExeTimerTestSync(); // the pool's tick starts the next attempt
        }
        ASSERT_TRUE(WaitForIo(done));
        for (uint32_t base : bases) EXPECT_EQ(Read(FileOf(base)), Content(FileOf(base))) << base;
        EXPECT_EQ(FcSrvGetLostTransfers(), 0u);
        Stop();
        for (PeerFile* peer : peers)
            if (peer) PeerFileDestroy(peer);
    }
    FcSrvSetHostOverride(nullptr);
    FcSrvSetPorts(6112, 80);
}

TEST_F(FcCliTest, WithPeersAServerThatResetsEveryTransferCountsItsLossesUntilAFileArrives) {
    PeerFile* peer = MakeServingPeer(0);
    s_peerPorts[1] = s_peerPorts[0];
    std::vector<uint32_t> table = {0};
    const std::vector<uint32_t> bases = ServeBases(0xE400, &table, {peer});
    PeerFileSetFault(peer, PEER_FILE_FAULT_RESET);
    FcSrvSetHostOverride(PeerOverride);
    FcSrvSetPorts(s_peerPorts[0], s_peerPorts[0]);
    Start(table, /*serverFirst=*/false);
    const uint32_t task = FcRequestFiles(bases.data(), (unsigned)bases.size(), 0);
    for (unsigned lost = 1; lost <= 3; ++lost) {
        SCOPED_TRACE(lost);
        ASSERT_TRUE(PeerFileWait(peer, FaultMade, &lost, 20000));
        ASSERT_TRUE(WaitForIo(PoolIdle));
        EXPECT_EQ(FcSrvGetLostTransfers(), lost);
        EXPECT_EQ(FcGetTaskState(task), FILECLI_STATE_CONNECTING);
        if (lost == 3) PeerFileSetFault(peer, PEER_FILE_FAULT_NONE);
        PlatClockFakeAdvance(10001);
        ExeTimerTestSync();
    }
    ASSERT_TRUE(WaitForIo([task] { return FcGetTaskState(task) == FILECLI_STATE_COMPLETE; }));
    EXPECT_EQ(FcSrvGetLostTransfers(), 0u);
    Stop();
    FcSrvSetHostOverride(nullptr);
    FcSrvSetPorts(6112, 80);
    PeerFileDestroy(peer);
}

TEST_F(FcCliTest, WithPeersAHeldFileWaitsWhileTheOthersArriveAndComesWhenReleased) {
    PeerFile* peer = MakeServingPeer(0);
    s_peerPorts[1] = s_peerPorts[0];
    std::vector<uint32_t> table = {0};
    const std::vector<uint32_t> bases = ServeBases(0xE500, &table, {peer});
    const uint32_t held = FileOf(bases[0]);
    PeerFileHoldFile(peer, held);
    FcSrvSetHostOverride(PeerOverride);
    FcSrvSetPorts(s_peerPorts[0], s_peerPorts[0]);
    Start(table, /*serverFirst=*/false);
    const uint32_t task = FcRequestFiles(bases.data(), (unsigned)bases.size(), 0);
    const auto othersSent = [](const PeerFileStats& stats, void*) {
        return stats.filesSent >= 2 && stats.heldRequests >= 1;
    };
    ASSERT_TRUE(PeerFileWait(peer, othersSent, nullptr, 20000));
    ASSERT_TRUE(WaitForIo([&] {
        return Read(FileOf(bases[1])) == Content(FileOf(bases[1])) &&
               Read(FileOf(bases[2])) == Content(FileOf(bases[2]));
    }));
    EXPECT_TRUE(Read(held).empty());
    EXPECT_NE(FcGetTaskState(task), FILECLI_STATE_COMPLETE);
    PeerFileReleaseFile(peer, held);
    ASSERT_TRUE(WaitForIo([task] { return FcGetTaskState(task) == FILECLI_STATE_COMPLETE; }));
    EXPECT_EQ(Read(held), Content(held));
    EXPECT_EQ(PeerFileGetStats(peer).filesSent, 3u);
    Stop();
    FcSrvSetHostOverride(nullptr);
    FcSrvSetPorts(6112, 80);
    PeerFileDestroy(peer);
}

} // namespace

TEST_F(FcCliTest, OnlyFilesReceivedAndCheckedInThisRunAreReportedAsReceived) {
    const uint32_t present = 0x7201, received = 0x7202, damaged = 0x7203, parked = 0x7204;
    std::vector<uint32_t> table = {0};
    for (uint32_t base : {present, received, damaged, parked}) AddEntry(table, FileOf(base), base, {});
    Store(FileOf(present), present, Content(FileOf(present)));
    // Parked by an earlier run: received then, stored now without a download.
    Start(table);
    FcSetWorkMode(1);
    FcRequestFiles(&parked, 1, 0);
    Settle();
    Deliver(FileOf(parked));
    Stop();

    Start(table);
    const uint32_t bases[] = {present, received, damaged, parked};
    const uint32_t task = FcRequestFiles(bases, 4, 1);
    Settle();
    Deliver(FileOf(received));
    Deliver(FileOf(damaged), /*wrongCheck=*/true);
    uint32_t check = 0;
    NetAddr from = {};
    EXPECT_FALSE(FcGetReceivedFile(FileOf(damaged), &check, &from)); // asked for again, not stored
    Deliver(FileOf(damaged));
    ASSERT_TRUE(WaitDone(task));

    struct Case {
        uint32_t base;
        bool reported;
    };
    const Case cases[] = {{present, false}, {received, true}, {damaged, true}, {parked, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const uint32_t fileId = FileOf(c.base);
        EXPECT_EQ(FcGetReceivedFile(fileId, &check, &from), c.reported);
        if (!c.reported) continue;
        const FcBytes content = Content(fileId);
        EXPECT_EQ(check, PeerFileCheckWord(fileId, content.data(), (unsigned)content.size()));
        EXPECT_EQ(from.addr, htonl(0x7F000001));
        EXPECT_EQ(NetAddrGetPort(&from), 6112u);
    }
    // A new start forgets what the last one received.
    Stop();
    Start(table);
    EXPECT_FALSE(FcGetReceivedFile(FileOf(received), &check, &from));
}

namespace {

// A handshake between the timer thread's archive pass, a pass that holds the work meanwhile (the client
// context's in the program) and the test.
struct FcPassGate {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;       // the next pass to begin waits before its claim until another holds the work
    bool passWaiting = false; // that pass stands before its claim
    uint32_t heldFile = 0;    // the file whose expansion holds the work
    bool released = false;    // the held expansion may end
    template <typename F> bool Wait(std::unique_lock<std::mutex>& guard, F done) {
        return changed.wait_for(guard, std::chrono::seconds(30), done); // a safety bound, never a result
    }
};
FcPassGate s_fcPassGate;

void FcPassGateHook(unsigned) {
    FcPassGate& gate = s_fcPassGate;
    std::unique_lock<std::mutex> guard(gate.lock);
    if (!gate.armed) return;
    gate.armed = false;
    gate.passWaiting = true;
    gate.changed.notify_all();
    gate.Wait(guard, [&] { return gate.heldFile != 0; });
}

// The first expansion holds the work until released; every file is stored as received.
void FcPassGateBloat(uint32_t fileId, unsigned, const void*, uint32_t*, std::vector<uint8_t>*, uint32_t*) {
    FcPassGate& gate = s_fcPassGate;
    std::unique_lock<std::mutex> guard(gate.lock);
    if (gate.heldFile) return;
    gate.heldFile = fileId;
    gate.changed.notify_all();
    gate.Wait(guard, [&] { return gate.released; });
}

uint32_t FcPassGateFlags(unsigned, const void*) {
    return 0;
}

// The hook for the scope of a test, so that a failed assertion does not leave it to later passes.
struct FcPassHookScope {
    FcPassHookScope() { FcArchiveTestSetPassHook(FcPassGateHook); }
    ~FcPassHookScope() { FcArchiveTestSetPassHook(nullptr); }
};

} // namespace

TEST_F(FcCliTest, AnArchivePassThatFindsTheWorkHeldComesBackForTheFilesWaiting) {
    FcPassGate& gate = s_fcPassGate;
    static const FcBloatProcs procs = {FcPassGateFlags, FcPassGateBloat};
    FcArchiveSetBloatProcs(&procs);
    const uint32_t bases[] = {0x7401, 0x7402};
    std::vector<uint32_t> table = {0};
    for (uint32_t base : bases) AddEntry(table, FileOf(base), base, {});
    Start(table);
    // Both files arrive while the minimum priority parks them, so that no pass has taken them yet.
    FcSetWorkMode(3);
    FcRequestFiles(bases, 2, 2);
    Settle();
    for (uint32_t base : bases) Deliver(FileOf(base));

    // The pass the work mode wakes stands before its claim while another pass takes the work and holds it
    // in the first file's expansion; then the timer's pass finds the work held, and no file will arrive
    // to wake it again.
    const FcPassHookScope hook;
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.armed = true;
        gate.passWaiting = gate.released = false;
        gate.heldFile = 0;
    }
    FcSetWorkMode(2);
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        ASSERT_TRUE(gate.Wait(guard, [&] { return gate.passWaiting; }));
    }
    unsigned holderResult = 0;
    std::thread holder([&] { // the client context's pass in the program
        // Answers 2 while the parked data is still being read back.
        while ((holderResult = FcArchiveWork(THREAD_BG, false)) == 2) std::this_thread::yield();
    });
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        EXPECT_TRUE(gate.Wait(guard, [&] { return gate.heldFile != 0; }));
    }
    ExeTimerTestSync(); // the timer's pass has met the held work and returned
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.released = true;
        gate.changed.notify_all();
    }
    holder.join();
    EXPECT_EQ(holderResult, 3u);

    PlatClockFakeAdvance(1); // the turned-away pass asked to come back 1 ms later
    for (uint32_t base : bases) {
        SCOPED_TRACE(base);
        EXPECT_TRUE(WaitForIo([&] { return IsCurrent(FileOf(base), base); })); // the parked data is read back
        EXPECT_EQ(Read(FileOf(base)), Content(FileOf(base)));
    }
}
