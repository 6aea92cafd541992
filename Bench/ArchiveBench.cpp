// ArchiveBench.cpp: 10,000 small files (1 to 64 KiB, slices of text and machine code) written into the
// local archive and flushed, then read back. The archive's files are stored compressed (as the front end
// writes them) or as they are (as downloads of stream 255 are). Counters give the bytes on disk per byte of
// content.
//
// The write peer packs the same files back to back into one file on the same disk, each with one write
// call, then appends an index of offsets and sizes and makes it durable with one fsync of that file, as the
// archive makes its one file durable. The read peer reads one file per id from a folder, whole.
//
// Reads run with the files in the page cache (warm) and with them dropped from it first (cold). The folder
// sits in the current directory (or $BENCH_DIR), so that it lies on the disk being measured.
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Why fewer in a smoke run: three passes over 10,000 files per benchmark take minutes.
const unsigned FILES = BenchSmoke() ? 500 : 10000;
constexpr unsigned BATCH = 64; // reads opened at once before their content is locked

struct Item {
    uint32_t offset; // into the content pool
    uint32_t bytes;
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text and machine code that every Debian system carries, and the 10,000 slices of it that are the files.
struct Content {
    Bytes pool;
    std::vector<Item> items;
    uint64_t payload = 0;
    Content() {
        for (const char* name : {"GPL-3", "GFDL-1.3", "Apache-2.0", "LGPL-2.1", "Artistic", "MPL-2.0"}) {
            const Bytes text = ReadFile(std::string("/usr/share/common-licenses/") + name);
            pool.insert(pool.end(), text.begin(), text.end());
        }
        const Bytes code = ReadFile("/usr/lib/x86_64-linux-gnu/libc.so.6");
        pool.insert(pool.end(), code.begin(), code.end());
        uint32_t x = 12345;
        for (unsigned i = 0; i < FILES && pool.size() > (64u << 10); ++i) {
            x = x * 1103515245u + 12345u;
            const uint32_t bytes = 1024 + (x >> 8) % (63u << 10);
            x = x * 1103515245u + 12345u;
            const uint32_t offset = (uint32_t)(((uint64_t)x * 2654435761u) % (pool.size() - bytes));
            items.push_back({offset, bytes});
            payload += bytes;
        }
    }
};

const Content& Files() {
    static const Content s_content;
    return s_content;
}

// A fresh folder for one run, removed afterwards.
class CBenchFolder {
public:
    CBenchFolder() {
        const char* base = getenv("BENCH_DIR");
        std::string pattern = std::string(base ? base : ".") + "/ArchiveBench.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data()))
            m_native = std::filesystem::absolute(name.data()).lexically_normal().string();
    }
    ~CBenchFolder() {
        std::error_code error;
        if (!m_native.empty()) std::filesystem::remove_all(m_native, error);
    }
    bool Ok() const { return !m_native.empty(); }
    std::string Native(const std::string& rest) const { return m_native + "/" + rest; }
    std::u16string Wide(const std::string& rest) const {
        const std::string native = Native(rest);
        std::u16string wide(native.begin(), native.end());
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        return wide;
    }
    uint64_t DiskBytes(const std::string& rest) const {
        uint64_t total = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Native(rest))) {
            struct stat info = {};
            if (stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                total += (uint64_t)info.st_blocks * 512;
        }
        return total;
    }

private:
    std::string m_native;
};

// Drops the file's pages from the page cache, so that the next read goes to the disk.
void DropCache(const std::string& native) {
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Waits until every request of the I/O layer was delivered: the archive is closed and durable.
void Settle() {
    s_api.shutdown(EXE_WAIT_INFINITE);
}

void WriteArchive(const CBenchFolder& folder, unsigned flags) {
    const Content& files = Files();
    CExeArchive* archive =
        ExeFileArchiveOpen(folder.Wide("Vq.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    // One flush for the batch, as a bulk download runs.
    ExeFileArchiveSetAutoFlush(archive, false);
    for (unsigned i = 0; i < files.items.size(); ++i) {
        const Item& item = files.items[i];
        CExeArchiveFile* record = nullptr;
        ExeFileArchiveWrite(archive, i + 1, 0, files.pool.data() + item.offset, item.bytes, flags, &record);
        ExeFileArchiveClose(archive, i + 1, 0, &record);
    }
    ExeFileArchiveSetAutoFlush(archive, true);
    ExeFileArchiveRelease(archive);
    Settle();
}

void BM_ArchiveWrite(benchmark::State& state) {
    const unsigned flags = state.range(0) ? EXE_FILE_WRITE_RAW : 0;
    uint64_t disk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CBenchFolder folder;
        if (!folder.Ok()) {
            state.SkipWithError("no folder");
            return;
        }
        state.ResumeTiming();
        WriteArchive(folder, flags);
        state.PauseTiming();
        disk = folder.DiskBytes("");
        state.ResumeTiming();
    }
    state.counters["disk_per_byte"] = (double)disk / (double)Files().payload;
    state.SetBytesProcessed((int64_t)(state.iterations() * Files().payload));
}

void BM_ArchiveRead(benchmark::State& state) {
    const Content& files = Files();
    CBenchFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("no folder");
        return;
    }
    WriteArchive(folder, state.range(0) ? EXE_FILE_WRITE_RAW : 0);
    const bool cold = state.range(1) != 0;
    uint64_t checksum = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropCache(folder.Native("Vq.dat"));
            state.ResumeTiming();
        }
        CExeArchive* archive =
            ExeFileArchiveOpen(folder.Wide("Vq.dat").c_str(), FILE_OPEN_READ, nullptr, nullptr);
        CExeArchiveFile* opened[BATCH];
        for (unsigned first = 0; first < files.items.size(); first += BATCH) {
            const unsigned end = std::min<unsigned>((unsigned)files.items.size(), first + BATCH);
            for (unsigned i = first; i < end; ++i) {
                opened[i - first] = nullptr;
                ExeFileArchiveOpenFile(archive, i + 1, 0, FILE_OPEN_READ, &opened[i - first]);
            }
            for (unsigned i = first; i < end; ++i) {
                unsigned bytes = 0;
                const uint8_t* data = (const uint8_t*)ExeFileRecordLock(opened[i - first], &bytes);
                checksum += data[bytes / 2] + bytes;
                ExeFileUnlock(data);
                ExeFileArchiveClose(archive, i + 1, 0, &opened[i - first]);
            }
        }
        ExeFileArchiveRelease(archive);
    }
    Settle();
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed((int64_t)(state.iterations() * files.payload));
}

