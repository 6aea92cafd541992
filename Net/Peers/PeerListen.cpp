// PeerListen.cpp: a listener on 127.0.0.1 that runs a server end for every accepted socket.
#include "Net/Peers/Peers.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Net/Peers/PeerSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

struct PeerListener {
    PeerEntry entry; // open null: a plain server end per socket
    const PeerKeyMaterial* material;
    uint32_t channelId;
    const void* owner;
    PeerServerOptions options;
    void* param;
    IoListenPort* port;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<NtSocket*> live;
    PeerServer* newest;
    unsigned accepted;
    unsigned closed;
};

namespace {

// One accepted socket's record (its user parameter).
struct PeerSocket {
    PeerListener* listener;
    PeerServer* server; // a plain server end
    void* served;       // or the entry's connection
};

std::mutex s_listenersLock;
std::vector<PeerListener*> s_listeners;

PeerListener* FindByPort(unsigned port) {
    std::lock_guard<std::mutex> guard(s_listenersLock);
    for (PeerListener* listener : s_listeners)
        if (listener->port->port == port) return listener;
    return nullptr;
}

uint32_t OnAccepted(NtSocket* sock, IoConnectInfo* info, void** userParam) {
    PeerListener* listener = FindByPort(info->localPort);
    if (!listener) return 0;
    std::lock_guard<std::mutex> guard(listener->lock);
    PeerServer* server = nullptr;
    void* served = nullptr;
    if (listener->entry.open)
        served = listener->entry.open(listener->entry.peer, sock);
    else
        server = PeerServerCreate(listener->material, listener->channelId, listener->owner, sock,
                                  &listener->options);
    if (!server && !served) return 0;
    *userParam = new PeerSocket{listener, server, served};
    listener->live.push_back(sock);
    listener->newest = server;
    ++listener->accepted;
    listener->changed.notify_all();
    return 1;
}

uint32_t OnData(NtSocket* sock, IoSocketReadInfo* read, PeerSocket* peer) {
    PeerListener* listener = peer->listener;
    std::lock_guard<std::mutex> guard(listener->lock);
    read->consumed = read->bytes;
    const int kept = peer->served ? listener->entry.recv(peer->served, read->data, read->bytes)
                                  : PeerServerRecv(peer->server, read->data, read->bytes, listener->param);
    if (kept) return 1;
    s_api.socketClose(sock);
    return 0;
}

void OnClosed(NtSocket* sock, PeerSocket* peer) {
    PeerListener* listener = peer->listener;
    std::lock_guard<std::mutex> guard(listener->lock);
    if (listener->newest == peer->server) listener->newest = nullptr;
    if (peer->served)
        listener->entry.close(peer->served);
    else
        PeerServerDestroy(peer->server);
    delete peer;
    for (size_t i = 0; i < listener->live.size(); ++i)
        if (listener->live[i] == sock) listener->live.erase(listener->live.begin() + (long)i);
    PeerSocketDelete(sock);
    ++listener->closed;
    listener->changed.notify_all();
}

uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    switch (code) {
    case IO_SOCKET_ACCEPTED:
        return OnAccepted(sock, (IoConnectInfo*)record, userParam);
    case IO_SOCKET_DATA:
        return OnData(sock, (IoSocketReadInfo*)record, (PeerSocket*)*userParam);
    case IO_SOCKET_CLOSED:
        if (*userParam)
            OnClosed(sock, (PeerSocket*)*userParam);
        else
            PeerSocketDelete(sock);
        return 0;
    default:
        return 0;
    }
}

} // namespace

PeerListener* PeerListenerCreateEntry(const PeerEntry* entry) {
    const PeerServerOptions options = {};
    PeerListener* listener = PeerListenerCreate(nullptr, 0, nullptr, &options, nullptr, entry);
    return listener;
}

PeerListener* PeerListenerCreate(const PeerKeyMaterial* material, uint32_t channelId, const void* owner,
                                 const PeerServerOptions* options, void* param, const PeerEntry* entry) {
    ExeInitialize();
    PeerListener* listener = new PeerListener{};
    if (entry) listener->entry = *entry;
    listener->material = material;
    listener->channelId = channelId;
    listener->owner = owner;
    listener->options = *options;
    listener->param = param;
    std::lock_guard<std::mutex> guard(s_listenersLock);
    listener->port = s_api.listen(0, Notify, 0, 0, htonl(INADDR_LOOPBACK));
    s_listeners.push_back(listener);
    return listener;
}

unsigned PeerListenerPort(PeerListener* listener) {
    return listener->port->port;
}

void PeerListenerWith(PeerListener* listener, void (*proc)(PeerServer* server, void* context),
                      void* context) {
    std::lock_guard<std::mutex> guard(listener->lock);
    proc(listener->newest, context);
}

unsigned PeerListenerAccepted(PeerListener* listener) {
    std::lock_guard<std::mutex> guard(listener->lock);
    return listener->accepted;
}

unsigned PeerListenerClosed(PeerListener* listener) {
    std::lock_guard<std::mutex> guard(listener->lock);
    return listener->closed;
}

bool PeerListenerWaitClosed(PeerListener* listener, unsigned closed, unsigned ms) {
    std::unique_lock<std::mutex> guard(listener->lock);
    return listener->changed.wait_for(guard, std::chrono::milliseconds(ms),
                                      [&] { return listener->closed >= closed; });
}

void PeerListenerDestroy(PeerListener* listener) {
    {
        std::lock_guard<std::mutex> guard(s_listenersLock);
        for (size_t i = 0; i < s_listeners.size(); ++i)
            if (s_listeners[i] == listener) s_listeners.erase(s_listeners.begin() + (long)i);
    }
    s_api.listenClose(listener->port);
    std::unique_lock<std::mutex> guard(listener->lock, std::defer_lock);
    {
        const CPeerSocketPin pin; // none of the copied sockets is deleted before its close below
        guard.lock();
        const std::vector<NtSocket*> live = listener->live;
        // Why: a close may be delivered on this thread, and its handler takes the lock.
        guard.unlock();
        for (NtSocket* sock : live) s_api.socketClose(sock);
    }
    guard.lock();
    listener->changed.wait_for(guard, std::chrono::seconds(10),
                               [&] { return listener->closed == listener->accepted; });
    guard.unlock();
    delete listener;
}
