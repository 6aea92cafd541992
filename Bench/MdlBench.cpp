// MdlBench.cpp: loading 1,000 expanded model files (about 10 MB) from the archive into their skeleton and
// geometry records and deleting them again, beside glibc's memcpy of the same bytes; and making and releasing
// an instance of a cached model, beside the graphics core making and releasing a model of the same geoset.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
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
    MdlBenchWorld world{"MdlBench"};
    std::vector<std::u16string> names;
    std::vector<uint8_t> bytes; // every model's file, back to back
    size_t total = 0;

    Fixture() {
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

// The records stay cached between iterations, as they do while a game runs.
void BM_ModelCreate(benchmark::State& state) {
    Fixture& fixture = Shared();
    ModelSetKeepUnusedFiles(1);
    const MathVec3 origin = {0, 0, 0};
    HandleClose(ModelCreateSimple(fixture.names[0].c_str(), &origin));
    for (auto _ : state) {
        HModel model = ModelCreateSimple(fixture.names[0].c_str(), &origin);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        GrDeviceFlush(fixture.world.device);
    }
    ModelSetKeepUnusedFiles(0);
    ModelShutdown();
}
BENCHMARK(BM_ModelCreate)->Unit(benchmark::kMicrosecond);

void BM_GrModelCreate(benchmark::State& state) {
    Fixture& fixture = Shared();
    const MathVec3 origin = {0, 0, 0};
    HModel holder = ModelCreateSimple(fixture.names[0].c_str(), &origin);
    HGrGeoset geoset = MdlInstanceFromHandle(holder, "holder")->m_geom->m_geometry.m_levelGeosets[0][0];
    const uint32_t white = 0xFFFFFFFF, color = 0xFF66667F;
    for (auto _ : state) {
        HGrMaterial material = GrMaterialCreateColor(&white);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &color);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        HandleClose(material);
        GrDeviceFlush(fixture.world.device);
    }
    HandleClose(holder);
    ModelShutdown();
}
BENCHMARK(BM_GrModelCreate)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_MdlLoad", "BM_Memcpy"}, {"BM_ModelCreate", "BM_GrModelCreate"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
