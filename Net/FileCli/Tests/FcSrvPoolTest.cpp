// FcSrvPoolTest.cpp: the server pool: choosing and replacing the current server, the timer's keep-alive and
// idle drop, the saved port, the states while names resolve, and files fetched from test file servers on
// 127.0.0.1 (the clock is the fake one; waits for the peers are bounded handshakes).
#include "Net/FileCli/FcLocal.h"
#include "Net/FileCli/Tests/FcCliTestSupport.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Services/DnsName.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Net/PlatResolverFake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Drives the server pool with a fake clock, either on servers marked ready by hand or over real
// loopback connections to test peers. Pool callbacks append notices, fetched files and sent
// records to shared vectors under one mutex, and the tests compare these with the pool's state.
// Pool time moves only when a test advances the clock, and due work is then started by calling the
// timer, the chooser or a connect directly. Waits for I/O threads run on real time. Pool calls
// that read or change servers are made under the pool's own lock, and the pool is shut down before
// the peers it talks to are destroyed.
typedef std::vector<uint8_t> Bytes;

struct Notice {
    uint32_t programFileId, depFileId, word;
};

// Guards the vectors below, since callbacks fill them from I/O threads while a test is polling
// them.
std::mutex s_lock;
std::vector<Notice> s_notices;
std::vector<std::pair<uint32_t, Bytes>> s_files; // decompressed and checked
std::vector<Bytes> s_sentRecords;

void OnServerChange(uint32_t programFileId, uint32_t depFileId, uint32_t word) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_notices.push_back({programFileId, depFileId, word});
}

bool OnFetchedFile(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
                   uint8_t* data) {
    // The check word is computed only after decompression succeeds, so a damaged stream is never
    // compared. The callback owns data and frees it on both outcomes, once the output has been
    // made from it.
    Bytes output(outputBytes);
    const bool ok = CmpDecompress(output.data(), outputBytes, data, compressedBytes, nullptr, 0) &&
                    PeerFileCheckWord(fileId, output.data(), outputBytes) == checkWord;
    MemFree(data);
    std::lock_guard<std::mutex> guard(s_lock);
    if (ok) s_files.emplace_back(fileId, output);
    // The result depends on the id alone: a file that fails the check is not stored, yet still
    // returns true. That is why the wrong check word case expects the server to stay connected.
    return !(fileId & 0x40000000); // the peer's stand-in for a file nobody asked for
}

const FcSrvClientProcs s_poolProcs = {OnServerChange, OnFetchedFile, nullptr};

void SpyLocked(const uint8_t* data, unsigned bytes) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_sentRecords.emplace_back(data, data + bytes);
}

NetAddr Loopback(unsigned port, uint32_t host = 0x7F000001) {
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    addr.addr = htonl(host);
    NetAddrSetPort(port, &addr);
    return addr;
}

