// MemBench.cpp: what the allocator front end adds to the C heap it stands on. MemAlloc and MemFree pass every
// block to malloc and free; on the way they check the size, call through the replaceable heap (one atomic
// load and an indirect call) and check for running out of memory. The front end keeps no accounting of its
// own. Both sides run the same sizes in the same order, so the difference is the front end's cost: once with
// one 64-byte size (the heap's fastest path, where the front end's share is largest) and once over a
// 16 B - 64 KiB mix.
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

// Sizes spread evenly over the powers of two from 16 B to 64 KiB (or all 64 B), the same for every run.
const std::vector<unsigned>& Sizes(bool mix) {
    static const std::vector<unsigned> mixed = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> exponent(4.0, 16.0);
        std::vector<unsigned> v(SIZES);
        for (unsigned& s : v) s = (unsigned)std::exp2(exponent(random));
        return v;
    }();
    static const std::vector<unsigned> small(SIZES, 64);
    return mix ? mixed : small;
}

template <class Alloc, class Free> void Churn(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<unsigned>& sizes = Sizes(state.range(0) != 0);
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

// Argument: 0 for 64-byte blocks, 1 for the mix.
BENCHMARK(BM_MemAlloc)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_malloc)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->UseRealTime();

const BenchPair s_pairs[] = {
    {"BM_MemAlloc/0/real_time/threads:1", "BM_malloc/0/real_time/threads:1"},
    {"BM_MemAlloc/0/real_time/threads:4", "BM_malloc/0/real_time/threads:4"},
    {"BM_MemAlloc/1/real_time/threads:1", "BM_malloc/1/real_time/threads:1"},
    {"BM_MemAlloc/1/real_time/threads:4", "BM_malloc/1/real_time/threads:4"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
