// OptDlgBench.cpp: opening the options dialog in the game on the recording back end, with every page whose
// procedure is in the dialog's table: its creation and the first pass that lays it out and builds its content,
// timed as game-thread CPU (target 30 ms). The label names the pages that were present.
// No peer: no standard component builds this frame tree.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Dialog/OptDlg.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Flat art the pages draw besides the controls': the tabs and page body, the sliders, the music plug-in's
// status icon.
class COptDlgBenchFolder : public CUiBenchFolder {
public:
    COptDlgBenchFolder()
        : CUiBenchFolder("OptDlgBench",
                         {
                             {UI_CTL_ART_TAB_CHECKED, 32, 32, 0, 0},
                             {UI_CTL_ART_TAB_UNCHECKED, 32, 32, 0, 0},
                             {UI_CTL_ART_PAGE_BODY, 32, 32, 0, 0},
                             {134729, 32, 16, 0, 0},
                             {134730, 32, 32, 0, 0},
                             {153578, 128, 128, 64, 64},
                         },
                         false) {}
};

PropContext* s_optDlgBenchContext = nullptr;

template <class F> void OptDlgBenchInContext(F f) {
    PropContext* before = PropContextGet();
    PropContextSet(s_optDlgBenchContext);
    f();
    PropContextSet(before);
}

// The pages with content in the dialog as it opens in the game, as "0 1 2 ...".
std::string OptDlgBenchPages(uint32_t dialog) {
    std::string pages;
    const uint32_t control = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
    const unsigned count = ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD) ? OPT_PAGES : OPT_PAGE_GAMEPAD;
    // Why appends, not " " + ...: g++ 12's optimiser takes that sum's insert at the front of a temporary
    // for an overlapping copy of an impossible size (-Wrestrict), a false report.
    for (unsigned page = 0; page < count; ++page) {
        if (!CtlPageIsPageEnabled(control, (int32_t)page)) continue;
        if (!pages.empty()) pages += ' ';
        pages += std::to_string(page);
    }
    return pages;
}

void BM_OptDlgOpen(benchmark::State& state) {
    COptDlgBenchFolder folder;
    // The graphics pages ask the current device, as in the client.
    const HGrDevice device = GrNullDeviceCreate();
    GrDeviceSetCurrent(device);
    CBenchFrameSystem system(device);
    s_optDlgBenchContext = UiBenchPassContext();
    if (!s_optDlgBenchContext) return state.SkipWithError("no pass reached a frame");
    OptDlgBenchInContext([] {
        static const bool prefsReady = (PrInitialize(), true);
        benchmark::DoNotOptimize(prefsReady);
    });
    std::string pages;
    for (auto _ : state) {
        const CBenchCpuClock clock;
        uint32_t dialog = 0;
        OptDlgBenchInContext([&] { dialog = OptDlgOpen(0, 1, 0, nullptr); });
        UiBenchPass();
        state.SetIterationTime(clock.Seconds());
        if (!dialog) return state.SkipWithError("the dialog did not open");
        if (pages.empty()) pages = OptDlgBenchPages(dialog);
        OptDlgBenchInContext([] { OptDlgClose(); });
        UiBenchPass();
    }
    state.SetLabel("pages " + pages);
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_OptDlgOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
