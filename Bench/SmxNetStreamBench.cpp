// SmxNetStreamBench.cpp: an 8 MB HTTP body from a loopback server read through the sound library's network
// file (its own file thread filling a double buffer of 2 × 1 MB, the reader taking 16 KB at a time), beside a
// plain blocking recv loop reading the same response from the same server. Each iteration is one connection.
#include "Bench/BenchRatio.h"
#include "Smx/Tests/SmxNetPeer.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxFileNet.h"
#include "Smx/src/SmxMemory.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Smx;

namespace {

// The body is 8,388,608 bytes, exactly 512 pieces of PIECE bytes.
constexpr unsigned BODY = 8u << 20;
constexpr unsigned PIECE = 16384;

// Built once, on the first call. Both benchmarks make that call while timing is paused, so
// building the string is not measured.
const std::string& Response() {
    static const std::string r = [] {
        std::string body(BODY, '\0');
        for (unsigned i = 0; i < BODY; ++i) body[i] = char(i * 7);
        // Content-Length counts the body alone, so the whole string is longer than BODY by the
        // header.
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(BODY) + "\r\n\r\n" + body;
    }();
    return r;
}

void BM_SmxNetFile(benchmark::State& state) {
    initFiles();
    SmxTest::NetPeer peer;
    const std::string url = peer.base() + "/bench.wav";
    std::vector<uint8_t> buffer(PIECE);
    for (auto _ : state) {
        state.PauseTiming();
        peer.add(Response());
        state.ResumeTiming();
        NetFile* file = memNew<NetFile>(__FILE__, __LINE__, 0);
        // The double buffer is asked for only once the open has succeeded, as || stops at the
        // first failure.
        if (file->open(url.c_str(), 0, false, nullptr) != RESULT_OK ||
            file->enableDoubleBuffer(1024 * 1024, nullptr) != RESULT_OK) {
            fprintf(stderr, "the network file did not open\n");
            exit(1);
        }
        uint64_t total = 0;
        unsigned got = 0;
        while (file->read(buffer.data(), 1, PIECE, &got) == RESULT_OK && got) total += got;
        // The loop drops out before adding when a read returns anything but RESULT_OK, so bytes
        // delivered along with that last result are added here.
        total += got;
        // The file hands over the body without the header, hence BODY here and the full response
        // size in BM_PlainRecv.
        if (total != BODY) {
            fprintf(stderr, "read %llu of %u bytes\n", (unsigned long long)total, BODY);
            exit(1);
        }
        file->close();
        memDelete(file, __FILE__, __LINE__);
    }
    shutdownFiles();
    state.SetBytesProcessed(int64_t(state.iterations()) * BODY);
}

void BM_PlainRecv(benchmark::State& state) {
    SmxTest::NetPeer peer;
    std::vector<char> buffer(PIECE);
    const std::string request = "GET /bench.wav HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        peer.add(Response());
        state.ResumeTiming();
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(peer.port()));
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // MSG_NOSIGNAL turns a send on a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        uint64_t total = 0;
        ssize_t n = 0;
        while ((n = recv(s, buffer.data(), buffer.size(), 0)) > 0) total += uint64_t(n);
        close(s);
        // Content-Length is not parsed: recv runs until the peer closes the connection, and the
        // count includes the header.
        if (total != Response().size()) {
            fprintf(stderr, "the plain loop read %llu bytes\n", (unsigned long long)total);
            exit(1);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BODY);
}

// Wall time is used because the file thread's work and the waits on the socket are missing from
// the calling thread's CPU time. It also adds the "/real_time" suffix that s_pairs relies on.
BENCHMARK(BM_SmxNetFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRecv)->Unit(benchmark::kMillisecond)->UseRealTime();

const BenchPair s_pairs[] = {{"BM_SmxNetFile/real_time", "BM_PlainRecv/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