// A bounded wait for something the I/O threads do; the bound only keeps a broken run from hanging.
template <typename F> bool WaitFor(F done) {
    // Up to 20,000 sleeps of 1 ms, about 20 s or somewhat more of real time; the fake clock plays
    // no part. The condition is tested once more after the last sleep.
    for (unsigned i = 0; i < 20000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

unsigned Ready() {
    unsigned connecting = 0, ready = 0, open = 0;
    FcSrvTestCounts(&connecting, &ready, &open);
    return ready;
}

class FcSrvPoolTest : public ::testing::Test {
protected:
    // Also called again inside the table-driven tests to give each case a fresh clock, pool and
    // vectors, so it must stand being run twice without a TearDown.
    void SetUp() override {
        // A 32-bit millisecond count started here wraps after 4,096 ms, so the longer waits in
        // these tests cross the wrap and elapsed times must come from unsigned differences.
        PlatClockFakeStart(0xFFFFF000u, 0);
        FcSrvTestReset();
        FcSrvSetClientProcs(&s_poolProcs);
        FcSrvTestSetSendSpy(SpyLocked);
        FcSrvSetWindowMode(0);
        s_notices.clear();
        s_files.clear();
        s_sentRecords.clear();
        // Why: the pool reads and saves its port in the default archive.
        if (!archive) {
            unsigned error = 0;
            archive =
                ArchiveOpen(folder.Wide("Vq.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
            ArchiveSetDefault(archive);
        }
    }
    void TearDown() override {
        // The pool goes first because it saves its port in the default archive, which is closed on
        // the next line.
        FcSrvShutdown();
        if (archive) HandleClose(archive);
        archive = nullptr;
        FcSrvTestReset();
        FcSrvSetClientProcs(nullptr);
        FcSrvTestSetSendSpy(nullptr);
        FcSrvSetHostOverride(nullptr);
        // Tests set their own port pairs; without this the next test would start with ports of
        // peers that are gone.
        FcSrvSetPorts(6112, 80);
        PlatClockFakeStop();
    }
    // Outlives TearDown, so the archive inside it is closed before the folder object is destroyed.
    COsTestFolder folder;
    HArchive archive = nullptr;
    // A ready server without a socket, as after its hello.
    static FcServer* AddReady(uint32_t host, uint32_t group, uint32_t latency, unsigned port = 6112) {
        const NetAddr addr = Loopback(port, host);
        FcSrvLock();
        FcServer* server = FcSrvAdd(&addr, group);
        FcSrvResetProtocol(server);
        server->flags |= FC_SERVER_READY;
        server->latency = latency;
        // The host value doubles as the program file id, so a notice tells which server was
        // chosen.
        server->programFileId = host;
        FcSrvUnlock();
        return server;
    }
    static void Choose() {
        FcSrvLock();
        FcSrvChoose();
        FcSrvUnlock();
    }
};

TEST_F(FcSrvPoolTest, ASlowServerWaitsUntilEveryGroupAnswered) {
    FcServer* slow = AddReady(0x7F000002, 0, 250);
    // Groups 1 and 2 each have a server whose connect started just now.
    for (uint32_t group = 1; group <= 2; ++group) {
        const NetAddr addr = Loopback(6112, 0x7F000010 + group);
        FcSrvLock();
        // No connect is made here, so the attempt time is set by hand; the pool measures from it
        // how long the group has been silent.
        FcSrvAdd(&addr, group)->attemptTime = ExeGetMs();
        FcSrvUnlock();
    }
    Choose();
    EXPECT_EQ(FcSrvCurrent(), nullptr);
    // At 2,999 ms the silent groups still hold back the server with latency 250, though it is the
    // only ready one.
    PlatClockFakeAdvance(2999);
    Choose();
    EXPECT_EQ(FcSrvCurrent(), nullptr);
    PlatClockFakeAdvance(2); // the other groups' attempts are now 3,001 ms old
    Choose();
    EXPECT_EQ(FcSrvCurrent(), slow);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTED);
}

TEST_F(FcSrvPoolTest, ASlowServerIsTakenWhenTheOtherGroupsAreEmptyOrReady) {
    FcServer* slow = AddReady(0x7F000002, 0, 250);
    // Group 1 has no server and group 2 has already answered, so there is nothing to wait for. Of
    // the two ready servers, 250 beats 400.
    AddReady(0x7F000003, 2, 400);
    Choose();
    EXPECT_EQ(FcSrvCurrent(), slow);
}

TEST_F(FcSrvPoolTest, TheCurrentServerYieldsOnlyToOneFifty_msFaster) {
    FcServer* current = AddReady(0x7F000002, 0, 120);
    Choose();
    ASSERT_EQ(FcSrvCurrent(), current);
    // 120 - 75 is a gain of 45 ms, too little to give up a working connection.
    AddReady(0x7F000003, 1, 75);
    Choose();
    EXPECT_EQ(FcSrvCurrent(), current);
    // 120 - 70 is exactly 50 ms, which is enough to switch.
    FcServer* faster = AddReady(0x7F000004, 2, 70);
    Choose();
    EXPECT_EQ(FcSrvCurrent(), faster);
    EXPECT_FALSE(current->flags & FC_SERVER_READY);
    std::lock_guard<std::mutex> guard(s_lock);
    // One notice for the first choice, one with id 0 for the drop, one for the new server: a
    // switch reports the loss before the replacement.
    ASSERT_EQ(s_notices.size(), 3u);
    EXPECT_EQ(s_notices[0].programFileId, 0x7F000002u);
    EXPECT_EQ(s_notices[1].programFileId, 0u); // the current one dropped
    EXPECT_EQ(s_notices[2].programFileId, 0x7F000004u);
}

TEST_F(FcSrvPoolTest, TimerSendsKeepAlivesAndDropsQuietServers) {
    struct Case {
        bool outstanding;
        uint32_t quietMs;
        bool dropped;
        unsigned keepAlives;
    };
    // With requests outstanding, 30,000 ms of quiet drops the server. Without them, 300,000 ms
    // brings a keep-alive and 360,000 ms a drop. In the last case a single timer call does both,
    // so one keep-alive is counted although the server is gone.
    const Case cases[] = {
        {true, 29999, false, 0},   {true, 30000, true, 0},   {false, 299999, false, 0},
        {false, 300000, false, 1}, {false, 360000, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quietMs);
        SetUp();
        AddReady(0x7F000002, 0, 10);
        Choose();
        FcSrvSetOutstanding(c.outstanding);
        // Leaves only what the timer call below sends to be counted.
        s_sentRecords.clear();
        PlatClockFakeAdvance(c.quietMs);
        FcSrvTimerProc(nullptr);
        EXPECT_EQ(FcSrvCurrent() == nullptr, c.dropped);
        unsigned keepAlives = 0;
        // A keep-alive is recognised as a write of exactly four bytes with its type in the second
        // one. The size is tested first, so a shorter write is never indexed.
        for (const Bytes& write : s_sentRecords)
            keepAlives += write.size() == 4 && write[1] == FC_REC_KEEPALIVE;
        EXPECT_EQ(keepAlives, c.keepAlives);
        // Cleared so that the flag cannot carry over into the next case or test.
        FcSrvSetOutstanding(false);
        FcSrvTestReset();
    }
}

// Keeps the low byte of each character, which is enough for the plain ASCII server names compared
// here.
std::string Narrow(const wchar* text) {
    std::string out;
    for (; *text; ++text) out += (char)*text;
    return out;
}

TEST_F(FcSrvPoolTest, NamesThatDoNotResolveGiveConnectFailureOnceNoLookupIsPending) {
    CPlatResolverFake resolver;
    wchar name[128];
    DnsNameBuild(0, u"File", 7, 1, 128, name, 0);
    // One of the twelve names is held back while the others can fail at once, so the state must
    // stay at lookup for that single pending name.
    resolver.Hold(Narrow(name).c_str());
    FcSrvStart(0);
    // Waiting until the lookup has reached the resolver makes the state check below independent of
    // thread timing.
    ASSERT_TRUE(resolver.WaitHeld(20000));
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_LOOKUP);
    resolver.Release();
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() != FILECLI_STATE_LOOKUP; }));
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT_FAILURE);
    // One call per name shows that all twelve were tried and that a failed lookup was not
    // repeated.
    for (unsigned n = 1; n <= 12; ++n) {
        DnsNameBuild(0, u"File", n, 1, 128, name, 0);
        EXPECT_EQ(resolver.Calls(Narrow(name).c_str()), 1u) << n;
    }
}

