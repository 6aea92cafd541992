// UiChPortraitBench.cpp: the character selector's portraits on llvmpipe through the GL ES 3 back end: eight
// pregame models dressed on the composite fixture, each rendered before its backdrop into its own 128 x 128
// render target (UiChSelectorRenderPortrait, as the selector does for the cards the carousel shows), then the
// eight pictures drawn once to the back buffer and read back, so the time includes the rasteriser's work. The
// target: at most 8 ms for the eight. No peer does this work.
#include "Bench/BenchPortraitScene.h"
#include "Bench/BenchRatio.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrTexture.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackTexture.h"
#include "Vq/Ui/Char/UiChSelector.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned UI_PORTRAIT_BENCH_CARDS = UI_CH_SELECTOR_TARGETS;
constexpr unsigned UI_PORTRAIT_BENCH_SCREEN = 256; // the eight pictures in a 4 x 2 grid of 64-pixel cells

// Eight figures of two professions and both sexes in a 4 x 2 grid, and the selector's backdrop.
std::vector<BenchPortraitCard> UiPortraitBenchFigures() {
    std::vector<BenchPortraitCard> figures;
    for (unsigned i = 0; i < UI_PORTRAIT_BENCH_CARDS; ++i) {
        const float x = -1 + 0.5f * (float)(i % 4), y = (i < 4) ? 0.0f : -1.0f;
        figures.push_back({(uint32_t)PACK_CPS_PROFESSIONS[i & 1] << 20 | (i & 2) >> 1, {x, y, x + 0.5f, y + 1}});
    }
    return figures;
}

struct UiPortraitBenchScene : CBenchPortraitScene {
    HGrTexture art = nullptr;
    HGrModel backdrop = nullptr;

    UiPortraitBenchScene()
        : CBenchPortraitScene("UiChPortraitBench", UI_PORTRAIT_BENCH_SCREEN, UI_CH_SELECTOR_TARGET_SIZE, 0,
                              UiPortraitBenchFigures()) {
        if (!ok) return;
        PackWriteArchiveFile(nullptr, UI_CH_SELECTOR_BACKDROP_DEFAULT, PackPlainTexture(0xFF2060A0));
        wchar artPath[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_CH_SELECTOR_BACKDROP_DEFAULT, artPath);
        art = GrTextureCreateFromFile(artPath, 0);
        GrTextureComplete(art);
        backdrop = UiChSelectorBuildBackdrop(UI_CH_SELECTOR_BACKDROP_DEFAULT);
    }
    ~UiPortraitBenchScene() {
        HandleCloseIfValid(backdrop);
        HandleCloseIfValid(art);
    }
};

void BM_UiChPortraitsEight(benchmark::State& state) {
    UiPortraitBenchScene scene;
    if (!scene.ok) {
        state.SkipWithError("the portrait scene could not be set up (no GL ES 3 context or fixture)");
        return;
    }
    TArray<HGrModel> list;
    TArray<MathVec3> points;
    for (auto _ : state) {
        for (unsigned i = 0; i < UI_PORTRAIT_BENCH_CARDS; ++i)
            UiChSelectorRenderPortrait(scene.models[i], scene.backdrop, scene.targets[i], &list, &points);
        scene.Show();
    }
    state.counters["portraits"] = UI_PORTRAIT_BENCH_CARDS;
}
BENCHMARK(BM_UiChPortraitsEight)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