// The read peer's folder: one file per id, written whole.
void WriteFolder(const CBenchFolder& folder) {
    const Content& files = Files();
    for (unsigned i = 0; i < files.items.size(); ++i) {
        const Item& item = files.items[i];
        const int fd = open(folder.Native(std::to_string(i + 1)).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, files.pool.data() + item.offset, item.bytes) != (ssize_t)item.bytes) abort();
        close(fd);
    }
}

// The write peer: every file written into one pack with a write call each, an index of (offset, size) at the
// end, and one fsync of the pack.
void WritePack(const CBenchFolder& folder) {
    const Content& files = Files();
    const int fd = open(folder.Native("pack").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    std::vector<Item> index;
    index.reserve(files.items.size());
    uint32_t offset = 0;
    for (const Item& item : files.items) {
        if (write(fd, files.pool.data() + item.offset, item.bytes) != (ssize_t)item.bytes) abort();
        index.push_back({offset, item.bytes});
        offset += item.bytes;
    }
    const ssize_t indexBytes = (ssize_t)(index.size() * sizeof(Item));
    if (write(fd, index.data(), (size_t)indexBytes) != indexBytes || fsync(fd) != 0) abort();
    close(fd);
}

void BM_PackWrite(benchmark::State& state) {
    uint64_t disk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CBenchFolder folder;
        if (!folder.Ok()) {
            state.SkipWithError("no folder");
            return;
        }
        state.ResumeTiming();
        WritePack(folder);
        state.PauseTiming();
        disk = folder.DiskBytes("");
        state.ResumeTiming();
    }
    state.counters["disk_per_byte"] = (double)disk / (double)Files().payload;
    state.SetBytesProcessed((int64_t)(state.iterations() * Files().payload));
}

void BM_FolderRead(benchmark::State& state) {
    const Content& files = Files();
    CBenchFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("no folder");
        return;
    }
    WriteFolder(folder);
    const bool cold = state.range(0) != 0;
    std::vector<uint8_t> buffer(64u << 10);
    uint64_t checksum = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (unsigned i = 0; i < files.items.size(); ++i) DropCache(folder.Native(std::to_string(i + 1)));
            state.ResumeTiming();
        }
        for (unsigned i = 0; i < files.items.size(); ++i) {
            const int fd = open(folder.Native(std::to_string(i + 1)).c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info = {};
            fstat(fd, &info);
            if (read(fd, buffer.data(), (size_t)info.st_size) != info.st_size) abort();
            close(fd);
            checksum += buffer[info.st_size / 2] + (uint64_t)info.st_size;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed((int64_t)(state.iterations() * files.payload));
}

} // namespace

BENCHMARK(BM_PackWrite)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveWrite)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Read: (cold); archive: (raw, cold).
BENCHMARK(BM_FolderRead)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRead)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_ArchiveWrite/0/iterations:3/real_time", "BM_PackWrite/iterations:3/real_time"},
    {"BM_ArchiveWrite/1/iterations:3/real_time", "BM_PackWrite/iterations:3/real_time"},
    {"BM_ArchiveRead/0/0/iterations:3/real_time", "BM_FolderRead/0/iterations:3/real_time"},
    {"BM_ArchiveRead/1/0/iterations:3/real_time", "BM_FolderRead/0/iterations:3/real_time"},
    {"BM_ArchiveRead/0/1/iterations:3/real_time", "BM_FolderRead/1/iterations:3/real_time"},
    {"BM_ArchiveRead/1/1/iterations:3/real_time", "BM_FolderRead/1/iterations:3/real_time"},
};

BENCH_MAIN_WITH_RATIOS(s_pairs)
