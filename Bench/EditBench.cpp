// EditBench.cpp: the edit control. One keystroke in a 1,000-character single-line edit (filter, insert,
// re-filter, scroll and content rebuild; target 50 us a keystroke) beside a plain buffer doing the same per
// key: the letter test (ICU), the insert, the re-filter of the whole text and the caret's x at a fixed
// advance. And one keystroke in a 16 KB multi-line edit, whose content rebuild re-wraps the whole text and
// builds the shown lines' text (target 400 us a keystroke: the single-line target's 50 us per 1,000
// characters at 8,192). No peer for that one: a line breaker alone neither builds text nor keeps a caret and
// a scroll window. An iteration types a letter and deletes it (two keystrokes); per_key is the time of one.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>

#include <string>

namespace {

constexpr float ADVANCE = BENCH_FRAME_ADVANCE; // every character, in the font both sides use
constexpr float MULTI_WIDTH = 300;

// Words of 1 to 9 letters separated by spaces, in a fixed sequence; a line feed now and then when lines.
std::u16string Words(unsigned units, bool lines) {
    std::u16string text;
    for (unsigned i = 0; text.size() < units; ++i) {
        const unsigned length = 1 + i * 7 % 9;
        for (unsigned c = 0; c < length; ++c) text += (char16_t)(u'a' + (i * 13 + c * 5) % 26);
        text += lines && i % 23 == 22 ? u"\n" : u" ";
    }
    text.resize(units);
    return text;
}

// An iteration is two keystrokes: per_key gives the time of one, which the targets are for.
void KeystrokeCounters(benchmark::State& state) {
    const double keys = double(state.iterations() * 2);
    state.SetItemsProcessed((int64_t)keys);
    state.counters["per_key"] =
        benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Types one letter at the text's middle, then deletes it, so that the text keeps its length; each of the
// two keys rebuilds the content. Counted as two keystrokes.
void Keystrokes(benchmark::State& state, uint32_t style, unsigned units, float width) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const uint32_t edit = FrameCreate(0, style, 0, CtlEditProc, 0, nullptr);
    FrameSetRect(edit, {0, 0}, {width, style & CTL_EDIT_STYLE_MULTILINE ? 400.0f : 24.0f});
    const std::u16string text = Words(units, style & CTL_EDIT_STYLE_MULTILINE);
    CtlEditSetText(edit, text.c_str());
    CtlEditSetSelection(edit, units / 2, units / 2);
    CFrame* frame = FrameFromId(edit);
    const FrameMsgChar letter = {u'q', 0, 0};
    const FrameMsgKey backspace = {18, 0, 0};
    FrameRectLayoutPass();
    FrameContentUpdate(0.016f);
    for (auto _ : state) {
        FrameMsgSend(frame, FRAME_MSG_CHAR, (uintptr_t)&letter, nullptr);
        FrameRectLayoutPass();
        FrameContentUpdate(0.016f);
        FrameMsgSend(frame, FRAME_MSG_KEY_DOWN, (uintptr_t)&backspace, nullptr);
        FrameRectLayoutPass();
        FrameContentUpdate(0.016f);
    }
    if (CtlEditGetTextLength(edit) != units) state.SkipWithError("the text did not keep its length");
    KeystrokeCounters(state);
}

// The peer of the single-line key: the letter test, the insert, a filter pass over the whole text and the
// caret's x, on a plain buffer; twice (type and delete) per iteration.
void PlainKeystrokes(benchmark::State& state, unsigned units) {
    std::u16string text = Words(units, false);
    const size_t at = units / 2;
    float caret = 0;
    for (auto _ : state) {
        for (int key = 0; key < 2; ++key) {
            if (key == 0 && u_isalpha(u'q')) text.insert(at, 1, u'q');
            if (key == 1) text.erase(at - 0, 1);
            std::u16string kept;
            kept.reserve(text.size());
            for (char16_t ch : text)
                if (ch >= 32 && ch != 127) kept += ch;
            text.swap(kept);
            caret = (float)(at + 1 - key) * ADVANCE;
            benchmark::DoNotOptimize(caret);
        }
    }
    KeystrokeCounters(state);
}

constexpr unsigned SHORT_UNITS = 1000, LONG_UNITS = 8192; // 1,000 characters; 16 KB

void BM_EditKeystroke(benchmark::State& state) {
    Keystrokes(state, 0, SHORT_UNITS, 300);
    state.counters["target_us"] = 50;
}
void BM_PlainKeystroke(benchmark::State& state) {
    PlainKeystrokes(state, SHORT_UNITS);
}
void BM_EditRewrap16K(benchmark::State& state) {
    Keystrokes(state, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_HIDE_SCROLLBAR, LONG_UNITS, MULTI_WIDTH + 8);
    state.counters["target_us"] = 400;
}
BENCHMARK(BM_EditKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditRewrap16K)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_EditKeystroke", "BM_PlainKeystroke"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
