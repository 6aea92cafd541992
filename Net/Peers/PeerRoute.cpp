// PeerRoute.cpp: a listener on 127.0.0.1 that hands each accepted connection to the handler of its
// service: the first byte, or the second when the first is 0 (the servers' hello records start that way and
// are read whole by their handlers).
#include "Net/Peers/PeerFile.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Base/Rtl/Log.h"
#include "Net/Peers/PeerAccept.h"
#include "Net/Peers/Peers.h"

struct PeerRouter : PeerAcceptor {
    PeerRoute routes[256];  // under the lock
    PeerEntry entries[256]; // the servers' entries that routes lead to
};

namespace {

// One accepted socket's record (its user parameter).
struct PeerRouted {
    PeerRouter* router;
    PeerRoute route; // empty until the service byte arrived
    void* conn;
};

uint32_t OnRouterAccepted(NtSocket* sock, IoConnectInfo* info, void** userParam) {
    std::unique_lock<std::mutex> guard;
    PeerRouter* router = static_cast<PeerRouter*>(PeerAcceptorFind(info->localPort, &guard));
    if (!router) return 0;
    *userParam = new PeerRouted{router, {}, nullptr};
    PeerAcceptorAdded(router, sock);
    return 1;
}

// The service byte picks the handler; a service without one closes the connection.
bool Route(NtSocket* sock, PeerRouted* routed, uint8_t service) {
    PeerRoute route;
    {
        std::lock_guard<std::mutex> guard(routed->router->lock);
        route = routed->router->routes[service];
    }
    if (!route.open) {
        LogMsg(LOG_ERROR, "PeerRouter: no handler for service %u; the connection is closed", service);
        return false;
    }
    routed->conn = route.open(route.context, sock);
    if (!routed->conn) return false;
    routed->route = route;
    return true;
}

uint32_t OnRouterData(NtSocket* sock, IoSocketReadInfo* read, PeerRouted* routed) {
    unsigned skip = 0;
    if (!routed->route.open) {
        // Why: a leading 0 names the service in the second byte, which may come with the next data.
        const bool inHello = read->data[0] == 0;
        if (inHello && read->bytes < 2) {
            read->consumed = 0;
            return 1;
        }
        if (!Route(sock, routed, read->data[inHello ? 1 : 0])) {
            s_api.socketClose(sock);
            return 0;
        }
        skip = inHello ? 0 : 1;
    }
    unsigned consumed = 0;
    const bool keep = routed->route.data(routed->conn, read->data + skip, read->bytes - skip, &consumed);
    read->consumed = skip + consumed;
    if (keep) return 1;
    s_api.socketClose(sock);
    return 0;
}

void OnRouterClosed(NtSocket* sock, PeerRouted* routed) {
    PeerRouter* router = routed->router;
    if (routed->route.closed) routed->route.closed(routed->conn);
    delete routed;
    std::lock_guard<std::mutex> guard(router->lock);
    PeerAcceptorRemoved(router, sock);
}

uint32_t NotifyRouter(NtSocket* sock, unsigned code, void* record, void** userParam) {
    switch (code) {
    case IO_SOCKET_ACCEPTED:
        return OnRouterAccepted(sock, (IoConnectInfo*)record, userParam);
    case IO_SOCKET_DATA:
        return OnRouterData(sock, (IoSocketReadInfo*)record, (PeerRouted*)*userParam);
    case IO_SOCKET_CLOSED:
        if (*userParam)
            OnRouterClosed(sock, (PeerRouted*)*userParam);
        else
            PeerSocketDelete(sock);
        return 0;
    default:
        return 0;
    }
}

// A server's entry behind the router: it takes every byte, hello included.
struct PeerEntryConn {
    const PeerEntry* entry;
    void* served;
};

void* EntryOpen(void* context, NtSocket* sock) {
    const PeerEntry* entry = (const PeerEntry*)context;
    void* served = entry->open(entry->peer, sock);
    return served ? new PeerEntryConn{entry, served} : nullptr;
}

bool EntryData(void* conn, const uint8_t* data, unsigned bytes, unsigned* consumed) {
    PeerEntryConn* entryConn = (PeerEntryConn*)conn;
    *consumed = bytes;
    return entryConn->entry->recv(entryConn->served, data, bytes) != 0;
}

void EntryClosed(void* conn) {
    PeerEntryConn* entryConn = (PeerEntryConn*)conn;
    entryConn->entry->close(entryConn->served);
    delete entryConn;
}

} // namespace

PeerRouter* PeerRouterCreate() {
    PeerRouter* router = new PeerRouter();
    PeerAcceptorListen(router, NotifyRouter);
    return router;
}

void PeerRouterSetRoute(PeerRouter* router, uint8_t service, const PeerRoute* route) {
    std::lock_guard<std::mutex> guard(router->lock);
    router->routes[service] = route ? *route : PeerRoute{};
}

void PeerRouterSetEntry(PeerRouter* router, uint8_t service, const PeerEntry* entry) {
    PeerRoute route = {};
    {
        std::lock_guard<std::mutex> guard(router->lock);
        router->entries[service] = *entry;
        route = {EntryOpen, EntryData, EntryClosed, &router->entries[service]};
    }
    PeerRouterSetRoute(router, service, &route);
}

unsigned PeerRouterPort(PeerRouter* router) {
    return router->port->port;
}

unsigned PeerRouterAccepted(PeerRouter* router) {
    std::lock_guard<std::mutex> guard(router->lock);
    return router->accepted;
}

void PeerRouterDestroy(PeerRouter* router) {
    PeerAcceptorClose(router);
    delete router;
}