// A file server per group, each resolved through the host override.
struct Peers {
    PeerFile* peer[3];
    unsigned port[3];
};
// The override callback has no context argument, so it finds the peers through this pointer, which
// must be set before the pool starts.
Peers* s_peers;

bool Override(const wchar* name, NetAddr* addr, unsigned) {
    // The dot ends the number, so "File1." does not also match "File10.", "File11." or "File12.".
    // Names not matched here return false and go on to the fake resolver.
    const std::string text = Narrow(name);
    for (unsigned i = 0; i < 3; ++i)
        if (text.rfind("File" + std::to_string(i + 1) + ".", 0) == 0) {
            *addr = Loopback(s_peers->port[i]);
            return true;
        }
    return false;
}

bool PeerGreeted(const PeerFileStats& stats, void*) {
    return stats.programId == 1;
}

TEST_F(FcSrvPoolTest, WithPeersTheFirstAnswerOverTwoHundred_msWaitsThenFilesArrive) {
    CPlatResolverFake resolver; // the other nine names fail
    Peers peers;
    for (unsigned i = 0; i < 3; ++i) {
        PeerFileOptions options = {};
        // With its hello held, a peer has a connection and a greeting but does not count as ready,
        // so the test decides when each one answers.
        options.holdHello = true;
        options.compress = true;
        options.depFileId = 0x1001 + i;
        peers.peer[i] = PeerFileCreate(&options);
        peers.port[i] = PeerFilePort(peers.peer[i]);
    }
    s_peers = &peers;
    FcSrvSetHostOverride(Override);
    FcSrvStart(0);
    // All three connects must have started before the clock moves, or their attempt times would be
    // later than the 250 ms step assumes.
    for (PeerFile* peer : peers.peer) ASSERT_TRUE(PeerFileWait(peer, PeerGreeted, nullptr, 20000));

    // Advancing while the hello is held makes the first peer's answer 250 ms slow, so it has to
    // wait for the two silent groups.
    PlatClockFakeAdvance(250);
    PeerFileReleaseHello(peers.peer[0]);
    ASSERT_TRUE(WaitFor([] { return Ready() == 1; }));
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);
    // The other groups' attempts are now 3,250 ms old and no longer hold back the choice, which
    // the timer makes.
    PlatClockFakeAdvance(3000);
    FcSrvTimerProc(nullptr);
    ASSERT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTED);
    {
        std::lock_guard<std::mutex> guard(s_lock);
        ASSERT_FALSE(s_notices.empty());
        EXPECT_EQ(s_notices.back().programFileId, 387425u);
        // 0x1001 was given to peer 0, the one peer whose hello was released.
        EXPECT_EQ(s_notices.back().depFileId, 0x1001u);
    }

    // Two files, one longer than a record, compressed by the peer; the client checks and keeps both.
    Bytes small(300), large(70000);
    for (size_t i = 0; i < small.size(); ++i) small[i] = (uint8_t)(i * 7);
    // Runs of 100 equal bytes, so the 70,000 bytes compress well while their order still shows:
    // byte 250 is 2.
    for (size_t i = 0; i < large.size(); ++i) large[i] = (uint8_t)(i / 100);
    PeerFileAdd(peers.peer[0], 5, small.data(), (unsigned)small.size());
    PeerFileAdd(peers.peer[0], 6, large.data(), (unsigned)large.size());
    // Two words per request with the file id first, so the count passed below is 2, not 4.
    const uint32_t entries[] = {5, 0, 6, 0};
    FcSrvSetOutstanding(true);
    FcSrvLock();
    ASSERT_TRUE(FcSrvSendRequests(2, entries));
    FcSrvUnlock();
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_files.size() == 2;
    }));
    FcSrvSetOutstanding(false);
    {
        std::lock_guard<std::mutex> guard(s_lock);
        // Files are expected in the order requested, although the second is far larger.
        EXPECT_EQ(s_files[0], std::make_pair(5u, small));
        EXPECT_EQ(s_files[1], std::make_pair(6u, large));
    }
    for (PeerFile* peer : peers.peer) PeerFileReleaseHello(peer);
    FcSrvShutdown();
    for (PeerFile* peer : peers.peer) PeerFileDestroy(peer);
}

