// PlatResolverLocal.h: the resolver's seam for tests: the blocking lookup its thread runs.
#pragma once

#include "Platform/Net/PlatResolver.h"

// The blocking lookup the thread runs: fills up to maxAddrs addresses (network order) into addrs and their
// number into *count; answers 0 or an error. The default is the system's resolver (getaddrinfo, IPv4).
typedef int (*FPlatResolveProc)(const char* host, uint32_t* addrs, unsigned maxAddrs, unsigned* count);
// Test seam: replaces the lookup (null: the system's). Only while no request is queued or running.
void PlatResolverSetProc(FPlatResolveProc proc);
