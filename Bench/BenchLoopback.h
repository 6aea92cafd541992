// BenchLoopback.h: plain loopback TCP for the network benchmarks' peers: a connected pair, and the peer of
// the file-transfer benchmarks (the same files sent over one connection and written to one file as they
// arrive, each iteration).
#pragma once

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One TCP connection over 127.0.0.1: ends[0] the connecting end, ends[1] the accepted one. False (nothing
// left open) when a step fails.
inline bool BenchLoopbackConnect(int ends[2]) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(name);
    ends[0] = ends[1] = -1;
    if (listener >= 0 && !bind(listener, (sockaddr*)&name, sizeof(name)) && !listen(listener, 1) &&
        !getsockname(listener, (sockaddr*)&name, &length)) {
        ends[0] = socket(AF_INET, SOCK_STREAM, 0);
        if (ends[0] >= 0 && !connect(ends[0], (sockaddr*)&name, sizeof(name)))
            ends[1] = accept(listener, nullptr, nullptr);
    }
    if (listener >= 0) close(listener);
    if (ends[1] >= 0) return true;
    if (ends[0] >= 0) close(ends[0]);
    ends[0] = -1;
    return false;
}

inline void BenchLoopbackToFile(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files,
                                const std::string& outPath) {
    size_t bytes = 0;
    for (const std::vector<uint8_t>& file : files) bytes += file.size();
    int ends[2];
    if (!BenchLoopbackConnect(ends)) return state.SkipWithError("no loopback connection");
    const int sender = ends[0], receiver = ends[1];
    FILE* out = fopen(outPath.c_str(), "wb");
    std::vector<uint8_t> buffer(1460);
    for (auto _ : state) {
        rewind(out);
        std::thread send([&] {
            for (const std::vector<uint8_t>& file : files)
                for (size_t sent = 0; sent < file.size();) {
                    const ssize_t n = ::send(sender, file.data() + sent, file.size() - sent, 0);
                    if (n <= 0) return;
                    sent += (size_t)n;
                }
        });
        size_t total = 0;
        while (total < bytes) {
            const ssize_t n = recv(receiver, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            fwrite(buffer.data(), 1, (size_t)n, out);
            total += (size_t)n;
        }
        send.join();
    }
    fclose(out);
    close(sender);
    close(receiver);
}
