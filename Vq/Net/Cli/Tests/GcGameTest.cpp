// GcGameTest.cpp: the game connection against the account and game peers behind one router: the road from
// the login's token to a ready game connection, the hello the game server checks, the system report, the
// game messages both ways, losing and closing the connection.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"

#include <atomic>
#include <mutex>

namespace {

unsigned CountGameMessages(const std::vector<uint32_t>& ids, uint32_t id) {
    unsigned count = 0;
    for (uint32_t each : ids) count += each == id;
    return count;
}

uint32_t WordAt(const std::string& data, size_t offset) {
    uint32_t value = 0;
    if (data.size() >= offset + 4) memcpy(&value, data.data() + offset, 4);
    return value;
}

std::u16string TextAt(const std::string& data, size_t offset, size_t chars) {
    std::u16string text(chars, u'\0');
    if (data.size() >= offset + 2 * chars) memcpy(text.data(), data.data() + offset, 2 * chars);
    return text.substr(0, text.find(u'\0'));
}

constexpr uint32_t GAME_TYPE_2 = 0x22;
const uint8_t s_secondId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

class GcGameTest : public GcTest {
protected:
    // The connection the agents send on, as the client context's agent engine holds it.
    MsgConn* AgentConn() {
        MsgConn* conn = nullptr;
        OnGameThread([&] { conn = AgGetGameConn(); });
        return conn;
    }
    void Start(const PeerGameOptions& options = PeerGameOptions{}) {
        StartPeers(options);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
    }
    // The play request for a character; the server's address from record 29.
    std::string RequestServer(const wchar* name, const uint8_t characterId[16]) {
        g_gcRecords.clear();
        const uint8_t id[16] = {0x51};
        OnGameThread([&] { GcRequestGameServer(GAME_TYPE_2, 1, 2, (uint32_t)-3, name, characterId, id, 9); });
        const GcRecord play = WaitRecord(29);
        EXPECT_EQ(play.Word(0), 0u);
        return play.data.substr(56, 24);
    }
    // GcConnectGameServer to address; the record 30 that ends it.
    GcRecord Connect(const std::string& address) {
        const size_t before = Records(30).size();
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        EXPECT_TRUE(PumpUntil([&] { return Records(30).size() > before; }));
        return Records(30).empty() ? GcRecord{} : Records(30).back();
    }
    // Logged in, the second character's server asked for and connected.
    void Ready() {
        Start();
        ASSERT_EQ(Connect(RequestServer(u"Second Hero", s_secondId)).Word(0), 0u);
    }
    bool PeerGot(uint32_t id, unsigned count = 1) {
        return PumpUntil([&] { return CountGameMessages(PeerGameReceived(m_game), id) >= count; });
    }
    bool Closed() {
        return PumpUntil([] { return !GcIsGameConnecting(); }, 10);
    }
};

TEST_F(GcGameTest, TheRoadFromTheTokenToAReadyGameConnection) {
    StartPeers();
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn()); // the portal peer's token, then record 14 from the account peer
    OnGameThread([] { GcCharacterSelect(u"Second Hero"); });
    ASSERT_EQ(WaitRecord(35).Word(0), 0u);
    wchar name[20];
    uint8_t characterId[16];
    OnGameThread([&] { GcGetCurrentCharacter(name, characterId); });
    const std::string address = RequestServer(name, characterId);
    const GcRecord connected = Connect(address);

    ASSERT_EQ(connected.data.size(), 48u);
    EXPECT_EQ(connected.Word(0), 0u);
    EXPECT_EQ(connected.Word(1), 11u);
    EXPECT_EQ(connected.data.substr(12, 24), address);
    EXPECT_EQ(connected.Word(9), 13u);
    EXPECT_EQ(connected.Word(11), 15u);
    MsgConn* conn = nullptr;
    OnGameThread([&] { conn = GcGetGameConn(); });
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(MsgConnGetMode(conn), MSGCONN_MODE_ENCRYPTED);
    EXPECT_EQ(AgentConn(), conn); // the agents send on it from now on
    EXPECT_EQ(GcGetGameConnError(), 0u);

