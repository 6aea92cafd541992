// DnSplashBench.cpp: one step of the splash window while nothing it shows changes (the tracker read, the
// pace check, one non-waiting pass of the window system's messages; target 50 us), beside a window of the
// same size pumped and presented directly through SDL (drain its events, put its surface on screen), both
// under SDL's dummy video driver.
#include "Base/Rtl/Str.h"
#include "Bench/BenchRatio.h"
#include "Net/FileCli/FcCli.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/Download.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

// The splash's size in pixels: 640 x 400 on the dummy driver's screen, else 1280 x 800.
void SplashSize(const DnSplashWindow& splash, int* width, int* height) {
    *width = splash.small ? 640 : 1280;
    *height = splash.small ? 400 : 800;
}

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
    state.counters["target_us"] = 50;
    PlatWindowShutdown();
}

void BM_SdlPumpAndPresent(benchmark::State& state) {
    if (!s_headless || !PlatWindowInit()) return state.SkipWithError("no window system");
    int width = 0, height = 0;
    {
        BenchArchive archive;
        DnSplashWindow sizing;
        SplashSize(sizing, &width, &height);
    }
    SDL_Window* window =
        SDL_CreateWindow("peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!window || !SDL_GetWindowSurface(window)) {
        if (window) SDL_DestroyWindow(window);
        PlatWindowShutdown();
        return state.SkipWithError("no SDL window");
    }
    for (auto _ : state) {
        SDL_Event event;
        SDL_PumpEvents();
        while (SDL_PollEvent(&event)) benchmark::DoNotOptimize(event.type);
        benchmark::DoNotOptimize(SDL_UpdateWindowSurface(window));
    }
    SDL_DestroyWindow(window);
    PlatWindowShutdown();
}

} // namespace

BENCHMARK(BM_DnSplashStepUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlPumpAndPresent)->Unit(benchmark::kMicrosecond);

static const BenchPair s_pairs[] = {
    {"BM_DnSplashStepUnchanged", "BM_SdlPumpAndPresent"},
};
BENCH_MAIN_WITH_RATIOS(s_pairs)
