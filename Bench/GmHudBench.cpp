// GmHudBench.cpp: the game view's HUD on the recording back end: making it (all children, the dialogs to
// reopen, the customisable windows' placements and masks) under a view, target 5 ms, and one show-type change
// over codes 10 to 146 (the cinematic start's reason set or cleared on every child), target 50 us; both timed
// as game-thread CPU beside their targets. No peer: no standard component builds this HUD.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiRecord.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double GM_HUD_BENCH_CREATE_TARGET_MS = 5;
constexpr double GM_HUD_BENCH_SHOW_TARGET_US = 50;
constexpr unsigned GM_HUD_BENCH_CHILDREN = 28; // the desktop playing HUD (27) and the reopened minions

// The world of a player in an explorable map, with every remembered dialog hidden but the party minions.
void GmHudBenchCalls() {
    GmCalls calls = GmDefaultCalls();
    calls.mapKind = [] { return 1u; };
    calls.isObserver = [] { return 0u; };
    calls.playerId = [] { return 1u; };
    calls.controlledAgent = [] { return 1u; };
    calls.clientFeature = [](unsigned) { return 0u; };
    calls.prefFlag = [](uint32_t) { return 1u; };
    calls.keyName = [](uint32_t) { return (const wchar*)u""; };
    GmSetCallsForTest(&calls);
    GmHudCalls hud = GmHudDefaultCalls();
    hud.startMenuAvailable = [](uint32_t) { return true; };
    hud.startMenuOnBar = [](uint32_t) { return false; };
    hud.district = [](GmHudDistrict* out) { *out = {0, 7, 0, (uint32_t)-1}; };
    hud.chapter5Mission = [] { return false; };
    hud.bagInSlot = [](uint32_t) { return false; };
    hud.commandLineFlag = [](uint32_t) { return false; };
    GmHudSetCallsForTest(&hud);
}

struct GmHudBenchWorld {
    // The controls' art and the dialog chrome are read from the default archive of a scratch installation.
    CUiBenchFolder folder{"GmHudBench", {}, false};
    HGrDevice device;
    CBenchFrameSystem* system;
    PropContext* context;
    PropContext* before;
    uint32_t view = 0;
    GmHudBenchWorld() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        GrDeviceSetCurrent(device);
        system = new CBenchFrameSystem(device);
        context = UiBenchPassContext();
        before = PropContextGet();
        if (!context) return;
        PropContextSet(context);
        static const bool prefsReady = (PrInitialize(), true);
        benchmark::DoNotOptimize(prefsReady);
        GmHudBenchCalls();
        view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
        FrameSetRect(view, {0, 0}, {1024, 768});
    }
    ~GmHudBenchWorld() {
        if (context) {
            FrameDestroy(view);
            GmHudSetCallsForTest(nullptr);
            GmSetCallsForTest(nullptr);
        }
        PropContextSet(before);
        delete system;
    }
    unsigned Children() const {
        unsigned count = 0;
        for (uint32_t c = FrameGetRelated(view, FRAME_REL_CHILD_FIRST, 0); c;
             c = FrameGetRelated(view, FRAME_REL_CHILD_NEXT, c))
            ++count;
        return count;
    }
};

void BM_GmHudCreate(benchmark::State& state) {
    GmHudBenchWorld world;
    if (!world.context) return state.SkipWithError("no pass reached a frame");
    PrWindow minions = {1, 0, 0, 0, 0};
    PrSetWindow(96, &minions);
    unsigned children = 0;
    for (auto _ : state) {
        const CBenchCpuClock clock;
        GmViewHudReset(world.view);
        GmViewCreateHud(world.view);
        GmViewDialogsRestore(world.view);
        GmViewHudApplyAllWindowPrefs(world.view);
        state.SetIterationTime(clock.Seconds());
        children = world.Children();
        FrameDestroyChildren(world.view);
    }
    if (children < GM_HUD_BENCH_CHILDREN || !GmViewGetShowMask(GM_HUD_TRADE_BUTTON))
        return state.SkipWithError("the HUD was not made");
    state.counters["children"] = children;
    state.counters["target_ms"] = GM_HUD_BENCH_CREATE_TARGET_MS;
    state.SetLabel("no peer");
}
BENCHMARK(BM_GmHudCreate)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GmHudShowTypeChange(benchmark::State& state) {
    GmHudBenchWorld world;
    if (!world.context) return state.SkipWithError("no pass reached a frame");
    GmViewHudReset(world.view);
    GmViewCreateHud(world.view);
    bool shown = false;
    for (auto _ : state) {
        const CBenchCpuClock clock;
        GmViewSetAllShown(world.view, GM_SHOW_TYPE_CINEMATIC, shown);
        state.SetIterationTime(clock.Seconds());
        shown = !shown;
    }
    // Every child of 10..146 follows the change.
    GmViewSetAllShown(world.view, GM_SHOW_TYPE_CINEMATIC, false);
    const bool hid = !FrameIsShown(FrameGetChild(world.view, GM_HUD_CHAT));
    GmViewSetAllShown(world.view, GM_SHOW_TYPE_CINEMATIC, true);
    if (!hid || !FrameIsShown(FrameGetChild(world.view, GM_HUD_CHAT)))
        return state.SkipWithError("the chat did not follow the cinematic reason");
    state.counters["target_us"] = GM_HUD_BENCH_SHOW_TARGET_US;
    state.SetLabel("no peer");
}
BENCHMARK(BM_GmHudShowTypeChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
