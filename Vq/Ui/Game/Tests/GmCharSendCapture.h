// GmCharSendCapture.h: the character messages a window sends, captured as the bytes the game server would
// decrypt: a game connection of the test's own takes them, and the map the character module believes it is
// on is the test's (an outpost unless said).
#pragma once

#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliModules.h"

#include <gtest/gtest.h>

#include <string>

class GmCharSendCapture {
public:
    void Open(uint32_t map = MISSION_MAP_OUTPOST) {
        static const uint32_t s_mix[MSG_RC4_MIX_WORDS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        MsgSetRc4Mix(s_mix);
        CharMsgRegister();
        m_conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        ASSERT_NE(m_conn, nullptr);
        const uint8_t key[MSG_SEED_BYTES] = {7};
        ASSERT_TRUE(MsgConnStartCipher(m_conn, key));
        CharMsgTestSetConn(m_conn);
        m_hooks = g_charCliModuleHooks;
        s_map = map;
        g_charCliModuleHooks.missionGetMap = [] { return s_map; };
    }
    void Close() {
        if (!m_conn) return;
        g_charCliModuleHooks = m_hooks;
        CharMsgTestSetConn(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetRc4Mix(nullptr);
        m_conn = nullptr;
    }
    // What was handed the connection since the last look.
    std::string Sent() {
        const std::string bytes((const char*)m_conn->sendBuffer, m_conn->sendBytes);
        MsgConnFlushPending(m_conn);
        return bytes;
    }

private:
    static inline uint32_t s_map = MISSION_MAP_OUTPOST;
    MsgConn* m_conn = nullptr;
    CharCliModuleHooks m_hooks = {};
};
