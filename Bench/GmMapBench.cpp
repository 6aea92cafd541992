// GmMapBench.cpp: the world map's drawing work. The satellite alpha update of a 512 x 512 tile from the
// exploration grid (target 1 ms; no peer: no standard encoder writes these blocks' explicit alpha from a
// neighbourhood mask); one chunk's exploration geoset (target 50 us); the map view's per-frame update and draw
// list over a world of 16 x 16 chunks, the window's 12 chunk pictures built (target 0.5 ms of CPU; the
// recording device takes no draws here); a frontier rebuild for 100 control points of two factions (target
// 50 ms).
#include "Base/Rtl/Handle.h"
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Map/GmMapExplore.h"
#include "Vq/Ui/Game/Map/GmMapFrontier.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/GmMapView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr unsigned TILE = 512, CELLS = TILE / 4;

// An exploration grid of CELLS x CELLS with explored blobs and their soft edges.
const std::vector<uint32_t>& Words() {
    static const std::vector<uint32_t> s_words = [] {
        std::mt19937 random(5);
        std::vector<uint32_t> words(CELLS * CELLS / 32);
        for (uint32_t& w : words) w = random() % 3 ? random() : 0;
        return words;
    }();
    return s_words;
}

MapExploreGrid Grid() {
    return {Words().data(), (unsigned)Words().size(), CELLS, CELLS};
}

void BM_SatelliteAlpha(benchmark::State& state) {
    const MapExploreGrid grid = Grid();
    std::vector<uint8_t> blocks((size_t)CELLS * CELLS * MAP_DXT3_BLOCK_BYTES);
    for (auto _ : state) {
        MapAlphaUpdate update;
        MapExploreAlphaUpdates(0, 0, TILE, TILE, TILE, 1, 1, &update, 1);
        MapExploreFillAlpha(grid, update, blocks.data());
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * CELLS * CELLS);
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_SatelliteAlpha)->Unit(benchmark::kMicrosecond);

void BM_ChunkGeoset(benchmark::State& state) {
    CBenchFrameSystem system;
    const MapExploreGrid grid = Grid();
    uint32_t chunk = 0;
    for (auto _ : state) {
        HGrGeoset geoset = MapBuildChunkGeoset(grid, chunk % 8, chunk / 8 % 8);
        HandleClose(geoset);
        ++chunk;
    }
}
BENCHMARK(BM_ChunkGeoset)->Unit(benchmark::kMicrosecond);

// A world of 16 x 16 chunks, 4 x 4 parchment and satellite tiles, without files, seen through a window of
// 1,600 x 1,000 units with its chunks built.
struct ViewWorld {
    ConstWorldData world = {};
    std::vector<uint8_t> chunkPicture; // one 64 x 64 TGA for every chunk
    static ViewWorld*& Current() {
        static ViewWorld* w = nullptr;
        return w;
    }
    GmMapCalls Calls() {
        GmMapCalls c = GmMapDefaultCalls();
        c.isObserver = [] { return 0u; };
        c.mapKind = [] { return 1u; };
        c.mission = [] { return (uint32_t)MISSIONS; };
        c.mapLoaded = [] { return false; };
        c.worldData = [](uint32_t) { return (const ConstWorldData*)&Current()->world; };
        c.worldMissions = [](uint32_t, unsigned* count) {
            *count = 0;
            return (const uint32_t*)nullptr;
        };
        c.chunkFile = [](uint32_t, ConstWorldCell) { return (const wchar*)u"ck"; };
        c.parchmentFile = [](uint32_t, ConstWorldCell) { return (const wchar*)nullptr; };
        c.satelliteFile = c.parchmentFile;
        c.fileOpen = [](const wchar*) { return (void*)Current(); };
        c.fileReady = [](void*) { return true; };
        c.fileLock = [](void*, unsigned* bytes) {
            *bytes = (unsigned)Current()->chunkPicture.size();
            return (const void*)Current()->chunkPicture.data();
        };
        c.fileUnlock = [](void*, const void*) {};
        c.fileClose = [](void*) {};
        c.mapDims = [] {
            static const uint32_t dims[2] = {CELLS * 2, CELLS * 2};
            return dims;
        };
        c.mapBits = [] {
            static TArray<uint32_t> bits;
            if (!bits.Count())
                for (unsigned i = 0; i < 4; ++i) bits.Add(Words().data(), (unsigned)Words().size());
            return (const TArray<uint32_t>*)&bits;
        };
        c.trailGrid = [](unsigned* columns, unsigned* rows) {
            *columns = *rows = 0;
            return (const uint16_t*)nullptr;
        };
        c.validateMaterial = [](HGrMaterial) { return true; };
        return c;
    }
};

