// CharMsgTables.cpp: the receive rows of the character messages and the registration of both tables on the
// game channel.
#include "Vq/Char/CharMsg.h"

#include "Base/Rtl/Log.h"

#include <array>
#include <cstring>

namespace {

// Server ids whose arrival was logged since the registration, one bit each (the ids stay below 256).
uint32_t s_charMsgRecvLogged[256 / 32];

// Every server message until the character client receives it: logged once per id, then ignored.
int CharMsgRecvUnhandled(const void* msg, void*) {
    uint32_t id;
    memcpy(&id, msg, 4);
    uint32_t& word = s_charMsgRecvLogged[(id >> 5) & 7];
    const uint32_t bit = 1u << (id & 31);
    if (!(word & bit)) LogMsg(LOG_DEBUG, "CharMsgRecv: message %u has no receiver yet; ignored", id);
    word |= bit;
    return 1;
}

constexpr std::array<MsgRecvDesc, CHAR_SRV_MSG_COUNT> CharMsgRecvRows() {
    std::array<MsgRecvDesc, CHAR_SRV_MSG_COUNT> rows = {};
    for (unsigned i = 0; i < CHAR_SRV_MSG_COUNT; ++i)
        rows[i] = {CHAR_SRV_MSGS[i].cmds, CHAR_SRV_MSGS[i].count, CharMsgRecvUnhandled};
    return rows;
}
constinit const std::array<MsgRecvDesc, CHAR_SRV_MSG_COUNT> s_charMsgRecv = CharMsgRecvRows();

} // namespace

void CharMsgRegister() {
    memset(s_charMsgRecvLogged, 0, sizeof(s_charMsgRecvLogged));
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, CHAR_CLI_MSGS, CHAR_CLI_MSG_COUNT, s_charMsgRecv.data(),
                       CHAR_SRV_MSG_COUNT);
}
