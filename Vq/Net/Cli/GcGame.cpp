// GcGame.cpp: the game server: the play request that asks the account server for one, the game-connect
// transaction, the game connection's procedure, handshake, system report and close, and the game messages
// this module speaks on channel 0 (goodbye, frame-time answer, transaction replies, the server's reason to
// end, latency, notices).
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstring>

namespace {

// Carries the player from a request for a game server to a live connection and its end. A play
// transaction asks the account server for an address; GcConnectGameServer then starts a connect
// transaction, whose hello goes out with the connect, and GcGameConnProc follows the socket
// through connected, data, lost and closed. The statics below describe the single game connection.
// s_transId guards it: a new connect waits until OnClosed or a failed connect has cleared the id.
// Errors go through SetError, which keeps the first, so the original cause outlives the disconnect
// that follows it.
constexpr uint32_t OP_PLAY = 0xC000000F;
constexpr uint32_t OP_GAME_CONNECT = 0xC0000010;
constexpr uint32_t GAME_HELLO_SERVICE = 0x000C0500;
constexpr float CLOSE_DELAY_SECONDS = 4.0f;
constexpr uint32_t LATENCY_MAX_MS = 5000;
constexpr unsigned LATENCY_HISTORY = 10;

enum : uint32_t {
    GC_REC_PLAY = 29,
    GC_REC_GAME_CONNECT = 30,
    GC_REC_GAME_LOST = 31,
    GC_REC_LATENCY = 162,
};

// The game connection's state (game thread).
MsgConn* s_conn;
uint32_t s_error;   // the first error after a connect counts
uint32_t s_transId; // the connect transaction's id: set from the connect until the connection closed
// The serial the connected record brought, cleared when the connection has closed.
uint32_t s_serial;
// Handshake done; until then a lost connection posts no GC_REC_GAME_LOST.
bool s_ready;
// True while a goodbye may still be sent: set when the handshake ends and cleared by the first
// close request, so at most one goodbye goes out per connection.
bool s_finalMessage;
bool s_closeTimer;
uint8_t s_runGuid[16];               // zero until the system report went out in this process
uint32_t s_latency[LATENCY_HISTORY]; // newest first
float s_netFraction;
uint32_t s_netCount;

void SetError(uint32_t error) {
    // When the server's reason from RecvSessionEnd comes first, the 7 of the lost connection after
    // it does not replace it. GcGameConnect sets the error back to zero.
    if (!s_error) s_error = error;
}

// ---- Transactions ----

class CPlayTrans : public Gc::GcTrans {
public:
    CPlayTrans(uint32_t gameWord, uint32_t value1, uint32_t value2, uint32_t territory,
               const uint8_t characterId[16], const uint8_t id[16], uint32_t value)
        // Why no time-out: the server answers a play request only when the player's turn in its queue
        // for the game server comes, which may take minutes; the player sees the wait and may cancel it.
        : GcTrans(OP_PLAY, GC_PROTOCOL_AUTH, 0) {
        // Both ids are optional; one not given is sent or posted as zeros.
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
        // The character id is not part of the request; it is only returned in the posted record.
        GcAuthCmdSendPlayRequest(GcAuthGetConn()->conn, m_transId, m_event.gameWord, m_event.value1,
                                 m_event.value2, m_event.territory, m_event.id, m_event.value);
    }
    void SetRecord(const NetAddr* addr, uint32_t value) override {
        memcpy(m_event.addr, addr, sizeof(m_event.addr));
        m_event.territory = value;
    }
    void OnPostEvent() override {
        m_event.error = m_error;
        // The current territory changes only when the request succeeded, and before the record
        // that announces it goes out.
        if (!m_error) GcSetCurrentTerritory(m_event.territory);
        GcPost(GC_REC_PLAY, &m_event, sizeof(m_event));
        m_operation |= GC_OP_LOGIN_STATE;
    }
    // Overwrites request fields with the answer: gameWord and value1 hold what was asked until now
    // and what the server assigned afterwards. It must run before the transaction completes, as
    // GcPlayOnReply does, so that the posted record has the reply.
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
    // Six words, two ids of 16 bytes, the 24-byte address and the reply's word: 24 + 32 + 24 + 4 =
    // 84.
    static_assert(sizeof(m_event) == 84, "record 29 is 84 bytes");
};

// The hello the game server reads right after the connect.
struct GameHello {
    uint32_t service;
    uint32_t build;
    uint32_t programId;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint8_t sessionKey[16];
    uint8_t characterId[16];
    uint32_t value4;
    uint32_t value5;
};
static_assert(sizeof(GameHello) == 64, "the game hello is 64 bytes");

// Opens the game connection. Begin does the work, as the hello travels with the connect and Send
// has nothing left to do; OnGameConnReady completes the transaction when the handshake ends.
class CGameConnectTrans : public Gc::GcTrans {
public:
    CGameConnectTrans(uint32_t value1, uint32_t value2, const uint8_t address[24], uint32_t value3,
                      uint32_t value4, uint32_t value5)
        : GcTrans(OP_GAME_CONNECT, GC_PROTOCOL_GAME) {
        memset(&m_event, 0, sizeof(m_event));
        m_event.value1 = value1;
        m_event.value2 = value2;
        memcpy(m_event.addr, address, sizeof(m_event.addr));
        m_event.value3 = value3;
        m_event.value4 = value4;
        m_event.value5 = value5;
    }
    int Begin() override {
        // Why: the previous connection is still closing (up to 4 s after an orderly close); one at a time.
        if (s_transId) return 0;
        // Forgets the previous server's latencies, which would otherwise enter the new
        // connection's average.
        memset(s_latency, 0, sizeof(s_latency));
        GameHello hello = {GAME_HELLO_SERVICE,
                           ExeGetBuildNumber(),
                           ExeGetProgramId(),
                           m_event.value1,
                           m_event.value2,
                           m_event.value3,
                           {},
                           {},
                           m_event.value4,
                           m_event.value5};
        GcGetSessionKey(hello.sessionKey);
        // Needed only because the call returns name and id together; the hello uses just the id.
        wchar name[20];
        GcGetCurrentCharacter(name, hello.characterId);
        NetAddr addr;
        memcpy(&addr, m_event.addr, sizeof(addr));
        // Asserts that s_transId is zero, which the check at the top of this method ensures.
        GcGameConnect(m_transId, &addr, sizeof(hello), &hello);
        return 1;
    }
    void Send() override {}
    void OnPostEvent() override {
        m_event.error = m_error;
        GcPost(GC_REC_GAME_CONNECT, &m_event, sizeof(m_event));
    }

private:
    struct {
        uint32_t error;
        uint32_t value1;
        uint32_t value2;
        uint8_t addr[24];
        uint32_t value3;
        uint32_t value4;
        uint32_t value5;
    } m_event;
    static_assert(sizeof(m_event) == 48, "record 30 is 48 bytes");
};

// ---- System report ----

// Narrow system texts widened into a field of chars characters (cut to leave the terminator).
void Widen(wchar* dest, unsigned chars, const char* source, unsigned sourceChars) {
    unsigned i = 0;
    // The cast to uint8_t stops a byte such as 0xE9 from being sign-extended; it becomes 0x00E9.
    for (; i + 1 < chars && i < sourceChars && source[i]; ++i) dest[i] = (uint8_t)source[i];
    dest[i] = 0;
}

void SendSystemReport() {
    // Filling the id also marks the report as sent, so a later connection in this process skips
    // it. Both messages carry the id, which ties them together.
    OsCreateGuid(s_runGuid);
    OsSysInfo info;
    // Why: the report carries no clock speed, and measuring it would hold the game thread for 100 ms.
    OsGetSysInfo(&info, false);
    // Zeroed first, so that fields not set below do not send stack contents.
    GcSystemReport report = {};
    report.id = 10;
    memcpy(report.runGuid, s_runGuid, 16);
    report.osMajor = info.osMajor;
    report.osMinor = info.osMinor;
    report.osBuild = info.osBuild;
    memcpy(report.cpuVendor, info.cpuVendor, sizeof(report.cpuVendor));
    report.cpuSignature = info.cpuSignature;
    report.processors = info.processors;
    report.physicalMiB = info.physicalMiB;
    report.directX = info.directX;
    report.displaySecondId = info.displaySecondId;
    report.displayFirstId = info.displayFirstId;
    report.displayMemoryMiB = info.displayMemoryMiB;
    Widen(report.displayDescription, 64, info.displayDescription, sizeof(info.displayDescription));
    Widen(report.displayDriver, 20, info.displayDriver, sizeof(info.displayDriver));
    MsgConnSendStruct(s_conn, sizeof(report), &report);

    GcPlatformReport platform = {};
    platform.id = 11;
    memcpy(platform.runGuid, s_runGuid, 16);
    // Why: no handheld console edition exists on this platform; the name is the system's own.
    platform.handheld = 0;
    for (unsigned index = 0; index < OS_INPUT_MAX_GAMEPADS; ++index) {
        OsGamepadState state;
        // Counts the slots that answer now; a gamepad plugged in later is not reported.
        if (OsInputGamepadGetState(index, &state)) ++platform.gamepads;
    }
    platform.physicalMiB = info.physicalMiB;
    platform.processors = info.processors;
    StrCopy(platform.platformName, u"Linux", 16);
    // Build 1234 gives the short product name followed by /1234.0 (Linux).
    StrPrintf(platform.userAgent, 128, u"%s/%u.0 (Linux)", ProductShortName(), ExeGetBuildNumber());
    MsgConnSendStruct(s_conn, sizeof(platform), &platform);
}

// Runs when the handshake is over. It works on s_conn, so it relies on MsgConnCreate having
// returned and the pointer being stored.
int OnGameConnReady(void*, uint32_t error) {
    // Nothing is set up unless the connect transaction accepts its completion; returning 0 here
    // leaves s_ready false.
    if (!GcTransComplete(s_transId, error)) return 0;
    MsgConnSetDelay(s_conn, 0);
    if (MsgQueue* queue = GcGetQueue()) MsgConnSetQueue(s_conn, queue);
    s_ready = true;
    s_finalMessage = true;
    AgSetGameConn(s_conn);
    static const uint8_t s_zero[16] = {};
    // The id is non-zero once the report went out, so only the first ready connection of the
    // process sends it.
    if (memcmp(s_runGuid, s_zero, 16)) return 1;
    SendSystemReport();
    return 1;
}

int OnGameConnected(const GcConnectedRecord* posted) {
    // Why: the connection was given up (closed or cancelled) while the connect ran.
    if (s_error) return 0;
    s_serial = posted->serial;
    unsigned blobBytes = 0;
    const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
    s_conn = MsgConnCreate(GcConnSocket(posted->serial), MSG_CHANNEL_GAME, OnGameConnReady, blobBytes, blob,
                           sizeof(posted->random), posted->random);
    if (!s_conn) {
        LogMsg(LOG_ERROR, "GcGameConnProc: no message connection (key material missing or bad); closed");
        return 0;
    }
    return 1;
}

// Returns the statics to the idle state. s_error is left alone, so GcGetGameConnError can still
// tell why the connection ended.
void OnClosed() {
    MsgConnDestroy(s_conn, false, 0);
    s_conn = nullptr;
    s_serial = 0;
    // From here on a waiting connect may begin.
    s_transId = 0;
    s_ready = false;
    s_finalMessage = false;
    // A timer left running would fire later and close whatever game connection is open by then.
    if (s_closeTimer) EventKillTimer(GcGameCloseTimer, 0);
    s_closeTimer = false;
    AgSetGameConn(nullptr);
}

// ---- Channel 0 ----

constexpr uint32_t FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t FieldStr(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}

// Index 0 is the message id, so the first value is index 1, at byte 4. It suits messages made of
// four-byte fields only; past a string the offset would be wrong. memcpy puts no demand on the
// buffer's alignment.
uint32_t Field(const void* msg, unsigned index) {
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4 * index, 4);
    return value;
}

