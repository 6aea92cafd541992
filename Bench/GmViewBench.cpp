// GmViewBench.cpp: one pass of the client's event context with the game view on the recording back end and
// 100 character views of the fixture character standing in the agent engine (the map fake): the view's
// update (the camera following the first agent, the agent views handed the camera) and time step (the agent
// views' step) in a pass of the event context, then its prepare (model time and the map's camera) and render
// (the map's models and the agents', through post-processing), timed as game-thread CPU beside its target of 1 ms. No peer: no standard
// component runs this frame.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/Tests/AvTestModules.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t GM_BENCH_MODEL_FILE = 700001;
constexpr uint32_t GM_BENCH_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr unsigned GM_BENCH_SIDE = 10; // 10 x 10 agents
constexpr unsigned GM_BENCH_AGENTS = GM_BENCH_SIDE * GM_BENCH_SIDE;
constexpr float GM_BENCH_GAP = 150;
constexpr uint32_t GM_BENCH_CONTROL_GAME_VIEW = 6;
constexpr double GM_BENCH_TARGET_MS = 1;
constexpr uint32_t GM_BENCH_FRAME_MS = 20; // past the 60 frames a second the context starts at

float AvBenchFirstX() {
    return -((float)GM_BENCH_SIDE - 1) / 2.0f * GM_BENCH_GAP;
}
float AvBenchFirstY() {
    return AvBenchFirstX();
}

void GmBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

// The scratch archive the fixture character is written into, as the default archive.
struct GmBenchArchive {
    std::string folder;
    HArchive archive = nullptr;
    GmBenchArchive() {
        const char* dir = getenv("BENCH_DIR");
        folder = std::string(dir ? dir : "/tmp") + "/GmViewBench.XXXXXX";
        if (!mkdtemp(folder.data())) abort();
        const std::string path = folder + "/Bench.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                              nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
    }
    ~GmBenchArchive() {
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void BM_GmViewFrame100(benchmark::State& state) {
    GmBenchArchive archive;
    DdiRecordInstall();
    // The model engine and the drawing ask the current device, as in the client.
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    GrDeviceSetCurrent(device);
    CBenchFrameSystem system(device);
    PropContext* context = UiBenchPassContext();
    if (!context) return state.SkipWithError("no pass reached a frame");
    PropContext* before = PropContextGet();
    PropContextSet(context);
    static const bool prefsReady = (PrInitialize(), true); // the view reads flag preferences
    benchmark::DoNotOptimize(prefsReady);
    std::string error;
    if (!PackCharacter(GM_BENCH_MODEL_FILE, &error)) return state.SkipWithError(error.c_str());
    AvTestModulesInstall();
    g_avTestModules.classData[GM_BENCH_CLASS] = {GM_BENCH_MODEL_FILE, 0, 0, 0, 0, 0, 0, 5};
    AgTestLoadWorld(GmBenchFactory);
    // A flat height grid over the map for the camera's terrain tests.
    MathRect rect;
    MapGetRect(&rect);
    const unsigned vertices = (unsigned)((rect.x1 - rect.x0) / 96) + 1;
    MapFakeSetHeights(vertices, vertices, [](unsigned, unsigned) { return 0.0f; });
    MapVisSetAllVisible();
    for (uint32_t i = 0; i < GM_BENCH_AGENTS; ++i) {
        const float x = ((float)(i % GM_BENCH_SIDE) - (GM_BENCH_SIDE - 1) / 2.0f) * GM_BENCH_GAP;
        const float y = ((float)(i / GM_BENCH_SIDE) - (GM_BENCH_SIDE - 1) / 2.0f) * GM_BENCH_GAP;
        AgTestAgentCreate(AgTestAgentInit(i + 1, x, y), false);
    }
    AgNotifyDeliver(AgContextGet());
    AvStartup();
    for (uint32_t i = 0; i < GM_BENCH_AGENTS; ++i) AvCharCreate(i + 1, GM_BENCH_CLASS);
    AvSetFocusAgent(1);
    const uint32_t view = FrameCreate(0, 0, GM_BENCH_CONTROL_GAME_VIEW, GmViewProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    PropContextSet(before);
    // Each pass 20 ms after the last, so that every one is a rendered frame with its time step.
    uint32_t now = ExeGetMs();
    for (unsigned warm = 0; warm < 10; ++warm) EventScheduler(now += GM_BENCH_FRAME_MS, 1);
    MathVec3 eye = {}, target = {};
    float fov = 0;
    PropContextSet(context);
    GmCamGetView(&eye, &target, &fov);
    PropContextSet(before);
    // The camera follows the first agent: its target lies above it.
    const bool follows =
        fov > 0 && std::fabs(target.x - AvBenchFirstX()) <= 1 && std::fabs(target.y - AvBenchFirstY()) <= 1;

    // Why prepare and render by hand: the frame system of a benchmark has no window, so its passes run the
    // update and the time step but no render event; the view's prepare and render are the same calls.
    const float seconds = GM_BENCH_FRAME_MS / 1000.0f;
    for (auto _ : state) {
        const CBenchCpuClock clock;
        EventScheduler(now += GM_BENCH_FRAME_MS, 1);
        PropContextSet(context);
        GmCamGetView(&eye, &target, &fov);
        GmCallsGet().prepareWorld(seconds, eye, target);
        GmCallsGet().drawWorld(seconds, true);
        PropContextSet(before);
        state.SetIterationTime(clock.Seconds());
    }
    PropContextSet(context);
    FrameDestroy(view);
    AvShutdown();
    MapUnload();
    AvTestModulesRemove();
    PropContextSet(before);
    if (!follows) return state.SkipWithError("the view's camera does not follow the first agent");
    state.counters["agents"] = GM_BENCH_AGENTS;
    state.counters["target_ms"] = GM_BENCH_TARGET_MS;
    state.SetLabel("no peer");
}
BENCHMARK(BM_GmViewFrame100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
