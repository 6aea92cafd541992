// GcAgentWalkTest.cpp: the game peer's three-agent walk played over loopback to the client's game connection,
// whose agent engine stands on the fixture map: world 0 on the walk's straight lines at every time message,
// world 1 following them, and the server's silence told to it and taken back on the real connection.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestWalk.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Tools/Pack/PackZones.h"

#include <algorithm>

namespace {

constexpr uint32_t GC_WALK_MAP_ID = 0x6100;
constexpr uint32_t GC_WALK_FRAME_MS = 16;
constexpr uint32_t GC_WALK_AFTER_MS = 500;        // frames played on after the script's last step
constexpr uint32_t GC_WALK_START_MS = 0xFFFFF000; // the script's clock crosses the 32-bit wrap
const uint8_t s_gcWalkCharacterId[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                         0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};

// The agents the client's class factory was asked for, in order; touched on the game thread only.
std::vector<uint32_t> s_gcWalkCreated;

void GcWalkListener(const AgentNotification*) {}

void GcWalkFactory(uint32_t agent, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    s_gcWalkCreated.push_back(agent);
    *func = GcWalkListener;
}

unsigned GcWalkCount(const std::vector<uint32_t>& ids, uint32_t id) {
    unsigned count = 0;
    for (uint32_t each : ids) count += each == id;
    return count;
}

class GcAgentWalkTest : public GcTest {
protected:
    // Logged in and connected to the game peer, the agent tables on the game channel before the client
    // starts (as the client's start registers them), the fixture map loaded and the agent world set to it.
    void Enter() {
        AgMsgRegister();
        StartPeers();
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        LoadFixtureMap();
        g_gcRecords.clear();
        const uint8_t requestId[16] = {0x51};
        OnGameThread([&] {
            GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Second Hero", s_gcWalkCharacterId, requestId, 9);
        });
        const std::string address = WaitRecord(29).data.substr(56, 24);
        OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
    }
    void LoadFixtureMap() {
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, GC_WALK_MAP_ID, &error)) << error;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GC_WALK_MAP_ID, path);
        CLogRecorder log;
        OnGameThread([&] {
            MapLoad(path, 0, nullptr, nullptr);
            MapGetRect(&m_rect);
            AgentSetWorldRect(m_rect);
            for (uint32_t def : {VQ_AGENTDEF_CHAR, VQ_AGENTDEF_GADGET}) AgentRegisterDef(def, GcWalkFactory);
        });
        ASSERT_EQ(log.Count(LOG_ERROR, ""), 0u) << "the fixture map, not the default one";
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([] {
                AgentClearAll(1);
                MapUnload();
                ModelShutdown();
            });
        } else {
            MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr); // the agent rows of a client that never started
        }
        s_gcWalkCreated.clear();
        GcTest::TearDown();
    }
    bool InsideMap(const PeerAgentScriptPoint& point) const {
        return point.x >= m_rect.x0 && point.x <= m_rect.x1 && point.y >= m_rect.y0 && point.y <= m_rect.y1;
    }
    uint32_t ServerClock() {
        uint32_t now = 0;
        OnGameThread([&] { now = AgentTimerGetTime(); });
        return now;
    }
    bool AllCreated() {
        bool all = true;
        OnGameThread([&] {
            for (uint32_t id : PEER_AGENT_SCRIPT_IDS) all &= AgentExists(id) != 0;
        });
        return all;
    }
    // Plays the steps due by script time frameMs; once a time message was among them, waits until the
    // client's engine took it (world 0's clock at that step's server time) and checks world 0.
    void PlayDue(const std::vector<PeerGameStep>& script, size_t* next, uint32_t frameMs) {
        uint32_t tickMs = 0;
        bool tick = false;
        for (; *next < script.size() && script[*next].timeMs <= frameMs; ++*next) {
            const uint32_t id = script[*next].words[0];
            const bool time = id == AG_SRV_TIME_ELAPSED || id == AG_SRV_TIME_SET;
            tick |= time;
            if (time) tickMs = script[*next].timeMs;
        }
        ASSERT_EQ(PeerGameScriptRun(m_game, GC_WALK_START_MS + frameMs), script.size() - *next);
        if (!tick) return;
        const uint32_t server = PEER_AGENT_SCRIPT_CLOCK + tickMs;
        ASSERT_TRUE(PumpUntil([&] { return ServerClock() == server && AllCreated(); }, 0))
            << "the time message of script time " << tickMs;
        OnGameThread([] { EXPECT_TRUE(AgTestWalkWorldZeroOnTheLines()); });
    }
    bool PeerHeard(uint32_t id) {
        return PumpUntil([&] { return GcWalkCount(PeerGameReceived(m_game), id) > 0; }, 0);
    }

    MathRect m_rect = {};
};

