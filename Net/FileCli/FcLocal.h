// FcLocal.h: what the file client's files share: the file-server record with its connection's protocol
// state, the wire constants, the server pool's calls and the calls the pool makes into the file client.
#pragma once

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Net/FileCli/FcCli.h"

#include <cstdint>
#include <vector>

struct NtSocket;

// ---- Wire ------------------------------------------------------------------------------------------------

constexpr uint8_t FC_SERVICE_FILE = 1;
constexpr unsigned FC_PREFIX_BYTES = 21;
constexpr unsigned FC_RECORD_HEADER_BYTES = 4;
constexpr unsigned FC_RECORD_MAX_BYTES = 32772;
constexpr unsigned FC_RECEIVE_CHUNK = 1460; // longer records are reassembled
constexpr uint8_t FC_SEQ_START = 0xF1;
constexpr unsigned FC_REQUEST_MAX_FILES = 16;
constexpr uint32_t FC_FILE_MAX_BYTES = 0x3F00000;
constexpr uint32_t FC_OPTION_WINDOW = 4;

enum : uint8_t {
    FC_REC_HELLO = 0,
    FC_REC_IGNORED = 1,
    FC_REC_SERVER_HELLO = 2,
    FC_REC_FILE_REQUEST = 3,
    FC_REC_FILE_HEADER = 5,
    FC_REC_FILE_DATA = 6,
    FC_REC_ACK = 7,
    FC_REC_KEEPALIVE = 8,
    FC_REC_NOOP = 9,
    FC_REC_FLUSH = 15,
    FC_REC_SET_OPTION = 16,
};

// Receive windows: limits, the starting value and the turnaround threshold of each window mode.
constexpr uint32_t FC_WINDOW_MIN = 512;
constexpr uint32_t FC_WINDOW_MAX = 0x8000;
constexpr uint32_t FC_WINDOW_START[2] = {0x4000, 0x200};
constexpr uint32_t FC_WINDOW_THRESHOLD_MS[2] = {10000, 500};
constexpr unsigned FC_WINDOW_STREAK = 4; // turnarounds in a row that change the window

// ---- Server record ---------------------------------------------------------------------------------------

enum : uint32_t {
    FC_SERVER_READY = 1,   // a server hello arrived on the open connection, and no drop since
    FC_SERVER_GREETED = 2, // a server hello arrived on the open connection (a drop keeps it until the close)
    FC_SERVER_FAILED = 4,  // the last connect or connection failed before the server was ready
};

struct FcServer {
    NetAddr addr;
    uint32_t namedPort; // the port its name's lookup gave
    uint32_t group;
    uint32_t flags;
    uint32_t failures;       // attempts in a row that failed before the server was ready
    uint32_t refusals;       // connects in a row that failed (refused or timed out)
    uint32_t pendingConnect; // the connect's cancel id, 0 when none
    uint32_t latency;        // ms, connect start to server hello
    uint32_t attemptTime;    // tick
    NtSocket* sock;
    uint32_t lastReceive;   // tick
    uint32_t lastKeepAlive; // tick
    uint32_t programFileId;
    uint32_t depFileId;
    uint32_t helloWord;
    // Protocol state of the open connection.
    uint8_t sendSeq;
    uint8_t receiveSeq;
    uint32_t seqTime; // tick of the last advance of sendSeq
    uint32_t fastCount;
    uint32_t slowCount;
    uint32_t unacked;    // file-data payload since the last acknowledgement
    uint32_t windowSent; // the last window announced
    uint32_t window[2];  // by window mode
    uint8_t* msgAlloc;   // reassembly buffer of FC_RECORD_MAX_BYTES, null until needed
    uint32_t msgPos;
    uint32_t msgEnd;
};

// ---- Protocol (FcSrvProto.cpp); every call with the pool lock held ---------------------------------------

