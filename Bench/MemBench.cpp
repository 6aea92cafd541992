// MemBench.cpp: the allocator front end beside the C heap it stands on, over a 16 B - 64 KiB mix.
#include "Base/Rtl/Mem.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned SIZES = 4096; // a power of two
constexpr unsigned LIVE = 64;    // blocks alive at once, replaced round-robin

// Sizes spread evenly over the powers of two from 16 B to 64 KiB, the same for every run.
const std::vector<unsigned>& Sizes() {
    static const std::vector<unsigned> sizes = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> exponent(4.0, 16.0);
        std::vector<unsigned> v(SIZES);
        for (unsigned& s : v) s = (unsigned)std::exp2(exponent(random));
        return v;
    }();
    return sizes;
}

template <class Alloc, class Free> void Churn(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<unsigned>& sizes = Sizes();
    void* live[LIVE] = {};
    unsigned i = (unsigned)state.thread_index() * 997;
    for (auto _ : state) {
        void*& slot = live[i % LIVE];
        release(slot);
        slot = alloc(sizes[i & (SIZES - 1)]);
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* block : live) release(block);
    state.SetItemsProcessed(state.iterations());
}

void BM_MemAlloc(benchmark::State& state) {
    Churn(
        state, [](unsigned bytes) { return MemAlloc(bytes, 0, __FILE__, __LINE__); }, MemFree);
}

void BM_malloc(benchmark::State& state) {
    Churn(
        state, [](unsigned bytes) { return malloc(bytes); }, free);
}

BENCHMARK(BM_MemAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_malloc)->Threads(1)->Threads(4)->UseRealTime();

const BenchPair s_pairs[] = {
    {"BM_MemAlloc/real_time/threads:1", "BM_malloc/real_time/threads:1"},
    {"BM_MemAlloc/real_time/threads:4", "BM_malloc/real_time/threads:4"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
