// PeerRoute.cpp: a listener on 127.0.0.1 that hands each accepted connection to the handler of its first
// byte, the connection's service.
#include "Net/Peers/PeerFile.h"

#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Base/Rtl/Log.h"
#include "Net/Peers/PeerSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct PeerRouter {
    IoListenPort* port;
    std::mutex lock; // guards the routes, the live sockets and the counts
    std::condition_variable changed;
    PeerRoute routes[256];
    std::vector<NtSocket*> live;
    unsigned accepted;
    unsigned closed;
};

namespace {

// One accepted socket's record (its user parameter).
struct PeerRouted {
    PeerRouter* router;
    PeerRoute route; // empty until the service byte arrived
    void* conn;
};

std::mutex s_routersLock;
std::vector<PeerRouter*> s_routers;

PeerRouter* FindByPort(unsigned port) {
    std::lock_guard<std::mutex> guard(s_routersLock);
    for (PeerRouter* router : s_routers)
        if (router->port->port == port) return router;
    return nullptr;
}

uint32_t OnAccepted(NtSocket* sock, IoConnectInfo* info, void** userParam) {
    PeerRouter* router = FindByPort(info->localPort);
    if (!router) return 0;
    std::lock_guard<std::mutex> guard(router->lock);
    *userParam = new PeerRouted{router, {}, nullptr};
    router->live.push_back(sock);
    ++router->accepted;
    router->changed.notify_all();
    return 1;
}

// The first byte picks the handler; a service without one closes the connection.
bool Route(NtSocket* sock, PeerRouted* routed, IoSocketReadInfo* read) {
    PeerRoute route;
    {
        std::lock_guard<std::mutex> guard(routed->router->lock);
        route = routed->router->routes[read->data[0]];
    }
    if (!route.open) {
        LogMsg(LOG_ERROR, "PeerRouter: no handler for service %u; the connection is closed", read->data[0]);
        return false;
    }
    routed->conn = route.open(route.context, sock);
    if (!routed->conn) return false;
    routed->route = route;
    return true;
}

uint32_t OnData(NtSocket* sock, IoSocketReadInfo* read, PeerRouted* routed) {
    unsigned skip = 0;
    if (!routed->route.open) {
        if (!Route(sock, routed, read)) {
            s_api.socketClose(sock);
            return 0;
        }
        skip = 1;
    }
    unsigned consumed = 0;
    const bool keep = routed->route.data(routed->conn, read->data + skip, read->bytes - skip, &consumed);
    read->consumed = skip + consumed;
    if (keep) return 1;
    s_api.socketClose(sock);
    return 0;
}

void OnClosed(NtSocket* sock, PeerRouted* routed) {
    PeerRouter* router = routed->router;
    if (routed->route.closed) routed->route.closed(routed->conn);
    delete routed;
    std::lock_guard<std::mutex> guard(router->lock);
    for (size_t i = 0; i < router->live.size(); ++i)
        if (router->live[i] == sock) router->live.erase(router->live.begin() + (long)i);
    PeerSocketDelete(sock);
    ++router->closed;
    router->changed.notify_all();
}

uint32_t Notify(NtSocket* sock, unsigned code, void* record, void** userParam) {
    switch (code) {
    case IO_SOCKET_ACCEPTED:
        return OnAccepted(sock, (IoConnectInfo*)record, userParam);
    case IO_SOCKET_DATA:
        return OnData(sock, (IoSocketReadInfo*)record, (PeerRouted*)*userParam);
    case IO_SOCKET_CLOSED:
        if (*userParam)
            OnClosed(sock, (PeerRouted*)*userParam);
        else
            PeerSocketDelete(sock);
        return 0;
    default:
        return 0;
    }
}

} // namespace

PeerRouter* PeerRouterCreate() {
    ExeInitialize();
    PeerRouter* router = new PeerRouter{};
    std::lock_guard<std::mutex> guard(s_routersLock);
    router->port = s_api.listen(0, Notify, 0, 0, htonl(INADDR_LOOPBACK));
    s_routers.push_back(router);
    return router;
}

void PeerRouterSetRoute(PeerRouter* router, uint8_t service, const PeerRoute* route) {
    std::lock_guard<std::mutex> guard(router->lock);
    router->routes[service] = route ? *route : PeerRoute{};
}

unsigned PeerRouterPort(PeerRouter* router) {
    return router->port->port;
}

unsigned PeerRouterAccepted(PeerRouter* router) {
    std::lock_guard<std::mutex> guard(router->lock);
    return router->accepted;
}

void PeerRouterDestroy(PeerRouter* router) {
    {
        std::lock_guard<std::mutex> guard(s_routersLock);
        for (size_t i = 0; i < s_routers.size(); ++i)
            if (s_routers[i] == router) s_routers.erase(s_routers.begin() + (long)i);
    }
    s_api.listenClose(router->port);
    std::unique_lock<std::mutex> guard(router->lock, std::defer_lock);
    {
        const CPeerSocketPin pin; // none of the copied sockets is deleted before its close below
        guard.lock();
        const std::vector<NtSocket*> live = router->live;
        // Why: a close may be delivered on this thread, and its handler takes the lock.
        guard.unlock();
        for (NtSocket* sock : live) s_api.socketClose(sock);
    }
    guard.lock();
    router->changed.wait_for(guard, std::chrono::seconds(10),
                             [&] { return router->closed == router->accepted; });
    guard.unlock();
    delete router;
}
