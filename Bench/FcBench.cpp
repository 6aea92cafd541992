// FcBench.cpp: files from the test file server on 127.0.0.1 through the file client's protocol, checked and
// written to a file, and through the whole file client (tasks, protocol, check, archive work) into an
// archive, each beside the same bytes read from a plain loopback socket into a file; and loading and
// expanding a dependency table of 100,000 entries (its target: 20 ms).
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Bench/BenchLoopback.h"
#include "Bench/BenchRatio.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Net/PlatResolverFake.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times the file client at two levels and a dependency table on its own. Content makes
// pseudo-random files from a seed, and a local peer serves them. In the first benchmark OnFile
// unpacks, checks and writes each file, then counts it in s_received under s_lock, while the
// benchmark waits on s_changed. In the second the client fills an archive and the benchmark polls
// the task until it is complete. s_out must be open before requests go out, and s_peerPort set
// before PeerOverride is asked. An iteration moves 16 files of 1 MiB, 16,777,216 bytes.
constexpr unsigned FILES = 16;
constexpr unsigned FILE_BYTES = 1 << 20;

// With BENCH_DIR unset the path falls back to the current directory: "FcBench.out" becomes
// "./FcBench.out".
std::string OutPath(const char* name) {
    const char* base = getenv("BENCH_DIR");
    return std::string(base ? base : ".") + "/" + name;
}

// ---- Through the file client ----

std::mutex s_lock;
std::condition_variable s_changed;
// Files of the current iteration that passed their check; it starts again from 0 before each batch
// of requests.
unsigned s_received;
FILE* s_out;

// Owns data and frees it once it is unpacked. A file counts only if it decompresses and its check
// word, taken over the unpacked bytes, matches. The write comes before the count, so when the
// waiter sees 16, the bytes of those files have been handed to s_out.
bool OnFile(uint32_t fileId, uint32_t checkWord, uint32_t outputBytes, uint32_t compressedBytes,
            uint8_t* data) {
    std::vector<uint8_t> output(outputBytes);
    const bool ok = CmpDecompress(output.data(), outputBytes, data, compressedBytes, nullptr, 0) &&
                    PeerFileCheckWord(fileId, output.data(), outputBytes) == checkWord;
    MemFree(data);
    fwrite(output.data(), 1, output.size(), s_out);
    std::lock_guard<std::mutex> guard(s_lock);
    s_received += ok;
    s_changed.notify_all();
    return true;
}

const FcSrvClientProcs s_procs = {nullptr, OnFile, nullptr};

// The same seed gives the same bytes, so the peer and the plain socket can serve equal files. Each
// step keeps the top 8 bits of the 32-bit state, because the low bits of such a generator repeat
// after short periods (the lowest byte after 256 steps).
std::vector<uint8_t> Content(uint32_t seed) {
    std::vector<uint8_t> bytes(FILE_BYTES);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) b = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

