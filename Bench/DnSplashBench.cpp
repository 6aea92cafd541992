// DnSplashBench.cpp: one step of the splash window that shows new progress (the tracker read, the fill and
// the status and files texts set anew, then one non-waiting pass of the window system's messages, in which
// the window repaints its picture, logo, texts and bar and presents them), under SDL's dummy video driver;
// and the step while nothing it shows changes (the tracker read, the pace check, one pass of the messages:
// nothing to draw; target 50 us). Both stand alone: no standard component draws this window, and an SDL
// window pumped and presented without drawing does far less than either.
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchRatio.h"
#include "Net/FileCli/FcCli.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/Download.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

// The archive the splash's tracker flushes every 5 s, with downloads on, as during the update.
class BenchArchive {
public:
    BenchArchive() {
        const char* dir = getenv("BENCH_DIR");
        const std::string base = std::string(dir ? dir : ".") + "/DnSplashBench";
        remove((base + ".dat").c_str());
        wchar wide[MAX_PATH];
        StrFromUtf8(wide, base.c_str(), MAX_PATH);
        DnArchiveTestSetBase(wide);
        DnArchiveOpen(1);
        DownloadSetEnabled(1);
    }
    ~BenchArchive() {
        DnArchiveRelease();
        DnArchiveTestSetBase(nullptr);
    }
};

void BM_DnSplashStepRedraw(benchmark::State& state) {
    if (!s_headless || !PlatWindowInit()) return state.SkipWithError("no window system");
    {
        BenchArchive archive;
        DnSplashWindow splash;
        FcProgress progress{};
        progress.totalFileCount = 1000;
        splash.Step(FILECLI_STATE_CONNECTED, &progress); // builds and paints the view once
        if (!splash.HasWindow()) state.SkipWithError("the splash has no window to draw");
        const uint32_t first = splash.lastChange;
        for (auto _ : state) {
            // 4 KiB more arrived; the text pace is left behind, as when 200 ms have passed since the last.
            progress.totalBytes += 4096;
            progress.downloadIndex = progress.totalBytes >> 20;
            splash.lastTime = TimeGetRealMs() - 1000;
            benchmark::DoNotOptimize(splash.Step(FILECLI_STATE_CONNECTED, &progress));
        }
        if (splash.lastChange == first || splash.m_dirty) state.SkipWithError("the splash did not redraw");
    }
    state.SetLabel("no peer; reported");
    PlatWindowShutdown();
}

void BM_DnSplashStepUnchanged(benchmark::State& state) {
    if (!s_headless || !PlatWindowInit()) return state.SkipWithError("no window system");
    {
        BenchArchive archive;
        DnSplashWindow splash;
        FcProgress progress{};
        splash.Step(FILECLI_STATE_CONNECTED, &progress); // builds and paints the view once
        splash.Step(FILECLI_STATE_CONNECTED, &progress);
        for (auto _ : state) benchmark::DoNotOptimize(splash.Step(FILECLI_STATE_CONNECTED, &progress));
    }
    state.SetLabel("no peer; nothing to draw");
    state.counters["target_us"] = 50;
    PlatWindowShutdown();
}

} // namespace

BENCHMARK(BM_DnSplashStepRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DnSplashStepUnchanged)->Unit(benchmark::kMicrosecond);

BENCH_MAIN_WITHOUT_PEERS()
