// ChCliTestObject.h: the character objects' test world: the character module as the client runs it
// (ChCliTestContext: the agent engine on the map fake, 6,144 units square around the origin, and the agent
// view), the local player's character under control, notifications as the server's messages post them, the
// two world clocks moved by hand, and the character messages the client sends decoded by a server end in
// memory.
#pragma once

#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A message the server end decoded: its id and its record's words after the id.
struct ChTestSent {
    uint32_t id;
    std::vector<uint32_t> words;
    float F(unsigned i) const {
        float value;
        memcpy(&value, &words[i], 4);
        return value;
    }
};

inline std::vector<ChTestSent> g_chTestSent;

inline int ChTestKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    for (const MsgSendDesc& desc : CHAR_CLI_MSGS) {
        if (desc.cmds[0] != id) continue;
        const unsigned words = MsgChannelCalcMaxBytes(desc.cmds, desc.count, 4096) / 4;
        g_chTestSent.push_back(
            {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + words)});
    }
    return 1;
}

class ChCliTestObject : public ChCliTestContext {
protected:
    static constexpr uint32_t PLAYER = 5;
    static constexpr uint32_t AGENT = 7;
    static constexpr uint32_t TEAM = 0x74656D31;

    void SetUp() override {
        ChCliTestContext::SetUp();
        if (HasFatalFailure()) return;
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        CharMsgRegister();
        for (unsigned i = 0; i < CHAR_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {CHAR_CLI_MSGS[i].cmds, CHAR_CLI_MSGS[i].count, ChTestKeep};
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), CHAR_SRV_MSGS, CHAR_SRV_MSG_COUNT,
                           m_serverRows, CHAR_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
        CharMsgTestSetConn(m_pair->client);
        g_chTestSent.clear();
    }
    void TearDown() override {
        CharMsgTestSetConn(nullptr);
        delete m_pair;
        m_pair = nullptr;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        ChCliTestContext::TearDown();
    }

    static void Deliver() { AgNotifyDeliver(AgContextGet()); }
    // A notification the server's messages post for the agent (control, team), delivered.
    static void Post(uint32_t code, uint32_t agent, uint32_t value) {
        AgAgent* target = AgWorldAgent(AgContextGet(), WORLD_SYNC, agent);
        AgNotifyPost(AgContextGet(), code, target, code == NOTIFY_CONTROL ? target : nullptr, value);
        Deliver();
    }
    // The agent clock (world 0's, the server's) and the shown world's clock move on by ms.
    static void AdvanceSync(uint32_t ms) { AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms); }
    static void AdvanceAsync(uint32_t ms) { AgContextGet()->world[WORLD_ASYNC].timerQueue.Advance(ms); }

    // The local player's character at x, y, controlled as message 34 hands control over (bits 0 and 1).
    ChCliBase* Controlled(float x = 0, float y = 0) {
        CharCliSetPlayerTeamToken(TEAM);
        const uint32_t data[CHAR_DATA_WORDS] = {};
        CharCliPlayerSet(PLAYER, AGENT, data, u"Player");
        AddChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER, TEAM, x, y);
        Post(NOTIFY_CONTROL, AGENT, 3);
        return Object(AGENT);
    }
    static MapPoint Position(uint32_t agent) {
        MapPoint position;
        AgentGetPosition(&position, agent);
        return position;
    }

    // Wire bytes (the message id's two bytes, then its fields) sent by the server end and decoded by the
    // client's handlers; the client's result.
    int ServerSends(const std::string& wire) {
        MsgConn* server = PeerServerConn(m_pair->server);
        MsgConnWrite(server, (unsigned)wire.size(), wire.data());
        MsgConnFlush(server);
        return m_pair->ToClient();
    }

    // What the client sent since the last call, as the server end decoded it.
    std::vector<ChTestSent> Sent() {
        MsgConnFlushPending(m_pair->client);
        m_pair->ToServer();
        std::vector<ChTestSent> sent;
        sent.swap(g_chTestSent);
        return sent;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const ChTestSent& each : Sent()) ids.push_back(each.id);
        return ids;
    }

    PeerKeyMaterial m_material;
    MsgRecvDesc m_serverRows[CHAR_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;
};
