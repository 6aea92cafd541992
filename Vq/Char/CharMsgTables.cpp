// CharMsgTables.cpp: the receive table of the character messages, assembled from the handlers' rows, and the
// registration of both tables on the game channel.
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/CharMsgRecv.h"

#include "Base/Rtl/Assert.h"

#include <cstring>

namespace {

MsgRecvDesc s_charMsgRecv[CHAR_SRV_MSG_COUNT];

// The row of each server message: its description's place in CHAR_SRV_MSGS, with the handler of its id.
void CharMsgRecvAdd(const CharMsgRecvRow* rows, unsigned count) {
    for (unsigned r = 0; r < count; ++r) {
        unsigned i = 0;
        while (i < CHAR_SRV_MSG_COUNT && CHAR_SRV_MSGS[i].cmds[0] != rows[r].id) ++i;
        ASSERT(i < CHAR_SRV_MSG_COUNT && !s_charMsgRecv[i].dispatch);
        s_charMsgRecv[i] = {CHAR_SRV_MSGS[i].cmds, CHAR_SRV_MSGS[i].count, rows[r].handler};
    }
}

} // namespace

void CharMsgRegister() {
    memset(s_charMsgRecv, 0, sizeof(s_charMsgRecv));
    CharMsgRecvAdd(CHAR_MSG_RECV_48, CHAR_MSG_RECV_48_COUNT);
    CharMsgRecvAdd(CHAR_MSG_RECV_112, CHAR_MSG_RECV_112_COUNT);
    CharMsgRecvAdd(CHAR_MSG_RECV_200, CHAR_MSG_RECV_200_COUNT);
    for (const MsgRecvDesc& row : s_charMsgRecv) ASSERT(row.dispatch);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, CHAR_CLI_MSGS, CHAR_CLI_MSG_COUNT, s_charMsgRecv,
                       CHAR_SRV_MSG_COUNT);
}
