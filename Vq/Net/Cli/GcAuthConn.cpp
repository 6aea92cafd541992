// GcAuthConn.cpp: the account connection: the procedure of its sockets, the message connection and its
// first messages, the server hello and the keep-alive, and the status that transactions wait on.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"

#include <cstring>
#include <new>

namespace {

// Holds every account connection until it is destroyed, including those that are not, or no
// longer, the current one. Shutdown relies on this to find them.
TList<GcAuthConn> s_authConns(offsetof(GcAuthConn, link));
GcAuthConn* s_authConn; // the account connection: the first whose server said hello
// The number of connections with GC_AUTH_FLAG_HANDSHAKING set. Flag and count must change
// together, or the status query would report a connect in progress for good.
uint32_t s_handshakes;
uint32_t s_helloValue;
// 0 means that no language has been chosen, and none is sent.
uint32_t s_language;
MsgQueue* s_authQueue;

constexpr float KEEP_ALIVE_SECONDS = 120.0f;

// May be called more than once for a connection: the flag test makes sure that the count drops
// only once.
void ClearHandshaking(GcAuthConn* auth) {
    if (!(auth->flags & GC_AUTH_FLAG_HANDSHAKING)) return;
    auth->flags &= ~GC_AUTH_FLAG_HANDSHAKING;
    --s_handshakes;
}

void SendKeepAlive(GcAuthConn* auth) {
    // The low bit is forced on so that the time sent is never 0, even when the clock reads 0.
    GcAuthCmdSendKeepAlive(auth->conn, ExeGetMs() | 1);
}

// Runs when the message connection is ready and sends the client's opening messages in a fixed
// order: the hello, the client's build and guid, then the language if one is set. The connection
// becomes current only later, in GcAuthOnServerHello.
int OnReady(void* param, uint32_t error) {
    if (error) return 0;
    GcAuthConn* auth = (GcAuthConn*)param;
    wchar user[32] = {}, computer[32] = {};
    OsGetUserName(32, user);
    OsGetComputerName(32, computer);
    GcAuthCmdSendHello(auth->conn, user, computer);
    uint8_t guid[16];
    GcGetClientGuid(guid);
    GcAuthCmdSendClient(auth->conn, ExeGetBuildNumber(), guid);
    if (s_language) GcAuthCmdSendLanguage(auth->conn, s_language);
    // The opening messages are pushed out together before the delay and the queue are changed.
    MsgConnFlushPending(auth->conn);
    MsgConnSetDelay(auth->conn, 0);
    if (s_authQueue) MsgConnSetQueue(auth->conn, s_authQueue);
    return 1;
}

// Stops using auth as the account connection (lost, closed or replaced).
void Forget(GcAuthConn* auth, bool report) {
    ClearHandshaking(auth);
    // A connection that is not the current one has no timer and no login to report, so ending its
    // handshake is all it needs.
    if (auth != s_authConn) return;
    s_authConn = nullptr;
    EventKillTimer(GcAuthKeepAliveTimer, auth->id);
    if (!(auth->flags & GC_AUTH_FLAG_LOGGED_IN)) return;
    auth->flags &= ~GC_AUTH_FLAG_LOGGED_IN;
    // The login flag is cleared either way; report decides only whether the change is posted.
    // Destroy passes false, a lost connection true.
    if (!report) return;
    LogMsg(LOG_DEBUG, "Login server connection lost");
    GcPostLoginState();
}

// Returning 0 makes the caller close the socket, so a second connection is turned away while one
// is in use.
int OnAuthConnected(const GcConnectedRecord* posted, void** object) {
    if (s_authConn) return 0;
    GcAuthConn* auth = new (MemAlloc(sizeof(GcAuthConn), MEM_FLAG_ZERO, __FILE__, __LINE__)) GcAuthConn;
    auth->id = posted->serial;
    auth->flags = GC_AUTH_FLAG_HANDSHAKING;
    ++s_handshakes;
    // Linked and handed out through object before the message connection exists, so that after a
    // failure below the later GC_CONN_CLOSED still finds the object and destroys it.
    s_authConns.LinkTail(auth);
    *object = auth;
    unsigned blobBytes = 0;
    const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
    // Why: the socket is reached through the record by serial; the message layer only writes to it.
    auth->conn = MsgConnCreate(GcConnSocket(posted->serial), MSG_CHANNEL_AUTH, OnReady, blobBytes, blob,
                               sizeof(posted->random), posted->random);
    // Remembered as soon as the socket connects, without waiting for the server's hello.
    GcConnSetLastGood(&posted->addr);
    if (!auth->conn) {
        LogMsg(LOG_ERROR, "GcAuthConnProc: no message connection (key material missing or bad); closed");
        return 0;
    }
    return 1;
}

// Forget comes first, while the object is still whole, to stop its timer and settle the handshake
// count. The destructor is called by hand because the object was built in memory from MemAlloc.
void Destroy(GcAuthConn* auth) {
    Forget(auth, false);
    MsgConnDestroy(auth->conn, false, 0);
    s_authConns.Unlink(auth);
    auth->~GcAuthConn();
    MemFree(auth);
}

} // namespace

