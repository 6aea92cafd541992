// GcLoginBench.cpp: the whole login as the player waits for it, from the token to the character list: the
// account-server client dials the loopback account peer (Net/Peers, as VqPeers runs it, in-process on
// 127.0.0.1), sends its hello, makes the key exchange, says hello on the encrypted connection, logs in and
// takes the login data with 50 characters (record 14 with the list). Each iteration is a new connection.
//
// The peer does the same exchange the plain way: a blocking TCP client and a server thread send the same
// turns of the same sizes in the same order, recorded from one login of ours through a relay before the
// timing: the hello and the client's key record (OpenSSL's BN_mod_exp makes the client's public value and
// the shared secret, the server's own exponentiation makes its side), the seed record, then each later turn
// enciphered with OpenSSL's RC4 under the agreed key and deciphered and compared on the other side. It
// parses no messages and keeps no client state, which ours does. The same turns over plain TCP without any
// key exchange or cipher are measured as a floor.
#include "Bench/BenchAccountClient.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>
// Why: the connection's cipher is RC4, which OpenSSL 3 keeps only among its deprecated calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned CHARACTERS = 50;
constexpr unsigned HELLO_BYTES = 16; // the account hello before the key record
constexpr unsigned SEED_BYTES = 20;  // the seed record: {1, 22, seed}

// ---- Plain sockets ----

