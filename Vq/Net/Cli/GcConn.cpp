// GcConn.cpp: the connection layer: connection records shared with the I/O workers, the account server's
// addresses (fixed, or looked up by name) and the choice among them, the game connection's dial, the
// socket notifications turned into records posted to the client context, and their handling there; the
// last-good address and the client identity kept in the archive.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/ExeAddr.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/DnsName.h"
#include "Engine/Event/Event.h"
#include "Net/Msg/MsgRules.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Vq/Param/Param.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// One connection attempt; reference counted (the table's reference, a posted record 5's, a server
// connection's).
struct GcConnRec {
    // The record is freed when this reaches 0, in Release.
    std::atomic<uint32_t> refs;
    // Never 0 and unique among living records. Threads and posted records refer to a connection by
    // this number, so a stale one finds nothing instead of freed memory.
    uint32_t serial;
    uint32_t protocol;
    uint32_t serverSet;
    uint32_t connectId; // the pending connect's cancel id; 0 once connected
    // Null until connected, and deleted only with the record, so whoever holds a reference may
    // still pass it to IoSocketClose.
    NtSocket* socket;
    uint32_t retries;
    NetAddr addr;
    // Kept for the record's life, because a retry dials with the same bytes again.
    TArray<uint8_t> hello;
    bool postedRef; // a posted record 5 holds a reference the game thread has not taken over yet
    bool cancelled; // closed while its connect was pending: it ends as a failed connect, never retried
};

// A connected socket as the game thread sees it.
struct GcServerConn {
    uint32_t serial;
    GcConnRec* record; // null during playback
    FGcConnProc proc;
    // Belongs to proc, which creates it on GC_CONN_CONNECTED and gets it back with every later
    // call.
    void* object;
};

constexpr uint32_t ARCHIVE_FILE_NET = 2;
constexpr unsigned STREAM_IDENTITY = 1, STREAM_LAST_GOOD = 2;
// 43200 seconds are 12 hours.
constexpr uint32_t LAST_GOOD_MAX_AGE_S = 43200;
// Stands for no choice: GcConnAuthConnect takes it as "keep the current set".
constexpr uint32_t SET_NONE = 1;

// Guarded by s_lock: shared with the workers and the lookup thread.
CPlatCritSect s_lock;
// Null once shutdown has begun; the workers then post nothing and retry nothing.
EventContext* s_connContext;
uint32_t s_port;
uint32_t s_currentSet = SET_NONE;
// One bit for each set whose lookup is running.
uint32_t s_lookupMask;
// The account attempt in progress or connected. It blocks a second one and holds no reference of
// its own, so it is cleared before the record is released.
GcConnRec* s_authAttempt;
TArray<NetAddr> s_authAddrs;
bool s_fixedServer;
NetAddr s_preferred;
TArray<GcConnRec*> s_records;
uint32_t s_lastSerial;
CRandom s_random;
// Counts records and running lookups together. Shutdown waits for it to reach 0, so each increment
// needs its decrement on every path.
std::atomic<uint32_t> s_liveCount;

// Game thread only.
TArray<GcServerConn> s_serverConns;
bool s_lastGoodWritten;
NetAddr s_lastGood;
bool s_guidMade;
uint8_t s_guid[16];
const wchar* s_testComputerName;

// Holds s_lock for a scope. It is entered again by a thread that already has it, for example when
// Notify leads to Release or GcConnAuthConnect calls GcConnClose, so the lock must allow nesting.
class CConnLock {
public:
    CConnLock() { s_lock.Enter(); }
    ~CConnLock() { s_lock.Leave(); }
};

bool IsZero(const NetAddr* addr) {
    static const NetAddr zero = {};
    return !memcmp(addr, &zero, sizeof(zero));
}

// The caller holds the lock, and the pointer is good only while the lock or a reference is held.
GcConnRec* FindRecord(uint32_t serial) {
    for (GcConnRec** record = s_records.Ptr(); record != s_records.Term(); ++record)
        if ((*record)->serial == serial) return *record;
    return nullptr;
}

