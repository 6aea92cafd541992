// The profiler server: its listener, clients with their subscriptions and send queues, and the two probes.
#include "Smx/src/SmxProfile.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxList.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxNet.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/win32/src/SmxOs.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Smx {

namespace {

// Runs a small server that sends measurements of the sound system to connected clients.
// createProfiler opens the listener and must come before the probes are registered; updateProfiler
// then has to be called regularly with the time passed. On a tick it accepts at most one client,
// runs the due probes, reads the clients' requests and flushes their queues. Probes give their
// packets to sendToAll, which queues a copy for clients whose subscription is due. A failing
// client is only marked dead while the list is walked, and is destroyed at the end of a tick.
struct Subscription {
    uint8_t kind = PROFILE_KIND_FREE;
    uint8_t subKind = 0;
    uint32_t interval = 0;
    uint32_t lastSent = 0;
};

struct ProfileClient {
    ListNode link;
    // Set instead of destroying the client on the spot, because the callers are often in the
    // middle of walking the client list.
    bool dead = false;
    NetSocket* socket = nullptr;
    uint8_t* queue = nullptr;
    unsigned queueCapacity = 0;
    // The bytes from queueRead up to queueWrite are still to be sent; both return to 0 once the
    // queue is drained.
    unsigned queueRead = 0;
    unsigned queueWrite = 0;
    Subscription subscriptions[PROFILE_SUBSCRIPTIONS];
    uint8_t request[PROFILE_MAX_REQUEST]; // what has arrived of the requests not yet handled
    unsigned requestFill = 0;
    uint32_t requestSince = 0; // when the part of a request now waiting began to arrive
};

class ProfileProbe {
public:
    ListNode link;
    // In milliseconds; 0 runs the probe on every tick.
    unsigned interval = 0;
    unsigned elapsed = 0;
    ProfileProbe() { link.data = this; }
    // Virtual because ReleaseProbe deletes probes through the base pointer.
    virtual ~ProfileProbe() = default;
    virtual Result init() { return RESULT_OK; }
    virtual Result release() { return RESULT_OK; }
    virtual Result update(SystemI* system, unsigned elapsedMs) = 0;
};

struct Profile {
    NetSocket* listener = nullptr;
    ListNode clients;
    ListNode probes;
    std::recursive_mutex lock;            // over the client list
    unsigned elapsedMs = PROFILE_TICK_MS; // so that the first update ticks at once
    uint32_t startTime = 0;
    int users = 0;
};

Profile* s_profile = nullptr;
ProfileProbe* s_dspProbe = nullptr;
ProfileProbe* s_cpuProbe = nullptr;
// Starts at 1, as a profileId of 0 marks a unit that has no number yet.
std::atomic<uint32_t> s_nextUnitId{1};

uint32_t Now() {
    uint32_t ms = 0;
    osTimeMilliseconds(&ms);
    return ms;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void Write32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint32_t Read32(const uint8_t* at) {
    // Each byte is widened before its shift, so a high top byte cannot run into the sign bit of an
    // int.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void WriteFloat(uint8_t* at, float v) {
    uint32_t bits = 0;
    // Copies the bit pattern, not the value: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    memcpy(&bits, &v, 4);
    Write32(at, bits);
}

// Layout: size in bytes 0 to 3 with the header included, time stamp in 4 to 7, kind in 8, sub-kind
// in 9, then two zero bytes. The stamp stays 0 until sendToAll fills it in.
void Header(uint8_t* packet, unsigned size, uint8_t kind) {
    Write32(packet, size);
    Write32(packet + 4, 0);
    packet[8] = kind;
    packet[9] = 0;
    packet[10] = packet[11] = 0;
}

// ---- clients

void DestroyClient(ProfileClient* c) {
    c->link.detach();
    netClose(c->socket);
    SMX_FREE(c->queue);
    memDelete(c, __FILE__, __LINE__);
}

// Sends the waiting bytes in pieces of at most PROFILE_QUEUE_STEP. A busy socket ends the call
// early with the rest kept for a later one.
Result Flush(ProfileClient* c) {
    while (c->queueRead < c->queueWrite) {
        const unsigned piece = c->queueWrite - c->queueRead < PROFILE_QUEUE_STEP
                                   ? c->queueWrite - c->queueRead
                                   : PROFILE_QUEUE_STEP;
        unsigned sent = 0;
        const Result r = netSendAll(c->socket, c->queue + c->queueRead, piece, &sent);
        // Counted before the result is checked, so bytes that went out ahead of a failure or a
        // busy socket are not sent twice.
        c->queueRead += sent;
        if (r != RESULT_OK) return r;
    }
    c->queueRead = c->queueWrite = 0;
    return RESULT_OK;
}

// Changes the interval of an existing subscription or takes a free slot for a new one. An interval
// of 0 ends the subscription, and a new one is dropped silently when all slots are taken.
void Subscribe(ProfileClient* c, uint8_t kind, uint8_t subKind, uint32_t interval) {
    for (Subscription& s : c->subscriptions)
        if (s.kind == kind && s.subKind == subKind) {
            if (interval)
                s.interval = interval;
            else
                s = Subscription();
            return;
        }
    if (interval == 0) return;
    for (Subscription& s : c->subscriptions)
        if (s.kind == PROFILE_KIND_FREE) {
            s.kind = kind;
            s.subKind = subKind;
            s.interval = interval;
            // Stamps count from the profiler's start, so the first packet is due once more than
            // interval milliseconds have passed since then.
            s.lastSent = 0;
            return;
        }
}

void MarkDead(ProfileClient* c, const char* why) {
    if (!c->dead) logError("profiler: a client is dropped: %s", why);
    c->dead = true;
}

// Handles the whole requests that have arrived; true when the client may stay.
bool HandleRequests(ProfileClient* c) {
    unsigned at = 0;
    // The size field can be read only once a whole header is there; several requests may be
    // handled in one pass.
    while (c->requestFill - at >= PROFILE_HEADER_BYTES) {
        const uint8_t* p = c->request + at;
        const uint32_t size = Read32(p);
        // Why: a size outside what a request can be would have the server wait on or store without end.
        if (size < PROFILE_HEADER_BYTES || size > PROFILE_MAX_REQUEST) {
            MarkDead(c, "a request of an impossible size");
            return false;
        }
        if (c->requestFill - at < size) break;
        // The subscription's body is the kind in byte 12, the sub-kind in 13 and the interval in
        // 14 to 17. Other whole requests are skipped by their size.
        if (p[8] == PROFILE_KIND_SUBSCRIBE && p[9] == 0 && size >= PROFILE_HEADER_BYTES + 6)
            Subscribe(c, p[12], p[13], Read32(p + 14));
        at += size;
    }
    // Moves an incomplete request to the front, where the next bytes are appended; memmove because
    // the ranges can overlap.
    memmove(c->request, c->request + at, c->requestFill - at);
    c->requestFill -= at;
    return true;
}

// Reads until the socket has nothing more to give. The largest request allowed is as big as the
// buffer, so an incomplete one always leaves room for its remainder.
Result ReadRequests(ProfileClient* c) {
    for (;;) {
        unsigned got = 0;
        const Result r = netReceiveAvailable(c->socket, c->request + c->requestFill,
                                             PROFILE_MAX_REQUEST - c->requestFill, &got);
        if (r == RESULT_SOCKET_BUSY) break;
        if (r != RESULT_OK) {
            c->dead = true; // a client leaving is no error
            // The end of the connection is reported as success, but the client is already marked
            // dead and gets removed in this tick.
            return r == RESULT_END_OF_DATA ? RESULT_OK : r;
        }
        const bool wasEmpty = c->requestFill == 0;
        c->requestFill += got;
        if (wasEmpty) c->requestSince = Now();
        if (!HandleRequests(c)) return RESULT_SOCKET_FAILED;
        if (c->requestFill == 0) continue;
        if (c->requestFill == PROFILE_MAX_REQUEST) break; // only a whole request frees room
    }
    // Why a limit: the update thread never waits for a client; a body that does not follow drops it.
    if (c->requestFill && Now() - c->requestSince > PROFILE_BODY_WAIT_MS) {
        MarkDead(c, "a request's body did not arrive");
        return RESULT_SOCKET_FAILED;
    }
    return RESULT_OK;
}

// Appends a copy, so the caller may free or reuse its packet. A busy socket means the packet was
// not stored.
Result Queue(ProfileClient* c, const uint8_t* packet, unsigned size) {
    if (size > c->queueCapacity) {
        // Rounds up to whole steps, always above size: exactly one step of data gets two.
        const unsigned capacity = (size / PROFILE_QUEUE_STEP + 1) * PROFILE_QUEUE_STEP;
        uint8_t* grown = (uint8_t*)SMX_ALLOC(capacity);
        if (!grown) return RESULT_OUT_OF_MEMORY;
        // The waiting bytes fit, as they are at most the old capacity, which is below size.
        memcpy(grown, c->queue + c->queueRead, c->queueWrite - c->queueRead);
        c->queueWrite -= c->queueRead;
        c->queueRead = 0;
        SMX_FREE(c->queue);
        c->queue = grown;
        c->queueCapacity = capacity;
    }
    // Makes room by sending what waits. After a complete flush the queue starts at 0 again, and
    // the packet fits because size is within the capacity.
    if (c->queueWrite + size > c->queueCapacity) {
        const Result r = Flush(c);
        if (r == RESULT_SOCKET_BUSY) return r;
        if (r != RESULT_OK) {
            MarkDead(c, "its connection failed");
            // Success on purpose: sendToAll stops at other errors, and one broken connection must
            // not keep the packet from the remaining clients.
            return RESULT_OK;
        }
    }
    memcpy(c->queue + c->queueWrite, packet, size);
    c->queueWrite += size;
    return RESULT_OK;
}

// ---- probes

class DSPProbe : public ProfileProbe {
public:
    // Walks the unit graph depth first with a stack of its own and writes one record per visit.
    // The level in each record lets a client rebuild the tree: head A with inputs B and C, where B
    // has input D, gives A 0, B 1, D 2, C 1.
    Result update(SystemI* system, unsigned) override {
        if (!system || !system->dspHead) return RESULT_OK;
        struct Entry {
            DSPI* unit;
            uint32_t level;
        };
        Entry* stack = (Entry*)SMX_ALLOC(32 * sizeof(Entry));
        unsigned stackCapacity = 32, depth = 0, count = 0, capacity = 300;
        uint8_t* packet = (uint8_t*)SMX_ALLOC(PROFILE_HEADER_BYTES + capacity * PROFILE_DSP_RECORD_BYTES);
        DSPI** seen = (DSPI**)SMX_ALLOC(capacity * sizeof(DSPI*));
        Result result = stack && packet && seen ? RESULT_OK : RESULT_OUT_OF_MEMORY;
        if (result == RESULT_OK) stack[depth++] = {system->dspHead, 0};
        // Held for the whole walk so that the connections cannot change under it, and let go
        // before anything is sent.
        osCritEnter(system->dspConnectionLock);
        while (result == RESULT_OK && depth > 0) {
            const Entry e = stack[--depth];
            // Packet and seen list grow together, from 300 records to 600 and so on, since both
            // are indexed by count.
            if (count == capacity) {
                capacity *= 2;
                uint8_t* p = (uint8_t*)SMX_ALLOC(PROFILE_HEADER_BYTES + capacity * PROFILE_DSP_RECORD_BYTES);
                DSPI** s = (DSPI**)SMX_ALLOC(capacity * sizeof(DSPI*));
                if (p) memcpy(p, packet, PROFILE_HEADER_BYTES + count * PROFILE_DSP_RECORD_BYTES);
                if (s) memcpy(s, seen, count * sizeof(DSPI*));
                // The old blocks go before the check, so that after a failure the shared clean-up
                // below frees just the new ones.
                SMX_FREE(packet), SMX_FREE(seen);
                packet = p, seen = s;
                if (!p || !s) {
                    result = RESULT_OUT_OF_MEMORY;
                    break;
                }
            }
            bool again = false;
            // A unit reached by a second path still gets a record, but its inputs are not followed
            // again; this also ends the walk if the graph has a loop.
            for (unsigned i = 0; i < count && !again; ++i) again = seen[i] == e.unit;
            seen[count] = e.unit;
            uint8_t* r = packet + PROFILE_HEADER_BYTES + count * PROFILE_DSP_RECORD_BYTES;
            ++count;
            // Why a number of its own: an address does not fit 4 bytes and must not leave the process.
            if (e.unit->profileId == 0) e.unit->profileId = s_nextUnitId++;
            int inputs = 0;
            e.unit->getInputCount(&inputs, false);
            // Record layout: number in bytes 0 to 3, name in 4 to 35, input count in 36 to 39,
            // active flag in 40, level in 41 to 44.
            Write32(r, e.unit->profileId);
            char name[32] = {};
            e.unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            memcpy(r + 4, name, 32);
            Write32(r + 36, uint32_t(inputs));
            r[40] = e.unit->hasFlag(DSP_FLAG_ACTIVE) ? 1 : 0;
            Write32(r + 41, e.level);
            if (again) continue;
            // Pushed last to first, so that input 0 is popped and recorded first.
            for (int i = inputs - 1; i >= 0; --i) {
                DSPI* input = nullptr;
                if (e.unit->getInput(i, &input, nullptr, false) != RESULT_OK || !input) continue;
                if (depth == stackCapacity) {
                    Entry* grown = (Entry*)SMX_ALLOC(2 * stackCapacity * sizeof(Entry));
                    if (!grown) {
                        result = RESULT_OUT_OF_MEMORY;
                        // Leaves only the loop over the inputs; the outer loop then stops on
                        // result.
                        break;
                    }
                    memcpy(grown, stack, depth * sizeof(Entry));
                    SMX_FREE(stack);
                    stack = grown;
                    stackCapacity *= 2;
                }
                stack[depth++] = {input, e.level + 1};
            }
        }
        osCritLeave(system->dspConnectionLock);
        if (result == RESULT_OK) {
            Header(packet, PROFILE_HEADER_BYTES + count * PROFILE_DSP_RECORD_BYTES, PROFILE_KIND_DSP);
            if (sendToAll(packet) == RESULT_SOCKET_BUSY) result = RESULT_OK; // lost for that client only
        }
        SMX_FREE(stack);
        SMX_FREE(packet);
        SMX_FREE(seen);
        return result;
    }
};

class CPUProbe : public ProfileProbe {
public:
    Result update(SystemI* system, unsigned) override {
        // Without a system the packet still goes out, with zero loads.
        float dsp = 0, stream = 0, update = 0, total = 0;
        if (system) system->getCPUUsage(&dsp, &stream, &update, &total);
        uint8_t packet[PROFILE_CPU_PACKET_BYTES];
        Header(packet, PROFILE_CPU_PACKET_BYTES, PROFILE_KIND_CPU);
        WriteFloat(packet + 12, dsp);
        WriteFloat(packet + 16, stream);
        WriteFloat(packet + 20, update);
        return sendToAll(packet);
    }
};

// Creates the probe once; a later call finds the slot filled and succeeds without a second one.
template <class P> Result RegisterProbe(ProfileProbe** slot) {
    if (!s_profile) return RESULT_NOT_STARTED;
    if (*slot) return RESULT_OK;
    P* probe = memNew<P>(__FILE__, __LINE__, 0);
    if (!probe) return RESULT_OUT_OF_MEMORY;
    probe->init();
    s_profile->probes.pushBack(&probe->link);
    *slot = probe;
    return RESULT_OK;
}

void ReleaseProbe(ProfileProbe** slot) {
    if (!*slot) return;
    (*slot)->link.detach();
    (*slot)->release();
    memDelete(*slot, __FILE__, __LINE__);
    *slot = nullptr;
}

// Probes are shared by all users of the profiler, so the unregister calls drop them only when a
// single user is left. They must therefore run before that user's releaseProfiler, which lowers
// the count.
bool LastUser() {
    return s_profile && s_profile->users == 1;
}

} // namespace

Result createProfiler(unsigned port) {
    // Later users share the running server, and their port is ignored.
    if (s_profile) {
        ++s_profile->users;
        return RESULT_OK;
    }
    Profile* p = memNew<Profile>(__FILE__, __LINE__, 0);
    if (!p) return RESULT_OUT_OF_MEMORY;
    netInit();
    const Result r = netListen(port ? port : PROFILE_DEFAULT_PORT, &p->listener);
    if (r != RESULT_OK) {
        logError("createProfiler: no listener on port %u; the profiler is off",
                 port ? port : PROFILE_DEFAULT_PORT);
        // Undoes netInit. s_profile is still null here, so a later call can try again.
        netShutdown();
        memDelete(p, __FILE__, __LINE__);
        return r;
    }
    p->startTime = Now();
    p->users = 1;
    s_profile = p;
    return RESULT_OK;
}

Result registerDSPProbe() {
    return RegisterProbe<DSPProbe>(&s_dspProbe);
}

Result registerCPUProbe() {
    return RegisterProbe<CPUProbe>(&s_cpuProbe);
}

Result unregisterCPUProbe() {
    if (LastUser()) ReleaseProbe(&s_cpuProbe);
    return RESULT_OK;
}

Result unregisterDSPProbe() {
    if (LastUser()) ReleaseProbe(&s_dspProbe);
    return RESULT_OK;
}

Result releaseProfiler() {
    if (!s_profile) return RESULT_OK;
    if (--s_profile->users > 0) return RESULT_OK;
    Profile* p = s_profile;
    // Cleared first, so that sendToAll and updateProfiler report RESULT_NOT_STARTED from here on.
    s_profile = nullptr;
    netClose(p->listener);
    while (!p->clients.empty()) DestroyClient(static_cast<ProfileClient*>(p->clients.next->data));
    // Must come before the profile is freed, because the probes are still linked into its list.
    ReleaseProbe(&s_cpuProbe);
    ReleaseProbe(&s_dspProbe);
    memDelete(p, __FILE__, __LINE__);
    // Last, after the listener and the client sockets have been closed.
    netShutdown();
    return RESULT_OK;
}

// Asks the listener for its port; 0 means the profiler is not running.
unsigned profilerPort() {
    return s_profile ? netLocalPort(s_profile->listener) : 0;
}

Result updateProfiler(SystemI* system, unsigned elapsedMs) {
    Profile* p = s_profile;
    if (!p) return RESULT_NOT_STARTED;
    p->elapsedMs += elapsedMs;
    if (p->elapsedMs < PROFILE_TICK_MS) return RESULT_OK;
    // The whole accumulated time is passed to the probes, so a late call does not lose any of it.
    const unsigned ticked = p->elapsedMs;
    p->elapsedMs = 0;

    NetSocket* socket = nullptr;
    if (netAccept(p->listener, &socket) == RESULT_OK) {
        ProfileClient* c = memNew<ProfileClient>(__FILE__, __LINE__, 0);
        uint8_t* queue = c ? (uint8_t*)SMX_ALLOC(PROFILE_QUEUE_STEP) : nullptr;
        if (!queue) {
            if (c) memDelete(c, __FILE__, __LINE__);
            netClose(socket);
            return RESULT_OUT_OF_MEMORY;
        }
        // The walks cast link.data back to the client, so it is set before the client joins the
        // list.
        c->link.data = c;
        c->socket = socket;
        c->queue = queue;
        c->queueCapacity = PROFILE_QUEUE_STEP;
        std::lock_guard<std::recursive_mutex> hold(p->lock);
        p->clients.pushBack(&c->link);
    }

    Result result = RESULT_OK;
    // Probes run before requests are read, so a subscription arriving in this tick gets its first
    // data in a later one. The first failing probe ends the loop.
    for (ListNode* n = p->probes.next; n != &p->probes && result == RESULT_OK; n = n->next) {
        ProfileProbe* probe = static_cast<ProfileProbe*>(n->data);
        probe->elapsed += ticked;
        if (probe->interval == 0 || probe->elapsed > probe->interval) {
            result = probe->update(system, probe->elapsed);
            probe->elapsed = 0;
        }
    }

    std::lock_guard<std::recursive_mutex> hold(p->lock);
    for (ListNode* n = p->clients.next; n != &p->clients; n = n->next) {
        ProfileClient* c = static_cast<ProfileClient*>(n->data);
        if (c->dead) continue;
        Result r = ReadRequests(c);
        if (r == RESULT_OK && !c->dead) r = Flush(c);
        // A busy socket is normal: its bytes stay queued for the next tick. Other failures drop
        // the client, and the first error is the one returned.
        if (r != RESULT_OK && r != RESULT_SOCKET_BUSY) {
            c->dead = true;
            if (result == RESULT_OK) result = r;
        }
    }
    for (ListNode* n = p->clients.next; n != &p->clients;) {
        ProfileClient* c = static_cast<ProfileClient*>(n->data);
        // Steps on before the client, and the node inside it, may be destroyed.
        n = n->next;
        if (c->dead) DestroyClient(c);
    }
    return result;
}

// Writes the time stamp into the caller's packet, then queues it for each living client with a
// matching subscription that is due.
Result sendToAll(uint8_t* packet) {
    Profile* p = s_profile;
    if (!p || !packet) return RESULT_NOT_STARTED;
    std::lock_guard<std::recursive_mutex> hold(p->lock);
    const uint32_t stamp = Now() - p->startTime;
    Write32(packet + 4, stamp);
    const unsigned size = Read32(packet);
    Result result = RESULT_OK;
    for (ListNode* n = p->clients.next; n != &p->clients; n = n->next) {
        ProfileClient* c = static_cast<ProfileClient*>(n->data);
        if (c->dead) continue;
        for (Subscription& s : c->subscriptions) {
            // Due only when more than the interval has passed: with interval 100 and lastSent 500,
            // stamp 600 is skipped and 601 is sent.
            if (s.kind != packet[8] || s.subKind != packet[9] || !(s.interval < stamp - s.lastSent)) continue;
            const Result r = Queue(c, packet, size);
            if (r == RESULT_SOCKET_BUSY) {
                // Remembered for the caller while the other clients are still served. lastSent
                // stays as it was, so this client is due again with the next packet.
                result = r;
                break;
            }
            if (r != RESULT_OK) return r;
            s.lastSent = stamp;
            break;
        }
    }
    return result;
}

} // namespace Smx