void BM_FcReceive(benchmark::State& state) {
    PeerFileOptions options = {};
    PeerFile* peer = PeerFileCreate(&options);
    for (uint32_t id = 1; id <= FILES; ++id) {
        const std::vector<uint8_t> bytes = Content(id);
        PeerFileAdd(peer, id, bytes.data(), (unsigned)bytes.size());
    }
    FcSrvTestReset();
    FcSrvSetClientProcs(&s_procs);
    NetAddr addr = {};
    addr.family = NET_ADDR_FAMILY_INET;
    addr.addr = htonl(INADDR_LOOPBACK);
    NetAddrSetPort(PeerFilePort(peer), &addr);
    // Connecting happens before the timed loop: the benchmark yields until the state is connected,
    // so the figure covers requests and transfer only.
    FcSrvLock();
    FcSrvAdd(&addr, 0);
    FcSrvConnect(0);
    FcSrvUnlock();
    while (FcSrvGetState() != FILECLI_STATE_CONNECTED) std::this_thread::yield();
    s_out = fopen(OutPath("FcBench.out").c_str(), "wb");
    for (auto _ : state) {
        // Rewinding makes every iteration overwrite the same 16 MiB instead of growing the file.
        s_received = 0;
        rewind(s_out);
        // Two words per file, the id and a 0. Ids run from 1 to 16 as they were added to the peer:
        // i = 2 puts id 3 in entries[4].
        uint32_t entries[2 * FILES];
        for (uint32_t i = 0; i < FILES; ++i) {
            entries[2 * i] = i + 1;
            entries[2 * i + 1] = 0;
        }
        FcSrvSetOutstanding(true);
        FcSrvLock();
        FcSrvSendRequests(FILES, entries);
        FcSrvUnlock();
        std::unique_lock<std::mutex> guard(s_lock);
        s_changed.wait(guard, [] { return s_received == FILES; });
        FcSrvSetOutstanding(false);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FILES * FILE_BYTES);
    // The client is shut down before s_out is closed, since OnFile writes to it.
    FcSrvShutdown();
    FcSrvTestReset();
    PeerFileDestroy(peer);
    fclose(s_out);
}

// ---- Through the file client into an archive ----

constexpr uint32_t BASE_FIRST = 0x10000;
constexpr uint32_t FILE_FIRST = 0x200000;
constexpr uint32_t TABLE_FILE = 0x1100;
unsigned s_peerPort;

// Searching backwards from position 0 can match only at the start, which makes this a prefix test:
// "File1.x" is sent to the peer, "File2.x" returns false and leaves addr untouched.
bool PeerOverride(const wchar* name, NetAddr* addr, unsigned) {
    if (std::u16string(name).rfind(u"File1.", 0) != 0) return false;
    *addr = {};
    addr->family = NET_ADDR_FAMILY_INET;
    addr->addr = htonl(INADDR_LOOPBACK);
    NetAddrSetPort(s_peerPort, addr);
    return true;
}