    // The hello as the game server took it.
    const std::string hello = PeerGameHello(m_game);
    ASSERT_EQ(hello.size(), 64u);
    const uint32_t head[6] = {0x000C0500, 38153, 1, 11, 12, 13};
    EXPECT_EQ(hello.substr(0, 24), std::string((const char*)head, 24));
    EXPECT_EQ(hello.substr(24, 16), std::string(16, '\x33'));
    EXPECT_EQ(hello.substr(40, 16), std::string(16, '\xA2'));
    EXPECT_EQ(WordAt(hello, 56), 14u);
    EXPECT_EQ(WordAt(hello, 60), 15u);
    EXPECT_EQ(PeerGameHellos(m_game), 1u);
}

std::atomic<unsigned> s_gcGameLogins;

// After a character was played the client keeps it current, so the creation server's hello carries its id:
// what opens the creation session is the account's answer to the creation request; that character does not
// log in.
TEST_F(GcGameTest, TheCreationServerAfterAPlayedCharacterIsACreationSession) {
    PeerGameOptions options = {};
    options.onLogin = [](const PeerAuthCharacter*) { ++s_gcGameLogins; };
    s_gcGameLogins = 0;
    Start(options);
    ASSERT_EQ(Connect(RequestServer(u"Second Hero", s_secondId)).Word(0), 0u);
    EXPECT_EQ(s_gcGameLogins, 1u);
    ASSERT_TRUE(PeerGameClose(m_game));
    ASSERT_TRUE(Closed());

    g_gcRecords.clear();
    OnGameThread([] { GcRequestGameServerDefault(); });
    ASSERT_NO_FATAL_FAILURE(ConnectToPlayedServer());
    EXPECT_EQ(PeerGameHello(m_game).substr(40, 16), std::string(16, '\xA2'));
    EXPECT_EQ(PeerGameHellos(m_game), 2u);
    EXPECT_EQ(s_gcGameLogins, 1u);
}

TEST_F(GcGameTest, TheSystemReportGoesOutOnTheFirstConnectionOfTheProcessOnly) {
    Ready();
    ASSERT_TRUE(PeerGot(11));
    const std::string report = PeerGameLast(m_game, 10);
    const std::string platform = PeerGameLast(m_game, 11);
    ASSERT_GE(report.size(), 240u);
    ASSERT_GE(platform.size(), 324u);
    EXPECT_EQ(report.substr(4, 16), platform.substr(4, 16)); // the run's machine id in both
    EXPECT_NE(report.substr(4, 16), std::string(16, '\0'));
    EXPECT_EQ(WordAt(platform, 20), 0u);                 // no handheld edition here
    EXPECT_EQ(WordAt(platform, 24), 0u);                 // the fake reports no gamepads
    EXPECT_EQ(WordAt(platform, 32), WordAt(report, 48)); // processors
    EXPECT_EQ(TextAt(platform, 36, 16), u"Linux");
    EXPECT_EQ(TextAt(platform, 68, 128), u"Vq/38153.0 (Linux)");

    // Lost, then connected again: the report is not sent a second time.
    ASSERT_TRUE(PeerGameClose(m_game));
    ASSERT_TRUE(Closed());
    ASSERT_EQ(Connect(RequestServer(u"Second Hero", s_secondId)).Word(0), 0u);
    Pump(20);
    const std::vector<uint32_t> received = PeerGameReceived(m_game);
    EXPECT_EQ(CountGameMessages(received, 10), 1u);
    EXPECT_EQ(CountGameMessages(received, 11), 1u);
    EXPECT_EQ(PeerGameHellos(m_game), 2u);
}

TEST_F(GcGameTest, TheFrameTimeQueryIsAnsweredFromTheFrameCounters) {
    Ready();
    ASSERT_TRUE(PeerGameSendArray(m_game, {12}));
    ASSERT_TRUE(PeerGot(9));
    const std::string answer = PeerGameLast(m_game, 9);
    EXPECT_EQ(WordAt(answer, 4), 40u); // no frames drawn: 25 a second
    EXPECT_EQ(WordAt(answer, 8), 0u);  // the gamepad is not in use
}

