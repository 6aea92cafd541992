// CreditsBench.cpp: building a chapter of credits as the rolling window gets it: 42 categories listed from the
// credits table, each filled with a names text of 20 names and a second names text of 20 more, then the list
// measured (target 5 ms). No peer: no standard component keeps the toolkit's frames.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstCredits.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/Tests/ConstCreditsTestRows.h"
#include "Vq/Ui/Game/Credits/Credits.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned CREDITS_BENCH_ROWS = 42;

void BM_CreditsChapterBuild(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    std::vector<ConstCreditsRow> rows(CREDITS_BENCH_ROWS, {1, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT});
    if (!ConstCreditsTestLoad(rows)) return state.SkipWithError("the credits table did not load");
    std::u16string names;
    for (int i = 0; i < 20; ++i) {
        // Why appends, not one sum: g++ 12's optimiser takes the sum's insert at the front of a temporary
        // for an overlapping copy of an impossible size (-Wrestrict), a false report.
        if (i) names += u';';
        names += u"Contributor ";
        names += (char16_t)(u'A' + i);
    }
    unsigned entries = 0;
    for (auto _ : state) {
        const uint32_t window = FrameCreate(0, 0, 2, CreditsProc, 0, nullptr);
        FrameSetRect(window, {0, 0}, {800, 600});
        FrameSendMsg(window, CREDITS_MSG_SHOW_CHAPTER, 1, nullptr);
        const uint32_t list = FrameGetChild(window, CREDITS_CHILD_LIST);
        entries = 0;
        for (uint32_t code = 0; code < CREDITS_BENCH_ROWS; ++code) {
            const uint32_t category = FrameGetChild(list, code);
            if (!category) break;
            CreditsCategoryFill(category, true, CREDITS_CHILD_NAMES_FIRST, names.c_str());
            CreditsCategoryFill(category, true, CREDITS_CHILD_SECOND_FIRST, names.c_str());
            entries += FrameGetChild(category, CREDITS_CHILD_NAMES_FIRST + 19) ? 20 : 0;
            entries += FrameGetChild(category, CREDITS_CHILD_SECOND_FIRST + 19) ? 20 : 0;
        }
        MathVec2 size = {0, 0};
        FrameMeasure(&size, list, {800, 0});
        benchmark::DoNotOptimize(size);
        FrameDestroy(window);
    }
    if (entries != CREDITS_BENCH_ROWS * 40) state.SkipWithError("the chapter does not hold 42 x 40 entries");
    state.counters["target_us"] = 5000;
}
BENCHMARK(BM_CreditsChapterBuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
