// CpsDataBench.cpp: the composite data file and texture cache beside their peers: CpsDataLoad of a 1 MiB data
// file from the archive beside memcpy of the same bytes, and texture cache hits beside std::unordered_map
// lookups of the same keys (each hit hands out a duplicated handle, which the caller closes, in both).
#include "Bench/BenchRatio.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/Data/CpsData.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t CPS_BENCH_FILE = 13290;
constexpr size_t CPS_BENCH_BYTES = 1u << 20;
constexpr unsigned CPS_BENCH_KEYS = 1024;
constexpr uint32_t CPS_BENCH_FIRST_TEXTURE = 400000;

// A data file of at least 1 MiB: three race groups with lists, then records of one to eleven files each.
PackCpsDesc CpsBenchDesc() {
    PackCpsDesc desc;
    desc.raceGroups = 3;
    desc.lists.resize(3 * 11 * 20);
    std::mt19937 random(5);
    for (std::vector<uint16_t>& list : desc.lists)
        for (unsigned i = random() % 4; i > 0; --i) list.push_back((uint16_t)(1 + random() % 30000));
    size_t bytes = 1 + 3 * 11 * 20 * 2;
    for (const std::vector<uint16_t>& list : desc.lists) bytes += list.size() * 2;
    while (bytes < CPS_BENCH_BYTES || desc.records.size() < 30001) {
        PackCpsRecord record;
        record.type = PackCpsType(random() % 20, random() % 11);
        const unsigned files = 1 + random() % 11;
        for (unsigned k = 0; k < files; ++k) record.file[random() % 11] = 100000 + (uint32_t)(random() % 1000000);
        bytes += 4;
        for (uint32_t file : record.file) bytes += file ? 4 : 0;
        desc.records.push_back(record);
    }
    return desc;
}

struct CpsBenchData {
    std::string folder;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    std::vector<uint8_t> file;
    unsigned records = 0;
    std::vector<uint32_t> keys; // texture file ids in a shuffled order
    std::unordered_map<uint32_t, HGrTexture> peer;

    CpsBenchData() {
        char name[] = "/tmp/CpsDataBench.XXXXXX";
        if (!mkdtemp(name)) abort();
        folder = name;
        const std::string path = folder + "/Bench.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                              nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        const PackCpsDesc desc = CpsBenchDesc();
        records = (unsigned)desc.records.size();
        file = PackCpsDataFile(desc);
        HFile out = FileOpenId(nullptr, CPS_BENCH_FILE, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
        // The cache's entries (files not in the archive: the textures wait for them) and the peer's map of
        // the same textures.
        for (unsigned i = 0; i < CPS_BENCH_KEYS; ++i) keys.push_back(CPS_BENCH_FIRST_TEXTURE + 2 * i);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(9));
        for (uint32_t key : keys) {
            uint32_t interim = 0;
            peer[key] = CpsCacheGetTexture(key, CPS_CACHE_FULL, &interim);
        }
    }
    ~CpsBenchData() {
        for (auto& entry : peer) HandleClose(entry.second);
        CpsCacheFlush();
        CpsDataClear();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

CpsBenchData& CpsBench() {
    static CpsBenchData s_data;
    return s_data;
}

void BM_CpsDataLoad(benchmark::State& state) {
    CpsBenchData& data = CpsBench();
    for (auto _ : state) {
        if (!CpsDataLoad(CPS_BENCH_FILE)) state.SkipWithError("the data file did not load");
    }
    if (CpsDataGetRecordCount() != data.records) state.SkipWithError("the record count differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.file.size());
}
BENCHMARK(BM_CpsDataLoad)->Unit(benchmark::kMicrosecond);

// The parse alone, from the bytes in memory (what CpsDataLoad does after the archive read).
void BM_CpsDataLoadMemory(benchmark::State& state) {
    CpsBenchData& data = CpsBench();
    for (auto _ : state) {
        if (!CpsDataLoadMemory(data.file.data(), (unsigned)data.file.size()))
            state.SkipWithError("the data file did not load");
    }
    if (CpsDataGetRecordCount() != data.records) state.SkipWithError("the record count differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.file.size());
}
BENCHMARK(BM_CpsDataLoadMemory)->Unit(benchmark::kMicrosecond);

void BM_CpsDataMemcpy(benchmark::State& state) {
    CpsBenchData& data = CpsBench();
    std::vector<uint8_t> copy(data.file.size());
    for (auto _ : state) {
        memcpy(copy.data(), data.file.data(), data.file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    if (copy != data.file) state.SkipWithError("the copy differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.file.size());
}
BENCHMARK(BM_CpsDataMemcpy)->Unit(benchmark::kMicrosecond);

void BM_CpsCacheGetTextureHit(benchmark::State& state) {
    CpsBenchData& data = CpsBench();
    size_t at = 0;
    for (auto _ : state) {
        uint32_t interim = 0;
        HGrTexture texture = CpsCacheGetTexture(data.keys[at], CPS_CACHE_FULL, &interim);
        benchmark::DoNotOptimize(texture);
        HandleClose(texture);
        at = (at + 1) % data.keys.size();
    }
    // The same answers: each key's texture is the one the peer's map holds.
    for (uint32_t key : data.keys) {
        uint32_t interim = 0;
        HGrTexture texture = CpsCacheGetTexture(key, CPS_CACHE_FULL, &interim);
        if (GrTextureGetDdiId(texture) != GrTextureGetDdiId(data.peer[key])) state.SkipWithError("answers differ");
        HandleClose(texture);
    }
    if (CpsCacheGetCount() != CPS_BENCH_KEYS) state.SkipWithError("the cache grew");
}
BENCHMARK(BM_CpsCacheGetTextureHit);

void BM_UnorderedMapHit(benchmark::State& state) {
    CpsBenchData& data = CpsBench();
    size_t at = 0;
    for (auto _ : state) {
        const auto found = data.peer.find(data.keys[at]);
        HGrTexture texture = found == data.peer.end() ? nullptr : HandleCast<HGrTexture>(HandleDuplicate(found->second));
        benchmark::DoNotOptimize(texture);
        HandleClose(texture);
        at = (at + 1) % data.keys.size();
    }
}
BENCHMARK(BM_UnorderedMapHit);

const BenchPair s_cpsBenchPairs[] = {
    {"BM_CpsDataLoad", "BM_CpsDataMemcpy"},
    {"BM_CpsDataLoadMemory", "BM_CpsDataMemcpy"},
    {"BM_CpsCacheGetTextureHit", "BM_UnorderedMapHit"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_cpsBenchPairs)
