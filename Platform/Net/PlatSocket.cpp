// PlatSocket.cpp: the sockets on Linux: non-blocking descriptors in one epoll set served by the
// "PlatNetPoll" thread, each watched only for what it has pending; an operation that can finish at once
// finishes on the caller's thread.
#include "Platform/Net/PlatSocket.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Kernel/PlatCompletion.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatEvent.h"
#include "Platform/Kernel/PlatThread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

struct PlatSocket {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER; // guards everything below
    int fd = -1;
    bool closed = false;
    bool registered = false;   // in the epoll set
    uint32_t armed = 0;        // the events it is watched for; one-shot, so 0 once one was reported
    bool acceptWanted = false; // listening: watched until the next connection is announced
    bool connecting = false;   // a connect waits for its result; the write fields hold its first data
    bool connected = false;
    int readError = 0;
    CPlatCompletionQueue* queue = nullptr;
    void* key = nullptr;
    CPlatEvent* acceptReady = nullptr; // listening sockets only

    void* readOp = nullptr;
    char* readBuffer = nullptr;
    unsigned readBytes = 0;

    void* writeOp = nullptr; // a write, or a connect with its first data
    const char* writeData = nullptr;
    unsigned writeBytes = 0;
    unsigned writeDone = 0;

    PlatSocket* nextClosed = nullptr; // in the list the poll thread frees
};

namespace {

constexpr unsigned POLL_EVENTS = 64;

// Guards the start of the poll thread and the list of closed sockets.
CPlatCritSect s_pollLock;
int s_epoll = -1;
int s_wakeFd = -1;
PlatThread* s_pollThread = nullptr;
PlatSocket* s_closed = nullptr;

class CSocketLock {
public:
    explicit CSocketLock(PlatSocket* sock) : m_sock(sock) { pthread_mutex_lock(&m_sock->lock); }
    ~CSocketLock() { pthread_mutex_unlock(&m_sock->lock); }
    CSocketLock(const CSocketLock&) = delete;
    CSocketLock& operator=(const CSocketLock&) = delete;

private:
    PlatSocket* m_sock;
};

sockaddr_in MakeAddr(uint32_t addr, uint16_t port) {
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_port = port;
    result.sin_addr.s_addr = addr;
    return result;
}

void SetError(int* error, int value) {
    if (error) *error = value;
}

void Free(PlatSocket* sock) {
    sock->~PlatSocket();
    MemFree(sock);
}

// Under the socket's lock: hands the operation in *slot to its queue.
void Complete(PlatSocket* sock, void** slot, uint32_t bytes) {
    void* op = *slot;
    *slot = nullptr;
    sock->queue->Post(bytes, sock->key, op);
}

// Under the lock: reads once; the bytes read (0 at the end of the stream or after a failure), or -1 when
// nothing is there yet.
int ReadOnce(PlatSocket* sock) {
    for (;;) {
        const ssize_t got = recv(sock->fd, sock->readBuffer, sock->readBytes, 0);
        if (got >= 0) return (int)got;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        sock->readError = errno;
        return 0;
    }
}

// Under the lock: completes the read if data, an end or an error is there; else it stays pending.
void TryRead(PlatSocket* sock) {
    const int got = ReadOnce(sock);
    if (got >= 0) Complete(sock, &sock->readOp, (uint32_t)got);
}

// Under the lock: writes until everything went or it failed (true: finished) or the system would block
// (false: stays pending).
bool WriteSome(PlatSocket* sock) {
    while (sock->writeDone < sock->writeBytes) {
        const ssize_t sent = send(sock->fd, sock->writeData + sock->writeDone,
                                  sock->writeBytes - sock->writeDone, MSG_NOSIGNAL);
        if (sent > 0) {
            sock->writeDone += (unsigned)sent;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        break;
    }
    return true;
}

// Under the lock: writes on, completing the write once it finished.
void TryWrite(PlatSocket* sock) {
    if (WriteSome(sock)) Complete(sock, &sock->writeOp, sock->writeDone);
}

// Under the lock, on a writable or failed connecting socket.
void FinishConnect(PlatSocket* sock) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &error, &length)) error = errno;
    if (!error) {
        sockaddr_in peer;
        length = sizeof(peer);
        // Why: a socket added to the set reports itself writable before its connect has any result;
        // without a peer and without an error the connect is still under way.
        if (getpeername(sock->fd, (sockaddr*)&peer, &length)) return;
        sock->connecting = false;
        sock->connected = true;
        return TryWrite(sock);
    }
    sock->connecting = false;
    Complete(sock, &sock->writeOp, 0);
}

