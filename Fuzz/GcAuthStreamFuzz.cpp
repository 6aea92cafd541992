// GcAuthStreamFuzz.cpp: the account protocol's receive side as the server's bytes reach it: the decoder
// over the client's real channel-3 table with its handlers, on an account connection whose server said
// hello, while a login waits for its reply (a new one is made whenever none waits).
//
// Input: decrypted server bytes. Transaction ids count up from 1 per login made.
#include "Vq/Net/Cli/GcLocal.h"

#include "Fuzz/FuzzArchive.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/Peers.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

PeerKeyMaterial s_material;
CPlatGamepadFake s_noGamepads;
EventContext* s_context;
GcAuthConn* s_auth;
const uint8_t s_userId[16] = {1};
const uint8_t s_token[16] = {2};

void Started(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
}

// What must end before the archive closes.
void Stop() {
    Gc::GcTransDeleteAll();
    PropContextSet(nullptr);
}

// Reads plain bytes through the connection's decoder as MsgConnRecv would after decryption.
int Dispatch(const uint8_t* data, size_t size) {
    MsgConn* conn = s_auth->conn;
    conn->reader.input = data;
    conn->reader.inputEnd = data + size;
    const int ok = DispatchStream(conn, s_auth);
    conn->reader.input = conn->reader.inputEnd = nullptr;
    return ok;
}

// The decoder back between messages, as a fresh connection would start.
void ResetDecoder() {
    MsgConn* conn = s_auth->conn;
    conn->recvMsg = nullptr;
    conn->recvStructCount = conn->recvFieldOffset = conn->recvFieldBytes = conn->recvFieldMaxBytes = 0;
    conn->reader.bits = conn->reader.bitCount = 0;
    conn->error = 0;
    conn->sendBytes = 0;
}

void Start() {
    FuzzArchiveOpen("GcAuthStreamFuzz", Stop);
    PeerKeyMaterialMake(&s_material);
    PeerKeyMaterialInstall(&s_material);
    EvtTestSetHooks(EvtTestWindowlessHooks());
    PlatGamepadSetFake(&s_noGamepads);
    GcTestSetComputerName(u"FUZZBOX");
    EventContextCreate(Started, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    if (!s_context) abort();
    PropContextSet(s_context->property);
    GcAuthRegister();
    // Why no context: the connection layer posts nothing here. A closed local port, never a name lookup.
    GcConnInitialize(nullptr, 9);
    NetAddr server = {NET_ADDR_FAMILY_INET, htons(9), htonl(INADDR_LOOPBACK), {}};
    GcConnSetFixedServer(&server);
    GcConnAuthConnect(0, &server);
    const GcConnectedRecord connected = {0, 0, server, GC_PROTOCOL_AUTH, 1, {}};
    void* object = nullptr;
    if (!GcAuthConnProc(GC_CONN_CONNECTED, &connected, sizeof(connected), &object)) abort();
    s_auth = (GcAuthConn*)object;
    const uint8_t key[MSG_SEED_BYTES] = {};
    if (!MsgConnStartCipher(s_auth->conn, key)) abort();
    const uint8_t hello[10] = {1, 0, 7, 0, 0, 0, 99, 0, 0, 0};
    if (!Dispatch(hello, sizeof(hello)) || GcAuthGetConn() != s_auth) abort();
}

} // namespace

int GcAuthStreamFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = (Start(), true);
    (void)s_started;
    if (size > 16384) return 0;
    if (!Gc::GcTransPending()) GcLoginOnToken(s_userId, s_token);
    ResetDecoder();
    Dispatch(data, size);
    GcProcessTransactions();
    // Whatever came, the connection is still the account connection.
    if (GcAuthGetConn() != s_auth) abort();
    return 0;
}
