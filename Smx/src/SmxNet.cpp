// The socket layer over the platform's sockets: each socket owns a completion queue, and a blocking call
// starts the platform operation and waits on that queue for its completion, a cancel, or the time limit.
#include "Smx/src/SmxNet.h"

#include "Platform/Kernel/PlatCompletion.h"
#include "Platform/Net/PlatResolver.h"
#include "Platform/Net/PlatSocket.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace Smx {

// Connects, listens, and moves bytes for two kinds of user, told apart by how the socket was made.
// Sockets from netConnect are attached to their completion queue, so netSendAll and netReceive can
// start an operation and sleep in WaitFor. Listeners and accepted sockets are not attached; their
// calls return at once with RESULT_SOCKET_BUSY when nothing can be done. A cancel or a time limit
// shuts the platform socket, after which the record is only good for netClose. Scripted sockets
// have no platform socket and serve bytes from memory.
struct NetSocket {
    PlatSocket* sock = nullptr;
    CPlatCompletionQueue queue;
    CPlatEvent ready{false}; // a listener's connection arrived
    bool blocking = true;
    // Set by netCancel, possibly from another thread, and never cleared, so a cancelled socket
    // stays unusable.
    std::atomic<bool> cancelled{false};
    // Borrowed from the caller of netScripted, advanced as bytes are served and never freed here.
    const uint8_t* script = nullptr; // a scripted socket's bytes still to serve
    unsigned scriptLeft = 0;
    bool scripted = false;
};

namespace {

// Operation markers of the queue's entries.
char s_readOp, s_writeOp, s_connectOp, s_cancelOp;

std::mutex s_lookupLock; // host lookups one at a time
int s_users = 0;
std::atomic<unsigned> s_receiveLimit{NET_RECEIVE_LIMIT_MS};
std::atomic<FNetConnect> s_connect{nullptr};

// Pairs aligned_alloc with placement new, so netClose has to run the destructor itself and then
// free. The size is rounded up to a multiple of the alignment: with an alignment of 64, 200 bytes
// would become 256.
NetSocket* Allocate() {
    // Why not the library's pool: the completion queue inside wants a 64-byte alignment the pool does not
    // give.
    void* memory = aligned_alloc(alignof(NetSocket),
                                 (sizeof(NetSocket) + alignof(NetSocket) - 1) & ~(alignof(NetSocket) - 1));
    return memory ? new (memory) NetSocket : nullptr;
}

// attach: the socket's operations complete on its queue (a listener has none: it is watched by its event).
NetSocket* NewSocket(PlatSocket* sock, bool blocking, bool attach = true) {
    NetSocket* s = Allocate();
    if (!s) {
        // The new socket takes ownership of sock even on failure, so callers just return without
        // closing it.
        PlatSocketClose(sock);
        return nullptr;
    }
    s->sock = sock;
    s->blocking = blocking;
    // The queue is opened before it is handed to the platform socket as the place for completions.
    s->queue.Open();
    if (attach) PlatSocketAttach(sock, &s->queue, s);
    return s;
}

// Closes the platform socket and takes the completion of what was left running, so that nothing writes
// into a buffer or a queue after this.
void Shut(NetSocket* s, bool pending) {
    // Makes a second call harmless: netClose comes through here again after WaitFor has already
    // shut the socket.
    if (!s->sock) return;
    PlatSocketClose(s->sock);
    s->sock = nullptr;
    PlatCompletion entry;
    // Only WaitFor passes pending, because it knows one operation is still running. With nothing
    // running, this endless wait would have no completion to end it. Cancel entries are skipped
    // since they are not that completion.
    while (pending && s->queue.Wait(PLAT_WAIT_INFINITE, &entry))
        if (entry.op != &s_cancelOp) break;
}

// Waits for the completion of the operation op; false (the socket shut) on a cancel or when limit passes.
bool WaitFor(NetSocket* s, void* op, unsigned limit, uint32_t* bytes) {
    PlatCompletion entry;
    for (;;) {
        // The limit applies to each wait on the queue, so it starts again after an entry that
        // belongs to another operation.
        if (!s->queue.Wait(limit, &entry) || entry.op == &s_cancelOp) {
            Shut(s, true);
            return false;
        }
        if (entry.op == op) {
            *bytes = entry.bytes;
            return true;
        }
    }
}

bool ParseDotted(const char* host, uint32_t* addr) {
    unsigned parts[4], n = 0, value = 0, digits = 0;
    for (const char* p = host;; ++p) {
        if (*p >= '0' && *p <= '9' && digits < 3) {
            value = value * 10 + unsigned(*p - '0');
            ++digits;
        } else if ((*p == '.' || *p == 0) && digits > 0 && value < 256 && n < 4) {
            parts[n++] = value;
            value = digits = 0;
            if (*p == 0) break;
        } else {
            return false;
        }
    }
    if (n != 4) return false;
    const uint32_t host32 = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    *addr = __builtin_bswap32(host32); // network byte order
    return true;
}

// Lives on Resolve's stack and is filled by LookupDone, so Resolve must not return while an answer
// can still arrive.
struct Lookup {
    CPlatEvent done{true};
    int error = 0;
    uint32_t addr = 0;
    unsigned count = 0;
};

void LookupDone(void* param, const PlatResolveAnswer* answer) {
    Lookup* l = static_cast<Lookup*>(param);
    l->error = answer->error;
    l->count = answer->count;
    if (answer->count) l->addr = answer->addrs[0];
    // Set last: once the event is signalled, Resolve may return and the record is gone.
    l->done.Set();
}

Result Resolve(const char* host, uint32_t* addr) {
    // A dotted address needs neither the resolver nor its lock, so it never waits behind another
    // lookup.
    if (ParseDotted(host, addr)) return RESULT_OK;
    std::lock_guard<std::mutex> hold(s_lookupLock);
    Lookup lookup;
    const uint32_t request = PlatResolveStart(host, LookupDone, &lookup);
    if (request == 0) return RESULT_HOST_LOOKUP_FAILED;
    if (!lookup.done.Wait(NET_LOOKUP_LIMIT_MS)) {
        PlatResolveCancel(request);
        // Why wait again: the answer may be being delivered right now, into this frame's record.
        lookup.done.Wait(PLAT_WAIT_INFINITE);
        return RESULT_HOST_LOOKUP_FAILED;
    }
    if (lookup.error || lookup.count == 0) return RESULT_HOST_LOOKUP_FAILED;
    *addr = lookup.addr;
    return RESULT_OK;
}

} // namespace

