// ScoreBench.cpp: the score windows on the recording back end: the chart's series of 3 teams x 2,000 time
// slices rebuilt when a slice arrives (target 1 ms), and one score box's update with a new value text (its
// attention pulse included; target 50 us). No peer: no standard component keeps the toolkit's frames.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Game/Score/ScoreBox.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned SCORE_BENCH_TEAMS = 3;
constexpr uint32_t SCORE_BENCH_SLICES = 2000;
const uint32_t s_teams[SCORE_BENCH_TEAMS] = {1, 2, 3};
std::vector<uint32_t> s_values;
unsigned s_valueAsks;

ScoreCalls ScoreBenchCalls() {
    ScoreCalls calls = ScoreDefaultCalls();
    calls.boxTimer = [](uint32_t) { return 0u; };
    calls.tint = [](HGrTexture, uint32_t) {};
    calls.nextTeam = [](unsigned* index) { return *index < SCORE_BENCH_TEAMS ? s_teams[(*index)++] : 0u; };
    calls.values = [](uint32_t, uint32_t, TArray<uint32_t>* out) {
        ++s_valueAsks;
        out->Add(s_values.data(), (unsigned)s_values.size());
    };
    calls.teamArgb = [](uint32_t team) { return 0xFF000000u | team * 0x403020u; };
    return calls;
}

void BM_ScoreSeriesRebuild(benchmark::State& state) {
    // The window's skins' art is absent, as before its download.
    CBenchArtArchive archive("ScoreBench");
    CBenchFrameSystem system;
    s_values.resize(SCORE_BENCH_SLICES);
    // A saw with steps and spikes, so that both kinds of ribbon joint occur.
    for (uint32_t i = 0; i < SCORE_BENCH_SLICES; ++i) s_values[i] = i % 97 == 0 ? 255 : (i * 7) % 180;
    const ScoreCalls calls = ScoreBenchCalls();
    ScoreSetCallsForTest(&calls);
    // Wide enough that every slice of the history is in view and built.
    const uint32_t window = FrameCreate(0, 0, 61, ScoreChartProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {2048, 400});
    FrameRectLayoutPass();
    MathVec2 size = {0, 0};
    FrameGetGeometry(FrameGetChild(window, SCORE_CHART_CHILD_HISTORY), nullptr, &size, nullptr, nullptr);
    const float elapsed = 0.016f;
    s_valueAsks = 0;
    for (auto _ : state) {
        const uint32_t slices = SCORE_BENCH_SLICES;
        FrameBroadcastMsg(SCORE_UI_MSG_HISTORY_SLICE, (uintptr_t)&slices, nullptr);
        FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&elapsed, nullptr);
    }
    const unsigned asks = s_valueAsks;
    const int64_t iterations = state.iterations();
    FrameDestroy(window);
    ScoreSetCallsForTest(nullptr);
    if (asks < SCORE_BENCH_TEAMS * (unsigned)iterations)
        state.SkipWithError("the series were not rebuilt every time");
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_ScoreSeriesRebuild)->Unit(benchmark::kMicrosecond);

void BM_ScoreBoxUpdate(benchmark::State& state) {
    // The icon art is absent, as before its download.
    CBenchArtArchive archive("ScoreBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const ScoreCalls calls = ScoreBenchCalls();
    ScoreSetCallsForTest(&calls);
    const uint32_t host = FrameCreate(0, 0, 40, ScoreBoxHostProc, 0, nullptr);
    FrameSetRect(host, {279, 500}, {466, 208});
    const std::u16string label = TextFormat(0, TEXT_PARAM_STR1, u"Relics held");
    const std::u16string values[2] = {TextFormat(0, TEXT_PARAM_STR1, u"12"),
                                      TextFormat(0, TEXT_PARAM_STR1, u"13")};
    MissionUiScoreEntry entry = {0x4, 0, label.c_str(), 0xFFFFEAB8, values[0].c_str(), 0xFFFFFFFF, 16, 2};
    const MissionUiScoreSet set = {0, &entry};
    FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, (uintptr_t)&set, nullptr);
    unsigned turn = 0;
    for (auto _ : state) {
        entry.text2 = values[++turn & 1].c_str();
        FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, (uintptr_t)&set, nullptr);
    }
    const bool shown =
        FrameGetChild(host, 0) && FrameGetChild(FrameGetChild(host, 0), SCORE_BOX_CHILD_EFFECT);
    FrameDestroy(host);
    ScoreSetCallsForTest(nullptr);
    if (!shown) state.SkipWithError("the box shows no attention pulse for its new value");
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_ScoreBoxUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
