// FcSrvPool.cpp: the file-server pool: name lookups, connects, measuring, choosing the current server,
// replacing it when it fails or a clearly faster one answers, keep-alives, idle drops and the saved port.
#include "Net/FileCli/FcLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Exe/ExeAddr.h"
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Exe/Nt/NtSock.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Random.h"
#include "Base/Services/DnsName.h"
#include "Base/Services/Profile.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <cstdint>
#include <vector>

namespace {

constexpr unsigned NAMES = 12;
constexpr uint8_t NAME_RESOLVED = 3;
constexpr uint8_t NAME_GROUPS[NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
constexpr unsigned GROUPS = 3;
constexpr unsigned ALL_GROUPS = 3;
constexpr int32_t TIMER_MS = 300;
constexpr uint32_t KEEPALIVE_MS = 300000;
constexpr uint32_t IDLE_OUTSTANDING_MS = 30000;
constexpr uint32_t IDLE_MS = 360000;
constexpr uint32_t LOOKUP_EVERY_MS = 30000;
constexpr unsigned MAX_CONNECTING = 5;
constexpr unsigned MAX_GROUP_CONNECTIONS = 2;
constexpr uint32_t GROUP_REST_MS = 5000;
constexpr uint32_t RETRY_MS = 10000;
// Why as long as the connect time-out: a server that took the connection but says nothing is treated as one
// that did not answer the connect.
constexpr uint32_t HELLO_MS = 10000;
// Why three: a server that takes connections yet closes them before its hello is tried on both ports of
// the pair and on the first again before it counts as unreachable, so one missing hello costs a retry only
// (the pair's other port may well refuse).
constexpr uint32_t HELLO_FAILURES = 3;
constexpr uint32_t SLOW_LATENCY_MS = 200;
constexpr uint32_t BETTER_BY_MS = 50;
constexpr unsigned PORT_SAVE_TICKS = 17;
constexpr unsigned SOCKET_BUFFER_BYTES = 65535;

CPlatCritSect s_poolLock;
std::vector<FcServer*> s_servers;        // by address (few: one per resolved address)
std::vector<FcServer*> s_groups[GROUPS]; // in the order added or last tried
FcServer* s_curr;
uint8_t s_dns2dc[NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
uint32_t s_pendingLookups; // one bit per name
uint32_t s_lastLookup;
unsigned s_connecting;
unsigned s_groupConnections[GROUPS];
bool s_outstanding;
unsigned s_lostTransfers; // current servers lost in a row during transfers
bool s_stop;
unsigned s_ports[2] = {6112, 80};
unsigned s_port = 6112;
unsigned s_portSaveCountdown;
unsigned s_nameFlags;
HExeTimer s_poolTimer;
FFcHostOverride s_hostOverride;
const FcSrvClientProcs* s_client;

uint32_t Since(uint32_t tick) {
    return ExeGetMs() - tick;
}

void MoveToEnd(std::vector<FcServer*>& list, FcServer* server) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == server) {
            list.erase(list.begin() + (long)i);
            break;
        }
    list.push_back(server);
}

FcServer* FindServer(const NetAddr* addr) {
    for (FcServer* server : s_servers)
        if (!NetAddrCompare(&server->addr, addr)) return server;
    return nullptr;
}

// The port of the next attempt after a failure: from the port its name gave, the other one of the pair (for
// a port outside the pair, the second); from there, the name's port again. Why back to the name's port: a
// server named on a port of its own would otherwise never be tried there again after one failed attempt.
unsigned NextPort(const FcServer* server) {
    const unsigned port = NetAddrGetPort(&server->addr);
    if (port != server->namedPort) return server->namedPort;
    return port == s_ports[1] ? s_ports[0] : s_ports[1];
}

void SavePort() {
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", s_port, 0);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(1, path);
    if (!ProfileSave(profile, path))
        LogMsg(LOG_ERROR, "FcSrvTimerProc: the port %u could not be saved", s_port);
    HandleClose(profile);
}

void CloseOthers(FcServer* keep) {
    for (FcServer* server : s_servers)
        if (server != keep && server->sock) IoSocketClose(server->sock);
}

void LookupProc(void* param, const wchar*, unsigned count, const NetAddr* addrs) {
    FcSrvLock();
    FcSrvLookupDone((unsigned)(uintptr_t)param, count, addrs);
    FcSrvUnlock();
}

void Lookup(bool force) {
    if (!force && Since(s_lastLookup) < LOOKUP_EVERY_MS) return;
    s_lastLookup = ExeGetMs();
    unsigned order[NAMES];
    unsigned n = 0;
    for (unsigned i = 0; i < NAMES; ++i)
        if (s_dns2dc[i] != NAME_RESOLVED) order[n++] = i;
    if (!n) return;
    CRandom random;
    random.Initialize(ExeGetMs());
    for (unsigned k = 0; k < 2 * n; ++k) {
        const unsigned a = random.GetUnsigned() % n;
        const unsigned b = random.GetUnsigned() % n;
        if (a != b) {
            const unsigned t = order[a];
            order[a] = order[b];
            order[b] = t;
        }
    }
    for (unsigned k = 0; k < n; ++k) {
        const unsigned index = order[k];
        if (s_pendingLookups & (1u << index)) continue;
        s_pendingLookups |= 1u << index;
        wchar name[128];
        DnsNameBuild(0, u"File", index + 1, (int)ExeGetProgramId(), 128, name, s_nameFlags);
        NetAddr addr;
        if (s_hostOverride && s_hostOverride(name, &addr, s_port)) {
            FcSrvLookupDone(index, 1, &addr);
            continue;
        }
        uint32_t cancelId = 0;
        IoAddrLookup(&cancelId, LookupProc, name, s_port, (void*)(uintptr_t)index);
    }
}

uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam);

