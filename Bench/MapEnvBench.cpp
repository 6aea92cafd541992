// MapEnvBench.cpp: the environment blend with 500 placed environments, the viewer walking across the map,
// beside a plain loop that weighs every environment at the same points and sums the same sections; and the
// water update with an unchanged technique, beside a plain function doing the same frame's work: the wave,
// the requested technique, the technique the capability bits allow, the target size and the flags.
#include "Bench/BenchRatio.h"
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
        for (unsigned i = 0; i < 1024; ++i)
            path.push_back({(float)position(random), (float)position(random)});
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
            const float outer = (float)row.outer * (float)row.outer,
                        inner = (float)row.inner * (float)row.inner;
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
unsigned Accept(MapWater*, unsigned) {
    return 1;
}

void BM_MapWaterUpdate(benchmark::State& state) {
    g_mapWaterDevice = {AllCaps, Accept};
    MapWater* water = MapWaterCreate();
    uint32_t reflection = 0;
    const MathVec3 position = {0, 0, -500}, sun = {1, 0, 0};
    MapWaterUpdate(water, 0.016f, position, sun, 0xFFFFFFFF, MapWaterGetDefaultParams(), &reflection);
    for (auto _ : state) {
        MapWaterUpdate(water, 0.016f, position, sun, 0xFFFFFFFF, MapWaterGetDefaultParams(), &reflection);
        benchmark::DoNotOptimize(water->height);
    }
    MapWaterDestroy(water);
}

// The water's frame as one straight function over the same device queries and settings: no state kept but
// the phases, the technique chosen again from the capability bits each time.
struct PlainWater {
    float phases[4] = {};
    float height = 0;
    unsigned technique = 0, width = 0, height2 = 0;
    uint32_t visible = 0, reflection = 0;
};

void PlainWaterUpdate(PlainWater* water, float elapsed, const MapWaterParams& params) {
    static const float speeds[4] = {4.586267f, 2.327106f, 0.9336085f, 0.2861196f};
    for (unsigned i = 0; i < 4; ++i) {
        water->phases[i] += elapsed * speeds[i];
        if (water->phases[i] >= 6.2831853f) water->phases[i] -= 6.2831853f;
    }
    water->height = params.waveAmplitude * 2 *
                        (0.25f * sinf(water->phases[1]) + 0.5f * sinf(water->phases[2]) +
                         0.75f * sinf(water->phases[3])) -
                    params.level;
    const unsigned requested = MapWaterRequestTechnique(params);
    const uint32_t caps = AllCaps(19);
    unsigned technique = 0;
    if (caps & MAP_WATER_CAPS_TECHNIQUES) {
        const bool programs = (caps & MAP_WATER_CAPS_PROGRAMS) && (caps & MAP_WATER_CAPS_SHADERS);
        technique = requested >= 3 && !programs ? 2 : requested;
        if (!Accept(nullptr, technique)) technique = 0;
    }
    const unsigned quality = AllCaps(25) < MAP_WATER_HIGH_QUALITY_MEMORY ? 0 : 1;
    MapWaterReflectionSize(AllCaps(10), AllCaps(11), quality, &water->width, &water->height2);
    water->technique = technique;
    const uint32_t absorption = params.absorptionColor >> 24, surface = params.surfaceColor >> 24;
    water->visible = absorption || surface;
    water->reflection = technique >= 1 && absorption && surface != 255;
}

void BM_PlainWaterUpdate(benchmark::State& state) {
    PlainWater water;
    for (auto _ : state) {
        PlainWaterUpdate(&water, 0.016f, MapWaterGetDefaultParams());
        benchmark::DoNotOptimize(water.height);
        benchmark::DoNotOptimize(water.reflection);
    }
}

} // namespace

BENCHMARK(BM_EnvUpdate);
BENCHMARK(BM_EnvPlainLoop);
BENCHMARK(BM_MapWaterUpdate);
BENCHMARK(BM_PlainWaterUpdate);

static const BenchPair s_pairs[] = {{"BM_EnvUpdate", "BM_EnvPlainLoop"},
                                    {"BM_MapWaterUpdate", "BM_PlainWaterUpdate"}};
BENCH_MAIN_WITH_RATIOS(s_pairs);
