// NetBench.cpp: loopback throughput of one TCP connection through the I/O layer (both ends the layer's
// sockets; the receiver reads in the layer's 1,460-byte records) beside a plain pair of blocking sockets.
#include "Base/Os/Win32/Exe/Nt/NtSockLocal.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned TRANSFER_BYTES = 64 << 20; // per iteration
constexpr unsigned CHUNK_BYTES = 64 << 10;    // per send
// The layer's sender waits while this much is sent but not yet received, as a real sender paces itself.
constexpr uint64_t WINDOW_BYTES = 1 << 20;
// The receiver wakes the waiting sender only this often.
constexpr uint64_t NOTIFY_BYTES = 256 << 10;
// The buffer sizes the program's connections ask for.
constexpr unsigned SOCKET_BUFFER_BYTES = 0xFFFF;

// ---- Through the layer ----

std::atomic<uint64_t> s_received{0};
std::atomic<NtSocket*> s_client{nullptr};
std::atomic<NtSocket*> s_server{nullptr};
std::atomic<unsigned> s_closed{0};

uint32_t Notify(NtSocket* sock, unsigned code, void* record, void**) {
    switch (code) {
    case IO_SOCKET_CONNECTED:
        s_client.store(sock);
        s_client.notify_all();
        return 1;
    case IO_SOCKET_ACCEPTED:
        s_server.store(sock);
        s_server.notify_all();
        return 1;
    case IO_SOCKET_DATA: {
        IoSocketReadInfo* read = (IoSocketReadInfo*)record;
        read->consumed = read->bytes;
        const uint64_t before = s_received.fetch_add(read->bytes, std::memory_order_release);
        if ((before + read->bytes) / NOTIFY_BYTES != before / NOTIFY_BYTES) s_received.notify_all();
        return 1;
    }
    case IO_SOCKET_CLOSED:
        s_api.socketDelete(sock);
        s_closed.fetch_add(1);
        s_closed.notify_all();
        return 0;
    default:
        return 0;
    }
}

template <class T> T WaitForSet(std::atomic<T>& value) {
    for (T seen = value.load(); !seen; seen = value.load()) value.wait(seen);
    return value.load();
}

void WaitForReceived(uint64_t bytes) {
    for (uint64_t got = s_received.load(); got < bytes; got = s_received.load()) s_received.wait(got);
}

// The layer with its workers, listening on a port the system picks.
IoListenPort* StartLayer() {
    ExeInitialize();
    return s_api.listen(0, Notify, 0, 0, htonl(INADDR_LOOPBACK));
}

// Ends once both sockets are closed and deleted (the server's end goes with the client's reset).
void StopLayer(IoListenPort* port, unsigned sockets) {
    for (unsigned closed = s_closed.load(); closed < sockets; closed = s_closed.load()) s_closed.wait(closed);
    s_api.listenClose(port);
    s_api.shutdown(EXE_WAIT_INFINITE);
    s_client.store(nullptr);
    s_server.store(nullptr);
    s_closed.store(0);
}

void BM_NetLayer(benchmark::State& state) {
    IoListenPort* port = StartLayer();
    NetAddr target = {};
    target.family = NET_ADDR_FAMILY_INET;
    target.addr = htonl(INADDR_LOOPBACK);
    NetAddrSetPort(port->port, &target);
    uint32_t cancelId;
    IoSocketConnect(&cancelId, &target, Notify, 0, nullptr, nullptr, 0, 0, 0, SOCKET_BUFFER_BYTES,
                    SOCKET_BUFFER_BYTES);
    NtSocket* client = WaitForSet(s_client);
    WaitForSet(s_server);

    const std::vector<char> chunk(CHUNK_BYTES, 'x');
    for (auto _ : state) {
        s_received.store(0);
        for (uint64_t sent = 0; sent < TRANSFER_BYTES; sent += CHUNK_BYTES) {
            if (sent > WINDOW_BYTES) WaitForReceived(sent - WINDOW_BYTES);
            IoSocketSend(client, chunk.data(), CHUNK_BYTES);
        }
        WaitForReceived(TRANSFER_BYTES);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)TRANSFER_BYTES);
    IoSocketClose(client);
    StopLayer(port, 2);
}

// ---- Plain blocking sockets ----

// A connected pair on 127.0.0.1: the sending end with the program's buffer sizes.
int PlainConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    name.sin_port = htons(port);
    connect(fd, (sockaddr*)&name, sizeof(name));
    return fd;
}

void PlainSend(int fd, const std::vector<char>& chunk) {
    for (unsigned sent = 0; sent < TRANSFER_BYTES;) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += (unsigned)n;
    }
}

// A plain blocking sender into the layer's receiving end: the layer's part in receiving alone.
void BM_NetLayerReceiving(benchmark::State& state) {
    IoListenPort* port = StartLayer();
    const int sender = PlainConnect(port->port);
    WaitForSet(s_server);
    const std::vector<char> chunk(CHUNK_BYTES, 'x');
    for (auto _ : state) {
        s_received.store(0);
        PlainSend(sender, chunk);
        WaitForReceived(TRANSFER_BYTES);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)TRANSFER_BYTES);
    close(sender);
    StopLayer(port, 1);
}

// The peer: one thread sending, one receiving with reads of state.range(0) bytes.
void BM_PlainBlocking(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, (sockaddr*)&name, sizeof(name));
    listen(listener, 1);
    socklen_t length = sizeof(name);
    getsockname(listener, (sockaddr*)&name, &length);
    const int sender = PlainConnect(ntohs(name.sin_port));
    const int receiver = accept(listener, nullptr, nullptr);
    close(listener);

    const std::vector<char> chunk(CHUNK_BYTES, 'x');
    std::vector<char> buffer((size_t)state.range(0));
    for (auto _ : state) {
        std::thread reader([&] {
            for (uint64_t got = 0; got < TRANSFER_BYTES;) {
                const ssize_t n = recv(receiver, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                got += (uint64_t)n;
            }
        });
        PlainSend(sender, chunk);
        reader.join();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)TRANSFER_BYTES);
    close(sender);
    close(receiver);
}

} // namespace

BENCHMARK(BM_NetLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetLayerReceiving)->Unit(benchmark::kMillisecond)->UseRealTime();
// Reads of the layer's record size, and of a size the layer never reads, for scale.
BENCHMARK(BM_PlainBlocking)->Arg(1460)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

static const BenchPair s_pairs[] = {
    {"BM_NetLayer/real_time", "BM_PlainBlocking/1460/real_time"},
    {"BM_NetLayerReceiving/real_time", "BM_PlainBlocking/1460/real_time"},
    {"BM_NetLayer/real_time", "BM_PlainBlocking/65536/real_time"},
};
BENCH_MAIN_WITH_RATIOS(s_pairs)
