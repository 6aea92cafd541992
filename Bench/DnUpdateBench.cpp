// DnUpdateBench.cpp: the windowless start-up update of 2,000 files of 4 KiB from the test file server on
// 127.0.0.1 into the archive (target: at least 2,000 files/s), beside the same bytes read from a plain
// loopback socket into a file; and one progress reading of the tracker (target: 1 us; nothing comparable
// exists elsewhere).
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Bench/BenchLoopback.h"
#include "Bench/BenchRatio.h"
#include "Engine/Event/EventLocal.h"
#include "Net/FileCli/FcCli.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Net/PlatResolverFake.h"
#include "Vq/Const/Const.h"
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned FILES = 2000;
constexpr unsigned FILE_BYTES = 4096;
constexpr uint32_t FILE_FIRST = 0x200000;
constexpr uint32_t TABLE_FILE = 0x1100;
// Why a wall-clock bound: an update that never ends must fail the run with its state, not hang it.
constexpr auto UPDATE_BOUND = std::chrono::seconds(60);
// The client's headless poll period (MainClient's ClientHeadlessUpdatePoll).
constexpr float UPDATE_POLL_SECONDS = 0.01f;

unsigned s_peerPort;

std::string OutPath(const char* name) {
    const char* base = getenv("BENCH_DIR");
    return std::string(base ? base : ".") + "/" + name;
}

std::vector<uint8_t> Content(uint32_t seed) {
    std::vector<uint8_t> bytes(FILE_BYTES);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) b = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

bool PeerOverride(const wchar* name, NetAddr* addr, unsigned) {
    if (std::u16string(name).rfind(u"File1.", 0) != 0) return false;
    *addr = {};
    addr->family = NET_ADDR_FAMILY_INET;
    addr->addr = htonl(INADDR_LOOPBACK);
    NetAddrSetPort(s_peerPort, addr);
    return true;
}

const char* const STATE_NAMES[] = {"starting", "executable", "manifest", "patched", "done", "failed"};
static_assert(sizeof(STATE_NAMES) / sizeof(STATE_NAMES[0]) == DOWNLOAD_STATE_FAILED + 1, "a name per state");

// Error lines go to stderr, so that a run that goes wrong says why.
unsigned PrintErrorLine(unsigned severity, const wchar* text) {
    if (severity < LOG_ERROR) return 0;
    char line[3 * LOG_MAX_CHARS + 1];
    StrToUtf8(line, text, sizeof(line));
    fprintf(stderr, "DnUpdateBench: %s\n", line);
    return 0;
}

EventContext* s_context;
uint32_t s_producer;    // the bench, as the poster of the update's start
uint32_t s_updateState; // the last state polled
bool s_updateEnded;

// The headless poll as the client runs it: on the client context, every 10 ms until a final state.
void UpdatePoll(const EventHdr*, const void*) {
    s_updateState = DownloadHeadlessPoll();
    if (s_updateState >= DOWNLOAD_STATE_PATCHED) {
        s_updateEnded = true;
        return;
    }
    EventSetTimer(UPDATE_POLL_SECONDS, UpdatePoll, 0);
}

// The bench's post starts an update on the client context's pass, as the client's start does.
void UpdateBegin(const EventHdr*, const void* data) {
    EventPostHead head;
    memcpy(&head, data, sizeof(head));
    if (head.source != s_producer) return;
    DownloadAttachArchive(0, 0);
    UpdatePoll(nullptr, nullptr);
}

void Start(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    EventRegisterHandler(EVENT_POSTED, UpdateBegin, 0);
}

// The peer serving the first FILES ids of the start-up manifest, the archive holding its table, and the
// client context the update runs in, whose passes the bench thread runs.
struct UpdateSetup {
    CPlatResolverFake resolver; // only "File1" leads anywhere: to the peer
    PeerFile* peer = nullptr;
    std::vector<uint32_t> bases;

