// BenchLoopback.h: the plain peer of the file-transfer benchmarks: the same files sent over one loopback TCP
// connection and written to one file as they arrive, each iteration.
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

inline void BenchLoopbackToFile(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files,
                                const std::string& outPath) {
    size_t bytes = 0;
    for (const std::vector<uint8_t>& file : files) bytes += file.size();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, (sockaddr*)&name, sizeof(name));
    listen(listener, 1);
    socklen_t length = sizeof(name);
    getsockname(listener, (sockaddr*)&name, &length);
    const int sender = socket(AF_INET, SOCK_STREAM, 0);
    connect(sender, (sockaddr*)&name, sizeof(name));
    const int receiver = accept(listener, nullptr, nullptr);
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
    close(listener);
}
