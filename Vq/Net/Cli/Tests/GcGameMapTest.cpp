// GcGameMapTest.cpp: tests of the game connection on the fixture map.
#include "Vq/Net/Cli/Tests/GcGameMapTest.h"

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Tools/Pack/PackZones.h"

namespace {

// The id sent along with the name "Second Hero" in EnterGame's request.
const uint8_t s_gcGameCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

} // namespace

void GcGameMapTest::TearDown() {
    if (m_context) {
        OnGameThread([] {
            AgentClearAll(1);
            MapUnload();
            ModelShutdown();
        });
    } else {
        // EnterGame registers the agent rows before it starts the client, so a failure in between
        // leaves rows without a context.
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
    }
    GcTest::TearDown();
}

void GcGameMapTest::EnterGame(uint32_t mapId, const std::function<void()>& onMapLoaded) {
    // An ASSERT that fails in here only leaves EnterGame, so a test has to check for a fatal
    // failure before it goes on.
    AgMsgRegister();
    StartPeers();
    UseFixedServer();
    StartClient();
    ASSERT_TRUE(LogIn());
    std::string error;
    ASSERT_TRUE(PackFixtureMap(m_archive, mapId, &error)) << error;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(mapId, path);
    {
        // The recorder lives only in this block, so lines logged while connecting later do not
        // count against the map load.
        CLogRecorder log;
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MapGetRect(&m_rect);
            AgentSetWorldRect(m_rect);
            onMapLoaded();
        });
        ASSERT_EQ(log.Count(LOG_ERROR, ""), 0u) << "the fixture map, not the default one";
    }
    g_gcRecords.clear();
    const uint8_t requestId[16] = {0x51};
    OnGameThread([&] {
        GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_gcGameCharacterId, requestId, 9);
    });
    // Record 29 carries the game server's address as 24 bytes at offset 56, and it is handed on
    // unchanged.
    const std::string address = WaitRecord(29).data.substr(56, 24);
    OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
    ASSERT_EQ(WaitRecord(30).Word(0), 0u);
    // Record 30 is the client's side of the connection; the peer's side is awaited too, because
    // scripts are sent from there.
    ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
}

uint32_t GcGameMapTest::ServerClock() {
    uint32_t now = 0;
    OnGameThread([&] { now = AgentTimerGetTime(); });
    return now;
}

bool GcGameMapTest::AllCreated() {
    bool all = true;
    OnGameThread([&] {
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) all &= AgentExists(id) != 0;
    });
    return all;
}

void GcGameMapTest::PlayDue(const std::vector<PeerGameStep>& script, size_t* next, uint32_t startMs,
                            uint32_t scriptMs, bool* ticked) {
    uint32_t tickMs = 0;
    bool tick = false;
    // Moves *next past the steps that are due and remembers the last time message. With steps at
    // 0, 100, 100 and 250 and scriptMs 100, *next goes from 0 to 3, and the peer must report one
    // step left.
    for (; *next < script.size() && script[*next].timeMs <= scriptMs; ++*next) {
        const uint32_t id = script[*next].words[0];
        const bool time = id == AG_SRV_TIME_ELAPSED || id == AG_SRV_TIME_SET;
        tick |= time;
        if (time) tickMs = script[*next].timeMs;
    }
    if (ticked) *ticked = tick;
    ASSERT_EQ(PeerGameScriptRun(m_game, startMs + scriptMs), script.size() - *next);
    if (!tick) return;
    // The clock is expected at the time message's own script time, which can be earlier than
    // scriptMs.
    const uint32_t server = PEER_AGENT_SCRIPT_CLOCK + tickMs;
    ASSERT_TRUE(PumpUntil([&] { return ServerClock() == server && AllCreated(); }, 0))
        << "the time message of script time " << tickMs;
}
