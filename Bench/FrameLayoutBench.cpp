// FrameLayoutBench.cpp: frame rectangles and layout: resetting every frame and laying all of them out again
// for 1,000 and 10,000 frames of a mixed interface (layout items over measured children, form controls,
// stretching and corner anchors, frames filling their parent), and moving one frame among 10,000. Each
// benchmark reports its target from the issue as a counter beside its own figure; there is no peer.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"

#include <benchmark/benchmark.h>

namespace {

// ---- A mixed interface ----

// A child that sizes itself: 40 x 20.
int32_t MeasuredProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure*)msg)->result = {40, 20};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

constexpr unsigned FRAMES_PER_PANEL = 10;

// One panel of ten frames: the panel, three measured children placed by layout items, two children placed
// by a form, a stretching and a corner-anchored child, one filling the panel and one centred inside that.
// Returns the panel.
uint32_t Panel(unsigned index) {
    const uint32_t panel = FrameCreate(0, 0, index, nullptr, 0, nullptr);
    FrameSetRectAnchored(panel, {(float)(index % 40) * 20, (float)(index % 30) * 20}, {200, 100},
                         FRAME_PIN_LEFT | FRAME_PIN_TOP);
    for (uint32_t code = 1; code <= 3; ++code) FrameCreate(panel, 0, code, MeasuredProc, 0, nullptr);
    FrameLayoutAdd(panel, 1, FRAME_LAYOUT_ALIGN_LEFT | FRAME_LAYOUT_ALIGN_TOP, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(panel, 2, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_SPACED, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(panel, 3, FRAME_LAYOUT_BELOW | FRAME_LAYOUT_ALIGN_LEFT, 1);
    FrameCreate(panel, 0, 4, nullptr, 0, nullptr);
    FrameCreate(panel, 0, 5, nullptr, 0, nullptr);
    static const FrameFormControl CONTROLS[] = {
        {4, 10, 60, 80, 20, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
        {5, 120, 70, 60, 20, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    };
    FrameRegisterForm(panel, u"BenchPanel", {200, 100}, 2, CONTROLS);
    const uint32_t stretch = FrameCreate(panel, 0, 6, nullptr, 0, nullptr);
    FrameSetRectAnchored(stretch, {5, 5}, {190, 10}, FRAME_PIN_LEFT | FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM);
    const uint32_t corner = FrameCreate(panel, 0, 7, nullptr, 0, nullptr);
    FrameSetRectAnchored(corner, {180, 80}, {15, 15}, FRAME_PIN_RIGHT | FRAME_PIN_TOP);
    const uint32_t filler = FrameCreate(panel, FRAME_STYLE_FILL_PARENT, 8, nullptr, 0, nullptr);
    const uint32_t centred = FrameCreate(filler, 0, 9, nullptr, 0, nullptr);
    FrameSetRectAnchored(centred, {90, 45}, {20, 10}, 0);
    return panel;
}

// frames frames in panels under the root (the root counts as one).
void BuildInterface(unsigned frames) {
    for (unsigned i = 0; i < frames / FRAMES_PER_PANEL; ++i) Panel(i);
    FrameRectLayoutPass();
}

void BM_FrameResetAndLayout(benchmark::State& state) {
    CBenchFrameSystem system;
    const unsigned frames = (unsigned)state.range(0);
    BuildInterface(frames);
    for (auto _ : state) {
        FrameRectResetAll();
        FrameRectLayoutPass();
    }
    // Seconds per 1,000 frames: the figure to hold below 2 ms, for each size alike (linear in N).
    state.counters["per_1000_frames"] = benchmark::Counter(
        frames / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["target_ms_per_1000"] = 2;
}
BENCHMARK(BM_FrameResetAndLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FrameMoveOne(benchmark::State& state) {
    CBenchFrameSystem system;
    BuildInterface(10000);
    const uint32_t panel = FrameGetChild(0, 500);
    float x = 0;
    for (auto _ : state) {
        x = x < 100 ? x + 1 : 0;
        FrameMove(panel, {x, 300});
        FrameRectLayoutPass();
    }
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_FrameMoveOne)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
