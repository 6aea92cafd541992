// GmAgentStatusBench.cpp: one time step of agent status controls as the HUD runs them: the player's own
// energy and health bars (numbers, pips; values unchanged, or the health number changing every step) and a
// target frame's health bar (no peer: no standard component steps a frame of the toolkit; target 2 us per
// control).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Tests/UiCtlProgressArt.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t GM_STATUS_BENCH_AGENT = 5;
// With changing health, the health each step reads alternates between two values (two numbers to format).
bool s_gmStatusBenchChanging;
unsigned s_gmStatusBenchStep;

GmAgentStatusCalls GmStatusBenchCalls() {
    GmAgentStatusCalls c = GmAgentStatusDefaultCalls();
    c.validate = [](uint32_t) { return true; };
    c.charExists = [](uint32_t) { return true; };
    c.charFlags = [](uint32_t) { return 0u; };
    c.agentType = [](uint32_t) { return 219u; };
    c.health = [](uint32_t, AvStatRecord* s) {
        const bool odd = s_gmStatusBenchChanging && (++s_gmStatusBenchStep & 1);
        *s = {odd ? 0.61f : 0.62f, 480, 0.01f, 1.0f, 0};
    };
    c.energy = [](uint32_t, AvStatRecord* s) { *s = {0.4f, 40, 0.033f, 1.0f, 0}; };
    c.selectTarget = [] { return 0u; };
    c.selectManual = [] { return 0u; };
    c.mapKind = [] { return 1u; };
    return c;
}

// style: the player's own bars (both, numbers) or the target frame's health bar; each step refreshes them.
// changing: the health number changes every step, so its text is made and sent each time.
void BM_GmAgentStatusTimeStep(benchmark::State& state, uint32_t style, bool changing) {
    s_gmStatusBenchChanging = false;
    CBenchFrameSystem system;
    CBenchArtArchive art("GmAgentStatusBench", UI_CTL_PROGRESS_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    const GmAgentStatusCalls calls = GmStatusBenchCalls();
    GmAgentStatusSetCallsForTest(&calls);
    const uint32_t frame = FrameCreate(0, style, 3, GmAgentStatusProc, GM_STATUS_BENCH_AGENT, nullptr);
    const uint32_t health = FrameGetChild(frame, AGENT_STATUS_CHILD_HEALTH);
    const FrameMsgTimeStep step = {0.016f, 0.016f};
    s_gmStatusBenchChanging = changing;
    s_gmStatusBenchStep = 0;
    // As the toolkit delivers the time step: a broadcast to its subscribers, this control alone.
    for (auto _ : state) FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    s_gmStatusBenchChanging = false;
    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    uint32_t current = 0;
    FrameSendMsg(health, CTL_PROGRESS_MSG_GET_CURRENT, 0, &current);
    if (current != 1270) state.SkipWithError("the health bar does not show 0.62 of 2048");
    FrameDestroy(frame);
    TextReleaseBuffers();
    GmAgentStatusSetCallsForTest(nullptr);
    state.counters["target_us"] = 2;
}
constexpr uint32_t GM_STATUS_BENCH_OWN =
    AGENT_STATUS_STYLE_OWN_BARS | AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY;
BENCHMARK_CAPTURE(BM_GmAgentStatusTimeStep, own_bars, GM_STATUS_BENCH_OWN, false);
BENCHMARK_CAPTURE(BM_GmAgentStatusTimeStep, own_bars_changing, GM_STATUS_BENCH_OWN, true);
BENCHMARK_CAPTURE(BM_GmAgentStatusTimeStep, target, AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100u, false);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