uint32_t NextSerial() {
    do {
        // The second increment skips 0 when the counter wraps: 0xFFFFFFFF becomes 0, then 1.
        if (!++s_lastSerial) ++s_lastSerial;
    } while (FindRecord(s_lastSerial));
    return s_lastSerial;
}

// The new record starts with one reference, the table's. It is given up when the connect finally
// fails or when the socket's close is notified. The caller holds the lock.
GcConnRec* CreateRecord(uint32_t protocol, uint32_t retries, const NetAddr* addr, const void* hello,
                        unsigned helloBytes) {
    GcConnRec* record = new (MemAlloc(sizeof(GcConnRec), MEM_FLAG_ZERO, __FILE__, __LINE__)) GcConnRec;
    record->refs = 1;
    record->serial = NextSerial();
    record->protocol = protocol;
    record->serverSet = protocol == GC_PROTOCOL_AUTH ? s_currentSet : 1;
    record->retries = retries;
    record->addr = *addr;
    record->hello.Assign((const uint8_t*)hello, helloBytes);
    s_records.Add(record);
    ++s_liveCount;
    return record;
}

// Drops one reference. With the last one it deletes the socket, removes the record from the table,
// frees it and lowers the live count.
void Release(GcConnRec* record) {
    CConnLock lock;
    if (--record->refs) return;
    if (record->socket) IoSocketDelete(record->socket);
    for (unsigned i = 0; i < s_records.Count(); ++i)
        if (s_records[i] == record) {
            // The last entry fills the gap, so the table's order changes; no loop over s_records
            // may release as it goes.
            s_records[i] = *s_records.Top();
            s_records.Trim(s_records.Count() - 1);
            break;
        }
    record->~GcConnRec();
    MemFree(record);
    --s_liveCount;
}

uint32_t Notify(NtSocket* sock, unsigned code, void* info, void** userParam);

// The record goes along as the user value and returns in Notify. Callers hold the lock, so a quick
// notification on a worker waits until connectId has been stored.
void Dial(GcConnRec* record) {
    IoSocketConnect(&record->connectId, &record->addr, Notify, 0, record, record->hello.Ptr(),
                    record->hello.Count(), 0, 0, 0, 0);
}

// Under the lock: starts an account attempt unless one exists or no address is known.
void StartAuthAttempt() {
    if (s_authAttempt || !s_authAddrs.Count()) return;
    const uint32_t hello[4] = {0x000C0400, ExeGetBuildNumber(), ExeGetProgramId(), 4};
    // A random choice among the addresses stands unless the preferred address is itself in the
    // list. A remembered address that is no longer listed is therefore not dialled.
    NetAddr target = s_authAddrs[s_random.GetUnsigned() % s_authAddrs.Count()];
    for (const NetAddr* addr = s_authAddrs.Ptr(); addr != s_authAddrs.Term(); ++addr)
        if (!IsZero(&s_preferred) && !memcmp(addr, &s_preferred, sizeof(*addr))) target = *addr;
    s_authAttempt = CreateRecord(GC_PROTOCOL_AUTH, 1, &target, hello, sizeof(hello));
    Dial(s_authAttempt);
}

// param carries the set the lookup was started for. If another set has been chosen meanwhile, the
// addresses are dropped, but the mask bit and the count are still settled.
void OnLookup(void* param, const wchar*, unsigned count, const NetAddr* addrs) {
    const uint32_t set = (uint32_t)(unsigned_ptr)param;
    CConnLock lock;
    s_lookupMask &= ~(1u << set);
    if (set == s_currentSet && s_connContext) {
        s_authAddrs.Assign(addrs, count);
        StartAuthAttempt();
        // Posted even when no address was found, so that waiting transactions run again and see
        // the new status.
        EventPost(s_connContext, 0, GC_REC_LOOKUP_DONE, nullptr, 0);
    }
    --s_liveCount;
}

