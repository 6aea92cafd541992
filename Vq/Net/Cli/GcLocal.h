// GcLocal.h: what the account-server client's files share: the transaction base class and its list, the
// account connection objects, the connection layer's calls and the test seams.
#pragma once

#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPlatform.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Net/Msg/Msg.h"

#include <cstdint>
#include <cstring>

struct EventContext;
struct EventHdr;

// ---- Transactions ---------------------------------------------------------------------------------------

// Operation-word flags.
enum : uint32_t {
    GC_OP_AUTH = 0x80000000,        // every transaction
    GC_OP_TRAVEL = 0x40000000,      // play request, game connect, district counts
    GC_OP_CLOSE_GAME = 0x20000000,  // only in a cancellation mask: also closes the game connection
    GC_OP_LOGIN_STATE = 0x10000000, // record 43 follows the result
};

enum : uint32_t {
    GC_STATE_NEW = 0,
    GC_STATE_DONE = 1,
    GC_STATE_WAIT_CONN = 2,
    GC_STATE_WAIT_REPLY = 3,
};

enum : uint32_t {
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// The error of a transaction whose connection was lost, or that had no answer within its time-out.
constexpr uint32_t GC_ERROR_CONN_LOST = 7;
// Why a bound: the player waits on a transaction with nothing else to do; a server that never answers must
// end in the failed transaction's message, not an endless wait. It covers the connection (two connects of
// 10 s at most), the handshake and the reply.
constexpr uint32_t GC_TRANS_TIMEOUT_MS = 30000;

namespace Gc {

class GcTrans;
// A transaction's place in the list (a plain record, so that the list may know the link's offset).
struct GcTransLink {
    TLink<GcTransLink> link;
    GcTrans* trans;
};

class GcTrans {
public:
    // Appended to the list. When it has not ended timeoutMs after it began, its connection is closed and it
    // ends with error 7; timeoutMs 0: it waits for its connection and its reply as long as they take. Game
    // thread, with the client context active (the time-out is a timer of its clock).
    GcTrans(uint32_t operationWord, uint32_t protocol, uint32_t timeoutMs = GC_TRANS_TIMEOUT_MS);
    virtual ~GcTrans();                                 // unlinked
    virtual int Begin();                                // 0: not yet, the list waits
    virtual void Send() = 0;
    virtual void OnPostEvent() = 0;
    virtual void SetString(const wchar*) {}
    virtual void SetRecord(const NetAddr*, uint32_t) {}

