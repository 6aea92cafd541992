// MsgConnRecvFuzz.cpp: a client connection in the handshake mode fed arbitrary bytes in two reads: nothing
// crashes, a dropped connection stays dropped, and only a seed record of 22 bytes ends the handshake.
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/Peers.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t CHANNEL = 201;
const uint32_t s_word[] = {1, MsgFieldMake(MSG_FIELD_TYPE_DWORD, 0, 0)};
int Accept(const void*, void*) {
    return 1;
}
const MsgRecvDesc s_recv[] = {{s_word, 2, Accept}};

unsigned s_readyCalls;
int Ready(void*, uint32_t) {
    ++s_readyCalls;
    return 1;
}

} // namespace

int MsgConnRecvFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        static PeerKeyMaterial material;
        PeerKeyMaterialMake(&material);
        PeerKeyMaterialInstall(&material);
        MsgChannelRegister(CHANNEL, nullptr, nullptr, 0, s_recv, 1);
        return true;
    }();
    (void)s_ready;
    if (!size || size > 4096) return 0;
    MsgConn* conn = MsgConnAlloc(nullptr, CHANNEL, nullptr);
    conn->readyProc = Ready;
    s_readyCalls = 0;
    const size_t first = data[0] % size + 1 < size ? data[0] % size + 1 : size;
    const int kept = MsgConnRecv(conn, data, (unsigned)first, nullptr);
    if (MsgConnGetMode(conn) == MSGCONN_MODE_ENCRYPTED &&
        (data[0] != MSG_HANDSHAKE_SERVER_SEED || data[1] != 22))
        abort();
    if (s_readyCalls > 1) abort();
    const int again = MsgConnRecv(conn, data + first, (unsigned)(size - first), nullptr);
    if (!kept && again) abort();
    MsgConnDestroy(conn, false, 0);
    return 0;
}