int RecvTransComplete(const void* msg, void*) {
    GcTransComplete(Field(msg, 1), Field(msg, 2));
    return 1;
}

int RecvSessionEnd(const void* msg, void*) {
    // Only recorded; the connection is not closed here. When it is lost, GC_REC_GAME_LOST carries
    // this code.
    SetError(Field(msg, 1));
    return 1;
}

int RecvFrameTimeQuery(const void*, void*) {
    // Why: the frames drawn in the counters' window of a little over a second; none yet reads as 25 fps.
    const uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, 3);
    // Milliseconds per frame in whole numbers: 60 frames give 16, and more than 1000 give 0.
    const uint32_t ms = frames ? 1000 / frames : 40;
    const unsigned_ptr words[] = {9, ms, FrameIsGamepadActive() ? 1u : 0u};
    if (s_conn) MsgConnSendArray(s_conn, words, 3);
    return 1;
}

int RecvLatency(const void* msg, void*) {
    const uint32_t ms = Field(msg, 1);
    // A sample above 5000 ms is left out of the history, yet the record is still posted.
    if (ms <= LATENCY_MAX_MS) {
        // Moves the nine newest samples down one place, which drops the oldest. memmove is
        // required because the ranges overlap.
        memmove(s_latency + 1, s_latency, sizeof(s_latency) - sizeof(*s_latency));
        s_latency[0] = ms;
    }
    GcPost(GC_REC_LATENCY, nullptr, 0);
    return 1;
}

