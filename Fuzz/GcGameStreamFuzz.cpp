// GcGameStreamFuzz.cpp: the game messages the account-server client receives on channel 0 (10 to 14) as
// the game server's bytes reach them: the decoder over the client's real table with its handlers, on a
// game connection whose handshake is done.
//
// Input: decrypted server bytes.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/Peers.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>

namespace {

PeerKeyMaterial s_material;
CPlatGamepadFake s_noGamepads;
EventContext* s_context;
MsgConn* s_conn;

void Started(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
}

void Stop() {
    PropContextSet(nullptr);
}

// Reads plain bytes through the connection's decoder as MsgConnRecv would after decryption.
int Dispatch(const uint8_t* data, size_t size) {
    s_conn->reader.input = data;
    s_conn->reader.inputEnd = data + size;
    const int ok = DispatchStream(s_conn, nullptr);
    s_conn->reader.input = s_conn->reader.inputEnd = nullptr;
    return ok;
}

// The decoder back between messages, as a fresh connection would start.
void ResetDecoder() {
    s_conn->recvMsg = nullptr;
    s_conn->recvStructCount = s_conn->recvFieldOffset = s_conn->recvFieldBytes = s_conn->recvFieldMaxBytes =
        0;
    s_conn->reader.bits = s_conn->reader.bitCount = 0;
    s_conn->error = 0;
    s_conn->sendBytes = 0;
}

void Start() {
    atexit(Stop);
    PeerKeyMaterialMake(&s_material);
    PeerKeyMaterialInstall(&s_material);
    EvtTestSetHooks(EvtTestWindowlessHooks());
    PlatGamepadSetFake(&s_noGamepads);
    EventContextCreate(Started, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    if (!s_context) abort();
    PropContextSet(s_context->property);
    GcGameRegister();
    // Why no context: the connection layer posts nothing here, and no socket is ever dialled.
    GcConnInitialize(nullptr, 9);
    const NetAddr server = {NET_ADDR_FAMILY_INET, htons(9), htonl(INADDR_LOOPBACK), {}};
    const GcConnectedRecord connected = {0, 0, server, GC_PROTOCOL_GAME, 1, {}};
    void* object = nullptr;
    if (!GcGameConnProc(GC_CONN_CONNECTED, &connected, sizeof(connected), &object)) abort();
    s_conn = GcGetGameConn();
    const uint8_t key[MSG_SEED_BYTES] = {};
    if (!s_conn || !MsgConnStartCipher(s_conn, key)) abort();
}

} // namespace

int GcGameStreamFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = (Start(), true);
    (void)s_started;
    if (size > 16384) return 0;
    ResetDecoder();
    Dispatch(data, size);
    // Whatever came, the connection stays, and the latency history holds only values it may keep.
    if (GcGetGameConn() != s_conn) abort();
    uint32_t last, average;
    GcGetPing(&last, &average);
    if (last > 5000 || average > 5000) abort();
    return 0;
}
