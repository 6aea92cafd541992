// The profiler server with loopback clients on the fake clock: ticks, subscriptions and their intervals,
// the CPU and DSP-graph packets byte for byte, the default port, and clients dropped for bad requests.
#include "Smx/src/SmxProfile.h"

#include "Platform/Clock/PlatClockFake.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxSystem.h"

#include "SmxDspTestUnits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

// A port nobody listens on right now, picked by the system.
unsigned FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    // The port stays 0, which makes bind choose a free one; getsockname then reads the number
    // back, and the socket is closed so that the profiler can bind it.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

uint32_t PacketU32(const std::string& b, size_t at) {
    // Low byte first. The cast to uint8_t comes before widening because a signed char of 0xFF
    // would otherwise turn into 0xFFFFFFFF and spoil the other bytes.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Builds a 12-byte header, with the size in bytes 0 to 3, the kind in 8, the sub-kind in 9 and the
// rest zero. The size isn't checked against the body, which lets a test send a false one.
std::string Packet(uint32_t size, uint8_t kind, uint8_t subKind, const std::string& body) {
    std::string p(12, '\0');
    for (int i = 0; i < 4; ++i) p[i] = char(size >> (8 * i));
    p[8] = char(kind);
    p[9] = char(subKind);
    return p + body;
}

std::string Subscription(uint8_t kind, uint32_t interval) {
    // Six body bytes, the kind, a zero and the interval with its low byte first, make 18 with the
    // header; an interval of 1000 goes out as E8 03 00 00.
    std::string body = {char(kind), 0};
    for (int i = 0; i < 4; ++i) body += char(interval >> (8 * i));
    return Packet(18, PROFILE_KIND_SUBSCRIBE, 0, body);
}

// Owns one loopback connection. connect returns once the listening socket has queued the
// connection, so a client can be built before the server accepts it in a later step.
struct Client {
    int fd = -1;
    explicit Client(unsigned port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Client() { close(fd); }
    // MSG_NOSIGNAL keeps a write to a connection the server has closed from ending the test
    // process with SIGPIPE.
    void send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What has arrived so far; "<closed>" once the server closed the connection.
    std::string take() {
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero is an orderly close; an error such as a reset counts as closed too. Bytes
            // received before it are kept in front of the marker.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return out + "<closed>";
            if (n < 0) return out;
            out.append(buffer, size_t(n));
        }
    }
};

// Packets of a byte run, by kind.
std::vector<std::string> Split(const std::string& bytes) {
    std::vector<std::string> out;
    for (size_t at = 0; at + 12 <= bytes.size();) {
        const uint32_t size = PacketU32(bytes, at);
        // A size of 0 would loop forever, and a packet cut off at the end is left out. A trailing
        // "<closed>" is 8 bytes, too short for a header, so it ends the loop.
        if (size < 12 || at + size > bytes.size()) break;
        out.push_back(bytes.substr(at, size));
        at += size;
    }
    return out;
}

struct ProfileFixture : SmxTest::GraphFixture {
    unsigned port = 0;
    void SetUp() override {
        GraphFixture::SetUp();
        logSetHandler(Quiet);
        PlatClockFakeStart(0xFFFFF000u, 0); // near the wrap of the tick
        port = FreePort();
        ASSERT_EQ(createProfiler(port), RESULT_OK);
    }
    void TearDown() override {
        releaseProfiler();
        PlatClockFakeStop();
        logSetHandler(nullptr);
        system.dspHead = nullptr;
        GraphFixture::TearDown();
    }
    // One update after ms of the fake clock.
    void step(unsigned ms) {
        PlatClockFakeAdvance(ms);
        updateProfiler(&system, ms);
    }
};

TEST_F(ProfileFixture, TicksEveryFiftyMillisecondsFromTheFirstUpdate) {
    ASSERT_EQ(registerCPUProbe(), RESULT_OK);
    EXPECT_EQ(profilerPort(), port);
    Client client(port);
    step(0); // the first update ticks at once: the client is accepted
    client.send(Subscription(PROFILE_KIND_CPU, 1));
    step(50); // the subscription is read after the probes ran
    EXPECT_EQ(client.take(), "");
    step(50);
    std::vector<std::string> packets = Split(client.take());
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), PROFILE_CPU_PACKET_BYTES);
    EXPECT_EQ(PacketU32(packets[0], 0), PROFILE_CPU_PACKET_BYTES);
    EXPECT_EQ(PacketU32(packets[0], 4), 100u); // milliseconds since the profiler started
    // The length is given because the literal holds zero bytes, at which the string would
    // otherwise end after one character.
    EXPECT_EQ(packets[0].substr(8, 4), std::string("\x03\x00\x00\x00", 4));
    // Time adds up over updates: 20 + 29 leaves 49, and the 1 ms below completes the 50.
    step(20);
    step(29); // 49 ms: no tick
    EXPECT_EQ(client.take(), "");
    step(1);
    EXPECT_EQ(Split(client.take()).size(), 1u);
}

TEST_F(ProfileFixture, IntervalsLimitPacketsAndZeroUnsubscribes) {
    ASSERT_EQ(registerDSPProbe(), RESULT_OK);
    ASSERT_EQ(registerCPUProbe(), RESULT_OK);
    system.dspHead = root;
    Client client(port);
    step(0);
    client.send(Subscription(PROFILE_KIND_CPU, 1000));
    step(50);
    int cpu = 0, other = 0;
    // 100 ticks of 50 ms are 5000 ms, room for five packets 1000 ms apart, or four if the last
    // falls just outside.
    for (int i = 0; i < 100; ++i) { // 5 s
        step(50);
        for (const std::string& p : Split(client.take())) (p[8] == PROFILE_KIND_CPU ? cpu : other)++;
    }
    EXPECT_GE(cpu, 4);
    EXPECT_LE(cpu, 5);
    EXPECT_EQ(other, 0);
    client.send(Subscription(PROFILE_KIND_CPU, 0));
    step(50);
    // Probes run before requests are read, so a last packet may still have gone out in that tick;
    // it is thrown away before 40 silent ticks, twice the old interval.
    client.take();
    for (int i = 0; i < 40; ++i) step(50);
    EXPECT_EQ(client.take(), "");
}

