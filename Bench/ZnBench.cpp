// ZnBench.cpp: zone polygons and population. The point test of a 100-vertex zone (its BSP tree) beside
// Boost.Geometry's within() on the same polygon and points; and, standing alone, the zone map's chunk
// step (the camera moves 3,072 units: strips of cells released and populated) and a 10 km jump at detail
// level 1 (every window rebuilt), over zones of ground cover, bushes and trees on a flat scripted ground.
// The props name real model files (the content pack's grass and tree) in a scratch archive, read once into
// the model file cache as a running client has them; a second chunk step names files that do not exist,
// so that every prop makes a placeholder.
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Map/Zones/Tests/ZnTestSupport.h"
#include "Engine/Map/Zones/ZnLocal.h"

#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Tools/Pack/PackZones.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const MathRect RECT = {-24576, -24576, 24576, 24576};
constexpr unsigned POINTS = 4096;

std::vector<MathVec2> HundredGon() {
    std::vector<MathVec2> v;
    for (unsigned k = 0; k < 100; ++k) {
        const float a = -(float)k * 6.2831855f / 100; // clockwise: the inside on the right of each edge
        const float r = 1500 + 400 * sinf(7 * a) + 150 * cosf(3 * a);
        v.push_back({r * cosf(a), r * sinf(a)});
    }
    return v;
}

std::vector<MathVec2> Points() {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coord(-2200, 2200);
    std::vector<MathVec2> points(POINTS);
    for (MathVec2& p : points) p = {coord(random), coord(random)};
    return points;
}

void BM_ZnPointInZone(benchmark::State& state) {
    Zones* zones = ZnCreate(RECT, 0);
    const std::vector<MathVec2> v = HundredGon();
    const ZnZone* zone = ZnZoneCreate(zones, nullptr, (unsigned)v.size(), v.data(), 0, 0, -1, nullptr, RECT);
    const std::vector<MathVec2> points = Points();
    unsigned i = 0, inside = 0;
    for (auto _ : state) {
        inside += ZnZonePointInside(zones->set, zone, points[i]);
        i = (i + 1) & (POINTS - 1);
    }
    benchmark::DoNotOptimize(inside);
    ZnDestroy(zones);
}
BENCHMARK(BM_ZnPointInZone);

void BM_BoostWithin(benchmark::State& state) {
    typedef boost::geometry::model::d2::point_xy<float> Point;
    boost::geometry::model::polygon<Point> polygon;
    for (const MathVec2& p : HundredGon()) boost::geometry::append(polygon.outer(), Point(p.x, p.y));
    boost::geometry::correct(polygon);
    std::vector<Point> points;
    for (const MathVec2& p : Points()) points.push_back(Point(p.x, p.y));
    unsigned i = 0, inside = 0;
    for (auto _ : state) {
        inside += boost::geometry::within(points[i], polygon);
        i = (i + 1) & (POINTS - 1);
    }
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_BoostWithin);

// ---- Population ----

// Ground cover, bushes and trees over most of the map, as separate zones of a grid.
Zones* LoadFixture(const TArray<wchar>& names) {
    MapDescZones desc;
    MapDescZoneDef def;
    def.id = 1;
    def.layers = {ZnTestLayer(5, 0.3f, 0), ZnTestLayer(20, 0.2f, 1), ZnTestLayer(200, 0.5f, 0)};
    desc.defs = {def};
    desc.cover = {{0, 2}, {1, 2}};
    for (int y = -4; y < 4; ++y)
        for (int x = -4; x < 4; ++x) {
            MapDescZone zone;
            zone.defId = 1;
            zone.seed = (uint8_t)(x * 8 + y);
            zone.heightCode = 34078;
            const float x0 = (float)x * 6000 + 100, y0 = (float)y * 6000 + 100;
            zone.vertices = {{x0, y0}, {x0 + 500, y0 + 5600}, {x0 + 5800, y0 + 5500}, {x0 + 5300, y0 - 50}};
            desc.zones.push_back(zone);
        }
    const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, desc);
    TArray<uint8_t> bloated;
    ZnBloat(RECT, 0, (unsigned)stripped.size(), stripped.data(), &bloated);
    return ZnLoad(RECT, 0, bloated.Count(), bloated.Ptr(), &names);
}

constexpr uint32_t MAP_ID = 7000;

TArray<wchar> NameList(const std::vector<std::u16string>& names) {
    TArray<wchar> list;
    for (const std::u16string& name : names) list.Add(name.c_str(), (unsigned)name.size() + 1);
    list.Add(0);
    return list;
}

std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

struct Population {
    Population() {
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000); // the models read the context's clock
        g_znTerrain = ZN_TEST_FLAT_TERRAIN;
        ZnSetDetailLevel(1);
        std::string error;
        if (!PackFixtureMap(world.archive, MAP_ID, &error)) abort();
        // Ground cover names the grass, bushes and trees name the tree.
        const std::u16string grass = IdPath(MAP_ID + PACK_ZONE_GRASS), tree = IdPath(MAP_ID + PACK_ZONE_TREE);
        files = NameList({grass, grass, tree, tree, tree, tree});
        placeholders = NameList({u"grass0", u"grass1", u"bush0", u"bush1", u"tree0", u"tree1"});
    }
    MdlBenchWorld world{"ZnBench"};
    TArray<wchar> files, placeholders;
};
Population& ThePopulation() {
    static Population s_population; // closed at exit: the archive must be
    return s_population;
}

bool NoModelFile(const wchar*, uint32_t*, TArray<uint8_t>*) {
    return false;
}

void ChunkStep(benchmark::State& state, const TArray<wchar>& names) {
    Zones* zones = LoadFixture(names);
    ZnUpdate(zones, {0, 0, -300}, {0, 500, 0});
    float x = 0;
    for (auto _ : state) {
        x = x == 0 ? 3072.0f : 0.0f; // one map chunk east, then back
        ZnUpdate(zones, {x, 0, -300}, {x, 500, 0});
    }
    ZnDestroy(zones);
}

void BM_ZnChunkStep(benchmark::State& state) {
    ChunkStep(state, ThePopulation().files);
}
BENCHMARK(BM_ZnChunkStep)->Unit(benchmark::kMillisecond);

void BM_ZnChunkStepPlaceholders(benchmark::State& state) {
    Population& population = ThePopulation();
    const FZnReadModel saved = g_znReadModel;
    g_znReadModel = NoModelFile;
    ChunkStep(state, population.placeholders);
    g_znReadModel = saved;
}
BENCHMARK(BM_ZnChunkStepPlaceholders)->Unit(benchmark::kMillisecond);

void BM_ZnJump10km(benchmark::State& state) {
    Zones* zones = LoadFixture(ThePopulation().files);
    ZnUpdate(zones, {0, 0, -300}, {0, 500, 0});
    float x = 0;
    for (auto _ : state) {
        x = x == 0 ? 10000.0f : 0.0f;
        ZnUpdate(zones, {x, 0, -300}, {x, 500, 0});
    }
    ZnDestroy(zones);
}
BENCHMARK(BM_ZnJump10km)->Unit(benchmark::kMillisecond);

const BenchPair PAIRS[] = {{"BM_ZnPointInZone", "BM_BoostWithin"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