void StartConnect(FcServer* server) {
    MoveToEnd(s_groups[server->group], server);
    const bool failed = server->flags & FC_SERVER_FAILED;
    server->attemptTime = ExeGetMs();
    if (failed) {
        server->flags &= ~FC_SERVER_FAILED;
        NetAddrSetPort(NextPort(server), &server->addr);
    }
    ++s_connecting;
    ++s_groupConnections[server->group];
    uint8_t prefix[FC_PREFIX_BYTES];
    FcSrvBuildPrefix(prefix);
    IoSocketConnect(&server->pendingConnect, &server->addr, Notify, 0, server, prefix, sizeof(prefix), 0, 0,
                    SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
}

void ConnectGroup(unsigned group) {
    if (s_groupConnections[group] >= MAX_GROUP_CONNECTIONS) return;
    for (FcServer* server : s_groups[group])
        if (Since(server->attemptTime) < GROUP_REST_MS) return;
    for (FcServer* server : s_groups[group])
        if (!server->pendingConnect && !server->sock && Since(server->attemptTime) >= RETRY_MS) {
            StartConnect(server);
            return;
        }
}

void OnConnectFailed(FcServer* server) {
    --s_connecting;
    server->flags |= FC_SERVER_FAILED;
    ++server->failures;
    ++server->refusals;
    server->pendingConnect = 0;
    --s_groupConnections[server->group];
    FcSrvConnect(server->group);
    FcSrvChoose();
}

uint32_t OnConnected(FcServer* server, NtSocket* sock, void** userParam) {
    --s_connecting;
    server->pendingConnect = 0;
    server->refusals = 0;
    server->sock = sock;
    *userParam = server;
    FcSrvResetProtocol(server);
    server->lastReceive = server->lastKeepAlive = ExeGetMs();
    // Why: acknowledgements are small and the server waits for them; coalescing would hold them back.
    IoSocketSetDelay(sock, 0);
    if (!s_stop) return 1;
    IoSocketClose(sock);
    return 0;
}

void OnClosed(FcServer* server, NtSocket* sock) {
    const unsigned group = server->group;
    // Why the hello and not ready: dropping a server (a protocol error, silence) clears ready before its
    // close arrives, yet it did answer; taken for one that never did, it would be tried on the other port
    // and soon count as unreachable, failing the caller's update.
    if (!(server->flags & FC_SERVER_GREETED)) {
        server->flags |= FC_SERVER_FAILED;
        ++server->failures;
    }
    server->flags &= ~FC_SERVER_GREETED;
    if (server == s_curr && s_outstanding)
        LogMsg(LOG_ERROR, "FcSrvNotify: the current file server closed the connection during a transfer; "
                          "another is chosen");
    FcSrvFreeMsg(server);
    --s_groupConnections[group];
    // Why: the drop releases the lock; a server still holding its socket is neither freed nor reconnected.
    FcSrvDrop(server);
    server->sock = nullptr;
    IoSocketDelete(sock);
    FcSrvConnect(group);
    FcSrvChoose();
}

uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    CPlatCritSectScope scope(s_poolLock);
    switch (code) {
    case IO_SOCKET_CONNECT_FAILED:
        OnConnectFailed((FcServer*)((IoConnectInfo*)record)->userValue);
        return 0;
    case IO_SOCKET_CONNECTED:
        return OnConnected((FcServer*)((IoConnectInfo*)record)->userValue, sock, userParam);
    case IO_SOCKET_CLOSED:
        OnClosed((FcServer*)*userParam, sock);
        return 0;
    case IO_SOCKET_DATA: {
        IoSocketReadInfo* read = (IoSocketReadInfo*)record;
        if (FcSrvReceive((FcServer*)*userParam, read->data, read->bytes, &read->consumed)) return 1;
        IoSocketClose(sock);
        return 0;
    }
    default:
        return 0;
    }
}