// The connection's protocol state as it is when a connect succeeds; frees a reassembly buffer.
void FcSrvResetProtocol(FcServer* server);
// Frees the reassembly buffer (at close).
void FcSrvFreeMsg(FcServer* server);
// Consumes received bytes: false to drop the connection (a protocol error, already handled: the server was
// dropped and another chosen). *consumed gets the bytes used; the rest come again with the next call.
bool FcSrvReceive(FcServer* server, const uint8_t* data, unsigned bytes, unsigned* consumed);
// One file request of 1 to 16 {fileId, oldFileId} pairs (2 words each) to the current server; false
// without one.
bool FcSrvSendRequests(unsigned count, const uint32_t* entries);
bool FcSrvSendFlush();
void FcSrvSendWindow(FcServer* server, uint32_t bytes);
void FcSrvSetWindowModeLocked(unsigned mode);
void FcSrvAdvanceSeq(FcServer* server);
bool FcSrvSendKeepAlive(FcServer* server);
// The 21 bytes that leave with the connect.
void FcSrvBuildPrefix(uint8_t prefix[FC_PREFIX_BYTES]);
// The file in progress: cleared and its buffer freed.
void FcSrvClearFile();
// Bytes received and expected of the file in progress, and the file-data total since start.
void FcSrvFileProgress(uint32_t* received, uint32_t* expected, uint32_t* total);

// ---- Pool (FcSrvPool.cpp) --------------------------------------------------------------------------------

void FcSrvLock();
void FcSrvUnlock();
FcServer* FcSrvCurrent();
unsigned FcSrvWindowMode();
bool FcSrvIsOutstanding();
// Protocol errors and lost servers: clear ready, note the time; the current one stops being current (and
// counts as a lost transfer while files are in flight).
void FcSrvDrop(FcServer* server);
// A wanted file arrived: the lost transfers in a row start again from 0.
void FcSrvNoteFileArrived();
void FcSrvChoose();
// Ready: the hello's values and the latency are stored by the protocol; this chooses.
void FcSrvOnReady(FcServer* server);
// The pool's timer tick; returns its next delay.
int32_t FcSrvTimerProc(void* param);
// Servers by address: the existing record or a new one of the group (lock held).
FcServer* FcSrvAdd(const NetAddr* addr, uint32_t group);
void FcSrvLookupDone(unsigned index, unsigned count, const NetAddr* addrs);
void FcSrvConnect(unsigned group);

// The saved "ClientPort", or defaultPort when the profile or the value is absent.
uint32_t FcReadClientPort(uint32_t defaultPort);

// ---- Calls into the file client, made with the pool lock released ----------------------------------------

struct FcSrvClientProcs {
    void (*onServerChange)(uint32_t programFileId, uint32_t depFileId, uint32_t word);
    // Takes ownership of data (MemAlloc'ed); false when the file is not wanted.
    bool (*onFileReceived)(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes,
                           uint32_t compressedBytes, uint8_t* data);
    void (*onFlushed)(uint32_t fileId);
};
// Until the file client registers, received files are unwanted and the notices go nowhere. Tests set
// their own; null restores that.
void FcSrvSetClientProcs(const FcSrvClientProcs* procs);
void FcSrvCallServerChange(uint32_t programFileId, uint32_t depFileId, uint32_t word);
bool FcSrvCallFileReceived(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes,
                           uint32_t compressedBytes, uint8_t* data);
void FcSrvCallFlushed(uint32_t fileId);

// ---- Test seams ------------------------------------------------------------------------------------------

// A server record made current without a socket (protocol tests): sends go nowhere.
FcServer* FcSrvTestMakeCurrent(const NetAddr* addr);
// Frees every server record and clears the pool (no socket may be open).
void FcSrvTestReset();
// Connects in progress, ready servers and servers with an open connection.
void FcSrvTestCounts(unsigned* connecting, unsigned* ready, unsigned* open);
// Writes sent to a server with a null socket are handed here (null: dropped).
void FcSrvTestSetSendSpy(void (*spy)(const uint8_t* data, unsigned bytes));

