// UiBarBench.cpp: the game's stat bars on the recording back end (no peer: no standard component builds the
// toolkit's content layers): 200 bars taking new values, as a window of agent status bars does every frame
// (target 1 ms), and the same 200 bars with a text, a rate, a low maximum and a mark rebuilding every layer,
// as when the text style changes (its figure beside the same target, for scale).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Tests/UiCtlProgressArt.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned UI_BAR_BENCH_BARS = 200;

// A window of 200 agent status bars in four columns, set as the agent status window sets them: value, text
// (with fractionText, the automatic fraction), low maximum, rate, colour id, skin; a few marked.
std::vector<uint32_t> UiBarBenchWindow(bool fractionText) {
    const uint32_t window = FrameCreate(0, 0, 1, CtlDefProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {1000, 760});
    std::vector<uint32_t> bars;
    for (unsigned i = 0; i < UI_BAR_BENCH_BARS; ++i) {
        const uint32_t bar = FrameCreate(window, fractionText ? (uint32_t)CTL_PROGRESS_STYLE_FRACTION : 0u,
                                         i + 2, UiCtlProgressStatProc, 0, nullptr);
        FrameSetRect(bar, {10.0f + (float)(i % 4) * 245, 10.0f + (float)(i / 4) * 15}, {235, 14});
        CtlProgressSetMax(bar, 2048);
        CtlProgressSetCurrent(bar, 40 * i % 2048);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, 1800, nullptr);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, (uintptr_t)(int32_t)(i % 7) - 3, nullptr);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, i % 3 ? COLOR_IDS : i % COLOR_IDS, nullptr);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, i % 3 ? i % UI_CTL_PROGRESS_STAT_SKINS : 5,
                     nullptr);
        if (i % 10 == 0) FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_MARK, 1, nullptr);
        bars.push_back(bar);
    }
    FrameRectLayoutPass();
    FrameContentUpdate(0);
    return bars;
}

void BM_UiStatBarsNewValues(benchmark::State& state) {
    CBenchArtArchive art("UiBarBench", UI_CTL_PROGRESS_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const std::vector<uint32_t> bars = UiBarBenchWindow(false);
    uint32_t step = 0;
    for (auto _ : state) {
        ++step;
        for (size_t i = 0; i < bars.size(); ++i)
            CtlProgressSetCurrent(bars[i], (uint32_t)(i * 37 + step * 11) % 2048);
        FrameContentUpdate(0);
    }
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_UiStatBarsNewValues)->Unit(benchmark::kMicrosecond);

void BM_UiStatBarsContentRebuild(benchmark::State& state) {
    CBenchArtArchive art("UiBarBench", UI_CTL_PROGRESS_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const std::vector<uint32_t> bars = UiBarBenchWindow(true);
    for (auto _ : state) {
        for (uint32_t bar : bars) FrameContentInvalidate(bar);
        FrameContentUpdate(0);
    }
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_UiStatBarsContentRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
