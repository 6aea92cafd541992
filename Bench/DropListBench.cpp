// DropListBench.cpp: the drop list's quicksort of 1,000 items (text and data, compared case-blind through a
// sort function as a game gives it) beside std::sort of the same items with the same comparison.
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlDropList.h"

#include "Base/Rtl/Str.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
    std::u16string text;
    uint32_t data;
};

// Returns 1 only when a sorts after b; texts differing only in case give 0, and the data values
// play no part.
int32_t CaseBlindAfter(const wchar* a, uint32_t, const wchar* b, uint32_t) {
    return StrCmpI(a, b) > 0;
}

std::vector<Item> Items() {
    // The fixed seed gives both benchmarks the same items in the same order.
    std::mt19937 random(3);
    std::vector<Item> items(1000);
    for (uint32_t i = 0; i < items.size(); ++i) {
        // One draw's low bit picks the case, the other the letter: an odd draw and 27 give 'b'.
        for (int c = 0; c < 12; ++c)
            items[i].text += (char16_t)((random() & 1 ? u'a' : u'A') + random() % 26);
        items[i].data = i;
    }
    return items;
}

void BM_DropListSort(benchmark::State& state) {
    const std::vector<Item> source = Items();
    const CtlDropListSortFunc func = CaseBlindAfter;
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each pass needs a fresh unsorted copy, made while the clock
        // is stopped.
        std::vector<Item> items = source;
        state.ResumeTiming();
        // The quicksort takes the function's own sense: true when a belongs after b.
        CtlDropListQuickSort(items.data(), (unsigned)items.size(), [func](const Item& a, const Item& b) {
            return func(a.text.c_str(), a.data, b.text.c_str(), b.data) != 0;
        });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_DropListSort)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state) {
    const std::vector<Item> source = Items();
    const CtlDropListSortFunc func = CaseBlindAfter;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Item> items = source;
        state.ResumeTiming();
        // std::sort asks whether a comes before b, so the arguments are swapped: b after a means
        // the same. Equal texts give false both ways, as its strict ordering requires; unswapped
        // arguments would sort descending.
        std::sort(items.begin(), items.end(), [func](const Item& a, const Item& b) {
            return func(b.text.c_str(), b.data, a.text.c_str(), a.data) != 0;
        });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {{"BM_DropListSort", "BM_StdSort"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