const uint32_t s_gameSend8[] = {8};
const uint32_t s_gameSend9[] = {9, FIELD_U32, FIELD_U32};
// The number in each row counts the id as well: message 9 has two values, hence 3.
// RecvFrameTimeQuery must send exactly that many words.
const MsgSendDesc s_gameSendMsgs[] = {{s_gameSend8, 1}, {s_gameSend9, 3}};

const uint32_t s_gameRecv10[] = {10, FIELD_U32, FIELD_U32};
const uint32_t s_gameRecv11[] = {11, FIELD_U32};
const uint32_t s_gameRecv12[] = {12};
const uint32_t s_gameRecv13[] = {13, FIELD_U32};
const uint32_t s_gameRecv14[] = {14, FIELD_U32, FIELD_U32, FieldStr(256), FieldStr(256)};
// The handlers index their fields by these layouts, so a field added or moved here must be
// followed in the matching Recv function.
const MsgRecvDesc s_gameRecvMsgs[] = {
    {s_gameRecv10, 3, RecvTransComplete},  {s_gameRecv11, 2, RecvSessionEnd},
    {s_gameRecv12, 1, RecvFrameTimeQuery}, {s_gameRecv13, 2, RecvLatency},
    {s_gameRecv14, 5, GcRecvNotice},
};

} // namespace

