// ArchiveBench.cpp: 10,000 small files (1 to 64 KiB, slices of text and machine code) written into the
// local archive and flushed, then read back. The archive's files are stored compressed (as the front end
// writes them) or as they are (as downloads of stream 255 are). Counters give the bytes on disk per byte of
// content.
//
// The write peer packs the same files back to back into one file on the same disk, each with one write
// call, then appends an index of offsets and sizes and makes it durable with one fsync of that file, as the
// archive makes its one file durable. Beside the compressed archive it first compresses each file with zlib's
// raw deflate at level 6 (our compressor's peer in CompressBench: both write about the same size), keeping
// the result only where it saves at least 8 bytes, as the archive does. Both sides are read back and checked
// once, outside the timing. The read peer reads one file per id from a folder, whole.
//
// Reads run with the files in the page cache (warm) and with them dropped from it first (cold). The folder
// sits in the current directory (or $BENCH_DIR), so that it lies on the disk being measured.
//
// Targets of the reads, printed beside their figures: files stored as they are read back no slower than the
// folder's (target_ratio 1, ours / peer). Compressed files are bound by their decompression, which the
// folder's files do not need, so their target is a rate of content: 200 MB/s warm (zlib's inflate of such
// text and code runs at 180-275 MB/s here, and the archive's codec is held to zlib's time in CompressBench),
// 100 MB/s cold (that decompression plus the 0.47 of the bytes on disk read at 100 MB/s).
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Why 8: the archive keeps a compressed form only when it saves at least its 8-byte trailer.
constexpr unsigned PACK_MIN_SAVING = 8;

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

// Every file of the archive read back and compared with its content.
bool CheckArchive(const CBenchFolder& folder) {
    const Content& files = Files();
    CExeArchive* archive =
        ExeFileArchiveOpen(folder.Wide("Vq.dat").c_str(), FILE_OPEN_READ, nullptr, nullptr);
    if (!archive) return false;
    bool same = true;
    for (unsigned i = 0; i < files.items.size() && same; ++i) {
        CExeArchiveFile* record = nullptr;
        same = ExeFileArchiveOpenFile(archive, i + 1, 0, FILE_OPEN_READ, &record) && record;
        if (!same) break;
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)ExeFileRecordLock(record, &bytes);
        const Item& item = files.items[i];
        same = bytes == item.bytes && std::equal(data, data + bytes, files.pool.data() + item.offset);
        ExeFileUnlock(data);
        ExeFileArchiveClose(archive, i + 1, 0, &record);
    }
    ExeFileArchiveRelease(archive);
    Settle();
    return same;
}

