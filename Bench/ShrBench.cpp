// ShrBench.cpp: a shore chunk step (the camera crossing into the next map chunk: the chunks leaving the
// window released, the entering ones built, one animation step) on a map with 400 coastline chains. No
// other component does this work, so the step stands beside its target of 1 ms ("no peer"). For scale, not
// as a peer and without a ratio, the same window built whole from scratch at each step, as a layer without
// the scrolling grid would ("ours, for scale").
#include "Bench/BenchRatio.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Shr.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/GrImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float SIDE = 40 * SHR_CELL_SIZE;
const MathRect RECT = {0, 0, SIDE, SIDE};

const wchar* const SURF = u"/tmp/ShrBench-surf.dds";

unsigned Accept(HGrMaterial) {
    return 1;
}

struct ShoreWorld {
    MapBytes payload;
    TArray<wchar> names;
    HGrTexture surf;
    ShoreWorld() {
        g_shrValidateMaterial = Accept;
        // A real 128 x 128 surf texture, kept loaded as a map's textures are while it is shown.
        std::vector<uint32_t> texels(128 * 128, 0x80FFFFFF);
        const void* level = texels.data();
        GrImageSaveFile(SURF, &level, nullptr, GR_FORMAT_ARGB8888, {128, 128}, 1);
        names.Add(SURF, (unsigned)std::char_traits<wchar>::length(SURF) + 1);
        names.Add(0);
        surf = GrTextureCreateFromFile(SURF, 0);
        // Islands: closed chains of 24 to 64 points, 500 to 3,000 units across.
        std::mt19937 random(131);
        std::uniform_real_distribution<float> position(2000, SIDE - 2000), size(500, 3000),
            jitter(0.8f, 1.2f);
        std::vector<MapDescShoreChain> chains;
        for (unsigned c = 0; c < 400; ++c) {
            MapDescShoreChain chain;
            chain.flags = 1;
            chain.rate = 0.5f;
            const float x = position(random), y = position(random), r = size(random);
            const unsigned count = 24 + c % 41;
            for (unsigned i = 0; i < count; ++i) {
                const float angle = 6.2831853f * (float)i / (float)count;
                chain.points.push_back(
                    {x + r * jitter(random) * cosf(angle), y + r * jitter(random) * sinf(angle)});
            }
            chains.push_back(chain);
        }
        payload = MapWriteShore(chains);
    }
    ~ShoreWorld() { HandleClose(surf); }
    Shore* Load() const { return ShrLoad(RECT, (unsigned)payload.size(), payload.data(), &names); }
};

const ShoreWorld& World() {
    static ShoreWorld s_world;
    return s_world;
}

// The camera moves east and west across one chunk border, so every step releases 10 chunks and builds 10.
void BM_ShrChunkStep(benchmark::State& state) {
    Shore* shore = World().Load();
    const float border = 20 * SHR_CELL_SIZE, y = 20.5f * SHR_CELL_SIZE;
    ShrUpdate(shore, 0.016f, 0, {border - 100, y, -500});
    unsigned step = 0;
    for (auto _ : state) {
        ShrUpdate(shore, 0.016f, 0, {border + (step++ & 1 ? -100.0f : 100.0f), y, -500});
        benchmark::DoNotOptimize(shore->active.x0);
    }
    ShrDestroy(shore);
    state.counters["target_us"] = 1000;
    state.SetLabel("no peer");
}

// The same steps with the shore read again and its window built whole (100 chunks) each time.
void BM_ShrRebuildWindow(benchmark::State& state) {
    const float border = 20 * SHR_CELL_SIZE, y = 20.5f * SHR_CELL_SIZE;
    unsigned step = 0;
    for (auto _ : state) {
        Shore* shore = World().Load();
        ShrUpdate(shore, 0.016f, 0, {border + (step++ & 1 ? -100.0f : 100.0f), y, -500});
        benchmark::DoNotOptimize(shore->active.x0);
        ShrDestroy(shore);
    }
    state.SetLabel("ours, for scale");
}

} // namespace

BENCHMARK(BM_ShrChunkStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShrRebuildWindow)->Unit(benchmark::kMicrosecond);

BENCH_MAIN_WITHOUT_PEERS()
