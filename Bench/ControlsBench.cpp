// ControlsBench.cpp: the controls' own work: measuring and arranging a 50-node row-and-column layout (alone,
// against its target), a frame list kept sorted while 1,000 items are added and sorting 1,000 items whole,
// each beside std::stable_sort of the same keys, and the natural order of item texts beside glibc's
// strverscmp on the same pairs.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlTextSelectable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Layout ----

// A child that sizes itself: 40 x 20.
int32_t MeasuredProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure*)msg)->result = {40, 20};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// 50 nodes: a column of seven rows, each with five frames and a gap.
void BuildLayout(Ui::CLayout* layout, uint32_t parent) {
    layout->SetFrame(parent);
    layout->BeginColumn(0, 0, 1);
    uint32_t code = 1;
    for (int row = 0; row < 7; ++row) {
        layout->BeginRow(3, 0, 1);
        for (int i = 0; i < 5; ++i) {
            FrameCreate(parent, 0, code, MeasuredProc, 0, nullptr);
            layout->AddFrame(code++, i == 4 ? 2 : 0, 0, 1)->SetMargins({2, 1, 2, 1});
        }
        layout->AddSpace(6, 0, 0);
        layout->End();
    }
    layout->End();
}

void BM_LayoutMeasureArrange(benchmark::State& state) {
    CBenchFrameSystem system;
    const uint32_t parent = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    Ui::CLayout layout;
    BuildLayout(&layout, parent);
    for (auto _ : state) {
        MathVec2 size;
        layout.Measure(&size, {800, 0});
        layout.Arrange({0, 0, 800, size.y});
        benchmark::DoNotOptimize(size);
    }
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_LayoutMeasureArrange)->Unit(benchmark::kMicrosecond);

// ---- Sorted frame list beside std::stable_sort ----

constexpr unsigned ITEMS = 1000;

std::vector<uint32_t> Keys(bool presorted) {
    std::mt19937 random(1000);
    std::vector<uint32_t> keys(ITEMS);
    for (uint32_t& key : keys) key = random() % 500;
    if (presorted) std::sort(keys.begin(), keys.end());
    return keys;
}

int32_t KeyedItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) FrameSetUserData(hdr->frameId, (uint32_t) * (const uintptr_t*)msg);
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t ByKey(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

// Adds the items to a list, the item frames' creation included; the list's destruction is not timed.
void AddItems(benchmark::State& state, bool presorted, CtlFrameListSortHandler handler) {
    CBenchFrameSystem system;
    const std::vector<uint32_t> keys = Keys(presorted);
    for (auto _ : state) {
        const uint32_t list = FrameCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
        CtlFrameListSetSortHandler(list, handler);
        for (uint32_t i = 0; i < ITEMS; ++i) CtlFrameListAddItem(list, 0, i + 1, KeyedItemProc, keys[i]);
        state.PauseTiming();
        FrameDestroy(list);
        state.ResumeTiming();
    }
}

// Keys in random order (range 0) or already in order (range 1).
void BM_FrameListSortedInsert(benchmark::State& state) {
    AddItems(state, state.range(0) != 0, ByKey);
}
BENCHMARK(BM_FrameListSortedInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same items without a sort handler: what creating the item frames alone costs.
void BM_FrameListUnsortedAdd(benchmark::State& state) {
    AddItems(state, false, nullptr);
}
BENCHMARK(BM_FrameListUnsortedAdd)->Unit(benchmark::kMicrosecond);

// Sorts 1,000 items whole, from the same disorder each time (restoring it is not timed).
void BM_FrameListSortAll(benchmark::State& state) {
    CBenchFrameSystem system;
    const std::vector<uint32_t> keys = Keys(false);
    const uint32_t list = FrameCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < ITEMS; ++i)
        items.push_back(CtlFrameListAddItem(list, 0, i + 1, KeyedItemProc, keys[i]));
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t item : items) FrameReorder(item, 1, 0);
        state.ResumeTiming();
        CtlFrameListSetSortHandler(list, ByKey);
        state.PauseTiming();
        CtlFrameListSetSortHandler(list, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameListSortAll)->Unit(benchmark::kMicrosecond);

// The peer: the same keys with their ids, sorted stably by key.
void BM_StdStableSort(benchmark::State& state) {
    const std::vector<uint32_t> keys = Keys(state.range(0) != 0);
    std::vector<uint32_t> ids(ITEMS);
    for (auto _ : state) {
        for (uint32_t i = 0; i < ITEMS; ++i) ids[i] = i;
        std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_StdStableSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Natural order beside strverscmp ----

struct SPairs {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
};

const SPairs& Pairs() {
    static const SPairs pairs = [] {
        static const char* const STEMS[] = {"item ", "Sword of ", "file", "a", "Map 3-", "level"};
        std::mt19937 random(7);
        SPairs made;
        for (int i = 0; i < 2000; ++i) {
            std::string text = STEMS[random() % 6] + std::to_string(random() % 2000);
            if (random() % 2) text += random() % 2 ? "b" : " (copy)";
            made.narrow.push_back(text);
            made.wide.emplace_back(text.begin(), text.end());
        }
        return made;
    }();
    return pairs;
}

void BM_CtlTextNaturalCompare(benchmark::State& state) {
    const SPairs& pairs = Pairs();
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i + 1 < pairs.wide.size(); i += 2)
            sum += CtlTextNaturalCompare(pairs.wide[i].c_str(), pairs.wide[i + 1].c_str());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CtlTextNaturalCompare)->Unit(benchmark::kMicrosecond);

void BM_Strverscmp(benchmark::State& state) {
    const SPairs& pairs = Pairs();
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i + 1 < pairs.narrow.size(); i += 2)
            sum += strverscmp(pairs.narrow[i].c_str(), pairs.narrow[i + 1].c_str()) < 0 ? -1 : 1;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Strverscmp)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_FrameListSortedInsert/0", "BM_StdStableSort/0"},
    {"BM_FrameListSortedInsert/1", "BM_StdStableSort/1"},
    {"BM_FrameListSortAll", "BM_StdStableSort/0"},
    {"BM_CtlTextNaturalCompare", "BM_Strverscmp"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