TEST_F(GcAgentWalkTest, TheThreeAgentWalkOverTheGameConnectionKeepsBothWorldsOnItsLinesOnTheFixtureMap) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
        for (uint32_t at : {PEER_AGENT_SCRIPT_CLOCK, PEER_AGENT_SCRIPT_CLOCK + PEER_AGENT_SCRIPT_END}) {
            PeerAgentScriptPoint point;
            ASSERT_TRUE(PeerAgentScriptExpect(id, at, &point));
            EXPECT_TRUE(InsideMap(point)) << "agent " << id << " at " << at;
        }
    }

    const std::vector<PeerGameStep> script = PeerAgentScript();
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, GC_WALK_START_MS));
    size_t next = 0;
    bool pausedHeard = false;
    for (uint32_t frame = 0; frame <= PEER_AGENT_SCRIPT_END + GC_WALK_AFTER_MS; frame += GC_WALK_FRAME_MS) {
        // The silence is told during the gap, and nothing takes it back before the time messages resume.
        if (!pausedHeard && frame >= PEER_AGENT_SCRIPT_RESUME_AT) {
            ASSERT_TRUE(PeerHeard(AG_CLI_SERVER_SILENT));
            EXPECT_EQ(GcWalkCount(PeerGameReceived(m_game), AG_CLI_SERVER_HEARD), 0u);
            pausedHeard = true;
        }
        ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, frame));
        OnGameThread([] { AgentUpdate(GC_WALK_FRAME_MS); });
        Pump(1, GC_WALK_FRAME_MS); // the client's pass: its flush queue sends what the engine queued
        OnGameThread([] { EXPECT_TRUE(AgTestWalkWorldOneFollowing()); });
        if (HasFailure()) return;
    }
    EXPECT_EQ(next, script.size());
    EXPECT_EQ(PeerGameScriptRun(m_game, GC_WALK_START_MS + PEER_AGENT_SCRIPT_END + GC_WALK_AFTER_MS), 0u);
    EXPECT_EQ(s_gcWalkCreated,
              std::vector<uint32_t>(std::begin(PEER_AGENT_SCRIPT_IDS), std::end(PEER_AGENT_SCRIPT_IDS)));
    for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
        PeerAgentScriptPoint end;
        ASSERT_TRUE(PeerAgentScriptExpect(id, ServerClock(), &end));
        EXPECT_TRUE(end.standing) << "agent " << id;
    }

    // 12 once during the gap, then 13 once after it.
    ASSERT_TRUE(PeerHeard(AG_CLI_SERVER_HEARD));
    const std::vector<uint32_t> received = PeerGameReceived(m_game);
    EXPECT_EQ(GcWalkCount(received, AG_CLI_SERVER_SILENT), 1u);
    EXPECT_EQ(GcWalkCount(received, AG_CLI_SERVER_HEARD), 1u);
    const auto silent = std::find(received.begin(), received.end(), AG_CLI_SERVER_SILENT);
    const auto heard = std::find(received.begin(), received.end(), AG_CLI_SERVER_HEARD);
    EXPECT_LT(silent, heard);
}

} // namespace