void GcGameRegister() {
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_gameSendMsgs,
                       sizeof(s_gameSendMsgs) / sizeof(*s_gameSendMsgs), s_gameRecvMsgs,
                       sizeof(s_gameRecvMsgs) / sizeof(*s_gameRecvMsgs));
}

void GcGameUnregister() {
    // Why: game modules register their own rows on the same channel; theirs outlive this module's.
    MsgChannelUnregisterMsgs(MSG_CHANNEL_GAME, nullptr, s_gameSendMsgs,
                             sizeof(s_gameSendMsgs) / sizeof(*s_gameSendMsgs), s_gameRecvMsgs,
                             sizeof(s_gameRecvMsgs) / sizeof(*s_gameRecvMsgs));
}

int GcGameConnProc(unsigned code, const void* data, unsigned bytes, void**) {
    switch (code) {
    case GC_CONN_FAILED:
        SetError(5);
        // Frees the slot at once, so another connect can begin after this failure.
        s_transId = 0;
        return 0;
    case GC_CONN_CONNECTED:
        return OnGameConnected((const GcConnectedRecord*)data);
    case GC_CONN_LOST:
        SetError(7);
        // s_error is posted rather than a plain 7, so an earlier reason reaches the receiver. The
        // cleanup waits for GC_CONN_CLOSED.
        if (s_ready) GcPost(GC_REC_GAME_LOST, &s_error, sizeof(s_error));
        return 0;
    case GC_CONN_CLOSED:
        OnClosed();
        return 0;
    case GC_CONN_DATA:
        // Data arriving before the message connection exists is answered with 0.
        return s_conn ? MsgConnRecv(s_conn, data, bytes, nullptr) : 0;
    default:
        ASSERT_NO_CASE(code);
    }
}

// Takes the slot for this transaction and clears the last connection's error before the connect
// starts, since the connection's procedure tests both.
void GcGameConnect(uint32_t transId, const NetAddr* address, unsigned helloBytes, const void* hello) {
    ASSERT(!s_transId);
    s_transId = transId;
    s_error = 0;
    GcConnGameConnect(address, hello, helloBytes);
}

void GcGameCloseTimer(const EventHdr*, const void*) {
    // Cleared first, as the timer has fired and OnClosed must not try to kill it.
    s_closeTimer = false;
    GcConnClose(GC_PROTOCOL_GAME);
}

uint32_t GcGetGameConnError() {
    return s_error;
}

// True for longer than the connect itself: through the live connection and its closing too, since
// s_transId is cleared only at the end.
int GcIsGameConnecting() {
    return s_transId ? 1 : 0;
}

MsgConn* GcGetGameConn() {
    return s_conn;
}

