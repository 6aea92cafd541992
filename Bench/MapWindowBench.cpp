// MapWindowBench.cpp: the map and observer windows' per-frame and per-change work on the recording back end,
// with no public peer: the image sets of 200 location tags rebuilt (target 1 ms); a map window's prepare for
// an observer with 300 map markers and 200 agent dots (target 0.5 ms); the observer's game list of 100 games
// rebuilt (target 5 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/Game/Map/MapLayer.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/Game/Observe/ObGameCard.h"
#include "Vq/Ui/Game/Observe/ObGameList.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

void BM_LocationTagImages(benchmark::State& state) {
    // 200 missions over the six worlds, of every kind, with completion bits and factions drawn at random.
    std::mt19937 random(9);
    std::vector<LocationTagInput> inputs(200);
    for (uint32_t m = 0; m < inputs.size(); ++m) {
        LocationTagInput& in = inputs[m];
        in = {};
        in.mission = m * 4 + 1;
        in.world = random() % 6;
        in.tagType = random() % 20;
        in.flags = random() % 16 == 0 ? LOCATION_FLAG_STATE : 0;
        in.partyMode = random() & 1;
        in.sa = random() & 1, in.sb = random() & 1, in.sc = random() & 1, in.sd = random() & 1;
        in.faction = random() % 3 == 2 ? LOCATION_FACTION_NONE : random() & 1;
    }
    std::vector<std::vector<ImageToken>> sets(inputs.size());
    bool zoomedOut = false;
    for (auto _ : state) {
        zoomedOut = !zoomedOut; // the world map's zoom toggles every tag
        for (size_t i = 0; i < inputs.size(); ++i) {
            inputs[i].zoomedOut = zoomedOut;
            GmMapCtlLocationBuildImageSet(inputs[i], &sets[i]);
        }
        benchmark::DoNotOptimize(sets.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)inputs.size());
}
BENCHMARK(BM_LocationTagImages)->Unit(benchmark::kMicrosecond);

MapWindowCalls QuietWindowCalls() {
    MapWindowCalls c = {};
    c.isDeveloper = [] { return 0u; };
    c.sendMapClick = [](MathVec2) {};
    c.leadsNpcParty = [] { return false; };
    c.activeQuestMarker = [](uint32_t*, MathVec2*) { return false; };
    c.cameraView = [](MathVec3* eye, MathVec3* target) {
        *eye = {4800, 4800, 0};
        *target = {4900, 4900, 0};
    };
    return c;
}

void BM_MapWindowPrepare(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("MapWindowBench"); // the art files absent, as before their download
    // An observer's map of 9,600 world units a side (100 map units), 300 markers on it, all shown, and 200
    // agents of the seven groups, the first of them the focus.
    auto world = std::make_unique<GmMapTestWorld>();
    world->observer = 1;
    world->mission = 5;
    world->Place(5, 1, 0, 0).rect2 = {0, 0, 100, 100};
    world->worlds[1].pixelWidth = world->worlds[1].pixelHeight = 1000;
    std::mt19937 random(4);
    for (uint32_t id = 1; id <= 300; ++id)
        world->AddMarker(id, (float)(random() % 9600), (float)(random() % 9600), 1, 1000 + id % 7);
    static const uint32_t masks[7] = {0xfc0008, 0x140900, 0x40001, 0x1f8d0, 0x1f808, 0x5f900, 0x801};
    for (uint32_t a = 1; a <= 200; ++a)
        world->agents.push_back(
            {a, masks[a % 7], {(float)(random() % 9600), (float)(random() % 9600)}, 0xFF000000u | (uint32_t)random()});
    world->focus = 1;
    world->focusPosition = world->agents[0].point;
    const MapWindowCalls calls = QuietWindowCalls();
    MapWindowSetCallsForTest(&calls);
    const uint32_t frame = FrameCreate(0, 0, 0, MapWindowProc, 0, nullptr);
    MapWindowState* s = MapWindowGetState(frame);
    s->width = s->camera->width = 400;
    s->height = s->camera->height = 400;
    MapWindowPrepare(s, 1.0f / 60); // the marker pages built once
    float x = 4800;
    for (auto _ : state) {
        x = x > 6000 ? 4800 : x + 20; // the focus walks, so the camera follows
        world->focusPosition = {x, 4800};
        MapWindowPrepare(s, 1.0f / 60);
        benchmark::DoNotOptimize(s->arrowPoint);
    }
    state.counters["dots"] = s->agentLayer ? (double)((MapAgentLayer*)s->agentLayer)->agents.size() : 0;
    FrameDestroy(frame);
    MapWindowSetCallsForTest(nullptr);
}
BENCHMARK(BM_MapWindowPrepare)->Unit(benchmark::kMicrosecond);

void BM_ObserveListRebuild(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("ObserveListBench");
    PrefResetForTest();
    PrefSeams seams = PrefQuietSeams();
    seams.localCopyPath = u"ObserveListBenchMissing.dat";
    PrefSetSeams(&seams);
    PrInitialize();
    // 100 games over every type and a few events, two teams each.
    static std::vector<MissionCliObserveData> games(100);
    for (uint32_t i = 0; i < games.size(); ++i) {
        MissionCliObserveData& g = games[i];
        g = {};
        g.gameKey = i + 1;
        g.value4 = i % 10;
        g.value5 = i % 10 == 0 ? i % 30 : 0;
        g.minutes = (i * 7) % 90;
        g.teamCount = 2;
        g.teams[0].name = u"Red";
        g.teams[1].name = u"Blue";
    }
    ObGameCardCalls card = {[](uint32_t, ObGameCardGame*) { return false; }, [](uint32_t) { return 0u; }};
    ObGameCardSetCallsForTest(&card);
    const uint32_t list = FrameCreate(0, 0, 0, ObGameListProc, 0, nullptr);
    for (auto _ : state) {
        FrameSendMsg(list, OB_LIST_MSG_CLEAR, 0, nullptr);
        for (const MissionCliObserveData& g : games) FrameSendMsg(list, OB_LIST_MSG_ADD, (uintptr_t)&g, nullptr);
        uint32_t first = 0;
        FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, 0, &first);
        benchmark::DoNotOptimize(first);
    }
    FrameDestroy(list);
    ObGameCardSetCallsForTest(nullptr);
    PrefResetForTest();
    PrefSetSeams(nullptr);
}
BENCHMARK(BM_ObserveListRebuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
