// PlatResolver.cpp: the resolver thread "PlatResolve", its queue of requests, and getaddrinfo for IPv4.
#include "Platform/Net/PlatResolver.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatEvent.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Net/PlatResolverLocal.h"

#include <atomic>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

namespace {

// Requests pass from the calling threads through a locked list to one worker, which takes them in
// order, runs the blocking lookup outside the lock and delivers the answer under it. The list owns
// a request until the worker unlinks it; from then on the worker owns it and frees it, answered or
// not. A cancel therefore frees only what is still queued, and stops a running request by clearing
// s_runningId.
struct ResolveRequest {
    TLink<ResolveRequest> link;
    uint32_t id;
    FPlatResolveDone done;
    void* param;
    char host[PLAT_RESOLVE_NAME_BYTES + 1];
};

int SystemResolve(const char* host, uint32_t* addrs, unsigned maxAddrs, unsigned* count) {
    *count = 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo lists the same address once per type, and the repeats
    // would use up room in addrs.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &list);
    if (error) return error;
    for (const addrinfo* info = list; info && *count < maxAddrs; info = info->ai_next) {
        if (info->ai_family != AF_INET || info->ai_addrlen < sizeof(sockaddr_in)) continue;
        addrs[(*count)++] = ((const sockaddr_in*)info->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(list);
    return 0;
}

// Guards the queue, the running request's id and the thread's start.
CPlatCritSect s_lock;
LIST_DECLARE(ResolveRequest, link) * s_requests = nullptr; // made with the thread
CPlatEvent s_wake{false};
PlatThread* s_thread = nullptr;
uint32_t s_lastId = 0;
uint32_t s_runningId = 0; // the request being resolved; 0 when none or when it was cancelled meanwhile
std::atomic<FPlatResolveProc> s_proc{SystemResolve};

unsigned ResolverThreadProc(void*) {
    PlatResolveAnswer* answer = new (MEM_ALLOC(sizeof(PlatResolveAnswer))) PlatResolveAnswer;
    for (;;) {
        s_lock.Enter();
        ResolveRequest* request = s_requests->Head();
        if (!request) {
            s_lock.Leave();
            // A wake only means "look again": the queue is drained before the next wait, so two
            // starts seen as one wake are both served.
            s_wake.Wait(PLAT_WAIT_INFINITE);
            continue;
        }
        s_requests->Unlink(request);
        // Set under the same lock as the unlinking, so a cancel finds the request either queued or
        // running, never in between.
        s_runningId = request->id;
        s_lock.Leave();

        MemZero(answer, sizeof(*answer));
        answer->request = request->id;
        answer->error = s_proc.load()(request->host, answer->addrs, PLAT_RESOLVE_MAX_ADDRS, &answer->count);
        // A count beyond the array is not clamped but dropped: 65 with error 0 is delivered as
        // error 0 with no addresses.
        if (answer->error || answer->count > PLAT_RESOLVE_MAX_ADDRS) answer->count = 0;

        // Why: the answer is handed over under the lock, so that a cancel that returned has really
        // stopped it; the requester's procedure must therefore not call back into the resolver.
        s_lock.Enter();
        // After a cancel s_runningId is 0, which no request has as its id, so the comparison fails
        // and done is skipped.
        if (s_runningId == request->id) request->done(request->param, answer);
        s_runningId = 0;
        s_lock.Leave();
        request->~ResolveRequest();
        MemFree(request);
    }
    return 0;
}

} // namespace

uint32_t PlatResolveStart(const char* host, FPlatResolveDone done, void* param) {
    ASSERT(host && done);
    const size_t length = strlen(host);
    if (!length || length > PLAT_RESOLVE_NAME_BYTES) return 0;
    ResolveRequest* request = new (MEM_ALLOC(sizeof(ResolveRequest))) ResolveRequest;
    request->done = done;
    request->param = param;
    MemCopy(request->host, host, (unsigned)length + 1);

    CPlatCritSectScope scope(s_lock);
    if (!s_thread) {
        // The list must exist before the thread does, because the thread reads it without a null
        // check.
        s_requests = new (MEM_ALLOC(sizeof(*s_requests))) LIST_DECLARE(ResolveRequest, link);
        s_thread = PlatThreadCreate(ResolverThreadProc, nullptr, "PlatResolve", false, nullptr);
        if (!s_thread) ASSERT_TEXT("PlatThreadCreate(PlatResolve)");
    }
    // 0 means "no request", so the counter skips it on wrapping: after 0xFFFFFFFF comes 1.
    if (!++s_lastId) ++s_lastId;
    request->id = s_lastId;
    s_requests->LinkTail(request);
    s_wake.Set();
    return request->id;
}

void PlatResolveCancel(uint32_t request) {
    if (!request) return;
    CPlatCritSectScope scope(s_lock);
    if (s_runningId == request) {
        s_runningId = 0;
        return;
    }
    if (!s_requests) return;
    for (ResolveRequest* queued = s_requests->Head(); queued; queued = s_requests->Next(queued)) {
        if (queued->id != request) continue;
        queued->~ResolveRequest(); // unlinks it
        MemFree(queued);
        // The loop must end here, since its step would read the freed request.
        return;
    }
}

void PlatResolverSetProc(FPlatResolveProc proc) {
    s_proc.store(proc ? proc : SystemResolve);
}
