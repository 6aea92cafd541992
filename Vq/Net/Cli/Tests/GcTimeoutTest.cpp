// GcTimeoutTest.cpp: a server that takes a request and never answers it: every transaction but the play
// request ends at its time-out with error 7 and drops its connection; the play request keeps waiting.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include <algorithm>
#include <ostream>

namespace {

// One kind of transaction: the request the peer leaves unanswered, the call that makes the transaction, the
// record that ends it and its operation code.
struct GcTimeoutCase {
    const char* name;
    uint32_t request;
    void (*start)();
    uint32_t record;
    uint32_t operation;
};

std::ostream& operator<<(std::ostream& out, const GcTimeoutCase& entry) {
    return out << entry.name;
}

const uint8_t s_timeoutId[16] = {0xF0, 1};
const uint8_t s_timeoutBytes[3] = {1, 2, 3};

const GcTimeoutCase s_cases[] = {
    {"ChangeName", 5, [] { GcAccountChangeName(u"other@example.org", u"secret"); }, 16, 2},
    {"ResendEmail", 23, [] { GcAccountResendEmail(); }, 17, 3},
    {"ResetPassword", 24, [] { GcAccountResetPassword(u"player@example.org"); }, 18, 4},
    {"ChangePassword", 25, [] { GcAccountChangePassword(u"secret", u"new secret"); }, 19, 5},
    {"PrefBlock", 32, [] { GcStorePrefBlock(sizeof(s_timeoutBytes), s_timeoutBytes); }, 21, 7},
    {"CharacterDelete", 7, [] { GcCharacterDelete(u"Second Hero"); }, 33, 12},
    {"DistrictCounts", 11, [] { GcQueryDistrictCounts(1, 2, 3); }, 27, 14},
    {"CharacterSelect", 10, [] { GcCharacterSelect(u"Second Hero"); }, 35, 17},
    {"CharacterSummary", 9,
     [] { GcCharacterSetSummary(u"Second Hero", s_timeoutId, sizeof(s_timeoutBytes), s_timeoutBytes); }, 36,
     18},
    {"CharacterRename", 42, [] { GcCharacterRename(u"Second Hero", u"Third Hero"); }, 37, 19},
    {"FriendUpdate", 26, [] { GcFriendUpdateByName(u"", u"Some Friend", 1); }, 38, 22},
    {"FriendRename", 27, [] { GcFriendRename(s_timeoutId, u"New Name"); }, 39, 24},
    {"ShopInit", 4, [] { GcShopInit(); }, 55, 28},
    {"ShopCatalog", 39, [] { GcShopGetCatalog(); }, 56, 29},
    {"ShopEnd", 45, [] { GcShopEnd(); }, 62, 31},
    {"ShopPromotion", 53, [] { GcShopGetPromotionBits(); }, 193, 32},
};

unsigned CountTaken(PeerAuth* peer, uint32_t id) {
    const std::vector<uint32_t> ids = PeerAuthReceived(peer);
    return (unsigned)std::count(ids.begin(), ids.end(), id);
}

class GcTimeoutTest : public GcTest {
protected:
    // Logged in to a peer that leaves request unanswered.
    void LogInSilencing(uint32_t request) {
        PeerAuthOptions options = {7, 99};
        options.silentRequests = {request};
        StartPeer(options);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        WaitRecord(43);
        g_gcRecords.clear();
    }
    // Waits until the peer took request once.
    bool PeerTook(uint32_t request) {
        return PumpUntil([&] { return CountTaken(m_peer, request) == 1; }, 1, CLOCK_BOUND_MS);
    }
    // The most the clock moves while a wait here runs. Why so little: the waits come before the time-out
    // being measured, which a clock moved on each pass of a starved peer would use up.
    static constexpr uint32_t CLOCK_BOUND_MS = 1000;
    // Moves the clock on until ms have passed since start and lets the client run there.
    void PassUntil(uint32_t start, uint32_t ms) {
        const uint32_t passed = ExeGetMs() - start;
        ASSERT_LT(passed, ms);
        m_tick.Advance(ms - passed);
        Pump(2, 0);
    }
};

class GcTimeoutCaseTest : public GcTimeoutTest, public ::testing::WithParamInterface<GcTimeoutCase> {};

TEST_P(GcTimeoutCaseTest, AnUnansweredRequestEndsWithError7AtTheTimeOutAndDropsTheConnection) {
    const GcTimeoutCase& entry = GetParam();
    ASSERT_NO_FATAL_FAILURE(LogInSilencing(entry.request));
    CLogRecorder log;
    // The time-out counts from the transaction's start.
    const uint32_t start = ExeGetMs();
    OnGameThread(entry.start);
    ASSERT_TRUE(PeerTook(entry.request));
    ASSERT_NO_FATAL_FAILURE(PassUntil(start, GC_TRANS_TIMEOUT_MS - 1));
    EXPECT_FALSE(Has(entry.record));
    ASSERT_NO_FATAL_FAILURE(PassUntil(start, GC_TRANS_TIMEOUT_MS));
    EXPECT_EQ(WaitRecord(entry.record).Word(0), GC_ERROR_CONN_LOST);
    EXPECT_EQ(Records(entry.record).size(), 1u);
    const std::string line = "GcTransTimeout: operation " + std::to_string(entry.operation) +
                             " had no answer within " + std::to_string(GC_TRANS_TIMEOUT_MS) + " ms";
    EXPECT_EQ(log.Count(LOG_ERROR, line.c_str()), 1u) << log.Text(LOG_ERROR);
    // The server is taken as gone: its connection closes and the account is no longer logged in.
    EXPECT_TRUE(PumpUntil([] { return GcConnLiveCount() == 0; }, 0));
    OnGameThread([] { EXPECT_EQ(GcIsLoggedIn(), 0); });
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GcTimeoutCaseTest, ::testing::ValuesIn(s_cases),
                         [](const ::testing::TestParamInfo<GcTimeoutCase>& info) { return info.param.name; });

// A wait that takes many passes (a peer starved by a busy machine) keeps the clock short of the time-out:
// the transaction it waits beside is still open after more passes than the time-out has milliseconds.
TEST_F(GcTimeoutTest, AWaitOfManyPassesNeverReachesATransactionsTimeOut) {
    const GcTimeoutCase& entry = s_cases[0];
    ASSERT_NO_FATAL_FAILURE(LogInSilencing(entry.request));
    CLogRecorder log;
    OnGameThread(entry.start);
    ASSERT_TRUE(PeerTook(entry.request));
    // 100 ms a pass: unbounded, the clock would pass the time-out a third of the way through these checks.
    unsigned checks = 0;
    EXPECT_TRUE(PumpUntil([&] { return ++checks > 2 * 3 * GC_TRANS_TIMEOUT_MS / 100; }, 100));
    EXPECT_FALSE(Has(entry.record));
    EXPECT_EQ(log.Count(LOG_ERROR, "GcTransTimeout"), 0u) << log.Text(LOG_ERROR);
}

// The play request waits in the server's queue as long as the server takes: no time-out ends it, and an
// answer long after the others' bound still completes it.
TEST_F(GcTimeoutTest, ThePlayRequestKeepsWaitingPastTheTimeOut) {
    constexpr uint32_t PLAY_REQUEST = 41;
    ASSERT_NO_FATAL_FAILURE(LogInSilencing(PLAY_REQUEST));
    CLogRecorder log;
    OnGameThread([] { GcRequestGameServerDefault(); });
    ASSERT_TRUE(PeerTook(PLAY_REQUEST));
    for (int i = 0; i < 10; ++i) {
        m_tick.Advance(GC_TRANS_TIMEOUT_MS);
        Pump(2, 0);
    }
    EXPECT_FALSE(Has(29));
    EXPECT_EQ(log.Count(LOG_ERROR, "GcTransTimeout"), 0u) << log.Text(LOG_ERROR);
    const std::string request = PeerAuthLast(m_peer, PLAY_REQUEST);
    ASSERT_GE(request.size(), 8u);
    uint32_t transId;
    memcpy(&transId, request.data() + 4, 4);
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {9, transId, 1, 2, (unsigned_ptr)&m_account.gameServer, 3}));
    EXPECT_EQ(WaitRecord(29).Word(0), 0u);
}