// Whether a group has answered: it is empty, has a ready server, or enough of its servers are ready or were
// tried between 3 and 10 seconds ago.
bool GroupAnswered(const std::vector<FcServer*>& list, FcServer* best) {
    if (list.empty() || best) return true;
    unsigned seen = 0;
    for (FcServer* server : list) {
        const uint32_t since = Since(server->attemptTime);
        if ((server->flags & FC_SERVER_READY) || (since >= 3001 && since <= 9999)) ++seen;
    }
    return seen >= (list.size() < 2 ? list.size() : 2);
}

// Connections whose server said no hello within the time-out are closed; the close notice counts the
// attempt as failed, so the pool moves on instead of waiting for ever.
void CloseSilent() {
    for (FcServer* server : s_servers)
        if (server->sock && !(server->flags & FC_SERVER_GREETED) && Since(server->attemptTime) >= HELLO_MS) {
            LogMsg(LOG_ERROR,
                   "FcSrvTimerProc: a file server sent no hello within %u ms; its connection is closed",
                   HELLO_MS);
            IoSocketClose(server->sock);
        }
}

// Clears ready and notes the time; the current server stops being current (the file client is told).
void Demote(FcServer* server) {
    server->flags &= ~FC_SERVER_READY;
    server->attemptTime = ExeGetMs();
    if (server != s_curr) return;
    s_curr = nullptr;
    FcSrvClearFile();
    FcSrvUnlock();
    FcSrvCallServerChange(0, 0, 0);
    FcSrvLock();
}

void MakeCurrent(FcServer* best) {
    CloseOthers(best);
    s_curr = best;
    best->lastReceive = best->lastKeepAlive = ExeGetMs();
    FcSrvSendWindow(best, best->window[FcSrvWindowMode()]);
    const unsigned port = NetAddrGetPort(&best->addr);
    if (port != s_port) {
        s_port = port;
        if (!s_portSaveCountdown) s_portSaveCountdown = PORT_SAVE_TICKS;
    }
    const uint32_t programFileId = best->programFileId, depFileId = best->depFileId, word = best->helloWord;
    FcSrvUnlock();
    FcSrvCallServerChange(programFileId, depFileId, word);
    FcSrvLock();
}

void FreeServers(bool all) {
    for (size_t i = s_servers.size(); i-- > 0;) {
        FcServer* server = s_servers[i];
        if (!all && (server->pendingConnect || server->sock)) continue;
        std::vector<FcServer*>& list = s_groups[server->group];
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k] == server) list.erase(list.begin() + (long)k);
        s_servers.erase(s_servers.begin() + (long)i);
        FcSrvFreeMsg(server);
        MemFree(server);
    }
}

// Every known server refused the connects on both ports of the pair at its last attempts, or failed before
// its hello at its last three (a server that takes connections but never says hello); none is being tried.
bool AllUnreachable() {
    for (const FcServer* server : s_servers)
        if ((server->refusals < 2 && server->failures < HELLO_FAILURES) || server->pendingConnect || server->sock)
            return false;
    return true;
}

void ResetPool() {
    FreeServers(true);
    s_curr = nullptr;
    for (unsigned i = 0; i < NAMES; ++i) s_dns2dc[i] = NAME_GROUPS[i];
    s_pendingLookups = 0;
    s_connecting = 0;
    for (unsigned& count : s_groupConnections) count = 0;
    s_outstanding = false;
    s_lostTransfers = 0;
    s_portSaveCountdown = 0;
    FcSrvClearFile();
}

} // namespace

void FcSrvLock() {
    s_poolLock.Enter();
}

void FcSrvUnlock() {
    s_poolLock.Leave();
}

FcServer* FcSrvCurrent() {
    return s_curr;
}

