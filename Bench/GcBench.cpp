// GcBench.cpp: the account-server client against its loopback peer: one transaction's round trip beside a
// plain blocking request and reply of the same bytes over a socket pair, and a login with 50 characters
// (no standard peer does a login; its figure stands beside its target of 5 ms).
#include "Bench/BenchRatio.h"
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Net/Peers/PeerAuth.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <filesystem>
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

// The same bytes (message 23 out, message 3 back) as a blocking write and read on each side.
void BM_SocketPairRoundTrip(benchmark::State& state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair)) abort();
    std::thread server([&] {
        uint8_t request[6];
        const uint8_t reply[10] = {3, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        while (read(pair[1], request, sizeof(request)) == (ssize_t)sizeof(request))
            if (write(pair[1], reply, sizeof(reply)) != (ssize_t)sizeof(reply)) break;
    });
    const uint8_t request[6] = {23, 0, 1, 0, 0, 0};
    uint8_t reply[10];
    for (auto _ : state) {
        if (write(pair[0], request, sizeof(request)) != (ssize_t)sizeof(request)) abort();
        if (read(pair[0], reply, sizeof(reply)) != (ssize_t)sizeof(reply)) abort();
    }
    shutdown(pair[0], SHUT_RDWR);
    server.join();
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_SocketPairRoundTrip)->UseRealTime();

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
}
BENCHMARK(BM_GcLoginFiftyCharacters)->UseRealTime()->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_GcTransactionRoundTrip/real_time", "BM_SocketPairRoundTrip/real_time"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
