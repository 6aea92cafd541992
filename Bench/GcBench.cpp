// GcBench.cpp: the account-server client against its loopback peer: one transaction's round trip (encrypted
// TCP, the reply read on the client's I/O thread and handled on the game thread) beside the same bytes
// enciphered with OpenSSL's RC4 over a plain loopback TCP connection, read on a reader thread and handed to
// the measuring thread; and a login with 50 characters (no standard peer does a login; its figure stands
// beside its target of 5 ms, labelled "no peer").
#include "Bench/BenchAccountClient.h"
#include "Bench/BenchLoopback.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned s_records17;
unsigned s_records14;

void Keep(const EventHdr*, const void* data) {
    const EventPostHead* head = (const EventPostHead*)data;
    s_records17 += head->type == 17;
    s_records14 += head->type == 14;
}

void BM_GcTransactionRoundTrip(benchmark::State& state) {
    CBenchAccountPeer peer(0);
    CBenchAccountClient client(peer.Port(), Keep, BenchAccountWait::Spin);
    s_records17 = 0;
    client.Call([] { GcAccountResendEmail(); });
    client.PumpUntil([] { return s_records17 == 1; }); // connected and said hello
    for (auto _ : state) {
        const unsigned before = s_records17;
        client.Call([] { GcAccountResendEmail(); });
        client.PumpUntil([&] { return s_records17 > before; });
    }
}
BENCHMARK(BM_GcTransactionRoundTrip)->UseRealTime();

// Reads exactly bytes; false at the end of the stream or on an error.
bool GcBenchReadAll(int fd, uint8_t* data, size_t bytes) {
    for (size_t got = 0; got < bytes;) {
        const ssize_t n = read(fd, data + got, bytes - got);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

// The same exchange the plain way: message 23 out and message 3 back, each way under its own RC4 key
// (OpenSSL), over a loopback TCP connection. The server end runs on its own thread; on the client side a
// reader thread reads and deciphers the reply and posts it to a queue under a mutex, which the measuring
// thread polls as the game thread polls its events.
void BM_Rc4TcpRoundTrip(benchmark::State& state) {
    static const uint8_t REQUEST[6] = {23, 0, 1, 0, 0, 0}, REPLY[10] = {3, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t UP_KEY[20] = {1, 2, 3}, DOWN_KEY[20] = {4, 5, 6};
    using Reply = std::array<uint8_t, sizeof(REPLY)>;
    int ends[2];
    if (!BenchLoopbackConnect(ends)) return state.SkipWithError("no loopback connection");
    std::atomic<bool> wrongRequest{false};
    std::thread server([&] {
        RC4_KEY in, out;
        RC4_set_key(&in, sizeof(UP_KEY), UP_KEY);
        RC4_set_key(&out, sizeof(DOWN_KEY), DOWN_KEY);
        uint8_t wire[sizeof(REPLY)], plain[sizeof(REQUEST)];
        while (GcBenchReadAll(ends[1], wire, sizeof(REQUEST))) {
            RC4(&in, sizeof(REQUEST), wire, plain);
            if (memcmp(plain, REQUEST, sizeof(REQUEST))) wrongRequest = true;
            RC4(&out, sizeof(REPLY), REPLY, wire);
            if (write(ends[1], wire, sizeof(REPLY)) != (ssize_t)sizeof(REPLY)) break;
        }
    });
    std::mutex lock;
    std::deque<Reply> posted;
    std::thread reader([&] {
        RC4_KEY in;
        RC4_set_key(&in, sizeof(DOWN_KEY), DOWN_KEY);
        Reply wire, plain;
        while (GcBenchReadAll(ends[0], wire.data(), wire.size())) {
            RC4(&in, wire.size(), wire.data(), plain.data());
            std::lock_guard<std::mutex> guard(lock);
            posted.push_back(plain);
        }
    });
    RC4_KEY out;
    RC4_set_key(&out, sizeof(UP_KEY), UP_KEY);
    uint8_t wire[sizeof(REQUEST)];
    for (auto _ : state) {
        RC4(&out, sizeof(REQUEST), REQUEST, wire);
        if (write(ends[0], wire, sizeof(wire)) != (ssize_t)sizeof(wire)) {
            state.SkipWithError("the request could not be sent");
            break;
        }
        Reply reply;
        for (bool got = false; !got;) {
            std::lock_guard<std::mutex> guard(lock);
            if ((got = !posted.empty())) {
                reply = posted.front();
                posted.pop_front();
            }
        }
        if (memcmp(reply.data(), REPLY, sizeof(REPLY)) || wrongRequest) {
            state.SkipWithError("a message was not deciphered to its bytes");
            break;
        }
    }
    shutdown(ends[0], SHUT_RDWR);
    reader.join();
    server.join();
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_Rc4TcpRoundTrip)->UseRealTime();

void BM_GcLoginFiftyCharacters(benchmark::State& state) {
    CBenchAccountPeer peer(50);
    CBenchAccountClient client(peer.Port(), Keep, BenchAccountWait::Spin);
    s_records14 = 0;
    client.Call([] { GcLoginOnToken(BENCH_ACCOUNT_USER_ID, BENCH_ACCOUNT_TOKEN); });
    client.PumpUntil([] { return s_records14 == 1; });
    for (auto _ : state) {
        const unsigned before = s_records14;
        client.Call([] { GcLoginOnToken(BENCH_ACCOUNT_USER_ID, BENCH_ACCOUNT_TOKEN); });
        client.PumpUntil([&] { return s_records14 > before; });
    }
    state.counters["target_ms"] = 5;
    state.SetLabel("no peer");
}
BENCHMARK(BM_GcLoginFiftyCharacters)->UseRealTime()->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_GcTransactionRoundTrip/real_time", "BM_Rc4TcpRoundTrip/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