bool FcSrvIsOutstanding() {
    return s_outstanding;
}

FcServer* FcSrvAdd(const NetAddr* addr, uint32_t group) {
    if (FcServer* server = FindServer(addr)) return server;
    FcServer* server = (FcServer*)MEM_ALLOC_ZERO(sizeof(FcServer));
    server->addr = *addr;
    server->namedPort = NetAddrGetPort(addr);
    server->group = group;
    server->attemptTime = ExeGetMs() - (RETRY_MS + 1);
    s_servers.push_back(server);
    s_groups[group].push_back(server);
    return server;
}

void FcSrvLookupDone(unsigned index, unsigned count, const NetAddr* addrs) {
    ASSERT(index < NAMES);
    const uint32_t group = s_dns2dc[index];
    for (unsigned i = 0; i < count && group < GROUPS; ++i) FcSrvAdd(&addrs[i], group);
    s_pendingLookups &= ~(1u << index);
    if (!count || group >= GROUPS) return;
    s_dns2dc[index] = NAME_RESOLVED;
    FcSrvConnect(group);
}

void FcSrvConnect(unsigned group) {
    if (s_curr || s_stop) return;
    for (unsigned g = 0; g < GROUPS; ++g) {
        if (group != ALL_GROUPS && g != group) continue;
        if (s_connecting >= MAX_CONNECTING) return;
        ConnectGroup(g);
    }
}

void FcSrvChoose() {
    if (s_stop) return;
    FcServer* best = nullptr;
    bool allAnswered = true;
    for (unsigned g = 0; g < GROUPS; ++g) {
        FcServer* groupBest = nullptr;
        for (FcServer* server : s_groups[g])
            if ((server->flags & FC_SERVER_READY) && (!groupBest || server->latency < groupBest->latency))
                groupBest = server;
        allAnswered = GroupAnswered(s_groups[g], groupBest) && allAnswered;
        if (groupBest && (!best || groupBest->latency < best->latency)) best = groupBest;
    }
    if (!best || best == s_curr) return;
    if (best->latency >= SLOW_LATENCY_MS && !allAnswered) return;
    if (s_curr) {
        if (s_curr->latency < best->latency + BETTER_BY_MS) return;
        const NetAddr addr = best->addr;
        Demote(s_curr); // replaced, not lost
        best = FindServer(&addr);
        if (!best || !(best->flags & FC_SERVER_READY) || s_curr) {
            FcSrvChoose();
            return;
        }
    }
    MakeCurrent(best);
}

void FcSrvOnReady(FcServer* server) {
    server->failures = 0;
    FcSrvChoose();
}

void FcSrvDrop(FcServer* server) {
    if (server == s_curr && s_outstanding) ++s_lostTransfers;
    Demote(server);
}

void FcSrvNoteFileArrived() {
    s_lostTransfers = 0;
}

int32_t FcSrvTimerProc(void*) {
    CPlatCritSectScope scope(s_poolLock);
    if (s_portSaveCountdown && !--s_portSaveCountdown) SavePort();
    CloseSilent();
    if (!s_curr) {
        Lookup(false);
        FcSrvConnect(ALL_GROUPS);
        FcSrvChoose();
        return TIMER_MS;
    }
    if (Since(s_curr->lastKeepAlive) >= KEEPALIVE_MS) {
        FcSrvSendKeepAlive(s_curr);
        s_curr->lastKeepAlive = ExeGetMs();
    }
    if (Since(s_curr->lastReceive) >= (s_outstanding ? IDLE_OUTSTANDING_MS : IDLE_MS)) {
        LogMsg(LOG_ERROR, "FcSrvTimerProc: the current file server went quiet; another is chosen");
        FcServer* quiet = s_curr;
        if (quiet->sock) IoSocketClose(quiet->sock);
        FcSrvDrop(quiet);
        FcSrvChoose();
    }
    return TIMER_MS;
}

void FcSrvSetPorts(unsigned first, unsigned second) {
    CPlatCritSectScope scope(s_poolLock);
    s_ports[0] = first;
    s_ports[1] = second;
}

void FcSrvSetHostOverride(FFcHostOverride proc) {
    CPlatCritSectScope scope(s_poolLock);
    s_hostOverride = proc;
}

void FcSrvStart(unsigned nameFlags) {
    CPlatCritSectScope scope(s_poolLock);
    s_port = FcReadClientPort(s_ports[0]);
    s_stop = false;
    s_nameFlags = nameFlags;
    Lookup(true);
    ExeTimerCreate(&s_poolTimer, FcSrvTimerProc, TIMER_MS, nullptr, nullptr);
}