// Under the lock: watches the socket for what it has pending, and for nothing else.
// Why: watching every socket for everything would wake the poll thread for each arriving segment even
// while its reader keeps up by itself.
void Arm(PlatSocket* sock) {
    if (!sock->registered || sock->closed) return;
    uint32_t wanted = 0;
    if (sock->readOp || sock->acceptWanted) wanted |= EPOLLIN | EPOLLRDHUP;
    if (sock->writeOp) wanted |= EPOLLOUT;
    if (!wanted || wanted == sock->armed) return;
    epoll_event event = {};
    event.events = wanted | EPOLLONESHOT;
    event.data.ptr = sock;
    if (!epoll_ctl(s_epoll, EPOLL_CTL_MOD, sock->fd, &event)) sock->armed = wanted;
}

void Serve(PlatSocket* sock, uint32_t events) {
    CPlatEvent* ready = nullptr;
    {
        CSocketLock lock(sock);
        if (sock->closed) return;
        sock->armed = 0; // reported: the set no longer watches it
        const uint32_t failed = EPOLLERR | EPOLLHUP;
        if (sock->acceptWanted && (events & (EPOLLIN | failed))) {
            sock->acceptWanted = false;
            ready = sock->acceptReady;
        }
        if (sock->connecting && (events & (EPOLLOUT | failed))) FinishConnect(sock);
        if (sock->readOp && (events & (EPOLLIN | EPOLLRDHUP | failed))) TryRead(sock);
        if (sock->writeOp && !sock->connecting && (events & (EPOLLOUT | failed))) TryWrite(sock);
        Arm(sock);
    }
    if (ready) ready->Set();
}

void FreeClosed() {
    s_pollLock.Enter();
    PlatSocket* list = s_closed;
    s_closed = nullptr;
    s_pollLock.Leave();
    while (list) {
        PlatSocket* next = list->nextClosed;
        Free(list);
        list = next;
    }
}

unsigned PollThreadProc(void*) {
    epoll_event events[POLL_EVENTS];
    for (;;) {
        // Why: a closed socket is freed only here, between two waits: the wait that returned it in an
        // event began before it left the set, and that batch has been served by now.
        FreeClosed();
        const int count = epoll_wait(s_epoll, events, POLL_EVENTS, -1);
        for (int i = 0; i < count; ++i) {
            PlatSocket* sock = (PlatSocket*)events[i].data.ptr;
            if (!sock) {
                uint64_t wakes;
                while (read(s_wakeFd, &wakes, sizeof(wakes)) > 0) {
                }
                continue;
            }
            Serve(sock, events[i].events);
        }
    }
    return 0;
}

void StartPollThread() {
    CPlatCritSectScope scope(s_pollLock);
    if (s_pollThread) return;
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (s_epoll < 0) ASSERT_TEXT("epoll_create1");
    s_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s_wakeFd < 0) ASSERT_TEXT("eventfd");
    epoll_event wake = {};
    wake.events = EPOLLIN;
    wake.data.ptr = nullptr;
    if (epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_wakeFd, &wake)) ASSERT_TEXT("epoll_ctl(wake)");
    s_pollThread = PlatThreadCreate(PollThreadProc, nullptr, "PlatNetPoll", false, nullptr);
    if (!s_pollThread) ASSERT_TEXT("PlatThreadCreate(PlatNetPoll)");
}

// Under the socket's lock: joins the set, watched for nothing until Arm.
bool Register(PlatSocket* sock, int* error) {
    StartPollThread();
    epoll_event event = {};
    event.events = EPOLLONESHOT;
    event.data.ptr = sock;
    if (epoll_ctl(s_epoll, EPOLL_CTL_ADD, sock->fd, &event)) {
        SetError(error, errno);
        return false;
    }
    sock->registered = true;
    return true;
}

PlatSocket* Wrap(int fd) {
    PlatSocket* sock = new (MEM_ALLOC(sizeof(PlatSocket))) PlatSocket;
    sock->fd = fd;
    return sock;
}

bool SetOption(PlatSocket* sock, int level, int name, int value, int* error) {
    CSocketLock lock(sock);
    if (sock->closed) {
        SetError(error, EBADF);
        return false;
    }
    if (!setsockopt(sock->fd, level, name, &value, sizeof(value))) return true;
    SetError(error, errno);
    return false;
}

