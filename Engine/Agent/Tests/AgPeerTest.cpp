// AgPeerTest.cpp: the game-server peer's three-agent walk played into the engine through the real encoder
// and decoder, frame by frame on a simulated clock: world 0 on the straight lines at every time message,
// world 1 following them, and the server clock's silence told to the server and then taken back.
#include "Engine/Agent/Tests/AgTestWalk.h"
#include "Engine/Agent/Tests/AgTestWire.h"
#include "Net/Peers/PeerAgentScript.h"

#include <cstring>

namespace {

constexpr uint32_t AG_PEER_FRAME_MS = 16;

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

// The engine on the game channel (AgTestWire); its messages 12 and 13 go out on the client's end, and the
// server end notes when each came.
class AgPeerTest : public AgTestWire {
protected:
    AgPeerTest() : AgTestWire(AgPeerKeep) {}
    void SetUp() override {
        AgTestWire::SetUp();
        if (HasFatalFailure()) return;
        AgSetGameConn(m_pair->client);
        s_agPeerHeard.clear();
    }
    void TearDown() override {
        AgSetGameConn(nullptr);
        AgTestWire::TearDown();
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
};

TEST_F(AgPeerTest, TheThreeAgentWalkKeepsBothWorldsOnItsLinesAndItsPauseIsToldThenTakenBack) {
    const std::vector<PeerGameStep> script = PeerAgentScript();
    size_t next = 0;
    unsigned timeMessages = 0;
    for (uint32_t frame = 0; frame <= PEER_AGENT_SCRIPT_END + 500; frame += AG_PEER_FRAME_MS) {
        s_agPeerFrameMs = frame;
        if (SendDue(script, &next, frame)) {
            ++timeMessages;
            EXPECT_TRUE(AgTestWalkWorldZeroOnTheLines());
        }
        AgentUpdate(AG_PEER_FRAME_MS);
        MsgConnFlushPending(m_pair->client); // the client's flush queue does this once a frame
        ASSERT_EQ(m_pair->ToServer(), 1);
        EXPECT_TRUE(AgTestWalkWorldOneFollowing());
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