TEST_F(FcSrvPoolTest, AConnectionClosedBeforeTheHelloSwitchesPortAndTheNewPortIsSavedAfterSeventeenTicks) {
    ASSERT_NE(archive, nullptr);
    PeerFileOptions options = {};
    PeerFile* peer = PeerFileCreate(&options);
    PeerRouter* refusing = PeerRouterCreate(); // no handler: it closes every connection at its first byte
    // The server starts on the first port, where each connection is closed; the working peer is on
    // the second, so only a port switch can reach it.
    FcSrvSetPorts(PeerRouterPort(refusing), PeerFilePort(peer));

    const NetAddr addr = Loopback(PeerRouterPort(refusing));
    FcSrvLock();
    FcServer* server = FcSrvAdd(&addr, 0);
    FcSrvConnect(0);
    FcSrvUnlock();
    ASSERT_TRUE(WaitFor([server] {
        FcSrvLock();
        // The flag alone is not enough: the old socket and any pending connect must be gone too
        // before a new attempt is made.
        const bool failed = (server->flags & FC_SERVER_FAILED) && !server->sock && !server->pendingConnect;
        FcSrvUnlock();
        return failed;
    }));
    // One port has failed but the other is untried, so this is not yet a connect failure.
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);
    PlatClockFakeAdvance(10001);
    FcSrvLock();
    FcSrvConnect(3);
    FcSrvUnlock();
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    EXPECT_EQ(NetAddrGetPort(&FcSrvCurrent()->addr), PeerFilePort(peer));

    // Sixteen timer calls leave nothing saved, and the read gives back its argument 1. The
    // seventeenth writes the port that worked.
    for (unsigned tick = 1; tick <= 16; ++tick) FcSrvTimerProc(nullptr);
    EXPECT_EQ(FcReadClientPort(1), 1u);
    FcSrvTimerProc(nullptr);
    EXPECT_EQ(FcReadClientPort(1), PeerFilePort(peer));

    FcSrvShutdown();
    PeerFileDestroy(peer);
    PeerRouterDestroy(refusing);
}