    UpdateSetup() {
        PeerFileOptions options = {};
        options.depFileId = TABLE_FILE;
        peer = PeerFileCreate(&options);
        s_peerPort = PeerFilePort(peer);
        const uint32_t* manifest = ConstManifestGet(0, nullptr);
        std::vector<uint32_t> table = {0};
        for (uint32_t i = 0; i < FILES; ++i) {
            const std::vector<uint8_t> bytes = Content(i + 1);
            PeerFileAdd(peer, FILE_FIRST + i, bytes.data(), (unsigned)bytes.size());
            table.insert(table.end(), {FILE_FIRST + i, manifest[i], 0});
            bases.push_back(manifest[i]);
        }
        std::vector<uint8_t> tableBytes(table.size() * 4);
        for (size_t i = 0; i < table.size(); ++i)
            for (unsigned k = 0; k < 4; ++k) tableBytes[4 * i + k] = (uint8_t)(table[i] >> (8 * k));
        const std::string base = OutPath("DnUpdateBench");
        remove((base + ".dat").c_str());
        wchar wide[MAX_PATH];
        StrFromUtf8(wide, base.c_str(), MAX_PATH);
        DnArchiveTestSetBase(wide);
        DnArchiveOpen(1);
        HArchive archive = DnArchiveGetInterface();
        HFile file = FileOpenId(archive, TABLE_FILE, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, tableBytes.data(), (unsigned)tableBytes.size());
        HandleClose(file);
        ExeFileArchiveLink(ExeFileAsArchive(ArchiveGetManager((HHandle)archive)), FC_BASE_DEP_TABLE,
                           TABLE_FILE);
        FcSrvSetHostOverride(PeerOverride);
        DownloadSetEnabled(1);
        EvtTestSetHooks(EvtTestWindowlessHooks());
        s_producer = EventProducerRegister(&s_context);
        EventContextCreate(Start, 0, nullptr, nullptr);
        EventScheduler(ExeGetMs(), 1);
    }
    ~UpdateSetup() {
        // The client context ends first: the file client lets go of it on the quit.
        EventPostQuit();
        for (unsigned i = 0; i < 8 && EvtTestContextCount(); ++i) EventScheduler(ExeGetMs(), 1);
        DownloadShutdown();
        DnArchiveRelease();
        EvtTestReset();
        EvtTestSetHooks(nullptr);
        FcSrvSetHostOverride(nullptr);
        DnArchiveTestSetBase(nullptr);
        EventProducerUnregister(s_producer);
        PeerFileDestroy(peer);
    }
    // One windowless update on the client context, whose passes run here with the pinned worker's short
    // naps between them, to its end or the bound: true when it ended done, else false and why.
    static bool Update(std::string* why) {
        s_updateEnded = false;
        s_updateState = DOWNLOAD_STATE_STARTING;
        EventPost(s_context, s_producer, 0, nullptr, 0);
        const auto giveUp = std::chrono::steady_clock::now() + UPDATE_BOUND;
        while (!s_updateEnded && std::chrono::steady_clock::now() < giveUp) {
            EventScheduler(ExeGetMs(), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (s_updateEnded && s_updateState == DOWNLOAD_STATE_DONE) return true;
        *why =
            s_updateEnded ? "the update ended in state " : "the update did not end within 60 s; its state: ";
        *why += STATE_NAMES[s_updateState];
        return false;
    }
    void ForgetFiles() {
        HArchive archive = DnArchiveGetInterface();
        for (uint32_t i = 0; i < FILES; ++i) {
            FileDelete(archive, FILE_FIRST + i);
            FileDelete(archive, bases[i]);
        }
    }
};

void BM_DnHeadlessUpdate(benchmark::State& state) {
    UpdateSetup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.ForgetFiles();
        state.ResumeTiming();
        std::string why;
        if (!UpdateSetup::Update(&why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * FILES);
}

void BM_RawLoopbackToFile(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t id = 1; id <= FILES; ++id) files.push_back(Content(id));
    BenchLoopbackToFile(state, files, OutPath("DnUpdateBenchRaw.out"));
    state.SetItemsProcessed((int64_t)state.iterations() * FILES);
}

// One reading of a tracker whose files arrive one by one, as the splash window and the progress log read it.
void BM_ITrackGetState(benchmark::State& state) {
    const std::string base = OutPath("DnTrackBench");
    remove((base + ".dat").c_str());
    wchar wide[MAX_PATH];
    StrFromUtf8(wide, base.c_str(), MAX_PATH);
    DnArchiveTestSetBase(wide);
    DnArchiveOpen(1); // the tracker flushes it every 5 s
    DownloadSetEnabled(1);
    ITrackBegin(0, 0);
    FcProgress progress = {};
    progress.totalFileCount = 1u << 30;
    uint32_t change = 0, percent = 0, phase = 0, bytes = 0, rate = 0;
    int32_t filesLeft = 0;
    for (auto _ : state) {
        progress.totalBytes += FILE_BYTES;
        ++progress.downloadIndex;
        ++progress.bloatIndex;
        ITrackGetState(FILECLI_STATE_CONNECTED, &progress, &change, &percent, nullptr, &phase, &bytes, &rate,
                       &filesLeft);
        benchmark::DoNotOptimize(change);
    }
    state.counters["target_ns"] = 1000;
    ITrackEnd();
    DnArchiveRelease();
    DnArchiveTestSetBase(nullptr);
}

} // namespace

BENCHMARK(BM_DnHeadlessUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoopbackToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ITrackGetState)->Unit(benchmark::kNanosecond);

static const BenchPair s_pairs[] = {
    {"BM_DnHeadlessUpdate/real_time", "BM_RawLoopbackToFile/real_time"},
};
int main(int argc, char** argv) {
    LogAddHandler(PrintErrorLine); // before any other thread exists
    return BenchMainWithRatios(argc, argv, s_pairs, sizeof(s_pairs) / sizeof(s_pairs[0]));
}