void FcSrvShutdown() {
    if (s_poolTimer) ExeTimerDelete(s_poolTimer, EXE_TIMER_WAIT);
    s_poolTimer = nullptr;
    {
        CPlatCritSectScope scope(s_poolLock);
        s_stop = true;
        for (FcServer* server : s_servers)
            if (server->sock) IoSocketClose(server->sock);
    }
    IoSocketConnectCancel(Notify, 0);
    IoAddrLookupCancel(LookupProc, 0);
    for (;;) {
        {
            CPlatCritSectScope scope(s_poolLock);
            if (!s_pendingLookups) FreeServers(false);
            if (s_servers.empty() && !s_pendingLookups) {
                ResetPool();
                return;
            }
        }
        ExeSleep(10);
    }
}

EFileCliState FcSrvGetState() {
    CPlatCritSectScope scope(s_poolLock);
    if (s_curr) return FILECLI_STATE_CONNECTED;
    if (s_servers.empty()) return s_pendingLookups ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
    // Why: names that resolve to servers refusing both ports leave nothing to reach, as names that do not
    // resolve at all; reported as connecting, the caller would wait for ever. Retries go on meanwhile.
    if (!s_pendingLookups && AllUnreachable()) return FILECLI_STATE_CONNECT_FAILURE;
    return FILECLI_STATE_CONNECTING;
}

bool FcSrvGetCurrentAddr(NetAddr* addr) {
    CPlatCritSectScope scope(s_poolLock);
    if (!s_curr) return false;
    *addr = s_curr->addr;
    return true;
}

void FcSrvDropCurrent() {
    CPlatCritSectScope scope(s_poolLock);
    FcServer* server = s_curr;
    if (!server) return;
    if (server->sock) IoSocketClose(server->sock);
    FcSrvDrop(server);
    FcSrvChoose();
}

void FcSrvSetOutstanding(bool outstanding) {
    CPlatCritSectScope scope(s_poolLock);
    s_outstanding = outstanding;
    if (outstanding && s_curr) s_curr->lastReceive = s_curr->lastKeepAlive = ExeGetMs();
}

void FcSrvSetWindowMode(unsigned mode) {
    CPlatCritSectScope scope(s_poolLock);
    FcSrvSetWindowModeLocked(mode);
}

void FcSrvGetFileProgress(uint32_t* currentBytes, uint32_t* currentSize, uint32_t* totalBytes) {
    CPlatCritSectScope scope(s_poolLock);
    FcSrvFileProgress(currentBytes, currentSize, totalBytes);
}

unsigned FcSrvGetLostTransfers() {
    CPlatCritSectScope scope(s_poolLock);
    return s_lostTransfers;
}

void FcSrvSetClientProcs(const FcSrvClientProcs* procs) {
    CPlatCritSectScope scope(s_poolLock);
    s_client = procs;
}

void FcSrvCallServerChange(uint32_t programFileId, uint32_t depFileId, uint32_t word) {
    if (s_client && s_client->onServerChange) s_client->onServerChange(programFileId, depFileId, word);
}

bool FcSrvCallFileReceived(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes,
                           uint32_t compressedBytes, uint8_t* data) {
    if (s_client && s_client->onFileReceived)
        return s_client->onFileReceived(fileId, checkWord, outputBytes, compressedBytes, data);
    MemFree(data);
    return false;
}

void FcSrvCallFlushed(uint32_t fileId) {
    if (s_client && s_client->onFlushed) s_client->onFlushed(fileId);
}

FcServer* FcSrvTestMakeCurrent(const NetAddr* addr) {
    CPlatCritSectScope scope(s_poolLock);
    FcServer* server = FcSrvAdd(addr, 0);
    FcSrvResetProtocol(server);
    server->flags |= FC_SERVER_READY;
    s_curr = server;
    return server;
}

void FcSrvTestReset() {
    CPlatCritSectScope scope(s_poolLock);
    ResetPool();
    s_stop = false;
}

void FcSrvTestCounts(unsigned* connecting, unsigned* ready, unsigned* open) {
    CPlatCritSectScope scope(s_poolLock);
    *connecting = s_connecting;
    *ready = *open = 0;
    for (FcServer* server : s_servers) {
        *ready += (server->flags & FC_SERVER_READY) != 0;
        *open += server->sock != nullptr;
    }
}
