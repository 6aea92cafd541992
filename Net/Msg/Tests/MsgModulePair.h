// MsgModulePair.h: a game module's messages over an in-memory connection for its unit tests: fresh key
// material installed, socket writes captured, the module's client tables registered on the game channel, a
// server end that sends the module's server messages and hands what the client sends to a keep callback, the
// handshake made and the module's connection set; all of it undone by PairClose.
#pragma once

#include "Net/Msg/Msg.h"
#include "Net/Msg/Tests/MsgTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One module's tables and test hooks. keep (null: the server end decodes nothing) receives every client
// message the server end decoded; setConn (null: the module sends nothing) is the module's test seam for
// its game connection.
struct MsgModuleTables {
    const MsgSendDesc* cliMsgs;
    unsigned cliCount;
    const MsgRecvDesc* srvRecv;
    unsigned srvRecvCount;
    const MsgSendDesc* srvMsgs;
    unsigned srvCount;
    FMsgHandler keep;
    void (*setConn)(MsgConn* conn);
};

// A base of a module's test fixture (next to ::testing::Test): PairOpen in SetUp, PairClose in TearDown.
class CMsgModulePair {
protected:
    // Call under ASSERT_NO_FATAL_FAILURE.
    void PairOpen(const MsgModuleTables& tables) {
        m_tables = tables;
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgCapture::Start();
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, tables.cliMsgs, tables.cliCount, tables.srvRecv,
                           tables.srvRecvCount);
        m_serverRows.clear();
        if (tables.keep)
            for (unsigned i = 0; i < tables.cliCount; ++i)
                m_serverRows.push_back({tables.cliMsgs[i].cmds, tables.cliMsgs[i].count, tables.keep});
        MsgChannelRegister(MSG_CHANNEL_GAME, MsgTestServerOwner(), tables.srvMsgs, tables.srvCount,
                           m_serverRows.empty() ? nullptr : m_serverRows.data(),
                           (unsigned)m_serverRows.size());
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
        if (tables.setConn) tables.setConn(m_pair->client);
    }
    // Safe after a failed PairOpen.
    void PairClose() {
        if (m_tables.setConn) m_tables.setConn(nullptr);
        delete m_pair;
        m_pair = nullptr;
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, MsgTestServerOwner());
        MsgCapture::Stop();
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }

    // The connection ends, change runs (it may register tables: only while no connection holds the
    // channel), and a new one is made; the module's connection is not set again. Call under
    // ASSERT_NO_FATAL_FAILURE.
    template <typename F> void Reconnect(F change) {
        delete m_pair;
        m_pair = nullptr;
        change();
        m_pair = new CConnPair(&m_material, MSG_CHANNEL_GAME);
        ASSERT_TRUE(m_pair->Handshake());
    }

    // Wire bytes the server end sends, decoded by the client's handlers: the client's result (1: the
    // connection stays).
    int ServerWrite(const std::string& wire) {
        MsgConn* server = PeerServerConn(m_pair->server);
        MsgConnWrite(server, (unsigned)wire.size(), wire.data());
        MsgConnFlush(server);
        return m_pair->ToClient();
    }
    // The client's pending sends flushed and delivered to the server end (to the keep callback).
    void FlushToServer() {
        MsgConnFlushPending(m_pair->client);
        m_pair->ToServer();
    }
    // The client's plain bytes not yet flushed (taken: they never reach the server end).
    std::string TakePlain() {
        MsgConn* conn = m_pair->client;
        std::string bytes((const char*)conn->sendBuffer, conn->sendBytes);
        conn->sendBytes = 0;
        return bytes;
    }

    PeerKeyMaterial m_material;
    CConnPair* m_pair = nullptr;

private:
    MsgModuleTables m_tables = {};
    std::vector<MsgRecvDesc> m_serverRows;
};
