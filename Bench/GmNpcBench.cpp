// GmNpcBench.cpp: the talking windows' costs on the game thread: a time step of the proximity tracker with 200
// agents around the player (the 50 ms steps in which no scan falls, and a step that rescans; target 20 us) and
// building an NPC page with its body and 20 options, measured once as a dialog shows it (target 1 ms). No
// peer: no standard component keeps the toolkit's frames or the agent view's lists.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmNpcLocal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GM_NPC_BENCH_AGENTS = 200;

// 200 agents on a spiral out to 300 units around the focus agent 1 at the origin: about a third within the
// enter radius, every kind of default action.
struct GmNpcBenchAgent {
    float x, y;
    uint32_t action;
};
std::vector<GmNpcBenchAgent> s_gmNpcBenchAgents;

GmNpcCalls GmNpcBenchCalls() {
    GmNpcCalls calls = GmNpcDefaultCalls();
    calls.focusAgent = [] { return 1u; };
    calls.avValidate = [](uint32_t agent) { return agent >= 1 && agent <= GM_NPC_BENCH_AGENTS + 1; };
    calls.agentPosition = [](uint32_t agent) {
        if (agent < 2) return MathVec3{0, 0, 0};
        const GmNpcBenchAgent& a = s_gmNpcBenchAgents[agent - 2];
        return MathVec3{a.x, a.y, 0};
    };
    calls.agentsInRect = [](const MathRect& rect, uint32_t, TArray<uint32_t>* agents) {
        for (uint32_t i = 0; i < s_gmNpcBenchAgents.size(); ++i) {
            const GmNpcBenchAgent& a = s_gmNpcBenchAgents[i];
            if (a.x >= rect.x0 && a.x <= rect.x1 && a.y >= rect.y0 && a.y <= rect.y1) agents->Add(i + 2);
        }
    };
    calls.isObserver = [] { return false; };
    calls.defaultAction = [](uint32_t agent) { return agent < 2 ? 0u : s_gmNpcBenchAgents[agent - 2].action; };
    calls.sendMsg59 = [](uint32_t) {};
    calls.sendMsg83 = [](uint32_t) {};
    calls.playSound = [](uint32_t) {};
    return calls;
}

void GmNpcBenchPlaceAgents() {
    s_gmNpcBenchAgents.clear();
    for (uint32_t i = 0; i < GM_NPC_BENCH_AGENTS; ++i) {
        const float radius = 300.0f * (float)(i + 1) / GM_NPC_BENCH_AGENTS, angle = 0.7f * (float)i;
        s_gmNpcBenchAgents.push_back({radius * std::cos(angle), radius * std::sin(angle), i % 7});
    }
}

// dt 0.05: the steps between scans (distance tests of the listed entries); 0.2: every step rescans.
void BM_GmProximityStep(benchmark::State& state, float dt) {
    CBenchFrameSystem system;
    GmNpcBenchPlaceAgents();
    const GmNpcCalls calls = GmNpcBenchCalls();
    GmNpcSetCallsForTest(&calls);
    GmProximityTracker::Reset();
    GmProximityTracker::Step(GM_PROXIMITY_SCAN); // the list filled once
    const unsigned listed = GmProximityTracker::Count();
    for (auto _ : state) GmProximityTracker::Step(dt);
    // The same agents stand where they stood: the list holds what it held.
    if (GmProximityTracker::Count() != listed || listed == 0) state.SkipWithError("the tracker's list changed");
    state.counters["listed"] = listed;
    state.counters["target_us"] = 20;
    GmProximityTracker::Reset();
    GmNpcSetCallsForTest(nullptr);
}
BENCHMARK_CAPTURE(BM_GmProximityStep, between_scans, 0.05f);
BENCHMARK_CAPTURE(BM_GmProximityStep, every_step_scans, GM_PROXIMITY_SCAN);

// A page built as the dialog gets it: the body, then 20 options one message each, then measured.
void BM_GmNpcPageBuild(benchmark::State& state) {
    CBenchFrameSystem system;
    // The option lines' art: their border and the two icon lists.
    static const PackFlatArtDesc s_art[] = {{134696, 32, 32}, {144536, 256, 128, 32, 32}, {144537, 128, 64, 16, 16}};
    CBenchArtArchive art("GmNpcBench", s_art);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    BenchFrameUseFixedAdvanceFont();
    const GmNpcCalls calls = GmNpcBenchCalls();
    GmNpcSetCallsForTest(&calls);
    const std::u16string body = TextFormat(8, TEXT_PARAM_STR1, u"Traveller, the road north is closed. What will you do?");
    std::vector<std::u16string> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back(TextFormat(8, TEXT_PARAM_STR1, (u"Answer number " + std::u16string(1, (char16_t)(u'A' + i))).c_str()));
    TextReleaseBuffers();
    const GmNpcInteractMsg msg = {GM_NPC_KIND_CHAR, 5, body.c_str()};
    uint32_t lines = 0;
    for (auto _ : state) {
        const uint32_t page = FrameCreate(0, 0, 2, GmNpcPageProc, (uintptr_t)&msg, nullptr);
        for (uint32_t i = 0; i < 20; ++i) {
            const GmNpcOptionRecord option = {i % 12, texts[i].c_str(), i, 0};
            FrameMsgBroadcast(UI_MSG_NPC_INTERACT_OPTION, (uintptr_t)&option, nullptr);
        }
        MathVec2 size = {0, 0};
        FrameMeasure(&size, page, {272, 0});
        benchmark::DoNotOptimize(size);
        lines = 0;
        FrameSendMsg(page, GM_NPC_PAGE_MSG_LINES, 0, &lines);
        FrameDestroy(page);
    }
    // Types 0 to 11: every option is a line (type 12 would be a bottom button).
    if (lines != 20) state.SkipWithError("the page does not hold 20 option lines");
    state.counters["target_us"] = 1000;
    GmNpcSetCallsForTest(nullptr);
}
BENCHMARK(BM_GmNpcPageBuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