Result netInit() {
    std::lock_guard<std::mutex> hold(s_lookupLock);
    ++s_users;
    return RESULT_OK;
}

Result netShutdown() {
    std::lock_guard<std::mutex> hold(s_lookupLock);
    if (s_users > 0) --s_users;
    return RESULT_OK;
}

void netSetReceiveLimitForTests(unsigned ms) {
    // The limit is read at each wait, so a change also reaches sockets that are already open.
    s_receiveLimit = ms ? ms : NET_RECEIVE_LIMIT_MS;
}

void netSetConnectForTests(FNetConnect connect) {
    s_connect = connect;
}

NetSocket* netScripted(const void* bytes, unsigned length) {
    NetSocket* s = Allocate();
    if (!s) return nullptr;
    s->scripted = true;
    s->script = static_cast<const uint8_t*>(bytes);
    s->scriptLeft = length;
    return s;
}

Result netConnect(const char* host, unsigned port, NetSocket** out) {
    if (!host || !out || port == 0 || port > 65535) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    // The replacement is asked after the argument checks but before any lookup, so tests never
    // touch the resolver.
    if (FNetConnect connect = s_connect.load()) return connect(host, port, out);
    uint32_t addr = 0;
    if (Resolve(host, &addr) != RESULT_OK) {
        logError("netConnect: no address for host \"%s\"", host);
        return RESULT_HOST_LOOKUP_FAILED;
    }
    int error = 0;
    PlatSocket* sock = PlatSocketCreate(&error);
    if (!sock) return RESULT_OUT_OF_MEMORY;
    NetSocket* s = NewSocket(sock, true);
    if (!s) return RESULT_OUT_OF_MEMORY;
    uint32_t bytes = 0;
    const uint16_t netPort = __builtin_bswap16(uint16_t(port));
    // The order of the three tests matters. A failed WaitFor has already shut the socket and left
    // sock null, so the connected test must not be reached then. That last test is needed because
    // a completion only says the attempt ended, not that it succeeded.
    if (!PlatSocketConnect(s->sock, addr, netPort, nullptr, 0, &s_connectOp, &error) ||
        !WaitFor(s, &s_connectOp, NET_CONNECT_LIMIT_MS, &bytes) || !PlatSocketIsConnected(s->sock)) {
        logError("netConnect: no connection to %s port %u", host, port);
        netClose(s);
        return RESULT_CONNECT_FAILED;
    }
    *out = s;
    return RESULT_OK;
}

