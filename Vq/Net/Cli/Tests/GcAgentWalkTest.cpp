// GcAgentWalkTest.cpp: the game peer's three-agent walk played over loopback to the client's game connection,
// whose agent engine stands on the fixture map: world 0 on the walk's straight lines at every time message,
// world 1 following them, and the server's silence told to it and taken back on the real connection.
#include "Vq/Net/Cli/Tests/GcGameMapTest.h"

#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestWalk.h"
#include "Net/Peers/PeerAgentScript.h"

#include <algorithm>

namespace {

constexpr uint32_t GC_WALK_MAP_ID = 0x6100;
constexpr uint32_t GC_WALK_FRAME_MS = 16;
constexpr uint32_t GC_WALK_AFTER_MS = 500;        // frames played on after the script's last step
constexpr uint32_t GC_WALK_START_MS = 0xFFFFF000; // the script's clock crosses the 32-bit wrap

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

class GcAgentWalkTest : public GcGameMapTest {
protected:
    // In the game on the fixture map, the client's class factory registered for characters and gadgets.
    void Enter() {
        ASSERT_NO_FATAL_FAILURE(EnterGame(GC_WALK_MAP_ID, [] {
            for (uint32_t def : {VQ_AGENTDEF_CHAR, VQ_AGENTDEF_GADGET}) AgentRegisterDef(def, GcWalkFactory);
        }));
    }
    void TearDown() override {
        s_gcWalkCreated.clear();
        GcGameMapTest::TearDown();
    }
    bool InsideMap(const PeerAgentScriptPoint& point) const {
        return point.x >= m_rect.x0 && point.x <= m_rect.x1 && point.y >= m_rect.y0 && point.y <= m_rect.y1;
    }
    // Plays the steps due by frameMs; after a time message, checks world 0.
    void PlayDue(const std::vector<PeerGameStep>& script, size_t* next, uint32_t frameMs) {
        bool ticked = false;
        ASSERT_NO_FATAL_FAILURE(GcGameMapTest::PlayDue(script, next, GC_WALK_START_MS, frameMs, &ticked));
        if (ticked) OnGameThread([] { EXPECT_TRUE(AgTestWalkWorldZeroOnTheLines()); });
    }
    bool PeerHeard(uint32_t id) {
        return PumpUntil([&] { return GcWalkCount(PeerGameReceived(m_game), id) > 0; }, 0);
    }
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
