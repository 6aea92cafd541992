// AgPeerTest.cpp: the game-server peer's three-agent walk played into the engine through the real encoder
// and decoder, frame by frame on a simulated clock: world 0 on the straight lines at every time message,
// world 1 following them, and the server clock's silence told to the server and then taken back.
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestWorld.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Peers/PeerAgentScript.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t AG_PEER_FRAME_MS = 16;
constexpr float AG_PEER_FOLLOW_UNITS = 25; // world 1 is put back on the server's track beyond this
constexpr float AG_PEER_STANDING_UNITS = 1;

// What the server end heard from the engine: the message id and the frame (script time) it came in.
struct AgPeerHeard {
    uint32_t id;
    uint32_t frameMs;
};
std::vector<AgPeerHeard> s_agPeerHeard;
uint32_t s_agPeerFrameMs = 0;

int AgPeerKeep(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    s_agPeerHeard.push_back({id, s_agPeerFrameMs});
    return 1;
}

float AgPeerDistance(float x, float y, const PeerAgentScriptPoint& point) {
    return std::hypot(x - point.x, y - point.y);
}

// The engine with its real handlers on the game channel, and a server end speaking the client's agent
// tables (as the game peer does) in memory; the engine's messages 12 and 13 go out on the client's end.
class AgPeerTest : public AgTestWorld {
protected:
    void SetUp() override {
        AgTestWorld::SetUp();
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        AgMsgRegister();
        for (unsigned i = 0; i < AG_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {AG_CLI_MSGS[i].cmds, AG_CLI_MSGS[i].count, AgPeerKeep};
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), AG_SRV_MSGS, AG_SRV_MSG_COUNT, m_serverRows,
                           AG_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
        AgSetGameConn(m_pair->client);
        s_agPeerHeard.clear();
    }
    void TearDown() override {
        AgSetGameConn(nullptr);
        delete m_pair;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        AgTestWorld::TearDown();
    }
    // Sends the steps due by frameMs in one flush; true when a time message was among them.
    bool SendDue(const std::vector<PeerGameStep>& script, size_t* next, uint32_t frameMs) {
        MsgConn* server = PeerServerConn(m_pair->server);
        bool time = false;
        for (; *next < script.size() && script[*next].timeMs <= frameMs; ++*next) {
            const std::vector<unsigned_ptr> words(script[*next].words.begin(), script[*next].words.end());
            MsgConnSendArray(server, words.data(), (unsigned)words.size());
            time |= words[0] == AG_SRV_TIME_ELAPSED;
        }
        MsgConnFlushPending(server);
        EXPECT_EQ(m_pair->ToClient(), 1);
        return time;
    }
    static void ExpectWorldZeroOnTheLines() {
        const uint32_t now = AgentTimerGetTime();
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            PeerAgentScriptPoint line;
            ASSERT_TRUE(PeerAgentScriptExpect(id, now, &line));
            const MapPoint at = Agent(WORLD_SYNC, id)->PositionAt(now);
            EXPECT_NEAR(at.x, line.x, 0.01f) << "agent " << id << " at " << now;
            EXPECT_NEAR(at.y, line.y, 0.01f) << "agent " << id << " at " << now;
        }
    }
    static void ExpectWorldOneFollowing() {
        const uint32_t now = AgentTimerGetAsyncTime();
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            PeerAgentScriptPoint line;
            ASSERT_TRUE(PeerAgentScriptExpect(id, now, &line));
            float x, y;
            AgentGetPosition2d(&x, &y, id);
            const float bound = line.standing ? AG_PEER_STANDING_UNITS : AG_PEER_FOLLOW_UNITS;
            EXPECT_LE(AgPeerDistance(x, y, line), bound) << "agent " << id << " at " << now;
        }
    }

    PeerKeyMaterial m_material;
    MsgRecvDesc m_serverRows[AG_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;
};

TEST_F(AgPeerTest, TheThreeAgentWalkKeepsBothWorldsOnItsLinesAndItsPauseIsToldThenTakenBack) {
    const std::vector<PeerGameStep> script = PeerAgentScript();
    size_t next = 0;
    unsigned timeMessages = 0;
    for (uint32_t frame = 0; frame <= PEER_AGENT_SCRIPT_END + 500; frame += AG_PEER_FRAME_MS) {
        s_agPeerFrameMs = frame;
        if (SendDue(script, &next, frame)) {
            ++timeMessages;
            ExpectWorldZeroOnTheLines();
        }
        AgentUpdate(AG_PEER_FRAME_MS);
        MsgConnFlushPending(m_pair->client); // the client's flush queue does this once a frame
        ASSERT_EQ(m_pair->ToServer(), 1);
        ExpectWorldOneFollowing();
        if (HasFailure()) return;
    }
    EXPECT_EQ(next, script.size());
    EXPECT_EQ(timeMessages, 41u); // 30 before the gap, 11 after
    for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
        PeerAgentScriptPoint end;
        ASSERT_TRUE(PeerAgentScriptExpect(id, AgentTimerGetTime(), &end));
        EXPECT_TRUE(end.standing) << "agent " << id;
    }

    // Silent from the gap's start on: told once the silence passes 1,250 ms, taken back with the next
    // time message after the gap.
    ASSERT_EQ(s_agPeerHeard.size(), 2u);
    EXPECT_EQ(s_agPeerHeard[0].id, AG_CLI_SERVER_SILENT);
    EXPECT_GT(s_agPeerHeard[0].frameMs, PEER_AGENT_SCRIPT_PAUSE_AT + 1250);
    EXPECT_LT(s_agPeerHeard[0].frameMs, PEER_AGENT_SCRIPT_RESUME_AT);
    EXPECT_EQ(s_agPeerHeard[1].id, AG_CLI_SERVER_HEARD);
    EXPECT_GE(s_agPeerHeard[1].frameMs, PEER_AGENT_SCRIPT_RESUME_AT);
    EXPECT_LT(s_agPeerHeard[1].frameMs, PEER_AGENT_SCRIPT_RESUME_AT + AG_PEER_FRAME_MS);
}

} // namespace