TEST_F(FcSrvPoolTest, ARefusedConnectSwitchesPortForTheNextAttempt) {
    PeerFileOptions options = {};
    PeerFile* peer = PeerFileCreate(&options);
    const PeerRefusedPort bound;
    const unsigned refused = bound.port;
    // The reverse of the previous test: the server starts on the second port and has to switch
    // back to the first.
    FcSrvSetPorts(PeerFilePort(peer), refused);

    const NetAddr addr = Loopback(refused);
    FcSrvLock();
    FcServer* server = FcSrvAdd(&addr, 0);
    FcSrvConnect(0);
    FcSrvUnlock();
    ASSERT_TRUE(WaitFor([server] {
        FcSrvLock();
        const bool failed = (server->flags & FC_SERVER_FAILED) && !server->pendingConnect;
        FcSrvUnlock();
        return failed;
    }));
    // A refused connect never delivers a socket, unlike a connection that opens and is then
    // closed.
    EXPECT_EQ(server->sock, nullptr);
    PlatClockFakeAdvance(10001);
    FcSrvLock();
    FcSrvConnect(3);
    FcSrvUnlock();
    ASSERT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
    EXPECT_EQ(NetAddrGetPort(&FcSrvCurrent()->addr), PeerFilePort(peer));
    FcSrvShutdown();
    PeerFileDestroy(peer);
}

TEST_F(FcSrvPoolTest, ServersThatRefuseBothPortsReportConnectFailureWhileRetriesGoOn) {
    PeerRefusedPort first, second;
    FcSrvSetPorts(first.port, second.port);
    const NetAddr addrs[2] = {Loopback(first.port), Loopback(first.port, 0x7F000002)};
    FcServer* servers[2];
    FcSrvLock();
    servers[0] = FcSrvAdd(&addrs[0], 0);
    servers[1] = FcSrvAdd(&addrs[1], 1);
    FcSrvUnlock();
    const auto failedAttempts = [&](uint32_t attempts) {
        return WaitFor([&] {
            FcSrvLock();
            bool done = true;
            // The count must match exactly and no connect may be pending, so an unnoticed extra
            // attempt would make the wait fail.
            for (FcServer* server : servers) done = done && server->failures == attempts && !server->pendingConnect;
            FcSrvUnlock();
            return done;
        });
    };
    // The first port refused: the second is still to be tried.
    FcSrvLock();
    // A single call with 3 starts attempts for the servers of both groups, whereas the calls with
    // 0 or 1 elsewhere name one group.
    FcSrvConnect(3);
    FcSrvUnlock();
    ASSERT_TRUE(failedAttempts(1));
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);
    // Both ports refused by every server: nothing to reach.
    PlatClockFakeAdvance(10001);
    FcSrvLock();
    FcSrvConnect(3);
    FcSrvUnlock();
    ASSERT_TRUE(failedAttempts(2));
    // The first failure moved the address to the second port, so the second failure means both
    // ports were refused.
    EXPECT_EQ(NetAddrGetPort(&servers[0]->addr), second.port);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT_FAILURE);
}

