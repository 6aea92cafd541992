// SmxProfileFuzz.cpp: made-up client requests sent to the sound library's profiler server over loopback:
// sizes, kinds, subscriptions and requests cut short. The server must keep serving (and drop the client
// at worst) on every input.
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxProfile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

using namespace Smx;

namespace {

void Quiet(const char*) {}

unsigned Start() {
    logSetHandler(Quiet);
    // The system picks a free port, which the profiler then takes.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    if (createProfiler(ntohs(a.sin_port)) != RESULT_OK || registerCPUProbe() != RESULT_OK) __builtin_trap();
    return ntohs(a.sin_port);
}

} // namespace

int SmxProfileFuzzOneInput(const uint8_t* data, size_t size) {
    static const unsigned port = Start();
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) __builtin_trap();
    updateProfiler(nullptr, PROFILE_TICK_MS); // accepted
    if (size) send(client, data, size, MSG_NOSIGNAL);
    for (int i = 0; i < 3; ++i) updateProfiler(nullptr, PROFILE_TICK_MS);
    close(client);
    updateProfiler(nullptr, PROFILE_TICK_MS); // the closed client is dropped
    if (profilerPort() != port) __builtin_trap();
    return 0;
}
