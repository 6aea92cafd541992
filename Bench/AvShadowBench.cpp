// AvShadowBench.cpp: the shadows' proximity sort: 500 shadows' squared distances to the focus, in the order
// of a walking crowd (mostly sorted from the last frame, a few moved), sorted by the shadows' own quicksort
// beside std::sort over the same items; both give the same keys in the same order.
#include "Bench/BenchRatio.h"
#include "Vq/AgentView/AvShadow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned SHADOW_BENCH_COUNT = 500;

// Keys of the crowd: last frame's order with every tenth shadow moved, as a frame of walking leaves them.
const std::vector<AvShadowSortItem>& ShadowBenchItems() {
    static const std::vector<AvShadowSortItem> items = [] {
        std::vector<AvShadowSortItem> out;
        uint32_t seed = 0x5EED;
        std::vector<float> keys;
        for (unsigned i = 0; i < SHADOW_BENCH_COUNT; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float x = (float)((seed >> 8) % 8000) - 4000.0f;
            seed = seed * 1664525u + 1013904223u;
            const float y = (float)((seed >> 8) % 8000) - 4000.0f;
            keys.push_back(x * x + y * y + 0.0001f);
        }
        std::sort(keys.begin(), keys.end());
        for (unsigned i = 0; i < SHADOW_BENCH_COUNT; i += 10) {
            seed = seed * 1664525u + 1013904223u;
            std::swap(keys[i], keys[(seed >> 8) % SHADOW_BENCH_COUNT]);
        }
        for (unsigned i = 0; i < SHADOW_BENCH_COUNT; ++i) out.push_back({keys[i], i});
        return out;
    }();
    return items;
}

bool ShadowBenchSameKeys(const std::vector<AvShadowSortItem>& a, const std::vector<AvShadowSortItem>& b) {
    for (unsigned i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key) return false;
    return true;
}

void ShadowBenchCheck() {
    static const bool checked = [] {
        std::vector<AvShadowSortItem> ours = ShadowBenchItems(), peer = ShadowBenchItems();
        AvShadowSort(ours.data(), (unsigned)ours.size());
        std::sort(peer.begin(), peer.end(),
                  [](const AvShadowSortItem& l, const AvShadowSortItem& r) { return l.key < r.key; });
        if (!ShadowBenchSameKeys(ours, peer)) {
            fprintf(stderr, "AvShadowBench: the two sorts disagree\n");
            exit(1);
        }
        return true;
    }();
    (void)checked;
}

void BM_ShadowSort(benchmark::State& state) {
    ShadowBenchCheck();
    const std::vector<AvShadowSortItem>& source = ShadowBenchItems();
    std::vector<AvShadowSortItem> items(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), items.begin());
        AvShadowSort(items.data(), (unsigned)items.size());
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_ShadowSort);

void BM_StdSort(benchmark::State& state) {
    ShadowBenchCheck();
    const std::vector<AvShadowSortItem>& source = ShadowBenchItems();
    std::vector<AvShadowSortItem> items(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), items.begin());
        std::sort(items.begin(), items.end(),
                  [](const AvShadowSortItem& l, const AvShadowSortItem& r) { return l.key < r.key; });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_StdSort);

const BenchPair s_shadowPairs[] = {{"BM_ShadowSort", "BM_StdSort"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_shadowPairs)