bool PeerGreetedOnce(const PeerFileStats& stats, void*) {
    // The connection count rules out a peer that was greeted again after a reconnect.
    return stats.programId == 1 && stats.connections == 1;
}

TEST_F(FcSrvPoolTest, AConnectionWithoutAHelloIsClosedAfterTenSecondsAndASlowServerTakenAfterIt) {
    CPlatResolverFake resolver; // the timer's lookups of the server names fail
    PeerFileOptions silentOptions = {};
    silentOptions.fault = PEER_FILE_FAULT_SILENT;
    PeerFile* silent = PeerFileCreate(&silentOptions);
    PeerFileOptions heldOptions = {};
    heldOptions.holdHello = true;
    PeerFile* held = PeerFileCreate(&heldOptions);
    const PeerRefusedPort refused;
    FcSrvSetPorts(PeerFilePort(silent), refused.port);
    const NetAddr addrs[2] = {Loopback(PeerFilePort(silent)), Loopback(PeerFilePort(held))};
    FcServer* servers[2];
    // The silent server (group 0) is tried first, the held one (group 1) 5 s later.
    const auto connected = [](FcServer* server) {
        FcSrvLock();
        const bool open = server->sock != nullptr;
        FcSrvUnlock();
        return open;
    };
    for (unsigned i = 0; i < 2; ++i) {
        // Puts the attempts at 0 and 5,000 ms on the test's timeline, so that one time-out can
        // pass without the other.
        if (i) PlatClockFakeAdvance(5000);
        FcSrvLock();
        servers[i] = FcSrvAdd(&addrs[i], i);
        FcSrvConnect(i);
        FcSrvUnlock();
        ASSERT_TRUE(PeerFileWait(i ? held : silent, PeerGreetedOnce, nullptr, 20000));
        // Why also the client's side: the peer reads the greeting the connect carries before the client's
        // worker has delivered the connection, and the time-out only closes a connection the pool holds.
        ASSERT_TRUE(WaitFor([&] { return connected(servers[i]); }));
    }
    const auto closedAsFailed = [](FcServer* server) {
        FcSrvLock();
        const bool failed = (server->flags & FC_SERVER_FAILED) && !server->sock;
        FcSrvUnlock();
        return failed;
    };
    // 5,000 + 4,999 puts the silent server's attempt at 9,999 ms, one short of the limit.
    PlatClockFakeAdvance(4999);
    FcSrvTimerProc(nullptr);
    EXPECT_FALSE(closedAsFailed(servers[0]));
    PlatClockFakeAdvance(1); // the silent server's attempt is 10 s old
    FcSrvTimerProc(nullptr);
    ASSERT_TRUE(WaitFor([&] { return closedAsFailed(servers[0]); }));
    EXPECT_FALSE(closedAsFailed(servers[1])); // its own attempt is 5 s old
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);

    // The held server answers 6 s after its connect: slow, so it waits until the silent one's group has
    // answered, which its closed attempt does 3 s after the close.
    PlatClockFakeAdvance(1000);
    PeerFileReleaseHello(held);
    ASSERT_TRUE(WaitFor([] { return Ready() == 1; }));
    // The time is 11,000 ms and the silent connection closed at 10,000, so its group has been
    // settled for only one second and the slow server still waits.
    Choose();
    EXPECT_EQ(FcSrvCurrent(), nullptr);
    // Now 13,001 ms, which is 3,001 after the close; the timer itself then makes the choice.
    PlatClockFakeAdvance(2001);
    FcSrvTimerProc(nullptr);
    EXPECT_EQ(FcSrvCurrent(), servers[1]);
    FcSrvShutdown();
    PeerFileDestroy(silent);
    PeerFileDestroy(held);
}

