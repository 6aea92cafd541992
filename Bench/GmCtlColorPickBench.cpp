// GmCtlColorPickBench.cpp: the colour swatch picker building its eight swatches (each a clone of the swatch
// base, its colour adjustment applied, and the result copied into the picker's image list), as a new set of
// colours asks; on the recording back end, no peer (target 1 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"

#include <benchmark/benchmark.h>

namespace {

constexpr PackFlatArtDesc GM_COLOR_PICK_BENCH_ART[] = {{GM_CTL_COLOR_PICK_ART, 128, 32, 32, 32}};

void BM_GmCtlColorPickBuildEight(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("GmCtlColorPickBench", GM_COLOR_PICK_BENCH_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    // Why: every change runs as it is asked, not spread over frames by the per-frame budget.
    GrTextureSetModifyLimit(0);
    const uint32_t colours[2][8] = {{9, 2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 5, 6, 7, 8, 9}};
    const GmCtlColorPickCreate create = {colours[0], 0, 0, 8, 2, -1};
    const uint32_t picker = FrameCreate(0, 0, 0, GmCtlColorPickProc, (uintptr_t)&create, nullptr);
    FrameSetRect(picker, {0, 0}, {128, 64});
    // The swatch art in place before the clock starts.
    MathVec2 dims, position;
    HGrTexture base = FrameImageListNewImage(GmCtlColorPickGetSharedList(), GM_CTL_COLOR_PICK_BASE_IMAGE, &dims,
                                             &position);
    GrTextureComplete(base);
    HandleClose(base);
    unsigned turn = 0;
    for (auto _ : state) {
        const GmCtlColorPickBuild build = {colours[++turn & 1], 1};
        FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_BUILD, (uintptr_t)&build, nullptr);
    }
    // The last swatch holds an image.
    HGrTexture last = FrameImageListNewImage(GmCtlColorPickGetImageList(picker), 7, &dims, &position);
    GrTextureComplete(last);
    if (!GrTextureIsReady(last)) state.SkipWithError("the last swatch has no image");
    HandleClose(last);
    FrameDestroy(picker);
    GrTextureSetModifyLimit(1);
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_GmCtlColorPickBuildEight)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