bool GetName(PlatSocket* sock, bool peer, uint32_t* addr, uint16_t* port) {
    *addr = 0;
    *port = 0;
    CSocketLock lock(sock);
    if (sock->closed) return false;
    sockaddr_in name;
    socklen_t length = sizeof(name);
    const int result = peer ? getpeername(sock->fd, (sockaddr*)&name, &length)
                            : getsockname(sock->fd, (sockaddr*)&name, &length);
    if (result || name.sin_family != AF_INET) return false;
    *addr = name.sin_addr.s_addr;
    *port = name.sin_port;
    return true;
}

} // namespace

PlatSocket* PlatSocketCreate(int* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        SetError(error, errno);
        return nullptr;
    }
    return Wrap(fd);
}

void PlatSocketClose(PlatSocket* sock) {
    if (!sock) return;
    bool registered;
    {
        CSocketLock lock(sock);
        ASSERT(!sock->closed);
        sock->closed = true;
        if (sock->writeOp) Complete(sock, &sock->writeOp, sock->connecting ? 0 : sock->writeDone);
        if (sock->readOp) Complete(sock, &sock->readOp, 0);
        sock->connecting = false;
        sock->connected = false;
        // Why: closing resets the connection rather than ending it gracefully, as the layer expects.
        const linger reset = {1, 0};
        setsockopt(sock->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        registered = sock->registered;
        if (registered) epoll_ctl(s_epoll, EPOLL_CTL_DEL, sock->fd, nullptr);
        close(sock->fd);
        sock->fd = -1;
    }
    if (!registered) return Free(sock);
    s_pollLock.Enter();
    sock->nextClosed = s_closed;
    s_closed = sock;
    s_pollLock.Leave();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(s_wakeFd, &one, sizeof(one));
}

int PlatSocketDescriptor(PlatSocket* sock) {
    CSocketLock lock(sock);
    return sock->fd;
}

bool PlatSocketSetBuffers(PlatSocket* sock, unsigned sendBytes, unsigned receiveBytes, int* error) {
    if (sendBytes && !SetOption(sock, SOL_SOCKET, SO_SNDBUF, (int)sendBytes, error)) return false;
    return !receiveBytes || SetOption(sock, SOL_SOCKET, SO_RCVBUF, (int)receiveBytes, error);
}

bool PlatSocketSetNoDelay(PlatSocket* sock, bool noDelay, int* error) {
    return SetOption(sock, IPPROTO_TCP, TCP_NODELAY, noDelay ? 1 : 0, error);
}

bool PlatSocketSetReuseAddr(PlatSocket* sock, int* error) {
    return SetOption(sock, SOL_SOCKET, SO_REUSEADDR, 1, error);
}

bool PlatSocketBind(PlatSocket* sock, uint32_t addr, uint16_t port, int* error) {
    CSocketLock lock(sock);
    const sockaddr_in name = MakeAddr(addr, port);
    if (!sock->closed && !bind(sock->fd, (const sockaddr*)&name, sizeof(name))) return true;
    SetError(error, sock->closed ? EBADF : errno);
    return false;
}

bool PlatSocketGetLocal(PlatSocket* sock, uint32_t* addr, uint16_t* port) {
    return GetName(sock, false, addr, port);
}

bool PlatSocketGetPeer(PlatSocket* sock, uint32_t* addr, uint16_t* port) {
    return GetName(sock, true, addr, port);
}

bool PlatSocketListen(PlatSocket* sock, unsigned backlog, CPlatEvent* ready, int* error) {
    CSocketLock lock(sock);
    if (sock->closed) {
        SetError(error, EBADF);
        return false;
    }
    if (listen(sock->fd, (int)backlog)) {
        SetError(error, errno);
        return false;
    }
    sock->acceptReady = ready;
    if (!Register(sock, error)) return false;
    sock->acceptWanted = true;
    Arm(sock);
    return true;
}

PlatSocket* PlatSocketAccept(PlatSocket* listener, uint32_t* addr, uint16_t* port, int* error) {
    *addr = 0;
    *port = 0;
    int fd;
    sockaddr_in peer = {};
    {
        CSocketLock lock(listener);
        if (listener->closed) {
            SetError(error, EBADF);
            return nullptr;
        }
        do {
            socklen_t length = sizeof(peer);
            fd = accept4(listener->fd, (sockaddr*)&peer, &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            SetError(error, errno == EWOULDBLOCK ? EAGAIN : errno);
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Drained: watched again for the next connection.
                listener->acceptWanted = listener->acceptReady != nullptr;
                Arm(listener);
            }
            return nullptr;
        }
    }
    *addr = peer.sin_addr.s_addr;
    *port = peer.sin_port;
    return Wrap(fd);
}

int PlatSocketSend(PlatSocket* sock, const void* data, unsigned bytes, int* error) {
    CSocketLock lock(sock);
    if (sock->closed) {
        SetError(error, EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t sent = send(sock->fd, data, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return (int)sent;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        SetError(error, errno);
        return -1;
    }
}

int PlatSocketReceive(PlatSocket* sock, void* data, unsigned bytes, int* error) {
    CSocketLock lock(sock);
    if (sock->closed) {
        SetError(error, EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t got = recv(sock->fd, data, bytes, MSG_DONTWAIT);
        if (got > 0) return (int)got;
        if (got == 0) {
            SetError(error, 0);
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        SetError(error, errno);
        return -1;
    }
}

void PlatSocketAttach(PlatSocket* sock, CPlatCompletionQueue* queue, void* key) {
    ASSERT(queue);
    CSocketLock lock(sock);
    ASSERT(!sock->queue);
    sock->queue = queue;
    sock->key = key;
    // A socket that cannot join the set fails its operations at once: they are refused as on a closed one.
    if (!sock->closed && !Register(sock, nullptr)) sock->queue = nullptr;
}

bool PlatSocketConnect(PlatSocket* sock, uint32_t addr, uint16_t port, const void* data, unsigned bytes,
                       void* op, int* error) {
    ASSERT(op);
    ASSERT(data || !bytes);
    CSocketLock lock(sock);
    if (sock->closed || !sock->queue) {
        SetError(error, EBADF);
        return false;
    }
    ASSERT(!sock->writeOp && !sock->connecting && !sock->connected);
    const sockaddr_in target = MakeAddr(addr, port);
    const int result = connect(sock->fd, (const sockaddr*)&target, sizeof(target));
    if (result && errno != EINPROGRESS && errno != EINTR) {
        SetError(error, errno);
        return false;
    }
    sock->writeOp = op;
    sock->writeData = (const char*)data;
    sock->writeBytes = bytes;
    sock->writeDone = 0;
    if (result) {
        sock->connecting = true;
    } else {
        sock->connected = true;
        TryWrite(sock);
    }
    Arm(sock);
    return true;
}

bool PlatSocketIsConnected(PlatSocket* sock) {
    CSocketLock lock(sock);
    return sock->connected && !sock->closed;
}

EPlatSocketIo PlatSocketRead(PlatSocket* sock, void* buffer, unsigned bytes, void* op, uint32_t* doneBytes) {
    ASSERT(op && buffer && bytes);
    CSocketLock lock(sock);
    if (sock->closed || !sock->queue) return PLAT_SOCKET_IO_FAILED;
    ASSERT(!sock->readOp);
    sock->readOp = op;
    sock->readBuffer = (char*)buffer;
    sock->readBytes = bytes;
    const int got = ReadOnce(sock);
    if (got < 0) {
        Arm(sock);
        return PLAT_SOCKET_IO_STARTED;
    }
    if (!doneBytes) {
        Complete(sock, &sock->readOp, (uint32_t)got);
        return PLAT_SOCKET_IO_STARTED;
    }
    sock->readOp = nullptr;
    *doneBytes = (uint32_t)got;
    return PLAT_SOCKET_IO_DONE;
}

int PlatSocketReadError(PlatSocket* sock) {
    CSocketLock lock(sock);
    return sock->readError;
}

EPlatSocketIo PlatSocketWrite(PlatSocket* sock, const void* data, unsigned bytes, void* op,
                              uint32_t* doneBytes) {
    ASSERT(op && data);
    CSocketLock lock(sock);
    if (sock->closed || !sock->queue) return PLAT_SOCKET_IO_FAILED;
    ASSERT(!sock->writeOp && !sock->connecting);
    sock->writeOp = op;
    sock->writeData = (const char*)data;
    sock->writeBytes = bytes;
    sock->writeDone = 0;
    if (!WriteSome(sock)) {
        Arm(sock);
        return PLAT_SOCKET_IO_STARTED;
    }
    if (!doneBytes) {
        Complete(sock, &sock->writeOp, sock->writeDone);
        return PLAT_SOCKET_IO_STARTED;
    }
    sock->writeOp = nullptr;
    *doneBytes = sock->writeDone;
    return PLAT_SOCKET_IO_DONE;
}