// ---- File client (FcCli.cpp): what the pool and the archive work call --------------------------------------

void FcOnServerChange(uint32_t programFileId, uint32_t depFileId, uint32_t word);
// Takes ownership of data (MemAlloc'ed); false when no record names the file.
bool FcOnFileReceived(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
                      uint8_t* data);
void FcOnFlushed(uint32_t fileId);
// A received or parked file failed: the first failure asks for the whole file next, a second one also
// drops the current server; the file is requested again at once.
void FcRerequestFile(uint32_t fileId, uint32_t baseId);
// Sends requests; with completed, also finishes the tasks whose files are all stored.
void FcKick(uint32_t completed);
// error non-zero: logged at Error, fileId and baseId deleted from the archive and the file requested again.
void FcReportCorrupt(uint32_t fileId, uint32_t baseId, unsigned error);
// Loads a stored dependency table: 0 or a load error (FCDEP_...); FCDEP_ERROR_NOT_TABLE for a base id
// without a loader.
unsigned FcDepReload(uint32_t baseId, unsigned bytes, const void* data);

// ---- Archive work (FcArchive.cpp) ---------------------------------------------------------------------------

struct FcDepWorkSet;
enum : unsigned { THREAD_FG = 0, THREAD_BG = 1 };

void FcArchiveInit(HArchive archive, HArchive staticArchive);
void FcArchiveBindClient();
// 1 when the archive already holds fileId as the current version of baseId. Otherwise makes sure a record
// exists (at least at priority), reports the delta base it chose (*oldFileId) and whether data is already
// received or parked (*present).
uint32_t FcArchiveCheckFile(FcDepWorkSet** workSet, uint32_t priority, uint32_t fileId, uint32_t baseId,
                            uint32_t* oldFileId, bool* present);
// Received data for fileId (owned from here on; freed when no record wants it).
// from: the server it came over from in this run; null for data that did not come over a connection now.
void FcArchiveStore(uint32_t fileId, uint32_t oldFileId, uint32_t checkWord, uint32_t outputBytes,
                    uint32_t compressedBytes, uint8_t* data, const NetAddr* from);
void FcArchiveResetPriorities();
void FcArchiveSetWorkMode(uint32_t minPriority, uint32_t gentle);
// One pass over a thread's list: 0 nothing to do now, 2 waiting for archive input, 3 a record finished,
// 4 another pass holds the work (nothing done; ask again).
unsigned FcArchiveWork(unsigned thread, bool final);
// Test seam: called at the start of every pass, before it claims the work (null: none), so that a test can
// have another pass take it at that moment.
void FcArchiveTestSetPassHook(void (*hook)(unsigned thread));
// Retires stored files whose base id the dependency table maps to another file id.
void FcArchivePrune();
void FcArchiveShutdown();
// The event context the archive work was bound to.
bool FcArchiveOnClientContext();
// The calling thread's event context; null on a thread whose property context is the default or none.
struct EventContext;
EventContext* FcActiveEventContext();

// Parked data (stream 255): the data, zeros to a multiple of 4, then check word, outputBytes and
// compressedBytes. Parse: false (logged) when the trailer does not fit; *dataBytes is the data's length.
struct FcSavedTrailer {
    uint32_t checkWord;
    uint32_t outputBytes;
    uint32_t compressedBytes; // 0: the data is already decompressed (outputBytes long)
    unsigned dataBytes;
};
bool FcArchiveParseSaved(unsigned bytes, const uint8_t* data, FcSavedTrailer* trailer);
std::vector<uint8_t> FcArchiveBuildSaved(const FcSavedTrailer& trailer, const uint8_t* data);
// Decompresses (against old, may be null) and checks the check word: the output (MemAlloc'ed) or null,
// logged at Error, when the sizes are impossible, the stream is damaged or the check word differs.
uint8_t* FcArchiveDecompressCheck(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes,
                                  uint32_t compressedBytes, const uint8_t* data, const void* old,
                                  unsigned oldBytes);
