// PlatResolverFake.cpp: the scripted resolver of the tests.
#include "Platform/Net/PlatResolverFake.h"

#include "Platform/Net/PlatResolver.h"
#include "Platform/Net/PlatResolverLocal.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netdb.h>

namespace {

// The static lookup procedure finds the live object through s_instance and answers, or blocks, as
// that object's script says. s_instanceLock guards the pointer and m_lock the script and counters;
// where both are held, s_instanceLock is taken first. A lookup raises m_running before it lets go
// of s_instanceLock, and the destructor clears the pointer before it waits for that count to fall
// to 0, so it waits for every lookup that got hold of the object.
std::mutex s_instanceLock;
CPlatResolverFake* s_instance = nullptr;

// Why: once the fake is gone, a later test in the same process that dials 127.0.0.1 or "localhost" still
// gets its address, while any other name still never reaches a name server.
int ResolveLocal(const char* host, uint32_t* addrs, unsigned maxAddrs, unsigned* count) {
    in_addr addr;
    if (strcmp(host, "localhost") == 0)
        addr.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, host, &addr) != 1)
        return EAI_NONAME;
    if (!maxAddrs) return EAI_NONAME;
    addrs[0] = addr.s_addr;
    *count = 1;
    return 0;
}

} // namespace

CPlatResolverFake::CPlatResolverFake() {
    std::lock_guard<std::mutex> guard(s_instanceLock);
    s_instance = this;
    PlatResolverSetProc(Resolve);
}

CPlatResolverFake::~CPlatResolverFake() {
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        s_instance = nullptr;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    // A lookup still held would never lower m_running, and the wait below would not end.
    m_holding = false;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_running == 0; });
}

void CPlatResolverFake::Add(const char* host, std::vector<uint32_t> addrs) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Replaces an earlier list for the host; an empty one makes the lookup succeed with no
    // addresses.
    m_hosts[host] = std::move(addrs);
}

void CPlatResolverFake::Hold(const char* host) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only one name is held at a time; a lookup already blocked on an earlier name stays blocked
    // until Release.
    m_held = host;
    m_holding = true;
}

void CPlatResolverFake::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_holding = false;
    m_changed.notify_all();
}

bool CPlatResolverFake::WaitHeld(unsigned ms) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The condition is tested before waiting, so a lookup that blocked earlier counts at once.
    return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_blocked > 0; });
}

unsigned CPlatResolverFake::Calls(const char* host) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_calls.find(host);
    return found == m_calls.end() ? 0 : found->second;
}

int CPlatResolverFake::Resolve(const char* host, uint32_t* addrs, unsigned maxAddrs, unsigned* count) {
    *count = 0;
    CPlatResolverFake* fake;
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        fake = s_instance;
        if (!fake) return ResolveLocal(host, addrs, maxAddrs, count);
        std::lock_guard<std::mutex> inner(fake->m_lock);
        ++fake->m_running; // keeps the fake alive until this call returns
    }
    std::unique_lock<std::mutex> guard(fake->m_lock);
    // Counted before the hold, so Calls already includes a lookup that is still blocked.
    ++fake->m_calls[host];
    if (fake->m_holding && fake->m_held == host) {
        ++fake->m_blocked;
        fake->m_changed.notify_all();
        fake->m_changed.wait(guard, [fake] { return !fake->m_holding; });
        --fake->m_blocked;
    }
    int error = EAI_NONAME;
    auto found = fake->m_hosts.find(host);
    if (found != fake->m_hosts.end()) {
        for (uint32_t addr : found->second)
            if (*count < maxAddrs) addrs[(*count)++] = htonl(addr);
        error = 0;
    }
    --fake->m_running;
    fake->m_changed.notify_all();
    return error;
}