TEST_F(GcGameTest, LatencyUpTo5000MsIsKeptAndEveryValuePostsRecord162) {
    Ready();
    uint32_t last = 1, average = 1;
    OnGameThread([&] { GcGetPing(&last, &average); });
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(average, 0u);
    for (uint32_t ms : {100u, 5000u, 5001u, 300u}) ASSERT_TRUE(PeerGameSendArray(m_game, {13, ms}));
    ASSERT_TRUE(PumpUntil([&] { return Records(162).size() == 4; }));
    OnGameThread([&] { GcGetPing(&last, &average); });
    EXPECT_EQ(last, 300u);
    EXPECT_EQ(average, (100u + 5000u + 300u) / 3);

    // Ten are kept, newest first.
    for (uint32_t ms = 1; ms <= 11; ++ms) ASSERT_TRUE(PeerGameSendArray(m_game, {13, ms}));
    ASSERT_TRUE(PumpUntil([&] { return Records(162).size() == 15; }));
    OnGameThread([&] { GcGetPing(&last, &average); });
    EXPECT_EQ(last, 11u);
    EXPECT_EQ(average, (2u + 11u) * 10 / 2 / 10);
}

TEST_F(GcGameTest, ANoticeBecomesRecord46) {
    Ready();
    ASSERT_TRUE(
        PeerGameSendArray(m_game, {14, 5, 6, (unsigned_ptr)u"Storm ahead", (unsigned_ptr)u"Harbour"}));
    const GcRecord notice = WaitRecord(46);
    ASSERT_EQ(notice.data.size(), 2056u);
    EXPECT_EQ(notice.Word(0), 5u);
    EXPECT_EQ(notice.Word(1), 6u);
    EXPECT_EQ(TextAt(notice.data, 8, 512), u"Storm ahead");
    EXPECT_EQ(TextAt(notice.data, 8 + 1024, 512), u"Harbour");
}

TEST_F(GcGameTest, LosingAReadyConnectionPostsRecord31WithTheFirstError) {
    struct LossCase {
        const char* name;
        uint32_t serverReason; // game message 11 first; 0 none
        uint32_t expected;
    };
    const LossCase cases[] = {{"the server's reason", 77, 77}, {"lost", 0, 7}};
    Ready();
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!GcIsGameConnecting()) ASSERT_EQ(Connect(RequestServer(u"Second Hero", s_secondId)).Word(0), 0u);
        g_gcRecords.clear();
        if (c.serverReason) {
            ASSERT_TRUE(PeerGameSendArray(m_game, {11, c.serverReason}));
            ASSERT_TRUE(PumpUntil([&] { return GcGetGameConnError() == c.serverReason; }));
        }
        ASSERT_TRUE(PeerGameClose(m_game));
        EXPECT_EQ(WaitRecord(31).Word(0), c.expected);
        ASSERT_TRUE(Closed());
        EXPECT_EQ(GcGetGameConnError(), c.expected);
        EXPECT_EQ(AgentConn(), nullptr);
        MsgConn* conn = nullptr;
        OnGameThread([&] { conn = GcGetGameConn(); });
        EXPECT_EQ(conn, nullptr);
    }
}

TEST_F(GcGameTest, AnOrderlyCloseSaysGoodbyeOnceAndClosesAfterFourSeconds) {
    Ready();
    OnGameThread([] {
        GcCloseGameConn(0);
        GcCloseGameConn(0);
    });
    ASSERT_TRUE(PeerGot(8));
    EXPECT_EQ(GcGetGameConnError(), 1u);
    Pump(3, 1300); // 3.9 s on the context's clock
    EXPECT_TRUE(GcIsGameConnecting());
    ASSERT_TRUE(Closed());
    Pump(20);
    EXPECT_EQ(CountGameMessages(PeerGameReceived(m_game), 8), 1u);
    EXPECT_EQ(WaitRecord(31).Word(0), 1u); // the first error counts: closed by the client
}

TEST_F(GcGameTest, ANewGameConnectionWaitsUntilThePreviousOneClosed) {
    Ready();
    g_gcRecords.clear();
    const std::string address = RequestServer(u"Second Hero", s_secondId);
    OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
    ASSERT_TRUE(PeerGot(8)); // the previous connection says goodbye
    Pump(3, 1300);
    EXPECT_FALSE(Has(30));
    EXPECT_EQ(PeerGameHellos(m_game), 1u);
    EXPECT_EQ(WaitRecord(30).Word(0), 0u); // once the close timer ran, the new one connects
    EXPECT_EQ(PeerGameHellos(m_game), 2u);
}