    GcTransLink m_link;
    uint32_t m_operation;
    uint32_t m_protocol;
    uint32_t m_state;
    uint32_t m_error;
    uint32_t m_connId;
    uint32_t m_transId;
    uint32_t m_timeoutMs;
};

// The waiting transaction with that id (state 3), or null.
GcTrans* GcTransFindWaiting(uint32_t transId);
// Every transaction, deleted without completing it (shut-down).
void GcTransDeleteAll();
bool GcTransPending(); // a transaction is listed

} // namespace Gc

void GcTransSetString(uint32_t transId, const wchar* text);
void GcTransSetRecord(uint32_t transId, uint32_t value, const NetAddr* addr, uint32_t error);

// Posts a result record to the client context (no source); dropped when no context is set.
void GcPost(uint32_t type, const void* data, unsigned bytes);
// The error a call answers when the player's text does not fit its field; nothing is sent then.
constexpr uint32_t GC_ERROR_TOO_LONG = 30;
// True when text (not null) fits a field of chars characters, terminator included.
bool GcTextFits(const wchar* text, unsigned chars);
// Refuses a call whose player text does not fit its field: an Error line naming the call, then the record
// (bytes of it, the rest as the caller filled it) posted with GC_ERROR_TOO_LONG in its first word.
void GcPostTooLong(const char* call, uint32_t type, void* record, unsigned bytes);
// The client's message queue, which both connections join once ready (null before GcInitialize).
MsgQueue* GcGetQueue();

// ---- The connection layer (game-thread side and worker side) --------------------------------------------

// Procedure codes of a server connection.
enum : unsigned {
    GC_CONN_FAILED = 0,
    GC_CONN_CONNECTED = 1,
    GC_CONN_LOST = 2,
    GC_CONN_CLOSED = 3,
    GC_CONN_DATA = 4,
};

// Socket records posted by the connection layer.
enum : uint32_t {
    GC_REC_CONNECT_FAILED = 4,
    GC_REC_CONNECTED = 5,
    GC_REC_LOST = 6,
    GC_REC_CLOSED = 7,
    GC_REC_DATA = 8,
    GC_REC_LOOKUP_DONE = 9,
    GC_REC_SERVER_HELLO = 10,
    GC_REC_LOGIN_STATE = 43,
};

// Record 5 (60 bytes): 32-bit handles stand where a socket and a record pointer would be.
struct GcConnectedRecord {
    uint32_t socketHandle; // the connection serial; 0 during playback
    uint32_t recordHandle; // the connection serial; 0 during playback
    NetAddr addr;
    uint32_t protocol;
    uint32_t serial;
    uint8_t random[20];
};
static_assert(sizeof(GcConnectedRecord) == 60, "record 5 is 60 bytes");

// A server connection's procedure: (code, record 5 or the data, bytes, the protocol's object slot) -> 1 to
// keep the connection.
typedef int (*FGcConnProc)(unsigned code, const void* data, unsigned bytes, void** object);

void GcConnInitialize(EventContext* context, uint32_t port);
// Detaches the workers, closes every record, destroys the server-connection objects and waits until the
// live count drains.
void GcConnShutdown();
int GcConnAuthConnect(uint32_t set, const NetAddr* preferred); // 1 when the server set changed
// Dials a game server at addr's port; an address without one (port 0) at the client's port.
void GcConnGameConnect(const NetAddr* addr, const void* hello, unsigned helloBytes);
void GcConnClose(uint32_t protocol);
void GcSrvOnEvent(const EventHdr* hdr, const void* data);
// Closes the socket of a server connection by serial (nothing when none).
void GcConnCloseSerial(uint32_t serial);
// The last-good account address (zero when none or stale).
void GcConnGetLastGood(NetAddr* addr);
void GcConnSetLastGood(const NetAddr* addr);
uint32_t GcConnLiveCount();
// The socket of a live connection record by serial; null when none (or during playback).
NtSocket* GcConnSocket(uint32_t serial);
// -1 while a lookup is in flight or an account attempt exists; 58 when addresses are known; 26 when none.
int GcConnAddrStatus();
// A fixed account-server address (null: none; the server is looked up by name).
void GcConnSetFixedServer(const NetAddr* addr);
int GcGameConnProc(unsigned code, const void* data, unsigned bytes, void** object);

// ---- The account connection ------------------------------------------------------------------------------

enum : uint32_t {
    GC_AUTH_FLAG_HANDSHAKING = 0x1,
    GC_AUTH_FLAG_LOGGED_IN = 0x4,
};

struct GcAuthConn {
    TLink<GcAuthConn> link;
    uint32_t id; // the connection serial
    MsgConn* conn;
    uint32_t flags;
    uint32_t challenge;
    TArray<uint8_t> fileChunks;
    bool fileTooLong; // the server file's transfer passed its cap: it ends without a change
};

int GcAuthConnProc(unsigned code, const void* data, unsigned bytes, void** object);
// The account connection (the first whose server said hello), null when none.
GcAuthConn* GcAuthGetConn();
namespace Gc {
int GcAuthCmdQueryServerError(uint32_t* id);
}
// The server hello's handling (account message 1) for the connection object.
void GcAuthOnServerHello(GcAuthConn* auth, uint32_t challenge, uint32_t value);
void GcAuthSetLoggedIn(GcAuthConn* auth);
void GcAuthShutdown();
uint32_t GcAuthGetLanguage();
void GcAuthSetLanguage(uint32_t language);
void GcAuthSetQueue(MsgQueue* queue);

// ---- Account protocol (channel 3) ------------------------------------------------------------------------

void GcAuthRegister();
void GcAuthUnregister();
void GcAuthCmdSendKeepAlive(MsgConn* conn, uint32_t time);
void GcAuthCmdSendHello(MsgConn* conn, const wchar* userName, const wchar* computerName);
void GcAuthCmdSendClient(MsgConn* conn, uint32_t build, const uint8_t guid[16]);
void GcAuthCmdSendLanguage(MsgConn* conn, uint32_t language);
void GcAuthCmdSendServerFileChecksum(MsgConn* conn, uint32_t checksum);
void GcAuthCmdSendLogout(MsgConn* conn);
void GcAuthCmdSendPlayerStatus(MsgConn* conn, uint32_t status);
void GcAuthCmdSendChatText(MsgConn* conn, const wchar* text);
void GcAuthCmdSendPlatformLinkChoice(MsgConn* conn, uint32_t choice);
void GcAuthCmdSendLogin(MsgConn* conn, uint32_t transId, const uint8_t userId[16], const uint8_t token[16],
                        const wchar* character, const wchar* provider);
void GcAuthCmdSendAccountChangeName(MsgConn* conn, uint32_t transId, uint32_t salt, const uint8_t proof[20],
                                    const uint8_t hash[20], const wchar* newName);
void GcAuthCmdSendAccountChangePass(MsgConn* conn, uint32_t transId, uint32_t salt, const uint8_t proof[20],
                                    const uint8_t hash[20]);
void GcAuthCmdSendAccountResendEmail(MsgConn* conn, uint32_t transId);
void GcAuthCmdSendAccountResetPass(MsgConn* conn, uint32_t transId, const wchar* email);
void GcAuthCmdSendCharacterDelete(MsgConn* conn, uint32_t transId, const wchar* name);
void GcAuthCmdSendCharacterSummary(MsgConn* conn, uint32_t transId, const wchar* name, uint32_t bytes,
                                   const uint8_t summary[64]);
void GcAuthCmdSendCharacterSelect(MsgConn* conn, uint32_t transId, const wchar* name);
void GcAuthCmdSendCharacterRename(MsgConn* conn, uint32_t transId, const wchar* oldName, const wchar* newName,
                                  bool paid);
// Message 33 with the total, then message 32 per chunk of at most 512 bytes (one empty chunk for 0 bytes).
void GcAuthCmdSendPrefBegin(MsgConn* conn, uint32_t transId, unsigned bytes, const uint8_t* data);
// Message 37 for game type 2 with a non-negative game word, else message 41.
void GcAuthCmdSendPlayRequest(MsgConn* conn, uint32_t transId, uint32_t gameWord, uint32_t value1,
                              uint32_t value2, uint32_t territory, const uint8_t id[16], uint32_t value);

// ---- Login state ---------------------------------------------------------------------------------------

// 1 when a current character name is set.
int GcLoginHasCharacter();

enum : uint32_t {
    GC_REC_LOGIN = 14,
    GC_REC_LOGIN_VALUE = 15,
    GC_REC_NOTICE = 46,
    GC_REC_SECOND_STEP = 205,
    GC_REC_PORTAL_TOKEN = 0x47637400, // the portal's token on its way to the client context
};

// Account message 17's fields.
struct GcLoginData {
    uint32_t territory;
    uint32_t value17;
    uint64_t rights;
    uint64_t rightsEx;
    uint8_t sessionKey[16];
    uint8_t characterId[16];
    uint32_t accountType;
    uint32_t featureBytes;
    uint8_t features[200];
    uint32_t byte17;
    uint32_t paidRenames;
};
// Account message 9's reply values.
struct GcPlayReply {
    uint32_t value1;
    uint32_t value2;
    NetAddr addr;
    uint32_t value3;
};
// Record 46 (2,056 bytes).
struct GcNoticeRecord {
    uint32_t a;
    uint32_t b;
    wchar text1[512];
    wchar text2[512];
};
static_assert(sizeof(GcNoticeRecord) == 2056, "record 46 is 2,056 bytes");

void GcLoginOnCharacter(uint32_t transId, const GcCharacterEntry* entry);
void GcLoginOnData(uint32_t transId, const GcLoginData* data);
void GcLoginOnValue(uint32_t transId, uint32_t value);
void GcLoginOnPrefBlock(uint32_t transId, uint32_t bytes, const uint8_t* data);
void GcLoginOnBan(uint32_t transId, uint32_t minutes, uint32_t reason);
void GcLoginOnToken(const uint8_t userId[16], const uint8_t token[16]);
void GcPlayOnReply(uint32_t transId, const GcPlayReply* reply);
void GcClearLoginState();
// The character list: the entry named name, appended zeroed with that name when absent.
GcCharacterEntry* GcCharacterFindOrAdd(const wchar* name);
void GcLoginSetCurrent(const wchar* name, const uint8_t id[16]);
void GcLoginShutdown();
void GcSetLoginName(const wchar* name);
uint32_t GcGetLoginValue(); // account message 20's value
void GcGetSessionKey(uint8_t key[16]);
// Account message 17 for a waiting character selection: its character id.
void GcCharacterSelectOnData(uint32_t transId, const uint8_t characterId[16]);
// The preference block of the login (account message 22), and its status back to pending.
void GcPrefBlockReceived(uint32_t bytes, const uint8_t* data);
void GcPrefBlockReset();
void GcGameShutdown();

// Reads a decoded message field by field (u32 id first).
struct GcFields {
    const uint8_t* p;
    explicit GcFields(const void* msg) : p((const uint8_t*)msg + 4) {}
    uint32_t U() {
        uint32_t value;
        memcpy(&value, p, 4);
        p += 4;
        return value;
    }
    const uint8_t* B(unsigned bytes) {
        const uint8_t* data = p;
        p += bytes;
        return data;
    }
    // A string field of chars characters, copied out (the decoder terminated it).
    void S(wchar* dest, unsigned chars) {
        memcpy(dest, p, 2 * chars);
        dest[chars - 1] = 0;
        p += 2 * chars;
    }
};

// A notice (account message 13, game message 14): record 46.
int GcRecvNotice(const void* msg, void* param);

// ---- Stored credentials ----------------------------------------------------------------------------------

enum : uint32_t {
    GC_REC_CREDENTIALS = 210,
    GC_REC_CREDENTIALS_WRITTEN = 211,
    GC_REC_CREDENTIALS_DELETED = 212,
};
// Record 210 (336 bytes); all zero but the error when none is stored.
struct GcCredentialsRecord {
    uint32_t error; // 0, or 254 when none is stored
    wchar loginName[64];
    wchar password[101];
    uint16_t zero;
};
static_assert(sizeof(GcCredentialsRecord) == 336, "record 210 is 336 bytes");
// Marks record 210's password as secret: recordings hold zeros there, and the queue's copy is wiped.
void GcCredentialsRegister();

// ---- The game connection -------------------------------------------------------------------------------

// The module's rows of the game channel (channel 0): goodbye and frame-time answer out, transaction replies,
// the server's reason to end, latency and notices in.
void GcGameRegister();
void GcGameUnregister();
// Starts the game connection for the connect transaction transId (none may be set) with the 64-byte hello.
void GcGameConnect(uint32_t transId, const NetAddr* address, unsigned helloBytes, const void* hello);
// The delayed close's timer handler: the game connection's sockets close.
void GcGameCloseTimer(const EventHdr* hdr, const void* data);

// Game message 10, the system report (240 bytes): the run's machine id and the machine's values.
struct GcSystemReport {
    uint32_t id; // 10
    uint8_t runGuid[16];
    uint32_t osMajor;
    uint32_t osMinor;
    uint32_t osBuild;
    char cpuVendor[12];
    uint32_t cpuSignature;
    uint32_t processors;
    uint32_t physicalMiB;
    uint32_t directX;
    uint32_t displaySecondId;
    uint32_t displayFirstId;
    uint32_t displayMemoryMiB;
    wchar displayDescription[64];
    wchar displayDriver[20];
};
static_assert(sizeof(GcSystemReport) == 240, "game message 10 is 240 bytes");
// Game message 11, the platform report (324 bytes).
struct GcPlatformReport {
    uint32_t id; // 11
    uint8_t runGuid[16];
    uint32_t handheld;
    uint32_t gamepads; // of four
    uint32_t physicalMiB;
    uint32_t processors;
    wchar platformName[16];
    wchar userAgent[128];
};
static_assert(sizeof(GcPlatformReport) == 324, "game message 11 is 324 bytes");

// ---- Test seams ------------------------------------------------------------------------------------------

// The connection status transactions wait on (null: the connections' own). (protocol, &connection id).
typedef int (*FGcTestStatus)(uint32_t protocol, uint32_t* connId);
void GcTestSetStatus(FGcTestStatus status);

// The computer name the client identity hashes (null: the system's). Before the first GcGetClientGuid.
void GcTestSetComputerName(const wchar* name);
// Forgets the client identity and the last-good cache of this process, as a new process would.
void GcTestResetProcessState();
// The keep-alive's timer handler (a test fires it instead of waiting 120 s).
void GcAuthKeepAliveTimer(const EventHdr* hdr, const void* data);
// Forgets that the system report went out in this process, as a new process would.
void GcTestResetRunGuid();

// The pieces the start and the stop call, in their order; a test puts recording stand-ins in their place.
struct GcInitSteps {
    void (*writeNotices)();
    int (*portalInitialize)(const wchar* hostOption, uint32_t* error);
    int (*platformInitialize)(uint32_t* error, FGcPlatformCallback callback, void* user);
    int (*loadGles)(uint32_t* error);
    int (*loadOpenAl)(uint32_t* error);
    void (*authRegister)();
    void (*gameRegister)();
    void (*connInitialize)(EventContext* context, uint32_t port);
    int (*authConnect)(uint32_t set, const NetAddr* preferred);
    void (*connShutdown)();
    void (*authUnregister)();
    void (*gameUnregister)();
    void (*webShutdown)();
    void (*portalFreeAliases)();
    void (*platformShutdown)();
    void (*unloadGles)();
    void (*unloadOpenAl)();
};
// The real pieces, for a test to copy and change.
const GcInitSteps* GcInitRealSteps();
// Null: the real pieces. Set while the client is down.
void GcTestSetInitSteps(const GcInitSteps* steps);

// ---- Friends, notices, account messages, the server file ------------------------------------------------

enum : uint32_t {
    GC_REC_DISTRICT_COUNTS = 27,
    GC_REC_FRIEND = 38,
};
// Record 38 (104 bytes).
struct GcFriendRecord {
    uint32_t error;
    uint32_t state;
    uint8_t friendId[16];
    wchar character[20];
    wchar friendName[20];
};
static_assert(sizeof(GcFriendRecord) == 104, "record 38 is 104 bytes");

void GcAuthCmdSendFriendUpdate(MsgConn* conn, uint32_t transId, uint32_t state, const uint8_t friendId[16]);
void GcAuthCmdSendFriendUpdateByName(MsgConn* conn, uint32_t transId, uint32_t state, const wchar* character,
                                     const wchar* friendName);
void GcAuthCmdSendFriendRename(MsgConn* conn, uint32_t transId, const uint8_t friendId[16],
                               const wchar* name);
void GcAuthCmdSendDistrictCounts(MsgConn* conn, uint32_t transId, uint32_t value1, uint32_t value2,
                                 uint32_t value3);
// Account messages 10 to 12, 16, 18, 19, 23, 24, 26, 32 and 33 (param: the GcAuthConn).
int GcFriendRecv(const void* msg, void* param);
// Account message 24: new raw masks and feature counts; the effective masks are made again.
void GcLoginOnRightsUpdate(uint64_t rights, uint64_t rightsEx, const uint32_t* features, unsigned count);
void GcFriendClearMessages();
// The CRC-32 of archive file 10, read once per process, then the checksum of the last file stored.
uint32_t GcServerFileChecksum();
// One chunk of account message 23; an empty chunk ends the transfer.
void GcServerFileOnChunk(GcAuthConn* auth, const void* data, unsigned bytes);

// ---- The in-game store -----------------------------------------------------------------------------------

constexpr uint32_t GC_SHOP_ENTRIES_MAX = 128;
// Record 56 (2,572 bytes): the entries' 16-byte blocks column by column.
struct GcShopCatalogRecord {
    uint32_t error;
    uint32_t value; // account message 29's
    uint32_t count;
    uint32_t values[GC_SHOP_ENTRIES_MAX];
    uint32_t blocks[4][GC_SHOP_ENTRIES_MAX];
};
static_assert(sizeof(GcShopCatalogRecord) == 2572, "record 56 is 2,572 bytes");
// Account messages 28, 29, 35 and 38.
int GcStoreRecv(const void* msg, void* param);

// ---- What the content archive carries beside the program -------------------------------------------------

// Writes the notices text (archive file 382146) as "THIRD-PARTY-LICENSES.md" beside the executable, or into
// folder, only when missing or different; failures are ignored.
void GcWriteNotices();
void GcWriteNoticesTo(const char* folder);
// The system's EGL, GLES and OpenAL are linked: these report them present (1, error 0).
int GcLoadGles(uint32_t* error);
int GcLoadOpenAl(uint32_t* error);
void GcUnloadGles();
void GcUnloadOpenAl();
enum : uint32_t { GC_LIBRARY_GLES = 0, GC_LIBRARY_OPENAL = 1 };
bool GcLibraryLoaded(uint32_t library);