Result netListen(unsigned port, NetSocket** out) {
    if (!out || port > 65535) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    int error = 0;
    PlatSocket* sock = PlatSocketCreate(&error);
    if (!sock) return RESULT_SOCKET_FAILED;
    // Not blocking and not attached: arrivals are signalled through the ready event given to
    // PlatSocketListen.
    NetSocket* s = NewSocket(sock, false, false);
    if (!s) return RESULT_SOCKET_FAILED;
    // Why loopback only: the statistics are for a tool on this machine, and nobody else is asked who they
    // are.
    if (!PlatSocketSetReuseAddr(s->sock, &error) ||
        !PlatSocketBind(s->sock, __builtin_bswap32(0x7F000001), __builtin_bswap16(uint16_t(port)), &error) ||
        !PlatSocketListen(s->sock, 3, &s->ready, &error)) {
        logError("netListen: cannot listen on 127.0.0.1 port %u (error %d)", port, error);
        netClose(s);
        return RESULT_SOCKET_FAILED;
    }
    *out = s;
    return RESULT_OK;
}

unsigned netLocalPort(NetSocket* s) {
    uint32_t addr = 0;
    uint16_t port = 0;
    if (!s || !s->sock || !PlatSocketGetLocal(s->sock, &addr, &port)) return 0;
    // The platform reports the port in network byte order; 8000 (0x1F40) arrives as 0x401F and is
    // swapped back.
    return __builtin_bswap16(port);
}

Result netAccept(NetSocket* listener, NetSocket** out) {
    if (!listener || !listener->sock || !out) return RESULT_SOCKET_FAILED;
    *out = nullptr;
    uint32_t addr = 0;
    uint16_t port = 0;
    int error = 0;
    PlatSocket* sock = PlatSocketAccept(listener->sock, &addr, &port, &error);
    // No waiting connection is the normal result of polling, so it is kept apart from a real
    // failure.
    if (!sock) return error == EAGAIN || error == EWOULDBLOCK ? RESULT_SOCKET_BUSY : RESULT_SOCKET_FAILED;
    *out = NewSocket(sock, false, false);
    return *out ? RESULT_OK : RESULT_SOCKET_FAILED;
}

void netClose(NetSocket* s) {
    if (!s) return;
    Shut(s, false);
    s->queue.Close();
    s->~NetSocket();
    free(s);
}

void netCancel(NetSocket* s) {
    if (!s) return;
    // The flag goes up before the wake-up entry is posted, so the woken thread already sees it.
    // netReceive then does not log a timeout, and netReadLine reports a failure instead of a short
    // line.
    s->cancelled = true;
    s->queue.Post(0, s, &s_cancelOp);
}

Result netSendAll(NetSocket* s, const void* data, unsigned length, unsigned* sent) {
    if (sent) *sent = 0;
    if (!s || !data) return RESULT_BAD_ARGUMENT;
    if (s->scripted && !s->cancelled) {
        if (sent) *sent = length;
        return RESULT_OK;
    }
    if (!s->sock || s->cancelled) return RESULT_SOCKET_FAILED;
    if (s->blocking) {
        uint32_t bytes = 0;
        const EPlatSocketIo io = PlatSocketWrite(s->sock, data, length, &s_writeOp, &bytes);
        if (io == PLAT_SOCKET_IO_FAILED) return RESULT_SOCKET_FAILED;
        // When the write finished at once, bytes is already filled in and no completion is
        // awaited.
        if (io == PLAT_SOCKET_IO_STARTED && !WaitFor(s, &s_writeOp, s_receiveLimit, &bytes))
            return RESULT_SOCKET_FAILED;
        if (sent) *sent = bytes;
        // The whole buffer goes out as one write, so a short count is a failure and is not
        // retried.
        return bytes == length ? RESULT_OK : RESULT_SOCKET_FAILED;
    }
    unsigned done = 0;
    while (done < length) {
        int error = 0;
        const int n =
            PlatSocketSend(s->sock, static_cast<const uint8_t*>(data) + done, length - done, &error);
        if (n < 0) return RESULT_SOCKET_FAILED;
        if (n == 0) {
            if (sent) *sent = done;
            return RESULT_SOCKET_BUSY;
        }
        done += unsigned(n);
        // Updated after every piece, so the count is right even if a later piece fails or finds
        // the system full. The caller resumes from data + *sent.
        if (sent) *sent = done;
    }
    return RESULT_OK;
}

