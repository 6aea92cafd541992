// MdlBloatBench.cpp: the expansion of a delivered model file (four 100 x 100 grid geosets with packed normals
// and texture coordinates, no reduced levels, a one-node skeleton) into its streams in a scratch archive, and
// of its geometry chunk alone in memory (the archive compresses what it stores, which the whole bloat pays
// for), each beside zlib inflating a deflated copy of the same bytes. All count the delivered bytes.
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 300;

std::vector<uint8_t> MakeGeometry() {
    MdlPackGeometry geometry; // ratios 0: no reduced levels
    constexpr unsigned n = 99;
    for (unsigned g = 0; g < 4; ++g) {
        MdlPackGeoset grid;
        for (unsigned y = 0; y <= n; ++y)
            for (unsigned x = 0; x <= n; ++x) {
                grid.positions.insert(grid.positions.end(),
                                      {float(x), float(y), 3 * std::sin(x * 0.1f + g) * std::cos(y * 0.1f)});
                grid.fractions.push_back({(uint16_t)(x * 65535 / n), (uint16_t)(y * 65535 / n)});
            }
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x < n; ++x) {
                const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                               d = uint16_t(a + n + 1);
                grid.indices.insert(grid.indices.end(), {a, b, c, a, c, d});
            }
        geometry.geosets.push_back(grid);
    }
    return MdlWritePackedGeometry(geometry);
}

struct Fixture {
    MdlBenchWorld world{"MdlBloatBench"};
    std::vector<uint8_t> geometry = MakeGeometry();
    std::vector<uint8_t> file =
        MdlWritePackedContainer(2, {{3000, geometry}, {3001, MdlWritePackedSkeleton(MdlPackDesc{})}});
};

// The peer's work: inflating a deflated copy of bytes.
void Inflate(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    uLongf packedSize = compressBound(bytes.size());
    std::vector<uint8_t> packed(packedSize), out(bytes.size());
    if (compress2(packed.data(), &packedSize, bytes.data(), bytes.size(), 6) != Z_OK) abort();
    for (auto _ : state) {
        uLongf outSize = out.size();
        if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK)
            state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_MdlBloat(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        if (!MdlBloat(FILE_ID, (unsigned)f.file.size(), f.file.data(), nullptr))
            state.SkipWithError("bloat failed");
    state.SetBytesProcessed(state.iterations() * (int64_t)f.file.size());
}
BENCHMARK(BM_MdlBloat)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    Inflate(state, Shared().file);
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_MdlDecompGeometry(benchmark::State& state) {
    const std::vector<uint8_t>& geometry = Shared().geometry;
    std::vector<uint8_t> out;
    uint32_t classFlags = 0;
    const char* why = nullptr;
    for (auto _ : state)
        if (!MdlDecompGeometry(geometry.data(), geometry.size(), &out, &classFlags, &why))
            state.SkipWithError("expansion failed");
    state.SetBytesProcessed(state.iterations() * (int64_t)geometry.size());
}
BENCHMARK(BM_MdlDecompGeometry)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateGeometry(benchmark::State& state) {
    Inflate(state, Shared().geometry);
}
BENCHMARK(BM_ZlibInflateGeometry)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_MdlBloat", "BM_ZlibInflate"},
                             {"BM_MdlDecompGeometry", "BM_ZlibInflateGeometry"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