TEST_F(GcGameTest, AConnectThatTheServerRefusesEndsWithItsError) {
    struct RefusedCase {
        const char* name;
        EPeerSeed seed;
        const wchar* character;
        uint8_t idByte;
        uint32_t expected;
    };
    const RefusedCase cases[] = {
        {"a character the server does not know", PEER_SEED_NORMAL, u"Stranger", 0xEE, 7},
        {"a handshake error", PEER_SEED_ERROR, u"Second Hero", 0xA2, 33},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerGameOptions options = {};
        options.server.seed = c.seed;
        options.server.errorCode = 33;
        Start(options);
        uint8_t characterId[16];
        memset(characterId, c.idByte, 16);
        const GcRecord refused = Connect(RequestServer(c.character, characterId));
        EXPECT_EQ(refused.Word(0), c.expected);
        EXPECT_TRUE(Closed());
        EXPECT_EQ(AgentConn(), nullptr);
        StopClient();
        StopPeer();
    }
}

TEST_F(GcGameTest, AGameServerThatCannotBeReachedEndsTheConnectWithError5) {
    // A client port nobody listens on any more; the account's game address names no port, so it is dialled.
    PeerRouter* gone = PeerRouterCreate();
    const uint32_t closedPort = PeerRouterPort(gone);
    PeerRouterDestroy(gone);
    StartPeers();
    UseFixedServer();
    StartClient(closedPort);
    ASSERT_TRUE(LogIn());
    CLogRecorder log;
    const GcRecord failed = Connect(RequestServer(u"Second Hero", s_secondId));
    EXPECT_EQ(failed.Word(0), 5u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Retrying game server connection"), 2u);
    EXPECT_FALSE(GcIsGameConnecting());
    EXPECT_EQ(GcGetGameConnError(), 5u);
    EXPECT_EQ(PeerGameHellos(m_game), 0u);
}

// The client's rows for the agent messages in the script tests: the engine's own descriptions, each
// decoded record kept (the engine's handlers do not yet say what they got).
std::mutex s_gcAgentLock;
std::vector<std::string> s_gcAgentRecords;

int GcAgentKeep(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgSendDesc& desc = AG_SRV_MSGS[id - AG_SRV_MSG_FIRST];
    std::lock_guard<std::mutex> guard(s_gcAgentLock);
    s_gcAgentRecords.emplace_back((const char*)msg, MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096));
    return 1;
}

// Before the client starts; the client's end of the test takes the channel's rows away.
void GcAgentRegisterKeepers() {
    static MsgRecvDesc s_rows[AG_SRV_MSG_COUNT];
    for (unsigned i = 0; i < AG_SRV_MSG_COUNT; ++i)
        s_rows[i] = {AG_SRV_MSGS[i].cmds, AG_SRV_MSGS[i].count, GcAgentKeep};
    std::lock_guard<std::mutex> guard(s_gcAgentLock);
    s_gcAgentRecords.clear();
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, s_rows, AG_SRV_MSG_COUNT);
}

size_t GcAgentRecordCount() {
    std::lock_guard<std::mutex> guard(s_gcAgentLock);
    return s_gcAgentRecords.size();
}