void StartLookup() {
    // One lookup for each set at a time; a second request simply waits for the running one.
    if (s_lookupMask & (1u << s_currentSet)) return;
    if (s_currentSet != 0) ASSERT_TEXT("No valid case for switch variable 'dns'");
    s_lookupMask |= 1u << s_currentSet;
    wchar name[128];
    const unsigned flags = ParamGetFlag(PARAM_FQDN) ? (unsigned)DNS_NAME_FULLY_QUALIFIED : 0u;
    DnsNameBuild(0, u"Auth", ExeGetProgramId(), 1, 128, name, flags);
    // Counted before the lookup starts, as its callback lowers the count and may run on another
    // thread.
    ++s_liveCount;
    uint32_t cancelId;
    IoAddrLookup(&cancelId, OnLookup, name, s_port, (void*)(unsigned_ptr)s_currentSet);
}

// ---- Worker side ----

// Tells the game thread that the connect of protocol failed.
void PostConnectFailed(uint32_t protocol) {
    if (s_connContext) EventPost(s_connContext, 0, GC_REC_CONNECT_FAILED, &protocol, sizeof(protocol));
}

// Dials the same record again while retries remain, otherwise reports the failure and releases the
// record. One retry means up to two attempts, two retries up to three. Closed attempts and those
// during shutdown are not repeated.
uint32_t OnConnectFailed(IoConnectInfo* info) {
    GcConnRec* record = (GcConnRec*)info->userValue;
    if (record == s_authAttempt) s_authAttempt = nullptr;
    if (s_connContext) {
        if (record->retries && !record->cancelled) {
            --record->retries;
            LogMsg(LOG_ERROR, "Retrying %s server connection",
                   record->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
            // Set again because it was cleared above; the retry is once more the attempt in
            // progress.
            if (record->protocol == GC_PROTOCOL_AUTH) s_authAttempt = record;
            Dial(record);
            return 0;
        }
        PostConnectFailed(record->protocol);
    }
    // Forgotten after a final failure, so that the next attempt picks among all known addresses.
    memset(&s_preferred, 0, sizeof(s_preferred));
    Release(record);
    return 0;
}

uint32_t OnConnected(NtSocket* sock, IoConnectInfo* info, void** userParam) {
    GcConnRec* record = (GcConnRec*)info->userValue;
    // From here on GcConnClose finds a socket to close instead of a connect to cancel. The user
    // parameter set below is how later notifications find the record.
    record->socket = sock;
    record->connectId = 0;
    *userParam = record;
    if (record->cancelled) {
        // Why: the close came while the connect was completing, too late for the cancel to find it; the
        // connect ends as a cancelled one does, and closing the socket brings the notification that frees the
        // record. Taken as connected, it would hold the one game connection nobody waits for any more.
        PostConnectFailed(record->protocol);
        IoSocketClose(sock);
        return 0;
    }
    // The record is named by its serial and not by a pointer, so the game thread can look it up
    // and find it gone.
    GcConnectedRecord posted = {record->serial,   record->serial, record->addr,
                                record->protocol, record->serial, {}};
    // These random bytes travel in the posted record and are given to the message connection.
    GmRandomFill(sizeof(posted.random), posted.random);
    if (!s_connContext || !EventPost(s_connContext, 0, GC_REC_CONNECTED, &posted, sizeof(posted))) {
        // Why: nobody will read this socket; closing it brings the notification that frees the record.
        IoSocketClose(sock);
        return 0;
    }
    // Taken after the post, which is sound only because the lock is held: OnConnectedRecord needs
    // the same lock before it can take the reference over.
    ++record->refs;
    record->postedRef = true;
    return 1;
}

// Entry point for the socket notifications. It holds the lock throughout, so the functions it
// calls may use the shared state directly.
uint32_t Notify(NtSocket* sock, unsigned code, void* info, void** userParam) {
    CConnLock lock;
    switch (code) {
    case IO_SOCKET_CONNECT_FAILED:
        return OnConnectFailed((IoConnectInfo*)info);
    case IO_SOCKET_CONNECTED:
        return OnConnected(sock, (IoConnectInfo*)info, userParam);
    case IO_SOCKET_CLOSED: {
        GcConnRec* record = (GcConnRec*)*userParam;
        if (record == s_authAttempt) s_authAttempt = nullptr;
        // Posted before the release, since the serial is read from the record. The game thread's
        // own reference, if it took one, keeps the record alive beyond this.
        if (s_connContext) EventPost(s_connContext, record->serial, GC_REC_LOST, nullptr, 0);
        Release(record);
        return 0;
    }
    case IO_SOCKET_DATA: {
        IoSocketReadInfo* read = (IoSocketReadInfo*)info;
        GcConnRec* record = (GcConnRec*)*userParam;
        if (!s_connContext || !EventPost(s_connContext, record->serial, GC_REC_DATA, read->data, read->bytes))
            return 0;
        // The data counts as consumed only once it has been posted.
        read->consumed = read->bytes;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Game-thread side ----

FGcConnProc ProcOf(uint32_t protocol) {
    switch (protocol) {
    case GC_PROTOCOL_AUTH:
        return GcAuthConnProc;
    case GC_PROTOCOL_GAME:
        return GcGameConnProc;
    default:
        ASSERT_NO_CASE(protocol);
    }
}

// The pointer goes stale when s_serverConns grows or is trimmed, so it must not be kept across a
// call that may do either.
GcServerConn* FindServerConn(uint32_t serial) {
    for (GcServerConn* conn = s_serverConns.Ptr(); conn != s_serverConns.Term(); ++conn)
        if (conn->serial == serial) return conn;
    return nullptr;
}

NtSocket* SocketOf(const GcServerConn* conn) {
    return conn->record ? conn->record->socket : nullptr;
}

void OnConnectedRecord(const GcConnectedRecord* posted) {
    GcConnRec* record = nullptr;
    // During playback there are no real sockets and so no records; the entry is made all the same,
    // with a null record.
    if (!EventIsPlayback()) {
        CConnLock lock;
        record = FindRecord(posted->recordHandle);
        // The posted record's reference passes to the new server connection here, and
        // OnClosedRecord gives it back.
        if (record) record->postedRef = false;
    }
    // Why: a record whose connection ended before the game thread saw it would close nothing.
    if (!EventIsPlayback() && !record) return;
    GcServerConn* conn = s_serverConns.New();
    *conn = {posted->serial, record, ProcOf(posted->protocol), nullptr};
    // The position is kept because proc could make the array grow and move, after which conn would
    // point to old memory.
    const unsigned index = (unsigned)(conn - s_serverConns.Ptr());
    void* object = nullptr;
    const int kept = conn->proc(GC_CONN_CONNECTED, posted, sizeof(*posted), &object);
    s_serverConns[index].object = object;
    // A refused connection is only closed here. Its entry and object go the usual way, through the
    // loss and close records.
    if (!kept && record && record->socket) IoSocketClose(record->socket);
}

void OnClosedRecord(uint32_t serial) {
    GcServerConn* conn = FindServerConn(serial);
    if (!conn) return;
    // Proc works on a copy, as the entry itself is about to be overwritten. The record pointer is
    // likewise read before the last entry is moved into this place.
    void* object = conn->object;
    conn->proc(GC_CONN_CLOSED, nullptr, 0, &object);
    GcConnRec* record = conn->record;
    *conn = *s_serverConns.Top();
    s_serverConns.Trim(s_serverConns.Count() - 1);
    if (record) Release(record);
}

void WriteLastGood(const NetAddr* addr) {
    // An address already written by this process is not written again, so its stored time is not
    // renewed either.
    if (s_lastGoodWritten && !memcmp(&s_lastGood, addr, sizeof(*addr))) return;
    s_lastGood = *addr;
    s_lastGoodWritten = true;
    // 24 bytes of address followed by the time of writing in seconds, 4 bytes.
    uint8_t record[28];
    memcpy(record, addr, 24);
    const uint32_t now = TimeGetSeconds();
    memcpy(record + 24, &now, 4);
    if (HFile file = FileOpenId(nullptr, ARCHIVE_FILE_NET, STREAM_LAST_GOOD, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, record, sizeof(record));
        HandleClose(file);
    }
}

// The whole content of archive file 2's stream into out (bytes); false when absent or of another size.
bool ReadNetRecord(unsigned stream, void* out, unsigned bytes) {
    HFile file = FileOpenId(nullptr, ARCHIVE_FILE_NET, stream, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    unsigned have = 0;
    const void* data = FileLock(file, &have);
    // A size other than the expected one counts as no record, so a caller never sees a partly
    // filled buffer. The file is unlocked and closed in either case.
    const bool ok = have == bytes;
    if (ok) memcpy(out, data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

} // namespace

// The seed is drawn before the lock is taken. No server set is chosen yet, so nothing is dialled
// until GcConnAuthConnect names one.
void GcConnInitialize(EventContext* context, uint32_t port) {
    uint32_t seed;
    GmRandomFill32(&seed);
    CConnLock lock;
    s_connContext = context;
    s_port = port;
    s_random.Initialize(seed);
    s_currentSet = SET_NONE;
}

// Closes what is open, stops the posts, cancels lookups and connects, then waits for all records
// to be freed before the shared state is reset. Clearing the context early is what keeps new
// records and retries from appearing meanwhile.
void GcConnShutdown() {
    {
        CConnLock lock;
        for (GcServerConn* conn = s_serverConns.Ptr(); conn != s_serverConns.Term(); ++conn)
            if (conn->record && conn->record->socket) IoSocketClose(conn->record->socket);
        s_connContext = nullptr;
    }
    IoAddrLookupCancel(OnLookup, 0);
    IoSocketConnectCancel(Notify, 0);
    {
        // A second pass over all records: it also reaches sockets that connected but never got an
        // entry in s_serverConns.
        CConnLock lock;
        for (GcConnRec** record = s_records.Ptr(); record != s_records.Term(); ++record)
            if ((*record)->socket) IoSocketClose((*record)->socket);
    }
    while (s_serverConns.Count()) OnClosedRecord(s_serverConns[0].serial);
    // Why: a record 5 still queued will never be handled now; its reference would keep the count up.
    TArray<GcConnRec*> untaken;
    {
        CConnLock lock;
        for (GcConnRec** record = s_records.Ptr(); record != s_records.Term(); ++record)
            if ((*record)->postedRef) {
                (*record)->postedRef = false;
                untaken.Add(*record);
            }
    }
    // Released from a separate list, because Release reorders s_records. Without this step the
    // wait below would not end.
    for (GcConnRec** record = untaken.Ptr(); record != untaken.Term(); ++record) Release(*record);
    while (s_liveCount.load()) ExeSleep(10);
    CConnLock lock;
    s_authAttempt = nullptr;
    s_authAddrs.Clear();
    s_lookupMask = 0;
    s_currentSet = SET_NONE;
}

// Connection records plus running lookups; it can be read without the lock.
uint32_t GcConnLiveCount() {
    return s_liveCount.load();
}

// Switches the account server set if asked and makes sure an attempt or a lookup is under way.
// Returns 1 only when the set changed, which tells GcAuthReset to drop its old connection.
int GcConnAuthConnect(uint32_t set, const NetAddr* preferred) {
    CConnLock lock;
    int changed = 0;
    if (set != s_currentSet && set != SET_NONE) {
        s_currentSet = set;
        // Cleared so that a new attempt can start at once below, while the old one still winds
        // down through Notify.
        s_authAttempt = nullptr;
        GcConnClose(GC_PROTOCOL_AUTH);
        // Addresses looked up for the old set do not fit the new one; a fixed address holds for
        // every set.
        if (!s_fixedServer) s_authAddrs.Clear();
        changed = 1;
    }
    if (!s_fixedServer) s_preferred = *preferred;
    if (s_authAddrs.Count())
        StartAuthAttempt();
    else if (s_currentSet != SET_NONE)
        StartLookup();
    return changed;
}

void GcConnGameConnect(const NetAddr* addr, const void* hello, unsigned helloBytes) {
    // In playback the connection's events come from the recording, so nothing is dialled.
    if (EventIsPlayback()) return;
    CConnLock lock;
    NetAddr target = *addr;
    // Why: a game server listens where its address says; only an address without a port takes the client's.
    if (!NetAddrGetPort(&target)) NetAddrSetPort(s_port, &target);
    // Two retries, so up to three attempts, against one retry for the account server.
    Dial(CreateRecord(GC_PROTOCOL_GAME, 2, &target, hello, helloBytes));
}

// Ends every connection of a protocol, connected or still connecting. Nothing is freed here; the
// records go when the resulting notifications arrive.
void GcConnClose(uint32_t protocol) {
    CConnLock lock;
    for (GcConnRec** slot = s_records.Ptr(); slot != s_records.Term(); ++slot) {
        GcConnRec* record = *slot;
        if (record->protocol != protocol) continue;
        if (record->socket)
            IoSocketClose(record->socket);
        else if (record->connectId) {
            // Set before the cancel, so that the failure it brings is not answered with a retry.
            // OnConnected checks it too, in case the connect wins the race.
            record->cancelled = true;
            IoSocketConnectCancel(Notify, record->connectId);
        }
    }
}

// For the game thread, which alone may search s_serverConns. An unknown serial is ignored, as the
// connection may already be gone.
void GcConnCloseSerial(uint32_t serial) {
    const GcServerConn* conn = FindServerConn(serial);
    if (!conn) return;
    CConnLock lock;
    if (NtSocket* sock = SocketOf(conn)) IoSocketClose(sock);
}

// Null ends the fixed choice but leaves the address list as it is until a set change or a lookup
// replaces it.
void GcConnSetFixedServer(const NetAddr* addr) {
    CConnLock lock;
    s_fixedServer = addr != nullptr;
    if (addr) s_authAddrs.Assign(addr, 1);
}

NtSocket* GcConnSocket(uint32_t serial) {
    CConnLock lock;
    const GcConnRec* record = FindRecord(serial);
    return record ? record->socket : nullptr;
}

// -1 while a lookup or an attempt is under way; otherwise 58 if addresses are known but no attempt
// exists, and 26 if there are none. It never returns 0.
int GcConnAddrStatus() {
    CConnLock lock;
    if (s_lookupMask || s_authAttempt) return -1;
    return s_authAddrs.Count() ? 58 : 26;
}

// Handles on the game thread what the workers posted. The head gives the type and the connection's
// serial, and the body follows directly behind it.
void GcSrvOnEvent(const EventHdr* hdr, const void* data) {
    const EventPostHead* head = (const EventPostHead*)data;
    const uint8_t* body = (const uint8_t*)data + sizeof(EventPostHead);
    switch (head->type) {
    case GC_REC_CONNECT_FAILED: {
        uint32_t protocol;
        memcpy(&protocol, body, sizeof(protocol));
        // A connect that failed never had an entry or an object, so proc gets an empty one.
        void* object = nullptr;
        ProcOf(protocol)(GC_CONN_FAILED, nullptr, 0, &object);
        break;
    }
    case GC_REC_CONNECTED:
        OnConnectedRecord((const GcConnectedRecord*)body);
        break;
    case GC_REC_LOST:
        if (GcServerConn* conn = FindServerConn(head->source)) {
            conn->proc(GC_CONN_LOST, nullptr, 0, &conn->object);
            // The end is posted as a second record instead of being handled at once, so the object
            // is destroyed in a later event than the one that reported the loss.
            EventPost(EventContextGetActive(), head->source, GC_REC_CLOSED, nullptr, 0);
        }
        break;
    case GC_REC_CLOSED:
        OnClosedRecord(head->source);
        break;
    case GC_REC_DATA:
        if (GcServerConn* conn = FindServerConn(head->source)) {
            // Copied first, because proc may change s_serverConns and leave conn pointing
            // elsewhere.
            const uint32_t serial = conn->serial;
            if (!conn->proc(GC_CONN_DATA, body, head->bytes, &conn->object)) GcConnCloseSerial(serial);
        }
        break;
    // Needs no work of its own; the run of the transactions below is the purpose of the record.
    case GC_REC_LOOKUP_DONE:
        break;
    case GC_REC_PORTAL_TOKEN:
        // Two 16-byte halves; a body of another length is dropped but still marked as handled.
        // This case returns without running the transactions.
        if (head->bytes == 32) GcLoginOnToken(body, body + 16);
        *hdr->handled = 1;
        return;
    default:
        return;
    }
    *hdr->handled = 1;
    // Each record handled above can change the status that transactions wait on, so they are
    // looked at again after every one.
    GcProcessTransactions();
}

// Prefers the address set in this process, whatever its age. The stored one is used only if it is
// younger than 12 hours: 43199 seconds pass, 43200 do not. Otherwise the result is all zero, which
// means no preference.
void GcConnGetLastGood(NetAddr* addr) {
    if (s_lastGoodWritten) {
        *addr = s_lastGood;
        return;
    }
    memset(addr, 0, sizeof(*addr));
    uint8_t record[28];
    if (!ReadNetRecord(STREAM_LAST_GOOD, record, sizeof(record))) return;
    uint32_t written;
    memcpy(&written, record + 24, 4);
    if (TimeGetSeconds() - written < LAST_GOOD_MAX_AGE_S) memcpy(addr, record, 24);
}

void GcConnSetLastGood(const NetAddr* addr) {
    WriteLastGood(addr);
}

// Gives the same guid for the whole run of the process. A stored guid is kept if it was made under
// the same computer name, or if three have been made already; otherwise a new one is created and
// stored.
void GcGetClientGuid(uint8_t guid[16]) {
    if (!guid) ASSERT_TEXT("guid");
    if (!s_guidMade) {
        s_guidMade = true;
        wchar name[64] = {};
        if (s_testComputerName)
            StrCopy(name, s_testComputerName, 64);
        else
            OsGetComputerName(64, name);
        const uint32_t hash = StrHashI(name);
        // 16 bytes of guid, then the number of guids made so far, then the hash of the computer
        // name, 4 bytes each.
        uint8_t record[24];
        uint32_t count = 0, storedHash = 0;
        const bool stored = ReadNetRecord(STREAM_IDENTITY, record, sizeof(record));
        if (stored) {
            memcpy(&count, record + 16, 4);
            memcpy(&storedHash, record + 20, 4);
        }
        // With no record the first guid is stored with count 1. Two changes of the computer name
        // bring it to 3, and from then on further changes keep the third guid.
        if (stored && (storedHash == hash || count >= 3)) {
            memcpy(s_guid, record, 16);
        } else if (OsCreateGuid(s_guid)) {
            memcpy(record, s_guid, 16);
            ++count;
            memcpy(record + 16, &count, 4);
            memcpy(record + 20, &hash, 4);
            // If the file cannot be opened, the new guid still serves this process but is not
            // remembered for the next.
            if (HFile file =
                    FileOpenId(nullptr, ARCHIVE_FILE_NET, STREAM_IDENTITY, FILE_OPEN_WRITE, nullptr)) {
                FileWrite(file, record, sizeof(record));
                HandleClose(file);
            }
        }
    }
    memcpy(guid, s_guid, 16);
}

// Only the pointer is kept, so the string must outlive its use. It has an effect only before the
// guid is made, or after GcTestResetProcessState.
void GcTestSetComputerName(const wchar* name) {
    s_testComputerName = name;
}

// Clears what the process remembers but leaves the archive alone, so the next calls read the
// stored guid and address as a fresh start would.
void GcTestResetProcessState() {
    s_guidMade = false;
    memset(s_guid, 0, sizeof(s_guid));
    s_lastGoodWritten = false;
    memset(&s_lastGood, 0, sizeof(s_lastGood));
    CConnLock lock;
    s_fixedServer = false;
    s_authAddrs.Clear();
    memset(&s_preferred, 0, sizeof(s_preferred));
}
