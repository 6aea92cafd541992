// MapFrameBench.cpp: one frame of the map (MapUpdate and MapRender) with 2,000 props in view, and
// MapQueryAltitude at points inside the map. No standard component does either job, so each stands beside
// its target ("no peer"): a frame within 2 ms; a query within 20 ns over the terrain's own altitude query.
// For scale, not as peers and without a ratio, the same layers' calls made directly (the map's share of
// the frame is the difference) and the terrain's own query at the same points (the base of the query's
// target) are measured too, labelled "ours, for scale"; the map's query prints its excess over the
// terrain's beside the target of 20 ns and whether it is met.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/MapQuery.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned PROPS = 2000;
constexpr float HALF = 3072;

struct World;
World& TheWorld();

struct World {
    World() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000); // the models' animation reads the context's clock
        MapLoad(u"(null)", 0, nullptr, nullptr); // 6,144 units square, the real terrain
        MapContext* map = MapGetContext();
        // 2,000 props spread over the map in front of the camera, each its own model.
        std::mt19937 random(61);
        std::uniform_real_distribution<float> x(-HALF, HALF), y(-HALF, HALF);
        for (unsigned i = 0; i < PROPS; ++i) {
            const PropRecord record = {0, {x(random), y(random), 0}, {0, 0, -1}, {0, 1, 0}, 1, 60, 0, 0};
            PropsAdd(map->props, record, u"Bench\\prop.mdl");
        }
        MathVec3 direction;
        for (unsigned i = 0; i < 3; ++i) Frame(&direction); // models made, the grid cast
        // The map, device and context go before the process's own teardown checks its idle work.
        std::atexit([] {
            World& world = TheWorld();
            MapUnload();
            HandleClose(world.device);
            PropContextSet(nullptr);
            PropContextDestroy(world.context);
        });
    }
    void Frame(MathVec3* direction) {
        MapUpdate(1 / 60.0f, eye, target, {0, 0, -1}, direction);
        models.Trim(0);
        unsigned clear;
        uint32_t colour;
        MapRender(1 / 60.0f, &models, nullptr, &clear, &colour);
        DdiRecordClearCalls();
    }
    HGrDevice device;
    PropContext* context;
    MathVec3 eye = {0, -2500, -1500}, target = {0, 0, 0};
    TArray<HGrModel> models;
};


World& TheWorld() {
    static World s_world;
    return s_world;
}

void BM_MapFrame(benchmark::State& state) {
    World& world = TheWorld();
    MathVec3 direction;
    for (auto _ : state) {
        world.Frame(&direction);
        benchmark::DoNotOptimize(world.models.Count());
    }
    state.counters["models"] = (double)world.models.Count();
    state.counters["target_us"] = 2000;
    state.SetLabel("no peer");
}

// The layers' main calls of a frame made directly, without the map's frame around them.
void BM_LayersDirect(benchmark::State& state) {
    World& world = TheWorld();
    MapContext* map = MapGetContext();
    const MathVec3 view = {0, 2500, 1500};
    uint32_t frame = 0;
    for (auto _ : state) {
        int changed, below;
        MapVisUpdate(world.eye.x, world.eye.y, world.eye.z, 0, &changed, &below);
        EnvUpdate(map->environment, map->water, 1 / 60.0f, world.target, view);
        TrnSetCamera(map->terrain, world.eye, view, 1);
        const uint32_t* const bitmaps[2] = {MapVisGetLevel(0, 3, nullptr), MapVisGetLevel(1, 3, nullptr)};
        PrUpdateView(map->props, world.eye, world.target, 30000, bitmaps);
        world.models.Trim(0);
        PrRender(map->props, 0, 1 / 60.0f, ++frame, &world.models, nullptr);
        uint32_t rows[25];
        MapFrameTerrainRows(0, rows);
        TrnGetModels(map->terrain, rows, &world.models);
        DdiRecordClearCalls();
        benchmark::DoNotOptimize(world.models.Count());
    }
    state.counters["models"] = (double)world.models.Count();
    state.SetLabel("ours, for scale");
}

std::vector<MapPoint> Points() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> c(-HALF + 10, HALF - 10);
    std::vector<MapPoint> points;
    for (unsigned i = 0; i < 1024; ++i) points.push_back({c(random), c(random), 0, 0});
    return points;
}

// Registered before the map's query, whose target it scales.
void BM_TrnQueryAltitude(benchmark::State& state) {
    TheWorld();
    TrnTerrain* terrain = MapGetContext()->terrain;
    const std::vector<MapPoint> points = Points();
    size_t i = 0;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        float altitude;
        MathVec3 normal;
        const MapPoint& p = points[i++ & 1023];
        benchmark::DoNotOptimize(TrnQueryAltitude(terrain, {p.x, p.y, 1}, &altitude, &normal));
        benchmark::DoNotOptimize(altitude);
    }
    BenchScaleRecord(state, "terrain query", clock.Seconds());
    state.SetLabel("ours, for scale");
}

void BM_MapQueryAltitude(benchmark::State& state) {
    TheWorld();
    const std::vector<MapPoint> points = Points();
    size_t i = 0;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        float altitude;
        MathVec3 normal;
        benchmark::DoNotOptimize(MapQueryAltitude(points[i++ & 1023], 1, &altitude, &normal));
        benchmark::DoNotOptimize(altitude);
    }
    BenchScaleExcessNs(state, "terrain query", clock.Seconds(), "ns_over_terrain", 20);
    state.SetLabel("no peer");
}

BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayersDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrnQueryAltitude);
BENCHMARK(BM_MapQueryAltitude);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
