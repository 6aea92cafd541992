// GcGame.cpp: the play request that asks the account server for a game server, and the game connection's
// error word, its close and the procedure of its sockets.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

uint32_t s_error;
constexpr uint32_t OP_PLAY = 0xC000000F;

class CPlayTrans : public Gc::GcTrans {
public:
    CPlayTrans(uint32_t gameWord, uint32_t value1, uint32_t value2, uint32_t territory,
               const uint8_t characterId[16], const uint8_t id[16], uint32_t value)
        : GcTrans(OP_PLAY, GC_PROTOCOL_AUTH) {
        memset(&m_event, 0, sizeof(m_event));
        m_event.gameWord = gameWord;
        m_event.value1 = value1;
        m_event.value2 = value2;
        m_event.territory = territory;
        m_event.value = value;
        if (characterId) memcpy(m_event.characterId, characterId, 16);
        if (id) memcpy(m_event.id, id, 16);
    }
    void Send() override {
        GcAuthCmdSendPlayRequest(GcAuthGetConn()->conn, m_transId, m_event.gameWord, m_event.value1,
                                 m_event.value2, m_event.territory, m_event.id, m_event.value);
    }
    void SetRecord(const NetAddr* addr, uint32_t value) override {
        memcpy(m_event.addr, addr, sizeof(m_event.addr));
        m_event.territory = value;
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        if (!m_error) GcSetCurrentTerritory(m_event.territory);
        GcPost(29, &m_event, sizeof(m_event));
        m_operation |= GC_OP_LOGIN_STATE;
    }
    void OnReply(const GcPlayReply* reply) {
        m_event.gameWord = reply->value1;
        m_event.value1 = reply->value2;
        memcpy(m_event.addr, &reply->addr, sizeof(m_event.addr));
        m_event.replyValue = reply->value3;
    }

private:
    struct {
        uint32_t error;
        uint32_t gameWord;
        uint32_t value1;
        uint32_t value2;
        uint32_t territory;
        uint32_t value;
        uint8_t characterId[16];
        uint8_t id[16];
        uint8_t addr[24];
        uint32_t replyValue;
    } m_event;
    static_assert(sizeof(m_event) == 84, "record 29 is 84 bytes");
};

void SetError(uint32_t error) {
    if (!s_error) s_error = error;
}

} // namespace

int GcGameConnProc(unsigned code, const void*, unsigned, void**) {
    switch (code) {
    case GC_CONN_FAILED:
        SetError(5);
        return 0;
    case GC_CONN_CONNECTED:
        // Why: no game connection is asked for yet, so a socket that arrives here is not wanted.
        return 0;
    case GC_CONN_LOST:
        SetError(7);
        return 0;
    case GC_CONN_CLOSED:
    case GC_CONN_DATA:
        return 0;
    default:
        ASSERT_NO_CASE(code);
    }
}

uint32_t GcGetGameConnError() {
    return s_error;
}

void GcCloseGameConn(uint32_t reason) {
    SetError(reason ? 7 : 1);
    GcConnClose(GC_PROTOCOL_GAME);
}

void GcPlayOnReply(uint32_t transId, const GcPlayReply* reply) {
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    if (!trans || (trans->m_operation & 0xFFFF) != (OP_PLAY & 0xFFFF)) return;
    ((CPlayTrans*)trans)->OnReply(reply);
    GcTransComplete(transId, 0);
}

void GcRequestGameServer(uint32_t gameWord, uint32_t value1, uint32_t value2, uint32_t territory,
                         const wchar* characterName, const uint8_t characterId[16], const uint8_t id[16],
                         uint32_t value) {
    if (!characterName || StrLen(characterName) >= 20) {
        LogMsg(LOG_ERROR, "GcRequestGameServer: a character name longer than its field; refused");
        uint8_t event[84] = {};
        const uint32_t tooLong = 30;
        memcpy(event, &tooLong, 4);
        GcPost(29, event, sizeof(event));
        return;
    }
    if ((int32_t)territory == -3) territory = GcGetCurrentTerritory();
    GcCancelMatching(GC_OP_TRAVEL);
    GcLoginSetCurrent(characterName, characterId);
    new CPlayTrans(gameWord, value1, value2, territory, characterId, id, value);
    GcProcessTransactions();
}

void GcRequestGameServerDefault() {
    GcCancelMatching(GC_OP_TRAVEL);
    new CPlayTrans(11, 0, 0, GcGetCurrentTerritory(), nullptr, nullptr, 0);
    GcProcessTransactions();
}

void GcGameShutdown() {
    s_error = 0;
}
