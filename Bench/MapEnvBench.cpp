// MapEnvBench.cpp: the environment blend with 500 placed environments, the viewer walking across the map,
// beside a plain loop that weighs every environment at the same points and sums the same sections; and the
// water update with an unchanged technique.
#include "Bench/BenchRatio.h"
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr unsigned ENVIRONMENTS = 500;
constexpr float HALF = 24576;
const MathRect RECT = {-HALF, -HALF, HALF, HALF};

struct EnvWorld {
    CEnvironment* env;
    MapDescEnvironment desc;
    std::vector<MathVec2> path; // the viewer's points, visited in turn
    EnvWorld() {
        std::mt19937 random(59);
        std::uniform_int_distribution<int32_t> position(-20000, 20000);
        std::uniform_int_distribution<uint32_t> radius(500, 4000);
        for (unsigned i = 0; i < 8; ++i) {
            MapDescEnvHaze haze;
            haze.start = 1000 + 500 * i;
            desc.haze.push_back(haze);
        }
        for (unsigned i = 0; i < ENVIRONMENTS; ++i) {
            MapDescEnvRow row;
            row.x = position(random), row.y = position(random);
            row.outer = radius(random);
            row.inner = row.outer / 2;
            row.index[2] = (uint16_t)(1 + i % 8);
            desc.rows.push_back(row);
        }
        const MapBytes bytes = MapWriteEnvironment(desc);
        env = EnvLoad(RECT, (unsigned)bytes.size(), bytes.data(), nullptr, nullptr);
        for (unsigned i = 0; i < 1024; ++i) path.push_back({(float)position(random), (float)position(random)});
    }
};

EnvWorld& World() {
    static EnvWorld s_world;
    return s_world;
}

void BM_EnvUpdate(benchmark::State& state) {
    EnvWorld& world = World();
    size_t at = 0;
    for (auto _ : state) {
        const MathVec2& p = world.path[at++ & 1023];
        EnvUpdate(world.env, nullptr, 0.016f, {p.x, p.y, 0}, {0, 1, 0});
        benchmark::DoNotOptimize(world.env->current.haze.hazeStart);
    }
}

// Every environment weighed at the point, and the haze section summed, as a blend without the partition.
void BM_EnvPlainLoop(benchmark::State& state) {
    EnvWorld& world = World();
    size_t at = 0;
    for (auto _ : state) {
        const MathVec2& p = world.path[at++ & 1023];
        float total = 0, hazeStart = 0, hazeEnd = 0;
        for (const MapDescEnvRow& row : world.desc.rows) {
            const float dx = p.x - (float)row.x, dy = p.y - (float)row.y, s = dx * dx + dy * dy;
            const float outer = (float)row.outer * (float)row.outer, inner = (float)row.inner * (float)row.inner;
            if (outer < s) continue;
            const float w = s < inner ? 1.0f : (outer - s) / (outer - inner);
            const MapDescEnvHaze& haze = world.desc.haze[row.index[2]];
            total += w;
            hazeStart += w * (float)haze.start;
            hazeEnd += w * (float)haze.end;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(hazeStart + hazeEnd);
    }
}

uint32_t AllCaps(unsigned metric) {
    return metric == 19 ? 0x2108000u : metric == 25 ? 0x10000000u : metric == 10 ? 1280u : 720u;
}
unsigned Accept(unsigned) {
    return 1;
}

void BM_MapWaterUpdate(benchmark::State& state) {
    g_mapWaterDevice = {AllCaps, Accept};
    MapWater* water = MapWaterCreate();
    uint32_t reflection = 0;
    MapWaterUpdate(water, 0.016f, MapWaterGetDefaultParams(), &reflection);
    for (auto _ : state) {
        MapWaterUpdate(water, 0.016f, MapWaterGetDefaultParams(), &reflection);
        benchmark::DoNotOptimize(water->height);
    }
    MapWaterDestroy(water);
}

} // namespace

BENCHMARK(BM_EnvUpdate);
BENCHMARK(BM_EnvPlainLoop);
BENCHMARK(BM_MapWaterUpdate);

static const BenchPair s_pairs[] = {{"BM_EnvUpdate", "BM_EnvPlainLoop"}};
BENCH_MAIN_WITH_RATIOS(s_pairs);