// A game server that takes the connection and never completes its handshake: the game connect ends with
// error 7 at its time-out.
TEST_F(GcTimeoutTest, AGameConnectLeftWithoutItsHandshakeEndsWithError7AtTheTimeOut) {
    PeerGameOptions gameOptions = {};
    gameOptions.server.seed = PEER_SEED_SILENT;
    StartPeers(gameOptions);
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn(u"First Hero"));
    OnGameThread([] { GcRequestGameServerDefault(); });
    const GcRecord play = WaitRecord(29);
    ASSERT_EQ(play.Word(0), 0u);
    CLogRecorder log;
    const uint32_t start = ExeGetMs();
    // Why the reply's first value: the account's answer to the creation request is what the creation server's
    // hello must hold.
    OnGameThread(
        [&] { GcConnectGameServer(play.Word(1), 12, (const uint8_t*)play.data.data() + 56, 13, 14, 15); });
    ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) == 1; }, 1, CLOCK_BOUND_MS));
    ASSERT_NO_FATAL_FAILURE(PassUntil(start, GC_TRANS_TIMEOUT_MS - 1));
    EXPECT_FALSE(Has(30));
    ASSERT_NO_FATAL_FAILURE(PassUntil(start, GC_TRANS_TIMEOUT_MS));
    EXPECT_EQ(WaitRecord(30).Word(0), GC_ERROR_CONN_LOST);
    EXPECT_EQ(log.Count(LOG_ERROR, "GcTransTimeout: operation 16 had no answer within 30000 ms"), 1u)
        << log.Text(LOG_ERROR);
    EXPECT_TRUE(PumpUntil([] { return !GcIsGameConnecting(); }, 0));
}

} // namespace
