// PeerAccept.cpp: the listen port and live sockets both loopback listeners share, and socket deletions held
// back while a closer works through its copied list.
#include "Net/Peers/PeerAccept.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"

#include "Net/Peers/PeerFile.h"

#include <arpa/inet.h>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::mutex s_acceptorsLock;
std::vector<PeerAcceptor*> s_acceptors;

std::mutex s_pinLock;
unsigned s_pins = 0;
std::vector<NtSocket*> s_held;

} // namespace

void PeerAcceptorListen(PeerAcceptor* acceptor, FIoSocketNotify notify) {
    ExeInitialize();
    std::lock_guard<std::mutex> guard(s_acceptorsLock);
    acceptor->port = s_api.listen(0, notify, 0, 0, htonl(INADDR_LOOPBACK));
    s_acceptors.push_back(acceptor);
}

PeerAcceptor* PeerAcceptorFind(unsigned port, std::unique_lock<std::mutex>* guard) {
    std::lock_guard<std::mutex> acceptorsGuard(s_acceptorsLock);
    for (PeerAcceptor* acceptor : s_acceptors) {
        if (acceptor->port->port != port) continue;
        *guard = std::unique_lock<std::mutex>(acceptor->lock);
        return acceptor;
    }
    return nullptr;
}

void PeerAcceptorAdded(PeerAcceptor* acceptor, NtSocket* sock) {
    acceptor->live.push_back(sock);
    ++acceptor->accepted;
    acceptor->changed.notify_all();
}

void PeerAcceptorRemoved(PeerAcceptor* acceptor, NtSocket* sock) {
    for (size_t i = 0; i < acceptor->live.size(); ++i)
        if (acceptor->live[i] == sock) acceptor->live.erase(acceptor->live.begin() + (long)i);
    PeerSocketDelete(sock);
    ++acceptor->closed;
    acceptor->changed.notify_all();
}

void PeerAcceptorClose(PeerAcceptor* acceptor) {
    {
        std::lock_guard<std::mutex> guard(s_acceptorsLock);
        for (size_t i = 0; i < s_acceptors.size(); ++i)
            if (s_acceptors[i] == acceptor) s_acceptors.erase(s_acceptors.begin() + (long)i);
    }
    s_api.listenClose(acceptor->port);
    std::unique_lock<std::mutex> guard(acceptor->lock, std::defer_lock);
    // Why a loop without a deadline: a connection accepted while the list was copied joins it afterwards, and
    // the acceptor may be freed only once every close has been delivered (a late one would touch it).
    for (;;) {
        {
            const CPeerSocketPin pin; // none of the copied sockets is deleted before its close below
            guard.lock();
            if (acceptor->closed == acceptor->accepted) return;
            const std::vector<NtSocket*> live = acceptor->live;
            // Why: a close may be delivered on this thread, and its handler takes the lock.
            guard.unlock();
            for (NtSocket* sock : live) s_api.socketClose(sock); // closing twice is harmless
        }
        guard.lock();
        acceptor->changed.wait_for(guard, std::chrono::seconds(1),
                                   [&] { return acceptor->closed == acceptor->accepted; });
        guard.unlock();
    }
}

void PeerSocketDelete(NtSocket* sock) {
    {
        std::lock_guard<std::mutex> guard(s_pinLock);
        if (s_pins) {
            s_held.push_back(sock);
            return;
        }
    }
    s_api.socketDelete(sock);
}

CPeerSocketPin::CPeerSocketPin() {
    std::lock_guard<std::mutex> guard(s_pinLock);
    ++s_pins;
}

CPeerSocketPin::~CPeerSocketPin() {
    std::vector<NtSocket*> held;
    {
        std::lock_guard<std::mutex> guard(s_pinLock);
        if (--s_pins) return;
        held.swap(s_held);
    }
    for (NtSocket* sock : held) s_api.socketDelete(sock);
}

PeerRefusedPort::PeerRefusedPort() : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, (sockaddr*)&name, sizeof(name));
    socklen_t length = sizeof(name);
    getsockname(m_fd, (sockaddr*)&name, &length);
    port = ntohs(name.sin_port);
}

PeerRefusedPort::~PeerRefusedPort() {
    close(m_fd);
}