uint32_t GcAgentF(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(GcGameTest, AScriptsAgentMessagesArriveInOrderWhenDueAndTheEnginesOwnComeBack) {
    GcAgentRegisterKeepers();
    Ready();
    const std::vector<PeerGameStep> script = {
        {0, {AG_SRV_TIME_SET, 5000}},
        {0,
         {AG_SRV_AGENT_CREATE,
          7,
          1,
          2,
          1,
          GcAgentF(10),
          GcAgentF(20),
          0,
          GcAgentF(1),
          GcAgentF(0),
          2,
          GcAgentF(288),
          GcAgentF(1),
          GcAgentF(20),
          0,
          GcAgentF(20),
          0,
          0,
          5000,
          0,
          GcAgentF(0),
          GcAgentF(0),
          GcAgentF(10),
          GcAgentF(20),
          0,
          0,
          GcAgentF(10),
          GcAgentF(20),
          0}},
        {100, {AG_SRV_MOVE_TO, 7, GcAgentF(500), GcAgentF(20), 0, 0}},
        {100, {AG_SRV_TIME_ELAPSED, 100}},
        {250, {AG_SRV_TEAM_TOKEN, 7, 3}},
    };
    const uint32_t start = 0xFFFFFFA0; // the script's time 100 lies past the wrap
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, start));
    EXPECT_EQ(PeerGameScriptRun(m_game, start), 3u);
    ASSERT_TRUE(PumpUntil([] { return GcAgentRecordCount() == 2; }));
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 99), 3u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 100), 1u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 400), 0u);
    ASSERT_TRUE(PumpUntil([&] { return GcAgentRecordCount() == script.size(); }));
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 500), 0u); // played out
    {
        std::lock_guard<std::mutex> guard(s_gcAgentLock);
        for (size_t i = 0; i < script.size(); ++i)
            EXPECT_EQ(s_gcAgentRecords[i],
                      std::string((const char*)script[i].words.data(), 4 * script[i].words.size()))
                << i;
    }

    OnGameThread([] {
        for (uint32_t id : {AG_CLI_SERVER_SILENT, AG_CLI_SERVER_HEARD}) {
            const AgMsgClient record = {id};
            MsgConnSendStruct(GcGetGameConn(), sizeof(record), &record);
        }
    });
    ASSERT_TRUE(PeerGot(AG_CLI_SERVER_HEARD));
    const std::vector<uint32_t> received = PeerGameReceived(m_game);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[received.size() - 2], AG_CLI_SERVER_SILENT);
    EXPECT_EQ(received.back(), AG_CLI_SERVER_HEARD);
}

// The server's time between scripts: a client in a map stops its agents after 3.25 s without it, so the peer's
// clock tells the time since the last time message once a tick passed without one, and only on a connection a
// script told the time.
TEST_F(GcGameTest, ThePeersClockTellsTheTimeBetweenScriptsOnceAScriptToldIt) {
    GcAgentRegisterKeepers();
    Ready();
    constexpr uint32_t TICK = 100;
    PeerGameSetClock(m_game, TICK);
    const uint32_t start = 0xFFFFFF00; // the clock crosses the 32-bit wrap
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 5 * TICK), 0u);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {{0, {AG_SRV_TEAM_TOKEN, 7, 3}}}, start));
    EXPECT_EQ(PeerGameScriptRun(m_game, start), 0u);
    ASSERT_TRUE(PumpUntil([] { return GcAgentRecordCount() == 1; }));
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 5 * TICK), 0u) << "not told the time yet: no clock";

    ASSERT_TRUE(PeerGameScriptStart(m_game, {{0, {AG_SRV_TIME_SET, 5000}}, {50, {AG_SRV_TIME_ELAPSED, 50}}}, start));
    EXPECT_EQ(PeerGameScriptRun(m_game, start), 1u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 50), 0u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 50 + TICK - 1), 0u); // within the tick of the script's own
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 50 + TICK + 30), 0u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 50 + TICK + 40), 0u);
    EXPECT_EQ(PeerGameScriptRun(m_game, start + 50 + 3 * TICK), 0u);
    const std::vector<std::vector<uint32_t>> expected = {
        {AG_SRV_TEAM_TOKEN, 7, 3}, {AG_SRV_TIME_SET, 5000}, {AG_SRV_TIME_ELAPSED, 50},
        {AG_SRV_TIME_ELAPSED, TICK + 30}, {AG_SRV_TIME_ELAPSED, 2 * TICK - 30}};
    ASSERT_TRUE(PumpUntil([&] { return GcAgentRecordCount() == expected.size(); }));
    std::lock_guard<std::mutex> guard(s_gcAgentLock);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_gcAgentRecords[i], std::string((const char*)expected[i].data(), 4 * expected[i].size())) << i;
}

TEST_F(GcGameTest, AScriptTheClientsTablesCannotCarryIsRefusedWhole) {
    const PeerGameOptions options = {};
    PeerGame* idle = PeerGameCreate(&m_material, &m_account, &options);
    CLogRecorder log;
    EXPECT_FALSE(PeerGameScriptStart(idle, {{0, {AG_SRV_STOP, 1}}}, 0)); // no connection
    PeerGameDestroy(idle);
    EXPECT_EQ(log.Count(LOG_ERROR, "PeerGameScriptStart: no game connection"), 1u);

    GcAgentRegisterKeepers();
    Ready();
    struct RefusedScript {
        const char* name;
        std::vector<PeerGameStep> script;
    };
    const RefusedScript cases[] = {
        {"a step without words", {{0, {AG_SRV_STOP, 1}}, {0, {}}}},
        {"not an agent message", {{0, {14, 1, 2}}}},
        {"a word short", {{0, {AG_SRV_STOP}}}},
        {"a word over", {{0, {AG_SRV_STOP, 1, 2}}}},
        {"time going back", {{10, {AG_SRV_STOP, 1}}, {9, {AG_SRV_STOP, 1}}}},
    };
    for (const RefusedScript& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PeerGameScriptStart(m_game, c.script, 0));
        EXPECT_EQ(PeerGameScriptRun(m_game, 1000), 0u); // nothing plays
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "PeerGameScriptStart: step"), 5u);
    Pump(5);
    EXPECT_EQ(GcAgentRecordCount(), 0u);
}

