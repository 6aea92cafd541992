// FileBench.cpp: a sequential read of a 256 MiB file through the I/O layer (overlapped reads completing on
// the workers, and synchronous ones) beside a plain pread loop over the same file.
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads one 256 MiB file in 1 MiB steps, 256 reads per iteration, through the I/O layer and
// through pread. BenchFile makes the file on first use, ahead of the timed loop, and the
// benchmarks share it. For overlapped reads s_inFlight links the two sides: the benchmark raises
// it before issuing a read, CountDown lowers it on completion, and WaitBelow holds the benchmark
// back at the chosen depth. The layer's benchmarks close their file before they shut the workers
// down.
constexpr uint32_t CHUNK = 1u << 20;
constexpr uint64_t FILE_BYTES = 256ull << 20;
constexpr unsigned WORKERS = 4;

// The file, made once in a temporary folder that goes with the program.
class CBenchFile {
public:
    // Any failure returns early and leaves m_ok false, which the benchmarks test before they use a
    // path.
    CBenchFile() {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char folder[] = "/tmp/FileBench.XXXXXX";
        if (!mkdtemp(folder)) return;
        // Stored before the file is created, so that the destructor removes the folder even if a
        // later step fails.
        m_folder = folder;
        m_native = m_folder + "/read.dat";
        const int fd = open(m_native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        std::vector<char> chunk(CHUNK);
        for (uint64_t offset = 0; offset < FILE_BYTES; offset += CHUNK) {
            // Marks every 64th byte with the chunk's number plus i, so chunks differ: at offset 3
            // MiB, chunk[0] is 3 and chunk[64] is 67. The bytes between stay 0.
            for (uint32_t i = 0; i < CHUNK; i += 64) chunk[i] = (char)(offset >> 20) + (char)i;
            // A short write counts as failure too, so m_ok vouches for the full length.
            if (pwrite(fd, chunk.data(), CHUNK, (off_t)offset) != (ssize_t)CHUNK) {
                close(fd);
                return;
            }
        }
        close(fd);
        // Copying char by char is enough as the path is plain ASCII. The layer gets backslashes,
        // pread the native form.
        m_wide.assign(m_native.begin(), m_native.end());
        for (char16_t& ch : m_wide)
            if (ch == u'/') ch = u'\\';
        m_ok = true;
    }
    ~CBenchFile() {
        // With an error code passed in, a failed removal is reported there and not thrown out of
        // the destructor.
        std::error_code error;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    }
    bool Ok() const { return m_ok; }
    const char* Native() const { return m_native.c_str(); }
    const wchar* Wide() const { return m_wide.c_str(); }

private:
    bool m_ok = false;
    std::string m_folder, m_native;
    std::u16string m_wide;
};

// Built once on the first call and destroyed at program exit, so repeated runs do not write the
// file again.
CBenchFile& BenchFile() {
    static CBenchFile s_file;
    return s_file;
}

// Reads still out; the notify procedure counts them down.
std::atomic<uint32_t> s_inFlight{0};

void CountDown(NtFile*, unsigned, void*, void**) {
    s_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    s_inFlight.notify_one();
}

// Checks again after each wake, since a changed count may still be too high. With limit 4 it
// returns at 3 or fewer. limit must be at least 1, as an unsigned count is never below 0.
void WaitBelow(uint32_t limit) {
    for (uint32_t now = s_inFlight.load(std::memory_order_acquire); now >= limit;
         now = s_inFlight.load(std::memory_order_acquire))
        s_inFlight.wait(now, std::memory_order_acquire);
}

// On failure the run is already marked as skipped and null comes back, so callers just return. The
// processor count is set before the file is opened.
NtFile* OpenForBench(benchmark::State& state) {
    if (!BenchFile().Ok()) {
        state.SkipWithError("the 256 MiB file could not be made");
        return nullptr;
    }
    ExeTestSetProcessorCount(WORKERS / 2);
    unsigned error = 0;
    NtFile* file =
        IoFileOpen(BenchFile().Wide(), CountDown, &error, IO_FILE_OPEN_READONLY, nullptr, nullptr, nullptr);
    if (!file) state.SkipWithError("the file did not open");
    return file;
}

// Overlapped reads of 1 MiB, depth of them in flight, each into its own buffer.
void BM_FileReadLayer(benchmark::State& state) {
    NtFile* file = OpenForBench(state);
    if (!file) return;
    const uint32_t depth = (uint32_t)state.range(0);
    std::vector<std::vector<char>> buffers(depth, std::vector<char>(CHUNK));
    uint32_t last = 0;
    for (auto _ : state) {
        unsigned slot = 0;
        for (uint64_t offset = 0; offset < FILE_BYTES; offset += CHUNK) {
            WaitBelow(depth);
            // Counted before the read is issued: its completion may run first, and would otherwise
            // take the count from 0 round to 0xFFFFFFFF.
            s_inFlight.fetch_add(1, std::memory_order_acq_rel);
            last = IoFileRead(file, offset, buffers[slot].data(), CHUNK, IO_FILE_RW_NOTIFY, nullptr);
            // Buffers are used in turn: at depth 4 the slots run 0, 1, 2, 3, 0.
            slot = (slot + 1) % depth;
        }
        IoFileWaitComplete(file, last, EXE_WAIT_INFINITE);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * FILE_BYTES));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    s_api.shutdown(EXE_WAIT_INFINITE);
}