Result netReceive(NetSocket* s, void* buffer, unsigned length, unsigned* received) {
    if (received) *received = 0;
    if (!buffer || length == 0) return RESULT_BAD_ARGUMENT;
    if (s && s->scripted && !s->cancelled) {
        const unsigned n = length < s->scriptLeft ? length : s->scriptLeft;
        if (n) memcpy(buffer, s->script, n);
        s->script += n;
        s->scriptLeft -= n;
        if (received) *received = n;
        return n == length ? RESULT_OK : RESULT_END_OF_DATA;
    }
    if (!s || !s->sock || s->cancelled) return RESULT_SOCKET_FAILED;
    unsigned done = 0;
    // Each read asks only for what is missing: of 1000 bytes, 600 may arrive first and the next
    // read asks for 400. The receive limit starts again with each read, so it bounds silence and
    // not the whole call.
    while (done < length) {
        uint32_t bytes = 0;
        const EPlatSocketIo io =
            PlatSocketRead(s->sock, static_cast<uint8_t*>(buffer) + done, length - done, &s_readOp, &bytes);
        if (io == PLAT_SOCKET_IO_FAILED) return RESULT_SOCKET_FAILED;
        if (io == PLAT_SOCKET_IO_STARTED && !WaitFor(s, &s_readOp, s_receiveLimit, &bytes)) {
            if (!s->cancelled) logError("netReceive: nothing arrived within %u ms", unsigned(s_receiveLimit));
            return RESULT_SOCKET_FAILED;
        }
        // A read of zero bytes is either an orderly close or an error, and only the socket's read
        // error tells which.
        if (bytes == 0) return PlatSocketReadError(s->sock) ? RESULT_SOCKET_FAILED : RESULT_END_OF_DATA;
        done += bytes;
        if (received) *received = done;
    }
    return RESULT_OK;
}

Result netReadLine(NetSocket* s, char* buffer, int size) {
    if (!buffer || size < 1) return RESULT_BAD_ARGUMENT;
    int n = 0;
    for (;;) {
        char c = 0;
        const Result r = netReceive(s, &c, 1, nullptr);
        if (r != RESULT_OK) {
            // A cancel must not look like a finished line, while other failures hand back what was
            // gathered so far.
            if (s && s->cancelled) return RESULT_SOCKET_FAILED;
            break;
        }
        if (c == '\n') break;
        // Characters past the room are read and dropped, so the next call starts at the next line.
        // With size 4, "abcdef" and a line feed give "abc".
        if (c != '\r' && n < size - 1) buffer[n++] = c;
    }
    buffer[n] = 0;
    return RESULT_OK;
}

Result netReceiveAvailable(NetSocket* s, void* buffer, unsigned length, unsigned* received) {
    if (received) *received = 0;
    if (!s || !buffer || length == 0) return RESULT_BAD_ARGUMENT;
    if (!s->sock) return RESULT_SOCKET_FAILED;
    int error = 0;
    const int n = PlatSocketReceive(s->sock, buffer, length, &error);
    // Here zero means that nothing has arrived yet. A closed peer shows as a negative result with
    // error left at 0, which is why error starts at 0.
    if (n == 0) return RESULT_SOCKET_BUSY;
    if (n < 0) return error ? RESULT_SOCKET_FAILED : RESULT_END_OF_DATA;
    if (received) *received = unsigned(n);
    return RESULT_OK;
}

} // namespace Smx
