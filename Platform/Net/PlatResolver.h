// PlatResolver.h: host names to IPv4 addresses without blocking the caller: requests are resolved one after
// another on the resolver's own thread, which hands each answer to the requester's procedure.
#pragma once

#include <cstdint>

// Most addresses one answer carries; further ones are left out.
constexpr unsigned PLAT_RESOLVE_MAX_ADDRS = 64;
// Longest host name in bytes, without the terminator.
constexpr unsigned PLAT_RESOLVE_NAME_BYTES = 255;

struct PlatResolveAnswer {
    uint32_t request;                       // the id PlatResolveStart answered
    int error;                              // 0, or the resolver's error (EAI_* of the system, or the fake's)
    unsigned count;                         // addresses below; 0 with an error
    uint32_t addrs[PLAT_RESOLVE_MAX_ADDRS]; // IPv4, network byte order, in the order the resolver gave them
};

// Called once per request that was not cancelled, on the resolver's thread; the answer lives only during the
// call.
typedef void (*FPlatResolveDone)(void* param, const PlatResolveAnswer* answer);

// Queues the resolution of host (UTF-8); answers the request id (never 0), or 0 when the name is empty or
// longer than PLAT_RESOLVE_NAME_BYTES (nothing queued, done is never called). Starts the thread on first use.
// Any thread.
uint32_t PlatResolveStart(const char* host, FPlatResolveDone done, void* param);
// done is not called for the request after this returns (unless it is being called right now, on the
// resolver's thread). An unknown or answered id is ignored. Any thread.
void PlatResolveCancel(uint32_t request);
