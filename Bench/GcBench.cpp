// GcBench.cpp: the account-server client against its loopback peer: one transaction's round trip (encrypted
// TCP, the reply read on the client's I/O thread and handled on the game thread) beside the same bytes
// enciphered with OpenSSL's RC4 over a plain loopback TCP connection, read on a reader thread and handed to
// the measuring thread; and a login with 50 characters (no standard peer does a login; its figure stands
// beside its target of 5 ms, labelled "no peer").
#include "Bench/BenchLoopback.h"
#include "Bench/BenchRatio.h"
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Peers/PeerAuth.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

void NoIdle(FExeIdleProc) {}
void NoQuit() {}
void NoSleep(unsigned) {}
uint64_t Counter() {
    return 1000000;
}
const EvtHooks STAND_IN_HOOKS = {NoIdle, NoIdle, NoQuit, NoSleep, Counter};

unsigned s_records17;
unsigned s_records14;
EventContext* s_context;
uint32_t s_port;

void Keep(const EventHdr*, const void* data) {
    const EventPostHead* head = (const EventPostHead*)data;
    s_records17 += head->type == 17;
    s_records14 += head->type == 14;
}

void Start(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    GcInitialize(s_port);
    EventRegisterHandler(EVENT_POSTED, Keep, 0);
}

// The client context, driven by hand on a fake clock, with the peer on 127.0.0.1 and a fresh archive.
class CClient {
public:
    explicit CClient(unsigned characters) {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        PeerAuthAccount account = {};
        memset(account.userId, 1, 16);
        memset(account.token, 2, 16);
        account.loginName = u"bench@example.org";
        for (unsigned i = 0; i < characters; ++i) {
            const std::string name = "Hero " + std::to_string(i);
            account.characters.push_back({std::u16string(name.begin(), name.end()), {}, 0, {1, 2, 3}});
        }
        account.gameServer.family = NET_ADDR_FAMILY_INET;
        const PeerAuthOptions options = {7, 99};
        m_peer = PeerAuthCreate(&m_material, &account, &options);
        const PeerEntry entry = PeerAuthEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        s_port = PeerListenerPort(m_listener);
        char folder[] = "/tmp/GcBench.XXXXXX";
        if (!mkdtemp(folder)) abort();
        m_folder = folder;
        const std::string path = m_folder + "/Vq.dat";
        const std::u16string wide(path.begin(), path.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(m_archive);
        EvtTestSetHooks(&STAND_IN_HOOKS);
        PlatGamepadSetFake(&m_pads);
        const std::string port = std::to_string(s_port);
        const std::u16string server = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
        GcSetAuthServer(server.c_str());
        EventContextCreate(Start, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
    }
    ~CClient() {
        Call([] { GcShutdown(); });
        EventPostQuit();
        for (unsigned i = 0; i < 8 && EvtTestContextCount(); ++i) Pump();
        EvtTestReset();
        PeerListenerWaitClosed(m_listener, PeerListenerAccepted(m_listener), 10000);
        PeerListenerDestroy(m_listener);
        PeerAuthDestroy(m_peer);
        EvtTestSetHooks(nullptr);
        PlatGamepadSetFake(nullptr);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    template <class F> void Call(F call) {
        PropContextSet(s_context->property);
        call();
        PropContextSet(nullptr);
    }
    void Pump() {
        m_tick.Advance(1);
        Call([] { GcSetFlushInterval(0); });
        EventScheduler(ExeGetMs(), 1);
    }
    template <class F> void PumpUntil(F done) {
        while (!done()) Pump();
    }

private:
    CFakeTick m_tick{30000};
    PeerKeyMaterial m_material;
    PeerAuth* m_peer;
    PeerListener* m_listener;
    std::string m_folder;
    HArchive m_archive;
    CPlatGamepadFake m_pads;
};

void BM_GcTransactionRoundTrip(benchmark::State& state) {
    CClient client(0);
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
    CClient client(50);
    const uint8_t userId[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t token[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    s_records14 = 0;
    client.Call([&] { GcLoginOnToken(userId, token); });
    client.PumpUntil([] { return s_records14 == 1; });
    for (auto _ : state) {
        const unsigned before = s_records14;
        client.Call([&] { GcLoginOnToken(userId, token); });
        client.PumpUntil([&] { return s_records14 > before; });
    }
    state.counters["target_ms"] = 5;
    state.SetLabel("no peer");
}
BENCHMARK(BM_GcLoginFiftyCharacters)->UseRealTime()->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_GcTransactionRoundTrip/real_time", "BM_Rc4TcpRoundTrip/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