int GcAuthConnProc(unsigned code, const void* data, unsigned bytes, void** object) {
    GcAuthConn* auth = (GcAuthConn*)*object;
    switch (code) {
    case GC_CONN_FAILED: {
        // A zero address replaces the remembered one, so the next connect has no preference for
        // the server that failed.
        const NetAddr zero = {};
        GcConnSetLastGood(&zero);
        return 0;
    }
    case GC_CONN_CONNECTED:
        return OnAuthConnected((const GcConnectedRecord*)data, object);
    // Loss only stops the use of the connection; the object lives on until GC_CONN_CLOSED, which
    // follows as a separate record.
    case GC_CONN_LOST:
        if (auth) Forget(auth, true);
        return 0;
    case GC_CONN_CLOSED:
        if (auth) Destroy(auth);
        *object = nullptr;
        return 0;
    case GC_CONN_DATA:
        if (!auth || !auth->conn) return 0;
        // auth travels along as the param of the receive handlers. If the data is refused, the 0
        // returned below makes GcSrvOnEvent close the socket.
        if (MsgConnRecv(auth->conn, data, bytes, auth)) return 1;
        Forget(auth, true);
        return 0;
    default:
        ASSERT_NO_CASE(code);
    }
}

// The first connection whose server says hello becomes the account connection; its keep-alive,
// timer and checksum are started here. A hello when one is already chosen only updates the
// challenge and the value.
void GcAuthOnServerHello(GcAuthConn* auth, uint32_t challenge, uint32_t value) {
    auth->challenge = challenge;
    if (!s_authConn) {
        s_authConn = auth;
        SendKeepAlive(auth);
        // The id, not the pointer, goes with the timer, so a late timer can never touch a
        // destroyed object.
        EventSetTimer(KEEP_ALIVE_SECONDS, GcAuthKeepAliveTimer, auth->id);
        GcAuthCmdSendServerFileChecksum(auth->conn, GcServerFileChecksum());
        ClearHandshaking(auth);
    }
    s_helloValue = value;
    GcPost(GC_REC_SERVER_HELLO, &value, sizeof(value));
}

// Each timer fires for one interval and sets the next, 120 seconds on. If the connection has
// changed meanwhile, the id does not match and the chain ends.
void GcAuthKeepAliveTimer(const EventHdr*, const void* data) {
    const EventTimerData* timer = (const EventTimerData*)data;
    if (!s_authConn || s_authConn->id != timer->param) return;
    SendKeepAlive(s_authConn);
    EventSetTimer(KEEP_ALIVE_SECONDS, GcAuthKeepAliveTimer, timer->param);
}

void GcAuthSetLoggedIn(GcAuthConn* auth) {
    auth->flags |= GC_AUTH_FLAG_LOGGED_IN;
}

GcAuthConn* GcAuthGetConn() {
    return s_authConn;
}

// Taken up in OnReady, so it affects connections that become ready later and not one already open.
void GcAuthSetQueue(MsgQueue* queue) {
    s_authQueue = queue;
}

// Destroy unlinks what it destroys, so taking the head again and again empties the list.
void GcAuthShutdown() {
    while (GcAuthConn* auth = s_authConns.Head()) Destroy(auth);
    s_authConn = nullptr;
    s_handshakes = 0;
    s_helloValue = 0;
    s_language = 0;
    s_authQueue = nullptr;
}

uint32_t GcAuthGetLanguage() {
    return s_language;
}

// Only stored here. An open connection is not told; the next one sends it with its opening
// messages.
void GcAuthSetLanguage(uint32_t language) {
    s_language = language;
}

namespace Gc {

// 0 means connected, with the connection's id. -1 means still under way, be it handshake, connect
// or lookup. Anything else is the error with which a waiting transaction can end.
int GcAuthCmdQueryServerError(uint32_t* id) {
    if (s_authConn) {
        *id = s_authConn->id;
        return 0;
    }
    *id = 0;
    if (s_handshakes) return -1;
    const int status = GcConnAddrStatus();
    // GcConnAddrStatus has no result 0, and here it would be taken for a connection.
    if (!status) ASSERT_TEXT("error");
    if (status != -1) LogMsg(LOG_PERF, "%s returned %u", "Gc::GcAuthCmdQueryServerError", (unsigned)status);
    return status;
}

} // namespace Gc

int GcIsLoggedIn() {
    return s_authConn && (s_authConn->flags & GC_AUTH_FLAG_LOGGED_IN) ? 1 : 0;
}

// Gives the value from the server's hello, or 0xFFFFFFFF while there is no connection; the result
// is that of the status query.
int GcGetAuthServerStatus(uint32_t* value) {
    if (s_authConn) {
        *value = s_helloValue;
        return 0;
    }
    *value = (uint32_t)-1;
    uint32_t id;
    return Gc::GcAuthCmdQueryServerError(&id);
}

// Yes only while connected and only if the hello's value is exactly 1.
uint32_t GcServerPerfAvailable() {
    uint32_t value = 0;
    return GcGetAuthServerStatus(&value) == 0 && value == 1 ? 1u : 0u;
}

// Acts only if the server set really changed. The old connection is dropped at once rather than
// when its close arrives, because OnAuthConnected would refuse the new one while s_authConn is
// set.
void GcAuthReset(uint32_t set) {
    NetAddr cached;
    GcConnGetLastGood(&cached);
    if (!GcConnAuthConnect(set, &cached) || !s_authConn) return;
    EventKillTimer(GcAuthKeepAliveTimer, s_authConn->id);
    s_authConn = nullptr;
}
