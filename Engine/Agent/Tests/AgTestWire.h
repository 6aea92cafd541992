// AgTestWire.h: a loaded agent engine (AgTestWorld) with its real handlers on the game channel, and a test
// server end in memory speaking the client's agent tables as the game peer does: the server sends the
// engine's messages through the real encoder and decoder, and hands what it receives to the keep function
// the derived fixture names.
#pragma once

#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestWorld.h"
#include "Net/Msg/Tests/MsgTestSupport.h"

class AgTestWire : public AgTestWorld {
protected:
    explicit AgTestWire(FMsgHandler serverKeep) : m_serverKeep(serverKeep) {}

    void SetUp() override {
        AgTestWorld::SetUp();
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        AgMsgRegister();
        for (unsigned i = 0; i < AG_CLI_MSG_COUNT; ++i)
            m_serverRows[i] = {AG_CLI_MSGS[i].cmds, AG_CLI_MSGS[i].count, m_serverKeep};
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), AG_SRV_MSGS, AG_SRV_MSG_COUNT,
                           m_serverRows, AG_CLI_MSG_COUNT);
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
    }
    void TearDown() override {
        delete m_pair;
        m_pair = nullptr;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
        AgTestWorld::TearDown();
    }

    PeerKeyMaterial m_material;
    MsgRecvDesc m_serverRows[AG_CLI_MSG_COUNT];
    CConnPair* m_pair = nullptr;

private:
    FMsgHandler m_serverKeep;
};
