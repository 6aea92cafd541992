// MultiListBench.cpp: the multi-column list with 10,000 rows: rows inserted in the order of one column's
// value (each place found by a binary search over the list's own cells) beside std::sort of the same rows,
// and a page scroll with the content rebuild it causes, against its target.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr unsigned ROWS = 10000;
constexpr uint32_t COLUMNS = 3;
const float WIDTHS[COLUMNS - 1] = {0.5f, 0.3f};
// The widths cover the first two columns only; the last has no entry. Each FrameCreate below
// receives this struct's address as its parameter.
const CtlListCreate CREATE = {COLUMNS, WIDTHS, nullptr};

// The fixed seed yields the same sequence on every call, so the list and std::sort order identical
// values.
std::vector<uint32_t> Keys() {
    std::mt19937 random(10000);
    std::vector<uint32_t> keys(ROWS);
    for (uint32_t& key : keys) key = random();
    return keys;
}

uint32_t ParamAt(uint32_t list, uint32_t row) {
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.index = row;
    item.column = 1;
    CtlListGetItem(list, &item);
    return item.param;
}

// The first row whose column-1 value exceeds key.
uint32_t UpperBound(uint32_t list, uint32_t count, uint32_t key) {
    // Rows below low hold values <= key, and rows from high on exceed it. With 10, 20, 20, 30 and
    // key 20, mid 2 moves low to 3, then mid 3 moves high to 3, so the result is 3: an equal key
    // lands after its equals. An empty list gives 0.
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (ParamAt(list, mid) <= key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void BM_ListInsertSorted(benchmark::State& state) {
    CBenchFrameSystem system;
    const std::vector<uint32_t> keys = Keys();
    for (auto _ : state) {
        const uint32_t list = FrameCreate(0, 0, 1, CtlListProc, (uintptr_t)&CREATE, nullptr);
        for (uint32_t i = 0; i < ROWS; ++i) {
            CtlListItem items[COLUMNS] = {};
            for (uint32_t c = 0; c < COLUMNS; ++c) {
                items[c].fieldMask = CtlListItem::FIELD_PARAM | CtlListItem::FIELD_INDEX;
                // Only column 1 carries the key, because ParamAt reads that column.
                items[c].param = c == 1 ? keys[i] : i;
                // i is also the number of rows already inserted. Nothing is inserted between the
                // three searches, so all columns get the same index.
                items[c].index = UpperBound(list, i, keys[i]);
            }
            CtlListInsertRow(list, items);
        }
        benchmark::DoNotOptimize(CtlListGetRowCount(list));
        // Destroying the full list stays out of the figure; creating it is timed.
        state.PauseTiming();
        FrameDestroy(list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListInsertSorted)->Unit(benchmark::kMillisecond);

// The same rows as plain records, sorted by the same column.
struct Row {
    uint32_t params[COLUMNS];
};

void BM_StdSortRows(benchmark::State& state) {
    const std::vector<uint32_t> keys = Keys();
    for (auto _ : state) {
        std::vector<Row> rows(ROWS);
        for (uint32_t i = 0; i < ROWS; ++i) rows[i] = {{i, keys[i], i}};
        // Rows with equal keys may end up in any order here, unlike in the list.
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.params[1] < b.params[1]; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StdSortRows)->Unit(benchmark::kMillisecond);

void BM_ListPageScroll(benchmark::State& state) {
    CBenchFrameSystem system;
    const uint32_t list = FrameCreate(0, 0, 1, CtlListProc, (uintptr_t)&CREATE, nullptr);
    FrameSetRect(list, {0, 0}, {300, 200});
    for (uint32_t i = 0; i < ROWS; ++i) {
        CtlListItem items[COLUMNS] = {};
        CtlListInsertRow(list, items);
    }
    // The first layout and content build happen here, so the loop times scrolling only.
    FrameRectLayoutPass();
    FrameContentUpdate(0.016f);
    const uint32_t bar = FrameGetChild(list, 0);
    for (auto _ : state) {
        // From first row 9800 on, the pass jumps back to position 0, so the scrolling never stalls
        // at the end.
        if (CtlListGetFirstRow(list) + 200 >= ROWS)
            FrameNotify(bar, CTL_SCROLL_NOTIFY_POSITION, 0, 0);
        else
            FrameNotify(bar, CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, 0);
        FrameRectLayoutPass();
        FrameContentUpdate(0.016f);
    }
    state.counters["target_us"] = 200;
    FrameDestroy(list);
}
BENCHMARK(BM_ListPageScroll)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_ListInsertSorted", "BM_StdSortRows"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