TEST_F(FcSrvPoolTest, EachProtocolFaultOfAPeerDropsItAndAWrongCheckWordDoesNot) {
    struct Case {
        EPeerFileFault fault;
        bool dropped;
    };
    // The first two cases keep the connection. The others break the record sequence, the lengths
    // or the order of header and data, or send something not asked for, and each must cost the
    // peer its connection.
    const Case cases[] = {
        {PEER_FILE_FAULT_NONE, false},         {PEER_FILE_FAULT_CHECK_WORD, false},
        {PEER_FILE_FAULT_SEQUENCE, true},      {PEER_FILE_FAULT_LENGTH, true},
        {PEER_FILE_FAULT_TYPE, true},          {PEER_FILE_FAULT_SHORT_HEADER, true},
        {PEER_FILE_FAULT_HEADER_TWICE, true},  {PEER_FILE_FAULT_DATA_FIRST, true},
        {PEER_FILE_FAULT_DATA_PAST_END, true}, {PEER_FILE_FAULT_EMPTY_DATA, true},
        {PEER_FILE_FAULT_UNREQUESTED, true},   {PEER_FILE_FAULT_OVERSIZE_STREAM, true},
    };
    Bytes content(5000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = (uint8_t)(i % 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case needs an empty file list and a fresh pool, as files from an earlier case would
        // spoil the counts below.
        SetUp();
        PeerFileOptions options = {};
        options.compress = true;
        options.dataChunk = 1000;
        options.fault = c.fault;
        PeerFile* peer = PeerFileCreate(&options);
        PeerFileAdd(peer, 5, content.data(), (unsigned)content.size());
        const NetAddr addr = Loopback(PeerFilePort(peer));
        FcSrvLock();
        FcSrvAdd(&addr, 0);
        FcSrvConnect(0);
        FcSrvUnlock();
        ASSERT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED; }));
        const uint32_t entries[] = {5, 0};
        FcSrvLock();
        ASSERT_TRUE(FcSrvSendRequests(1, entries));
        FcSrvUnlock();
        unsigned one = 1;
        if (c.dropped) {
            EXPECT_TRUE(WaitFor([] { return FcSrvGetState() != FILECLI_STATE_CONNECTED; }));
        } else {
            // The lambda captures nothing so that it can be passed as a plain callback; the wanted
            // count travels through the void pointer.
            ASSERT_TRUE(PeerFileWait(
                peer, [](const PeerFileStats& stats, void* n) { return stats.filesSent >= *(unsigned*)n; },
                &one, 20000));
            // Checked after the peer has sent the file, so a server dropped because of that file
            // would be noticed.
            ASSERT_TRUE(WaitFor([] { return FcSrvGetState() == FILECLI_STATE_CONNECTED && Ready() == 1; }));
            // The file was handed over; only a right check word lets it through the test's check.
            EXPECT_TRUE(WaitFor([&] {
                std::lock_guard<std::mutex> guard(s_lock);
                return c.fault == PEER_FILE_FAULT_CHECK_WORD || s_files.size() == 1;
            }));
            // Taken only after the wait has ended: the wait's condition locks the same mutex,
            // which a thread may not lock twice.
            std::lock_guard<std::mutex> guard(s_lock);
            EXPECT_EQ(s_files.size(), c.fault == PEER_FILE_FAULT_CHECK_WORD ? 0u : 1u);
        }
        FcSrvShutdown();
        PeerFileDestroy(peer);
        FcSrvTestReset();
    }
}

} // namespace