// Reason 0 is an orderly close: goodbye, then up to 4 seconds before the socket closes. A non-zero
// reason closes at once and records 7.
void GcCloseGameConn(uint32_t reason) {
    SetError(reason ? 7 : 1);
    if (s_finalMessage) {
        // Cleared before sending, so a second close request cannot repeat the goodbye.
        s_finalMessage = false;
        if (!reason) {
            const unsigned_ptr goodbye = 8;
            MsgConnSendArray(s_conn, &goodbye, 1);
            // Pushes the goodbye out now, so that the delay is spent on its delivery.
            MsgConnFlushPending(s_conn);
        }
    }
    // Without a message connection there is no goodbye to wait for. A non-zero reason also cuts
    // short a delay already running; OnClosed then kills its timer.
    if (!s_conn || reason) {
        GcConnClose(GC_PROTOCOL_GAME);
        return;
    }
    // A repeated orderly close leaves the first deadline in place instead of pushing it back.
    if (s_closeTimer) return;
    // Why: the goodbye needs time to reach the server before the socket goes.
    EventSetTimer(CLOSE_DELAY_SECONDS, GcGameCloseTimer, 0);
    s_closeTimer = true;
}

// Averages the samples up to the first zero, which marks an unused slot: 90, 110, 100, 0 gives
// last 90 and average 300 / 3 = 100. An empty history gives 0 for both.
void GcGetPing(uint32_t* last, uint32_t* average) {
    uint32_t sum = 0;
    unsigned count = 0;
    while (count < LATENCY_HISTORY && s_latency[count]) sum += s_latency[count++];
    *last = s_latency[0];
    *average = count ? sum / count : 0;
}

void GcSetNetStats(float fraction, uint32_t count) {
    s_netFraction = fraction;
    s_netCount = count;
}

void GcGetNetStats(float* fraction, uint32_t* count) {
    *fraction = s_netFraction;
    *count = s_netCount;
}

void GcPlayOnReply(uint32_t transId, const GcPlayReply* reply) {
    Gc::GcTrans* trans = Gc::GcTransFindWaiting(transId);
    // Compares only the low 16 bits, because the operation word also carries flags in its upper
    // bits. The check must come before the cast to CPlayTrans.
    if (!trans || (trans->m_operation & 0xFFFF) != (OP_PLAY & 0xFFFF)) return;
    ((CPlayTrans*)trans)->OnReply(reply);
    GcTransComplete(transId, 0);
}

void GcRequestGameServer(uint32_t gameWord, uint32_t value1, uint32_t value2, uint32_t territory,
                         const wchar* characterName, const uint8_t characterId[16], const uint8_t id[16],
                         uint32_t value) {
    if (!GcTextFits(characterName, 20)) {
        // A refused request still answers with record 29, zeroed at its full 84 bytes, so the
        // caller waits for the same record either way.
        uint8_t event[84] = {};
        GcPostTooLong("GcRequestGameServer", GC_REC_PLAY, event, sizeof(event));
        return;
    }
    // A territory of -3 stands for the current one and is resolved here, so the request and the
    // record carry the real value.
    if ((int32_t)territory == -3) territory = GcGetCurrentTerritory();
    // Cancelled before the new request is created, which therefore cannot be caught by its own
    // cancel.
    GcCancelMatching(GC_OP_TRAVEL);
    GcLoginSetCurrent(characterName, characterId);
    new CPlayTrans(gameWord, value1, value2, territory, characterId, id, value);
    GcProcessTransactions();
}

void GcRequestGameServerDefault() {
    GcCancelMatching(GC_OP_TRAVEL);
    // Uses the current territory and sends zeros for the id. Unlike GcRequestGameServer, it leaves
    // the current character as it is.
    new CPlayTrans(11, 0, 0, GcGetCurrentTerritory(), nullptr, nullptr, 0);
    GcProcessTransactions();
}

// Replaces pending travel operations with a connect to the given address. If the old connection is
// still closing, the new transaction's Begin returns 0 until the slot is free.
void GcConnectGameServer(uint32_t value1, uint32_t value2, const uint8_t address[24], uint32_t value3,
                         uint32_t value4, uint32_t value5) {
    GcCancelMatching(GC_OP_TRAVEL | GC_OP_CLOSE_GAME);
    new CGameConnectTrans(value1, value2, address, value3, value4, value5);
    GcProcessTransactions();
}

void GcGameShutdown() {
    // Destroys the connection and kills the close timer. The lines after it also cover a connect
    // that had not reached a message connection, where s_transId is set but s_conn is null.
    if (s_conn) OnClosed();
    s_error = 0;
    s_transId = 0;
    memset(s_latency, 0, sizeof(s_latency));
    s_netFraction = 0;
    s_netCount = 0;
}

// With the id zero again, the next connection that becomes ready sends the system report once
// more, under a new id.
void GcTestResetRunGuid() {
    memset(s_runGuid, 0, sizeof(s_runGuid));
}
