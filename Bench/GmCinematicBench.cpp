// GmCinematicBench.cpp: the cut-scene effects' per-frame update while a cut-scene runs with every child shown
// (both bars, the fade overlay, the skip button, the vote count and a subtitle): the layout that places them
// on the view, and a vote count that changes every frame on top of it. No peer: no standard component lays
// out frames of the toolkit; target 5 us.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/UiBenchFolder.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const GmCinematicCalls GM_CINE_BENCH_CALLS = {[] { return false; }, [] {}};

void BM_GmCinematicFrame(benchmark::State& state, bool votes) {
    CUiBenchFolder folder{"GmCinematicBench", {}, false}; // the controls' art for the skip button
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmCinematicTestSetCalls(&GM_CINE_BENCH_CALLS);
    const uint32_t fx = FrameCreate(0, 0, 1, GmCinematicEffectsProc, 0, nullptr);
    FrameSetRect(fx, {0, 0}, {1280, 720});
    FrameMsgBroadcast(UI_MSG_CINEMATIC_BEGIN, 1, nullptr);
    const CinematicUiColorFade fade = {0, 0xFF000000, 7};
    FrameMsgBroadcast(UI_MSG_CINEMATIC_07D, (uintptr_t)&fade, nullptr);
    const std::u16string line = (const char16_t*)TextGet(47340); // the string files are absent: the id's own text
    const CinematicUiSubtitle subtitle = {(const wchar*)line.c_str(), 60000};
    FrameMsgBroadcast(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&subtitle, nullptr);
    const FrameMsgLayout layout = {1280, 720, {0, 0, 1280, 720}};
    CinematicUiSignal count = {1, 8};
    CFrame* frame = FrameFromId(fx);
    for (auto _ : state) {
        if (votes) {
            count.a = count.a % 7 + 1;
            FrameSendMsg(fx, UI_MSG_CINEMATIC_SIGNAL, (uintptr_t)&count, nullptr);
        }
        FrameMsgSend(frame, FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr); // as the layout pass sends it
    }
    // The rectangles apply at the toolkit's next pass, which the benchmark does not run: every child laid out
    // must exist.
    for (uint32_t code : {GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP, GM_CINEMATIC_CHILD_FADE,
                          GM_CINEMATIC_CHILD_SKIP, GM_CINEMATIC_CHILD_SKIP_COUNT})
        if (!FrameGetChild(fx, code)) state.SkipWithError("a child of the running cut-scene is missing");
    if (!FrameGetChild(fx, GM_CINEMATIC_CHILD_SUBTITLE)) state.SkipWithError("no subtitle shown");
    FrameDestroy(fx);
    TextReleaseBuffers();
    GmCinematicTestSetCalls(nullptr);
    state.counters["target_us"] = 5;
}
BENCHMARK_CAPTURE(BM_GmCinematicFrame, layout, false);
BENCHMARK_CAPTURE(BM_GmCinematicFrame, layout_and_votes, true);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