bool GcLoginWriteAll(int fd, const uint8_t* data, size_t bytes) {
    for (size_t sent = 0; sent < bytes;) {
        const ssize_t n = send(fd, data + sent, bytes - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += (size_t)n;
    }
    return true;
}

bool GcLoginReadAll(int fd, uint8_t* data, size_t bytes) {
    for (size_t got = 0; got < bytes;) {
        const ssize_t n = recv(fd, data + got, bytes - got, 0);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

void GcLoginNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// A listener on 127.0.0.1 at a port the system picks; -1 on failure.
int GcLoginListen(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(name);
    if (fd < 0 || bind(fd, (sockaddr*)&name, sizeof(name)) || listen(fd, 4) ||
        getsockname(fd, (sockaddr*)&name, &length)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(name.sin_port);
    return fd;
}

int GcLoginConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    name.sin_port = htons(port);
    if (fd >= 0 && connect(fd, (sockaddr*)&name, sizeof(name)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// ---- The recorded exchange ----

// What one side wrote before the other answered.
struct GcLoginTurn {
    bool fromClient;
    std::vector<uint8_t> bytes;
};

// Relays connections to the peer's port one after another and keeps what each side of the newest one wrote,
// turn by turn.
class CGcLoginRelay {
public:
    explicit CGcLoginRelay(uint16_t target) : m_listener(GcLoginListen(&m_port)) {
        if (m_listener >= 0) m_thread = std::thread([this, target] { Run(target); });
    }
    ~CGcLoginRelay() { Stop(); }
    uint16_t Port() const { return m_port; }
    // Call once the client closed its connection: the newest connection's turns up to the server's last one
    // (what the client wrote later came after the login ended).
    std::vector<GcLoginTurn> Turns() {
        Stop();
        while (!m_turns.empty() && m_turns.back().fromClient) m_turns.pop_back();
        return m_turns;
    }

private:
    void Stop() {
        if (m_listener < 0) return;
        shutdown(m_listener, SHUT_RDWR); // wakes the accept
        if (m_thread.joinable()) m_thread.join();
        close(m_listener);
        m_listener = -1;
    }
    void Keep(bool fromClient, const uint8_t* data, size_t bytes) {
        if (m_turns.empty() || m_turns.back().fromClient != fromClient) m_turns.push_back({fromClient, {}});
        m_turns.back().bytes.insert(m_turns.back().bytes.end(), data, data + bytes);
    }
    void Run(uint16_t target) {
        for (int client; (client = accept(m_listener, nullptr, nullptr)) >= 0; close(client)) {
            m_turns.clear();
            const int server = GcLoginConnect(target);
            if (server < 0) continue;
            GcLoginNoDelay(server);
            GcLoginNoDelay(client);
            Relay(client, server);
            close(server);
        }
    }
    void Relay(int client, int server) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        uint8_t buffer[65536];
        for (bool open = true; open && poll(fds, 2, -1) > 0;)
            for (unsigned i = 0; i < 2 && open; ++i) {
                if (!fds[i].revents) continue;
                const ssize_t n = recv(fds[i].fd, buffer, sizeof(buffer), 0);
                open = n > 0 && GcLoginWriteAll(fds[1 - i].fd, buffer, (size_t)n);
                if (open) Keep(i == 0, buffer, (size_t)n);
            }
    }

    uint16_t m_port = 0;
    int m_listener;
    std::thread m_thread;
    std::vector<GcLoginTurn> m_turns;
};

// ---- Ours: the client context driven by hand on a fake clock, the account peer on 127.0.0.1 ----

unsigned s_gcLoginResults; // records 14 seen
uint32_t s_gcLoginError;   // of the last one

void GcLoginKeep(const EventHdr*, const void* data) {
    const EventPostHead* head = (const EventPostHead*)data;
    if (head->type != GC_REC_LOGIN) return;
    GcLoginRecord record;
    memcpy(&record, (const uint8_t*)data + sizeof(*head), sizeof(record));
    s_gcLoginError = record.error;
    ++s_gcLoginResults;
}

// The client dialling 127.0.0.1:port, with no account connection open between logins.
class CGcLoginClient {
public:
    explicit CGcLoginClient(uint16_t port) : m_client(port, GcLoginKeep, BenchAccountWait::Yield) {
        // The start dials the account server; that connection is let finish its handshake, then closed.
        m_client.PumpUntil([] { return GcAuthGetConn() != nullptr; });
        Disconnect();
    }

    // The whole login on a new connection; true when record 14 came without an error.
    bool LogIn() {
        const unsigned before = s_gcLoginResults;
        m_client.Call([] { GcLoginOnToken(BENCH_ACCOUNT_USER_ID, BENCH_ACCOUNT_TOKEN); });
        m_client.PumpUntil([&] { return s_gcLoginResults > before; });
        return s_gcLoginError == 0;
    }
    // True when the login's character list holds every character of the account, in order.
    bool HasEveryCharacter() {
        bool every = true;
        m_client.Call([&] {
            GcCharacterEntry entry;
            for (unsigned i = 0; i < CHARACTERS; ++i)
                every = every && GcGetCharacterByIndex(i, &entry) &&
                        std::u16string(entry.name) == BenchAccountCharacterName(i);
            every = every && !GcGetCharacterByIndex(CHARACTERS, &entry);
        });
        return every;
    }
    // Closes the account connection and waits until it is gone, so that the next login dials again.
    void Disconnect() {
        m_client.Call([] { GcConnClose(GC_PROTOCOL_AUTH); });
        m_client.PumpUntil([] { return GcConnAddrStatus() != -1 && !GcAuthGetConn(); });
    }

private:
    CBenchAccountClient m_client;
};

// One login of ours through the relay: the key material its peer used and the turns it exchanged (none
// when the login failed or the exchange had another shape).
struct GcLoginRecording {
    PeerKeyMaterial material;
    std::vector<GcLoginTurn> turns;
};

GcLoginRecording GcLoginRecordOne() {
    CBenchAccountPeer peer(CHARACTERS);
    CGcLoginRelay relay(peer.Port());
    bool loggedIn;
    {
        CGcLoginClient client(relay.Port());
        loggedIn = client.LogIn() && client.HasEveryCharacter();
    }
    GcLoginRecording recording = {peer.Material(), relay.Turns()};
    // The shape every later step relies on: the hello with the key record, the seed record, then the
    // encrypted turns, each side in turn.
    const std::vector<GcLoginTurn>& turns = recording.turns;
    if (!loggedIn || turns.size() < 4 || !turns[0].fromClient || turns[0].bytes.size() <= HELLO_BYTES + 2 ||
        turns[1].bytes.size() != 2 + SEED_BYTES)
        recording.turns.clear();
    return recording;
}

const GcLoginRecording& TheGcLoginRecording() {
    static const GcLoginRecording s_recording = GcLoginRecordOne();
    return s_recording;
}

double GcLoginSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GcLoginCounters(benchmark::State& state, const std::vector<GcLoginTurn>& turns) {
    size_t up = 0, down = 0;
    for (const GcLoginTurn& turn : turns) (turn.fromClient ? up : down) += turn.bytes.size();
    state.counters["turns"] = (double)turns.size();
    state.counters["bytes_up"] = (double)up;
    state.counters["bytes_down"] = (double)down;
}

// Why manual time on every row: the close of each iteration's connection is left out of the figure.
void BM_GcWholeLogin(benchmark::State& state) {
    const GcLoginRecording& recording = TheGcLoginRecording();
    if (recording.turns.empty()) return state.SkipWithError("the recorded login failed or had another shape");
    CBenchAccountPeer peer(CHARACTERS);
    CGcLoginClient client(peer.Port());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool loggedIn = client.LogIn();
        state.SetIterationTime(GcLoginSince(start));
        const bool listed = loggedIn && client.HasEveryCharacter();
        client.Disconnect();
        if (!listed) return state.SkipWithError("the login failed or lacked characters");
    }
    GcLoginCounters(state, recording.turns);
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_GcWholeLogin)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The peer ----

// The key exchange's group from the peer's key material: g, p, the server's public value and exponent.
struct GcLoginGroup {
    BIGNUM *g, *p, *serverValue, *serverExponent;
    explicit GcLoginGroup(const PeerKeyMaterial& material) {
        uint32_t generator;
        memcpy(&generator, material.blob + 4, 4);
        g = BN_new();
        BN_set_word(g, generator);
        p = BN_lebin2bn(material.blob + 8, 64, nullptr);
        serverValue = BN_lebin2bn(material.blob + 72, 64, nullptr);
        serverExponent = BN_lebin2bn(material.exponent, 64, nullptr);
    }
    ~GcLoginGroup() {
        BN_free(g);
        BN_free(p);
        BN_free(serverValue);
        BN_clear_free(serverExponent);
    }
    GcLoginGroup(const GcLoginGroup&) = delete;
    GcLoginGroup& operator=(const GcLoginGroup&) = delete;
};

typedef std::array<uint8_t, SEED_BYTES> GcLoginKey;

// The first 20 bytes (little-endian) of the shared secret, crossed with the seed, as the connection keys it.
GcLoginKey GcLoginKeyOf(const BIGNUM* shared, const uint8_t seed[SEED_BYTES]) {
    uint8_t bytes[64];
    BN_bn2lebinpad(shared, bytes, sizeof(bytes));
    GcLoginKey key;
    for (unsigned i = 0; i < SEED_BYTES; ++i) key[i] = bytes[i] ^ seed[i];
    return key;
}

// One side's ciphers: one key schedule copied into both directions, as the connection keys them.
struct GcLoginCiphers {
    RC4_KEY send, recv;
    explicit GcLoginCiphers(const GcLoginKey& key) {
        RC4_set_key(&send, (int)key.size(), key.data());
        recv = send;
    }
};

// Sends this side's turns and takes the other's from turn `first` on: enciphered when ciphers are given,
// each received turn compared with what the other side wrote. False on a short read or another byte.
bool GcLoginTurns(int fd, bool client, const std::vector<GcLoginTurn>& turns, size_t first,
                  GcLoginCiphers* ciphers, std::vector<uint8_t>* scratch) {
    for (size_t i = first; i < turns.size(); ++i) {
        const std::vector<uint8_t>& plain = turns[i].bytes;
        scratch->resize(plain.size());
        if (turns[i].fromClient == client) {
            if (ciphers) RC4(&ciphers->send, plain.size(), plain.data(), scratch->data());
            if (!GcLoginWriteAll(fd, ciphers ? scratch->data() : plain.data(), plain.size())) return false;
            continue;
        }
        if (!GcLoginReadAll(fd, scratch->data(), plain.size())) return false;
        if (ciphers) RC4(&ciphers->recv, plain.size(), scratch->data(), scratch->data());
        if (*scratch != plain) return false;
    }
    return true;
}

// The server end of both plain rows, on its own thread: one connection after another until stopped.
class CGcLoginPlainServer {
public:
    CGcLoginPlainServer(const std::vector<GcLoginTurn>& turns, const GcLoginGroup* group)
        : m_turns(turns), m_group(group), m_listener(GcLoginListen(&m_port)) {
        if (m_listener >= 0) m_thread = std::thread([this] { Run(); });
    }
    ~CGcLoginPlainServer() {
        shutdown(m_listener, SHUT_RDWR); // wakes the accept
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) close(m_listener);
    }
    bool Ok() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }
    bool Faulted() const { return m_fault; }
    GcLoginKey Key() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_key;
    }

private:
    void Run() {
        std::vector<uint8_t> scratch;
        BN_CTX* ctx = BN_CTX_new();
        for (int fd; (fd = accept(m_listener, nullptr, nullptr)) >= 0; close(fd)) {
            GcLoginNoDelay(fd);
            if (!(m_group ? Encrypted(fd, ctx, &scratch)
                          : GcLoginTurns(fd, false, m_turns, 0, nullptr, &scratch)))
                m_fault = true;
        }
        BN_CTX_free(ctx);
    }
    // The hello and the client's key record {0, bytes, X}, the seed record back, then the enciphered turns.
    bool Encrypted(int fd, BN_CTX* ctx, std::vector<uint8_t>* scratch) {
        uint8_t head[HELLO_BYTES + 2], value[255];
        if (!GcLoginReadAll(fd, head, sizeof(head)) || head[HELLO_BYTES + 1] < 3 ||
            !GcLoginReadAll(fd, value, head[HELLO_BYTES + 1] - 2u))
            return false;
        BIGNUM* clientValue = BN_lebin2bn(value, head[HELLO_BYTES + 1] - 2, nullptr);
        BIGNUM* shared = BN_new();
        BN_mod_exp(shared, clientValue, m_group->serverExponent, m_group->p, ctx);
        uint8_t seed[2 + SEED_BYTES] = {1, 2 + SEED_BYTES};
        RAND_bytes(seed + 2, SEED_BYTES);
        const GcLoginKey key = GcLoginKeyOf(shared, seed + 2);
        BN_free(clientValue);
        BN_clear_free(shared);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_key = key;
        }
        GcLoginCiphers ciphers(key);
        return GcLoginWriteAll(fd, seed, sizeof(seed)) &&
               GcLoginTurns(fd, false, m_turns, 2, &ciphers, scratch);
    }

    const std::vector<GcLoginTurn>& m_turns;
    const GcLoginGroup* m_group; // null: the turns as they are, without key exchange or cipher
    uint16_t m_port = 0;
    int m_listener;
    std::thread m_thread;
    std::atomic<bool> m_fault{false};
    std::mutex m_lock;
    GcLoginKey m_key = {};
};

