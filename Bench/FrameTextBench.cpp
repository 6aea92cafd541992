// FrameTextBench.cpp: text layout and the hit tests. 64 KB of Latin and of CJK text (32,768 UTF-16 units)
// wrapped into a box 300 units wide with a fixed-advance font (target: 20 MB/s or more; no peer: the layout
// breaks at spaces and around wide characters by its own tables, which no standard line breaker follows);
// and the mouse and nearest-frame searches over 5,000 drawn frames, beside a linear scan over the same
// rectangles back to front (targets: 20 us and 100 us).
#include "Base/Rtl/Array.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// ---- Text ----

constexpr unsigned TEXT_UNITS = 32768; // 64 KB
constexpr float BOX_WIDTH = 300;

// Words of 1 to 9 letters with punctuation, in a fixed sequence.
std::u16string LatinText() {
    std::u16string text;
    for (unsigned i = 0; text.size() < TEXT_UNITS; ++i) {
        const unsigned length = 1 + i * 7 % 9;
        for (unsigned c = 0; c < length; ++c) text += (char16_t)(u'a' + (i * 13 + c * 5) % 26);
        text += i % 11 == 10 ? u". " : (i % 7 == 6 ? u", " : u" ");
    }
    text.resize(TEXT_UNITS);
    return text;
}

// Ideographs with the punctuation the line-breaking rule treats specially.
std::u16string CjkText() {
    std::u16string text;
    for (unsigned i = 0; text.size() < TEXT_UNITS; ++i) {
        text += (char16_t)(0x4E00 + i * 37 % 5000);
        if (i % 13 == 12) text += u"、";
        if (i % 29 == 28) text += u"（中）";
        if (i % 41 == 40) text += u"。";
    }
    text.resize(TEXT_UNITS);
    return text;
}

void Wrap(benchmark::State& state, const std::u16string& text) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const uint32_t frame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    TArray<FrameTextLine> lines;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_LINES, nullptr, &chars, &lines,
                              nullptr};
    const MathRect box = {0, 0, BOX_WIDTH, 2000 * 16};
    for (auto _ : state) {
        lines.Trim(0);
        FrameTextLayout(frame, text.c_str(), TEXT_UNITS, box, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                        nullptr);
        benchmark::DoNotOptimize(chars);
    }
    if (chars != TEXT_UNITS) state.SkipWithError("not every character was laid out");
    state.SetBytesProcessed((int64_t)state.iterations() * TEXT_UNITS * 2);
    state.counters["lines"] = lines.Count();
    state.counters["target_MBps"] = 20;
}

void BM_TextWrapLatin(benchmark::State& state) {
    Wrap(state, LatinText());
}
void BM_TextWrapCjk(benchmark::State& state) {
    Wrap(state, CjkText());
}
BENCHMARK(BM_TextWrapLatin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextWrapCjk)->Unit(benchmark::kMicrosecond);

// ---- Hit tests over 5,000 frames ----

constexpr unsigned PANELS = 500; // 25 x 20 panels of 40 x 30 units, each with 9 children
constexpr unsigned CHILDREN = 9;

// A class that handles nothing itself, as most controls' classes do for hit tests.
int32_t PassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// The interface's frames: 500 panels over 1000 x 600 units with nine buttons each, laid out; each frame has a
// class when withClasses.
void BuildFrames(std::vector<MathRect>* rects, bool withClasses = false) {
    const FrameProc proc = withClasses ? PassProc : nullptr;
    rects->clear();
    for (unsigned p = 0; p < PANELS; ++p) {
        const float x = (float)(p % 25) * 40, y = (float)(p / 25) * 30;
        const uint32_t panel = FrameCreate(0, 0, p, proc, 0, nullptr);
        FrameSetRect(panel, {x, y}, {40, 30});
        rects->push_back({x, y, x + 40, y + 30});
        for (unsigned c = 0; c < CHILDREN; ++c) {
            const float cx = (float)(c % 3) * 13 + 1, cy = (float)(c / 3) * 10 + 1;
            const uint32_t child = FrameCreate(panel, 0, c, proc, 0, nullptr);
            FrameSetRect(child, {cx, cy}, {11, 8});
            rects->push_back({x + cx, y + cy, x + cx + 11, y + cy + 8});
        }
    }
    FrameRectLayoutPass();
}