// The game peer on a listener of its own beside the account peer's, so that the client's port and the game
// server's differ.
class GcGamePortTest : public GcGameTest {
protected:
    // The account peer's game address names the game listener's port, or none; the client's port is the
    // account listener's (where no game server listens) in the first case and the game listener's in the
    // second.
    void StartApart(bool addressNamesPort) {
        const PeerGameOptions options = {};
        m_game = PeerGameCreate(&m_material, &m_account, &options);
        const PeerEntry entry = PeerGameEntry(m_game);
        m_gameListener = PeerListenerCreateEntry(&entry);
        const unsigned gamePort = PeerListenerPort(m_gameListener);
        NetAddrSetPort(addressNamesPort ? gamePort : 0, &m_account.gameServer);
        StartPeer();
        UseFixedServer();
        StartClient(addressNamesPort ? m_port : gamePort);
    }
    void StopApart() {
        StopClient();
        if (m_gameListener) {
            PeerListenerWaitClosed(m_gameListener, PeerListenerAccepted(m_gameListener), 10000);
            PeerListenerDestroy(m_gameListener);
        }
        m_gameListener = nullptr;
        StopPeer();
    }
    void TearDown() override {
        StopApart();
        GcGameTest::TearDown();
    }
    PeerListener* m_gameListener = nullptr;
};

TEST_F(GcGamePortTest, AGameAddressKeepsItsPortAndOneWithoutTakesTheClientPort) {
    struct PortCase {
        const char* name;
        bool addressNamesPort;
    };
    const PortCase cases[] = {{"the address's own port", true}, {"no port: the client's", false}};
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartApart(c.addressNamesPort);
        ASSERT_TRUE(LogIn());
        const std::string address = RequestServer(u"Second Hero", s_secondId);
        NetAddr named;
        memcpy(&named, address.data(), sizeof(named));
        EXPECT_EQ(NetAddrGetPort(&named) != 0, c.addressNamesPort);
        const GcRecord connected = Connect(address);
        EXPECT_EQ(connected.Word(0), 0u);
        EXPECT_EQ(connected.data.substr(12, 24), address); // the record keeps the address as it was given
        EXPECT_EQ(PeerGameHellos(m_game), 1u);
        StopApart();
    }
}

} // namespace

namespace {

// Game modules put their own rows on the game channel; this module's unregistration takes only its rows.
TEST(GcGameTables, AnotherModulesRowsOutliveThisModulesUnregistration) {
    static const uint32_t s_otherSend[] = {200, MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4)};
    static const uint32_t s_otherRecv[] = {201, MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4)};
    static const MsgSendDesc s_otherSendMsgs[] = {{s_otherSend, 2}};
    static const MsgRecvDesc s_otherRecvMsgs[] = {{s_otherRecv, 2, [](const void*, void*) { return 1; }}};
    GcGameRegister();
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_otherSendMsgs, 1, s_otherRecvMsgs, 1);
    GcGameUnregister();
    unsigned maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes);
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(MsgChannelGetRecvMsg(channel, 201), nullptr);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 200)->cmds, s_otherSend);
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 13), nullptr); // this module's latency row went
    MsgChannelRelease(channel);

    // The module registers again beside the other rows; once the other module's go too, the channel goes.
    GcGameRegister();
    GcGameUnregister();
    MsgChannelUnregisterMsgs(MSG_CHANNEL_GAME, nullptr, s_otherSendMsgs, 1, s_otherRecvMsgs, 1);
    EXPECT_EQ(MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, &maxBytes), nullptr);
}

} // namespace
