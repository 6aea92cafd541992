// PlatResolverFake.h: a scripted resolver for tests, so that no test reaches a name server: listed names
// answer their addresses, others fail; a held name blocks its lookup until released; calls are counted.
#pragma once

#include "Platform/Net/PlatResolverLocal.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One at a time. While it exists it is the resolver's lookup; afterwards only dotted IPv4 addresses and
// "localhost" resolve, and every other name fails (the system's resolver comes back only through
// PlatResolverSetProc(nullptr)).
class CPlatResolverFake {
public:
    CPlatResolverFake();
    ~CPlatResolverFake(); // releases held lookups and waits until none runs

    // host answers these IPv4 addresses (host byte order, e.g. 0x7F000001), in this order.
    void Add(const char* host, std::vector<uint32_t> addrs);
    // Lookups of host block until Release.
    void Hold(const char* host);
    void Release();
    // Waits up to ms for a lookup to be blocked in Hold; true when one is.
    bool WaitHeld(unsigned ms);
    // Lookups asked for host so far.
    unsigned Calls(const char* host);

private:
    static int Resolve(const char* host, uint32_t* addrs, unsigned maxAddrs, unsigned* count);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::vector<uint32_t>> m_hosts;
    std::map<std::string, unsigned> m_calls;
    std::string m_held;
    bool m_holding = false;
    unsigned m_blocked = 0; // lookups waiting in Hold
    unsigned m_running = 0; // lookups inside Resolve
};