void BM_ArchiveWrite(benchmark::State& state) {
    const unsigned flags = state.range(0) ? EXE_FILE_WRITE_RAW : 0;
    uint64_t disk = 0;
    bool checked = false;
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
        if (!checked && !CheckArchive(folder)) {
            state.SkipWithError("the archive does not read back its files");
            return;
        }
        checked = true;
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
    if (state.range(0))
        state.counters["target_ratio"] = 1;
    else
        state.counters["target_MBps"] = cold ? 100 : 200;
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

// A file of the pack: where it lies, its stored size and its content's size (equal when stored as it is).
struct PackEntry {
    uint32_t offset;
    uint32_t stored;
    uint32_t bytes;
};

// The compressing peer's coder: one raw-deflate stream at level 6, reset for every file.
class CPackDeflater {
public:
    CPackDeflater() {
        deflateInit2(&m_z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        m_out.resize(deflateBound(&m_z, 64u << 10));
    }
    ~CPackDeflater() { deflateEnd(&m_z); }
    // The stored form of the bytes at data: deflated where that saves enough, else the bytes themselves.
    const uint8_t* Pack(const uint8_t* data, uint32_t bytes, uint32_t* stored) {
        deflateReset(&m_z);
        m_z.next_in = (Bytef*)data;
        m_z.avail_in = bytes;
        m_z.next_out = m_out.data();
        m_z.avail_out = (uInt)m_out.size();
        if (deflate(&m_z, Z_FINISH) != Z_STREAM_END) abort();
        *stored = (uint32_t)m_z.total_out;
        if (*stored + PACK_MIN_SAVING <= bytes) return m_out.data();
        *stored = bytes;
        return data;
    }

private:
    z_stream m_z = {};
    Bytes m_out;
};

// The write peer: every file (deflated first when asked) written into one pack with a write call each, an
// index of its entries at the end, and one fsync of the pack.
void WritePack(const CBenchFolder& folder, bool compress) {
    const Content& files = Files();
    const int fd = open(folder.Native("pack").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    CPackDeflater deflater;
    std::vector<PackEntry> index;
    index.reserve(files.items.size());
    uint32_t offset = 0;
    for (const Item& item : files.items) {
        const uint8_t* data = files.pool.data() + item.offset;
        uint32_t stored = item.bytes;
        if (compress) data = deflater.Pack(data, item.bytes, &stored);
        if (write(fd, data, stored) != (ssize_t)stored) abort();
        index.push_back({offset, stored, item.bytes});
        offset += stored;
    }
    const ssize_t indexBytes = (ssize_t)(index.size() * sizeof(PackEntry));
    if (write(fd, index.data(), (size_t)indexBytes) != indexBytes || fsync(fd) != 0) abort();
    close(fd);
}

// Every file of the pack read back through its index (inflated where stored compressed) and compared.
bool CheckPack(const CBenchFolder& folder) {
    const Content& files = Files();
    const Bytes pack = ReadFile(folder.Native("pack"));
    const size_t indexBytes = files.items.size() * sizeof(PackEntry);
    if (pack.size() < indexBytes) return false;
    std::vector<PackEntry> index(files.items.size());
    memcpy(index.data(), pack.data() + pack.size() - indexBytes, indexBytes);
    Bytes out(64u << 10);
    for (unsigned i = 0; i < files.items.size(); ++i) {
        const PackEntry& entry = index[i];
        const Item& item = files.items[i];
        if (entry.bytes != item.bytes || (uint64_t)entry.offset + entry.stored > pack.size() - indexBytes)
            return false;
        const uint8_t* data = pack.data() + entry.offset;
        if (entry.stored != entry.bytes) {
            z_stream z = {};
            inflateInit2(&z, -15);
            z.next_in = (Bytef*)data;
            z.avail_in = entry.stored;
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            const int result = inflate(&z, Z_FINISH);
            const uLong bytes = z.total_out;
            inflateEnd(&z);
            if (result != Z_STREAM_END || bytes != item.bytes) return false;
            data = out.data();
        }
        if (!std::equal(data, data + item.bytes, files.pool.data() + item.offset)) return false;
    }
    return true;
}

void BM_PackWrite(benchmark::State& state) {
    const bool compress = state.range(0) == 0; // as the archive's argument: 0 compressed, 1 stored
    uint64_t disk = 0;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        CBenchFolder folder;
        if (!folder.Ok()) {
            state.SkipWithError("no folder");
            return;
        }
        state.ResumeTiming();
        WritePack(folder, compress);
        state.PauseTiming();
        disk = folder.DiskBytes("");
        if (!checked && !CheckPack(folder)) {
            state.SkipWithError("the pack does not read back its files");
            return;
        }
        checked = true;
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

// Write: (stored); 0 compresses each file.
BENCHMARK(BM_PackWrite)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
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
    {"BM_ArchiveWrite/0/iterations:3/real_time", "BM_PackWrite/0/iterations:3/real_time"},
    {"BM_ArchiveWrite/1/iterations:3/real_time", "BM_PackWrite/1/iterations:3/real_time"},
    {"BM_ArchiveRead/0/0/iterations:3/real_time", "BM_FolderRead/0/iterations:3/real_time"},
    {"BM_ArchiveRead/1/0/iterations:3/real_time", "BM_FolderRead/0/iterations:3/real_time"},
    {"BM_ArchiveRead/0/1/iterations:3/real_time", "BM_FolderRead/1/iterations:3/real_time"},
    {"BM_ArchiveRead/1/1/iterations:3/real_time", "BM_FolderRead/1/iterations:3/real_time"},
};

BENCH_MAIN_WITH_RATIOS(s_pairs)