// Synchronous reads of 1 MiB: each is in place when the call returns.
void BM_FileReadLayerSync(benchmark::State& state) {
    NtFile* file = OpenForBench(state);
    if (!file) return;
    std::vector<char> buffer(CHUNK);
    uint32_t last = 0;
    for (auto _ : state) {
        // No count is kept here, because without the notify flag there is nothing to throttle: one
        // buffer serves all reads.
        for (uint64_t offset = 0; offset < FILE_BYTES; offset += CHUNK)
            last = IoFileRead(file, offset, buffer.data(), CHUNK, IO_FILE_RW_SYNC, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    IoFileWaitComplete(file, last, EXE_WAIT_INFINITE);
    state.SetBytesProcessed((int64_t)(state.iterations() * FILE_BYTES));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    s_api.shutdown(EXE_WAIT_INFINITE);
}

// The peer: pread of 1 MiB at a time on the calling thread.
void BM_PreadLoop(benchmark::State& state) {
    if (!BenchFile().Ok()) {
        state.SkipWithError("the 256 MiB file could not be made");
        return;
    }
    // Opened outside the loop, so that only the reads are timed.
    const int fd = open(BenchFile().Native(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(CHUNK);
    for (auto _ : state) {
        // FILE_BYTES is a multiple of CHUNK, so a full read is expected at each offset and a
        // shorter one is an error.
        for (uint64_t offset = 0; offset < FILE_BYTES; offset += CHUNK)
            if (pread(fd, buffer.data(), CHUNK, (off_t)offset) != (ssize_t)CHUNK)
                state.SkipWithError("pread");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * FILE_BYTES));
    close(fd);
}

} // namespace

BENCHMARK(BM_PreadLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
// The arguments are the depths, 1 and 4. Wall time is used because overlapped reads complete on
// other threads.
BENCHMARK(BM_FileReadLayer)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadLayerSync)->UseRealTime()->Unit(benchmark::kMillisecond);

// The depth is part of a benchmark's name, so each depth has its own pair against the same pread
// loop.
const BenchPair s_pairs[] = {
    {"BM_FileReadLayer/1/real_time", "BM_PreadLoop/real_time"},
    {"BM_FileReadLayer/4/real_time", "BM_PreadLoop/real_time"},
    {"BM_FileReadLayerSync/real_time", "BM_PreadLoop/real_time"},
};

BENCH_MAIN_WITH_RATIOS(s_pairs)