void WriteFile(HArchive archive, uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenId(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

void BM_FcReceiveToArchive(benchmark::State& state) {
    CPlatResolverFake resolver; // only "File1" leads anywhere: to the peer
    PeerFileOptions options = {};
    options.depFileId = TABLE_FILE;
    PeerFile* peer = PeerFileCreate(&options);
    s_peerPort = PeerFilePort(peer);
    // A leading 0 word, then file id, base id and a closing 0 for each file, with no dependencies
    // between: 1 + 16 * 3 = 49 words, or 196 bytes.
    std::vector<uint32_t> table = {0}, bases;
    for (uint32_t i = 0; i < FILES; ++i) {
        const std::vector<uint8_t> bytes = Content(i + 1);
        PeerFileAdd(peer, FILE_FIRST + i, bytes.data(), (unsigned)bytes.size());
        table.insert(table.end(), {FILE_FIRST + i, BASE_FIRST + i, 0});
        bases.push_back(BASE_FIRST + i);
    }
    // Words are stored lowest byte first whatever the host's order: 0x200000 becomes 00 00 20 00.
    std::vector<uint8_t> tableBytes(table.size() * 4);
    for (size_t i = 0; i < table.size(); ++i)
        for (unsigned k = 0; k < 4; ++k) tableBytes[4 * i + k] = (uint8_t)(table[i] >> (8 * k));
    const std::string path = OutPath("FcBench.dat");
    // An archive left by an earlier run is removed, so that its files cannot stand in for
    // downloads.
    remove(path.c_str());
    wchar widePath[MAX_PATH];
    StrFromUtf8(widePath, path.c_str(), MAX_PATH);
    HArchive archive = ArchiveOpen(widePath, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ArchiveSetDefault(archive);
    // The table is written and linked, and the host override set, before the archive is attached
    // to the client.
    WriteFile(archive, TABLE_FILE, tableBytes);
    ExeFileArchiveLink(ExeFileAsArchive(ArchiveGetManager((HHandle)archive)), FC_BASE_DEP_TABLE, TABLE_FILE);
    FcSrvSetHostOverride(PeerOverride);
    FcAttachArchive(archive, nullptr, 0);
    for (auto _ : state) {
        // Both the downloaded file and the one made from it are deleted, untimed, so that each
        // iteration has to fetch and build them again.
        state.PauseTiming();
        for (uint32_t i = 0; i < FILES; ++i) {
            FileDelete(archive, FILE_FIRST + i);
            FileDelete(archive, BASE_FIRST + i);
        }
        state.ResumeTiming();
        const uint32_t task = FcRequestFiles(bases.data(), FILES, 2);
        // The poll sleeps 200 microseconds at a time, so an iteration can read longer than the
        // work took by about one sleep.
        while (FcGetTaskState(task) != FILECLI_STATE_COMPLETE)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FILES * FILE_BYTES);
    FcShutdown();
    FcSrvSetHostOverride(nullptr);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    PeerFileDestroy(peer);
}

// ---- A plain loopback socket ----

void BM_RawLoopbackToFile(benchmark::State& state) {
    // Seeds 1 to 16, as in the two benchmarks above, made before anything is timed.
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t id = 1; id <= FILES; ++id) files.push_back(Content(id));
    BenchLoopbackToFile(state, files, OutPath("FcBenchRaw.out"));
    state.SetBytesProcessed((int64_t)state.iterations() * FILES * FILE_BYTES);
}

// ---- Dependency table ----

std::vector<uint8_t> TableOf(unsigned entries) {
    // Same layout as the archive's table, but with 0 to 3 dependency words before the closing 0 of
    // an entry.
    std::vector<uint32_t> words = {0};
    uint32_t x = 12345;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t base = 0x10000 + i;
        words.push_back(0x1000000 + i);
        words.push_back(base);
        // The top two bits give the count. Entry 0 has no earlier entry to name, and the test also
        // keeps the remainder below from dividing by 0. Since x % i is less than i, a dependency
        // points backwards and the table has no cycles.
        const unsigned deps = i ? (x = x * 1103515245u + 12345u) >> 30 : 0; // 0 to 3, on earlier entries
        for (unsigned k = 0; k < deps; ++k)
            words.push_back(0x10000 + ((x = x * 1103515245u + 12345u) >> 8) % i);
        words.push_back(0);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (unsigned k = 0; k < 4; ++k) bytes[4 * i + k] = (uint8_t)(words[i] >> (8 * k));
    return bytes;
}

// The work set is handed to every sort by address and freed once after the loop, whereas pairs is
// built anew each time, so its allocations are part of the figure.
void BM_FcDepLoadAndSort(benchmark::State& state) {
    const std::vector<uint8_t> table = TableOf((unsigned)state.range(0));
    FcDepWorkSet* work = nullptr;
    for (auto _ : state) {
        FcDepLoad((unsigned)table.size(), table.data());
        std::vector<FcDepPair> pairs;
        FcDepGetAll(&pairs);
        FcDepSort(&pairs, &work, false);
        benchmark::DoNotOptimize(pairs.data());
    }
    FcDepSortFree(work);
    FcDepReleaseAll();
}

} // namespace

// Wall time is measured because the benchmark thread mostly waits; its own processor time would
// miss the transfer. The table benchmark works without such waits and keeps the default.
BENCHMARK(BM_FcReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FcReceiveToArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoopbackToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FcDepLoadAndSort)->Arg(100000)->Unit(benchmark::kMillisecond);

// Names must match the registered ones exactly, including the "/real_time" that UseRealTime
// appends.
static const BenchPair s_pairs[] = {
    {"BM_FcReceive/real_time", "BM_RawLoopbackToFile/real_time"},
    {"BM_FcReceiveToArchive/real_time", "BM_RawLoopbackToFile/real_time"},
};
BENCH_MAIN_WITH_RATIOS(s_pairs)