// The peer: a linear scan for the first rectangle from the back of the list that contains the point.
unsigned PlainHitTest(const std::vector<MathRect>& rects, const MathVec2& point) {
    for (size_t i = rects.size(); i > 0; --i) {
        const MathRect& r = rects[i - 1];
        if (point.x >= r.x0 && point.x < r.x1 && point.y >= r.y0 && point.y < r.y1) return (unsigned)i;
    }
    return 0;
}

// The peer of the nearest search: the rectangle nearest to the point within radius, front ones first.
unsigned PlainNearest(const std::vector<MathRect>& rects, const MathVec2& point, float radius) {
    unsigned best = 0;
    float bestDist = radius * radius;
    for (size_t i = rects.size(); i > 0; --i) {
        const MathRect& r = rects[i - 1];
        const float cx = point.x < r.x0 ? r.x0 : (point.x > r.x1 ? r.x1 : point.x);
        const float cy = point.y < r.y0 ? r.y0 : (point.y > r.y1 ? r.y1 : point.y);
        const float dist = (cx - point.x) * (cx - point.x) + (cy - point.y) * (cy - point.y);
        if (dist < bestDist || (!best && dist <= bestDist)) {
            best = (unsigned)i;
            bestDist = dist;
        }
    }
    return best;
}

// Where only the root is: the searches walk every frame.
constexpr MathVec2 EMPTY_POINT = {1010, 700};
// Between two buttons of a panel in the middle of the list.
constexpr MathVec2 PANEL_POINT = {12 * 40 + 13, 10 * 30 + 5};

void BM_HitTestMouse(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    std::vector<MathRect> rects;
    BuildFrames(&rects, state.range(1) != 0);
    const MathVec2 point = state.range(0) ? PANEL_POINT : EMPTY_POINT;
    uint32_t element = 0;
    for (auto _ : state) benchmark::DoNotOptimize(FrameHitTestMouse(point, FRAME_MOUSE_LEFT, &element));
    state.counters["frames"] = (double)FrameLiveCount();
    state.counters["target_us"] = 20;
}
void BM_PlainHitTest(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    std::vector<MathRect> rects;
    BuildFrames(&rects);
    const MathVec2 point = state.range(0) ? PANEL_POINT : EMPTY_POINT;
    for (auto _ : state) benchmark::DoNotOptimize(PlainHitTest(rects, point));
}
void BM_HitTestNearest(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    std::vector<MathRect> rects;
    BuildFrames(&rects, state.range(0) != 0);
    uint32_t element = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameHitTestNearest(PANEL_POINT, 20, FRAME_MOUSE_LEFT, &element));
    state.counters["target_us"] = 100;
}
// Arguments: the point (0 where only the root is, 1 over a panel), frames with a class each (1) or none (0).
BENCHMARK(BM_HitTestMouse)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainHitTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestNearest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
void BM_PlainNearest(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    std::vector<MathRect> rects;
    BuildFrames(&rects);
    for (auto _ : state) benchmark::DoNotOptimize(PlainNearest(rects, PANEL_POINT, 20));
}
BENCHMARK(BM_PlainNearest)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_HitTestMouse/0/0", "BM_PlainHitTest/0"}, {"BM_HitTestMouse/1/0", "BM_PlainHitTest/1"},
    {"BM_HitTestMouse/0/1", "BM_PlainHitTest/0"}, {"BM_HitTestNearest/0", "BM_PlainNearest"},
    {"BM_HitTestNearest/1", "BM_PlainNearest"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
