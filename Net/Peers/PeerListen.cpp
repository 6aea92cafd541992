// PeerListen.cpp: a listener on 127.0.0.1 that runs a server end for every accepted socket.
#include "Net/Peers/Peers.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Net/Peers/PeerAccept.h"

#include <chrono>
#include <new>

// Runs a server end for each accepted socket, either a plain PeerServer or a connection made
// through the entry's callbacks. Notify routes the socket events: an accept builds a PeerSocket
// and stores it as the socket's user parameter, data goes to the end that record names, and a
// close destroys both. The listener's lock serialises this with the query functions. Sockets can
// arrive as soon as PeerAcceptorListen runs, so the fields are filled in before it.
struct PeerListener : PeerAcceptor {
    PeerEntry entry; // open null: a plain server end per socket
    const PeerKeyMaterial* material;
    uint32_t channelId;
    const void* owner;
    PeerServerOptions options;
    void* param;
    PeerServer* newest; // under the lock
};

namespace {

// One accepted socket's record (its user parameter).
struct PeerSocket {
    PeerListener* listener;
    PeerServer* server; // a plain server end
    void* served;       // or the entry's connection
};

uint32_t OnAccepted(NtSocket* sock, IoConnectInfo* info, void** userParam) {
    // Declared outside any inner scope so that a lock PeerAcceptorFind places in it lasts until
    // return, covering the write to newest and PeerAcceptorAdded.
    std::unique_lock<std::mutex> guard;
    PeerListener* listener = static_cast<PeerListener*>(PeerAcceptorFind(info->localPort, &guard));
    if (!listener) return 0;
    PeerServer* server = nullptr;
    void* served = nullptr;
    if (listener->entry.open)
        served = listener->entry.open(listener->entry.peer, sock);
    else
        server = PeerServerCreate(listener->material, listener->channelId, listener->owner, sock,
                                  &listener->options);
    // Nothing has been stored in *userParam yet, so a refused socket leaves no record for OnClosed
    // to free.
    if (!server && !served) return 0;
    *userParam = new PeerSocket{listener, server, served};
    // Null when the entry made the connection, so PeerListenerWith then passes its proc null.
    listener->newest = server;
    PeerAcceptorAdded(listener, sock);
    return 1;
}

uint32_t OnData(NtSocket* sock, IoSocketReadInfo* read, PeerSocket* peer) {
    PeerListener* listener = peer->listener;
    std::lock_guard<std::mutex> guard(listener->lock);
    read->consumed = read->bytes;
    const int kept = peer->served ? listener->entry.recv(peer->served, read->data, read->bytes)
                                  : PeerServerRecv(peer->server, read->data, read->bytes, listener->param);
    // A zero from the end drops the socket. The record is not freed here; that is left to the
    // closed event.
    if (kept) return 1;
    s_api.socketClose(sock);
    return 0;
}

void OnClosed(NtSocket* sock, PeerSocket* peer) {
    PeerListener* listener = peer->listener;
    std::lock_guard<std::mutex> guard(listener->lock);
    // Cleared before the end is destroyed, so PeerListenerWith cannot hand out a dangling pointer.
    // With A then B accepted, closing A keeps B, while closing B leaves null and does not fall
    // back to A.
    if (listener->newest == peer->server) listener->newest = nullptr;
    if (peer->served)
        listener->entry.close(peer->served);
    else
        PeerServerDestroy(peer->server);
    delete peer;
    PeerAcceptorRemoved(listener, sock);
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
    // PeerListenerCreate dereferences options unconditionally, so entry mode passes a zeroed set
    // and not null.
    const PeerServerOptions options = {};
    PeerListener* listener = PeerListenerCreate(nullptr, 0, nullptr, &options, nullptr, entry);
    return listener;
}

PeerListener* PeerListenerCreate(const PeerKeyMaterial* material, uint32_t channelId, const void* owner,
                                 const PeerServerOptions* options, void* param, const PeerEntry* entry) {
    // The parentheses matter: they zero newest and, when no entry is given, the entry.open that
    // OnAccepted tests.
    PeerListener* listener = new PeerListener();
    if (entry) listener->entry = *entry;
    // Stored as a pointer, like owner and param, and used again for later sockets, so the caller
    // must keep what they point to alive. The options are copied.
    listener->material = material;
    listener->channelId = channelId;
    listener->owner = owner;
    listener->options = *options;
    listener->param = param;
    PeerAcceptorListen(listener, Notify);
    return listener;
}

unsigned PeerListenerPort(PeerListener* listener) {
    return listener->port->port;
}

void PeerListenerWith(PeerListener* listener, void (*proc)(PeerServer* server, void* context),
                      void* context) {
    // Held while proc runs, so OnClosed cannot destroy the server under it. The mutex is not
    // recursive: proc must not call functions here that lock it, nor keep the pointer afterwards.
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
    // The wait releases the lock so closes can proceed. A count already past the target returns
    // true at once; false means ms ran out first.
    return listener->changed.wait_for(guard, std::chrono::milliseconds(ms),
                                      [&] { return listener->closed >= closed; });
}

void PeerListenerDestroy(PeerListener* listener) {
    // Comes before the delete because each PeerSocket points back to the listener.
    PeerAcceptorClose(listener);
    delete listener;
}