TEST_F(ProfileFixture, TheDspGraphListsASharedUnitTwiceWithOneIdentifier) {
    ASSERT_EQ(registerDSPProbe(), RESULT_OK);
    DSPFilter* a = make(nullptr, 0);
    DSPFilter* b = make(nullptr, 0);
    DSPFilter* shared = source(1);
    root->addInputNow(a, false, nullptr, nullptr, true);
    root->addInputNow(b, false, nullptr, nullptr, true);
    a->addInputNow(shared, false, nullptr, nullptr, true);
    b->addInputNow(shared, false, nullptr, nullptr, true);
    // An inactive unit is still listed, with its flag at 0, and its inputs are followed as well.
    b->clearFlag(DSP_FLAG_ACTIVE);
    system.dspHead = root;
    Client client(port);
    step(0);
    client.send(Subscription(PROFILE_KIND_DSP, 1));
    step(50);
    step(50);
    const std::vector<std::string> packets = Split(client.take());
    ASSERT_EQ(packets.size(), 1u);
    const std::string& p = packets[0];
    ASSERT_EQ(p.size(), 12u + 5 * PROFILE_DSP_RECORD_BYTES);
    EXPECT_EQ(p[8], char(PROFILE_KIND_DSP));
    struct Expected {
        DSPI* unit;
        uint32_t inputs;
        char active;
        uint32_t level;
    };
    // Depth first, input 0 first; the shared unit's inputs are walked once.
    const Expected records[] = {
        {root, 2, 1, 0}, {a, 1, 1, 1}, {shared, 0, 1, 2}, {b, 1, 0, 1}, {shared, 0, 1, 2}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const size_t at = 12 + size_t(i) * PROFILE_DSP_RECORD_BYTES;
        EXPECT_EQ(PacketU32(p, at), records[i].unit->profileId);
        EXPECT_NE(records[i].unit->profileId, 0u);
        // The name fills 32 bytes, 9 characters and 23 zeros. The one-byte flag at 40 leaves the
        // level at the odd offset 41.
        EXPECT_EQ(p.substr(at + 4, 32), std::string("test unit") + std::string(23, '\0'));
        EXPECT_EQ(PacketU32(p, at + 36), records[i].inputs);
        EXPECT_EQ(p[at + 40], records[i].active);
        EXPECT_EQ(PacketU32(p, at + 41), records[i].level);
    }
    EXPECT_NE(root->profileId, a->profileId);
    EXPECT_NE(a->profileId, shared->profileId);
}

TEST_F(ProfileFixture, BadRequestsDropOnlyTheirClient) {
    ASSERT_EQ(registerCPUProbe(), RESULT_OK);
    Client good(port), huge(port), slow(port);
    step(0);
    step(50);
    step(50); // one accepted a tick
    good.send(Subscription(PROFILE_KIND_CPU, 1));
    // The header alone condemns this one: 20000 is refused at the next tick without waiting for
    // the body.
    huge.send(Packet(20000, PROFILE_KIND_SUBSCRIBE, 0, std::string(100, 'x')));
    // 22 of the promised 100 bytes are sent. First read at the next tick, the request is 50 ms old
    // a tick later and still allowed, then 110 ms old after the step of 60.
    slow.send(Packet(100, PROFILE_KIND_SUBSCRIBE, 0, std::string(10, 'x'))); // its body stops here
    step(50);
    EXPECT_EQ(huge.take(), "<closed>");
    step(50);
    EXPECT_EQ(slow.take(), "");
    step(60); // more than 100 ms since its request began
    EXPECT_EQ(slow.take(), "<closed>");
    const std::string got = good.take();
    EXPECT_GE(Split(got).size(), 2u);
    EXPECT_EQ(got.find("<closed>"), std::string::npos);
    Packet(0, 0, 0, ""); // (the size field of a packet shorter than its header is refused the same way)
    Client tiny(port);
    step(50);
    tiny.send(Packet(5, PROFILE_KIND_SUBSCRIBE, 0, ""));
    step(50);
    EXPECT_EQ(tiny.take(), "<closed>");
}

// No fixture here, because its SetUp would already have a profiler running on another port.
TEST(SmxProfiler, ListensOn9264WithoutAPortAndOnlyOnce) {
    logSetHandler(Quiet);
    EXPECT_EQ(updateProfiler(nullptr, 50), RESULT_NOT_STARTED);
    ASSERT_EQ(createProfiler(0), RESULT_OK);
    EXPECT_EQ(profilerPort(), PROFILE_DEFAULT_PORT);
    // The port asked for is ignored while a profiler runs, and this call has to be matched by a
    // release of its own: the first release leaves the port as it is, the second sets it to 0.
    ASSERT_EQ(createProfiler(1234), RESULT_OK); // a second system shares it
    EXPECT_EQ(profilerPort(), PROFILE_DEFAULT_PORT);
    releaseProfiler();
    EXPECT_EQ(profilerPort(), PROFILE_DEFAULT_PORT);
    releaseProfiler();
    EXPECT_EQ(profilerPort(), 0u);
    logSetHandler(nullptr);
}

} // namespace