void BM_MapViewFrame(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("GmMapBench"); // the art files absent, as before their download
    ViewWorld world;
    ViewWorld::Current() = &world;
    world.world.chunkCX = world.world.chunkCY = 16;
    world.world.parchmentCX = world.world.parchmentCY = 4;
    world.world.satelliteCX = world.world.satelliteCY = 4;
    world.world.pixelWidth = world.world.pixelHeight = 8192;
    {
        const Coord2u dims = {64, 64};
        void** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        std::fill((uint32_t*)bits[0], (uint32_t*)bits[0] + 64 * 64, 0xFF336699u);
        ImgFileData data;
        GrImageEncode(&data, u"chunk.tga", bits, nullptr, GR_FORMAT_ARGB_8888, dims, 1);
        GrImageFree(bits);
        world.chunkPicture.assign(data.Ptr(), data.Ptr() + data.Count());
    }
    const GmMapCalls calls = world.Calls();
    GmMapSetCallsForTest(&calls);
    GmMapView* view = GmMapViewCreate(0, GM_MAP_VIEW_OVERLAYS);
    GmMapViewSetTransparency(view, 1);
    GmMapViewSetDetail(view, 0.6f);
    // The window's chunks built first (one a frame), so that each measured frame draws them.
    const MathRect start = {1000, 1000, 2600, 2000};
    GmMapViewSetChunkWindow(view, start);
    GmMapViewSetVisibleRect(view, start);
    for (int i = 0; i < 64; ++i) GmMapViewUpdate(view, 1.0f / 60);
    float x = 1000;
    for (auto _ : state) {
        x = x > 1400 ? 1000 : x + 3; // within the built chunks' reach
        const MathRect rect = {x, 1000, x + 1600, 2000};
        GmMapViewSetChunkWindow(view, rect);
        GmMapViewSetVisibleRect(view, rect);
        GmMapViewSetPlayerPos(view, {x + 800, 1500});
        GmMapViewUpdate(view, 1.0f / 60);
        GmMapViewCollect(view);
        benchmark::DoNotOptimize(view->drawList.data());
    }
    unsigned built = 0;
    for (auto& entry : view->chunks) built += entry.second->model != nullptr;
    state.counters["chunks"] = built;
    GmMapViewDestroy(view);
    GmMapSetCallsForTest(nullptr);
    ViewWorld::Current() = nullptr;
}
BENCHMARK(BM_MapViewFrame)->Unit(benchmark::kMicrosecond);

void BM_FrontierRebuild(benchmark::State& state) {
    GmMapFrontier frontier;
    GmMapFrontierSetFalloff(&frontier, 20, 500, 1000, 0);
    GmMapFrontierSetCell(&frontier, 25);
    GmMapFrontierSetThresholds(&frontier, 0.17f, 0.18f);
    std::mt19937 random(3);
    // 100 held places over a world of 6,000 x 4,000 units, the west held by one faction, the east by the
    // other.
    for (uint32_t m = 0; m < 100; ++m) {
        const float px = (float)(random() % 6000), py = (float)(random() % 4000);
        const uint32_t faction = px + (float)(random() % 1500) > 3700 ? 1 : 0;
        frontier.points.push_back({m, faction, px, -py});
    }
    for (auto _ : state) {
        for (uint32_t faction = 0; faction < 2; ++faction) {
            GmMapRibbon ribbon;
            GmMapFrontierBuildRibbon(frontier, faction, 0.5f, &ribbon);
            benchmark::DoNotOptimize(ribbon.vertices.data());
        }
    }
}
BENCHMARK(BM_FrontierRebuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
