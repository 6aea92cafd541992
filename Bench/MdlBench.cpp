// MdlBench.cpp: loading 1,000 expanded model files (about 10 MB) from the archive into their skeleton and
// geometry records and deleting them again, beside glibc's memcpy of the same bytes.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchRatio.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned MODELS = 1000;
constexpr uint32_t FIRST_ID = 1000;

struct Fixture {
    std::vector<std::u16string> names;
    std::vector<uint8_t> bytes; // every model's file, back to back
    size_t total = 0;
    HArchive archive = nullptr;
    PropContext* context = nullptr;

    Fixture() {
        const char* dir = getenv("BENCH_DIR");
        std::string folder = std::string(dir ? dir : "/tmp") + "/MdlBench.XXXXXX";
        if (!mkdtemp(folder.data())) abort();
        const std::string archivePath = folder + "/Bench.dat";
        archive = ArchiveOpen(std::u16string(archivePath.begin(), archivePath.end()).c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        MdlDesc desc;
        desc.geosets[0].vertexCount = 300;
        desc.geosets[0].indices.resize(300);
        for (uint16_t i = 0; i < 300; ++i) desc.geosets[0].indices[i] = i;
        desc.layered = {{0, 0, 0, {{}}}};
        desc.actionPoints = 4;
        desc.sequences = 4;
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        for (unsigned i = 0; i < MODELS; ++i) {
            HFile out = FileOpenId(nullptr, FIRST_ID + i, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
            FileWrite(out, file.data(), (unsigned)file.size());
            HandleClose(out);
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(FIRST_ID + i, path);
            names.push_back(path);
            bytes.insert(bytes.end(), file.begin(), file.end());
        }
        total = bytes.size();
    }
    // The archive must be closed before the process ends.
    ~Fixture() {
        MdlDeleteUnused();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_MdlLoad(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        for (const std::u16string& name : fixture.names) {
            MdlGeometryFile* geometry = nullptr;
            MdlSkeletonFile* skeleton = nullptr;
            MdlLoad(name.c_str(), &geometry, &skeleton, nullptr);
            benchmark::DoNotOptimize(geometry->m_geometry.m_geosets.data());
            MdlFileAcquire(geometry);
            MdlFileAcquire(skeleton);
            MdlFileRelease(geometry, 1);
            MdlFileRelease(skeleton, 1);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.total);
}
BENCHMARK(BM_MdlLoad)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    Fixture& fixture = Shared();
    std::vector<uint8_t> dest(fixture.total);
    for (auto _ : state) {
        memcpy(dest.data(), fixture.bytes.data(), fixture.total);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture.total);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_MdlLoad", "BM_Memcpy"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