// The client's side of the key exchange and the turns after it; false on a failure or another byte. The
// key it agreed on goes to key.
bool GcLoginPlainClient(int fd, const std::vector<GcLoginTurn>& turns, const GcLoginGroup& group, BN_CTX* ctx,
                        std::vector<uint8_t>* scratch, GcLoginKey* key) {
    // The client's exponent is 512 random bits, as the connection draws it.
    BIGNUM *exponent = BN_new(), *value = BN_new(), *shared = BN_new();
    BN_rand(exponent, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_mod_exp(value, group.g, exponent, group.p, ctx);
    BN_mod_exp(shared, group.serverValue, exponent, group.p, ctx);
    // The same record size as recorded, unless this value needs more bytes.
    const size_t recorded = turns[0].bytes.size() - HELLO_BYTES - 2;
    const size_t valueBytes = std::max(recorded, (size_t)BN_num_bytes(value));
    std::vector<uint8_t> first(turns[0].bytes.begin(), turns[0].bytes.begin() + HELLO_BYTES);
    first.push_back(0);
    first.push_back((uint8_t)(2 + valueBytes));
    first.resize(HELLO_BYTES + 2 + valueBytes);
    BN_bn2lebinpad(value, first.data() + HELLO_BYTES + 2, (int)valueBytes);
    uint8_t seed[2 + SEED_BYTES];
    const bool keyed = GcLoginWriteAll(fd, first.data(), first.size()) &&
                       GcLoginReadAll(fd, seed, sizeof(seed)) && seed[0] == 1 && seed[1] == sizeof(seed);
    if (keyed) *key = GcLoginKeyOf(shared, seed + 2);
    BN_clear_free(exponent);
    BN_free(value);
    BN_clear_free(shared);
    if (!keyed) return false;
    GcLoginCiphers ciphers(*key);
    return GcLoginTurns(fd, true, turns, 2, &ciphers, scratch);
}

void BM_PlainLoginOpenSsl(benchmark::State& state) {
    const GcLoginRecording& world = TheGcLoginRecording();
    if (world.turns.empty()) return state.SkipWithError("the recorded login failed or had another shape");
    const GcLoginGroup group(world.material);
    CGcLoginPlainServer server(world.turns, &group);
    if (!server.Ok()) return state.SkipWithError("no listener");
    BN_CTX* ctx = BN_CTX_new();
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        GcLoginKey key = {};
        const auto start = std::chrono::steady_clock::now();
        const int fd = GcLoginConnect(server.Port());
        if (fd >= 0) GcLoginNoDelay(fd);
        const bool done = fd >= 0 && GcLoginPlainClient(fd, world.turns, group, ctx, &scratch, &key);
        state.SetIterationTime(GcLoginSince(start));
        if (fd >= 0) close(fd);
        if (!done || server.Faulted() || key != server.Key()) {
            state.SkipWithError("the exchange failed, a turn arrived with other bytes or the keys differ");
            break;
        }
    }
    BN_CTX_free(ctx);
    GcLoginCounters(state, world.turns);
}
BENCHMARK(BM_PlainLoginOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainTurnsNoCrypto(benchmark::State& state) {
    const GcLoginRecording& world = TheGcLoginRecording();
    if (world.turns.empty()) return state.SkipWithError("the recorded login failed or had another shape");
    CGcLoginPlainServer server(world.turns, nullptr);
    if (!server.Ok()) return state.SkipWithError("no listener");
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = GcLoginConnect(server.Port());
        if (fd >= 0) GcLoginNoDelay(fd);
        const bool done = fd >= 0 && GcLoginTurns(fd, true, world.turns, 0, nullptr, &scratch);
        state.SetIterationTime(GcLoginSince(start));
        if (fd >= 0) close(fd);
        if (!done || server.Faulted()) {
            state.SkipWithError("a turn arrived with other bytes");
            break;
        }
    }
    GcLoginCounters(state, world.turns);
    state.SetLabel("floor: the same turns over plain TCP, no key exchange or cipher");
}
BENCHMARK(BM_PlainTurnsNoCrypto)->UseManualTime()->Unit(benchmark::kMillisecond);

const BenchPair s_gcLoginPairs[] = {{"BM_GcWholeLogin/manual_time", "BM_PlainLoginOpenSsl/manual_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gcLoginPairs)
