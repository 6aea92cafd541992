// StoreBench.cpp: the store's per-frame content-file requests of 400 tracked, resident ids (the batch a
// category's products ask for) beside the same lookups in a std::unordered_map, and the add-button states of all 101 store entries with 20 in the cart
// (alone: target 20 us per pass).
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned STORE_BENCH_FILES = 400;

const StoreCalls s_storeBenchCalls = {
    [] { return (uint64_t)0x9; },
    [] { return (uint64_t)0; },
    [](uint32_t type) { return type % 7 == 0 ? 1u : 0u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t, uintptr_t) {},
    [](uint32_t) {},
    [](uint32_t fileId) { return reinterpret_cast<HFile>((uintptr_t)fileId << 4); },
    [](HFile) { return true; },
    [](HFile) {},
};

// 400 distinct content file ids spread over the archive's id range.
const std::vector<uint32_t>& StoreBenchIds() {
    static const std::vector<uint32_t> s_ids = [] {
        std::mt19937 random(5);
        std::vector<uint32_t> ids;
        std::unordered_map<uint32_t, bool> seen;
        while (ids.size() < STORE_BENCH_FILES) {
            const uint32_t id = 0x10000 + random() % 0x400000;
            if (seen.emplace(id, true).second) ids.push_back(id);
        }
        return ids;
    }();
    return s_ids;
}

void BM_StoreFileRequest(benchmark::State& state) {
    StoreTestSetCalls(&s_storeBenchCalls);
    const std::vector<uint32_t>& ids = StoreBenchIds();
    for (uint32_t id : ids) StoreFileRequest(id, 0); // tracked, opened and ready from here on
    uint32_t resident = 0;
    for (auto _ : state) {
        resident = StoreFileRequestIds(ids.data(), (unsigned)ids.size(), 0);
        benchmark::DoNotOptimize(resident);
    }
    if (resident != STORE_BENCH_FILES) state.SkipWithError("not every file answered resident");
    StoreFileReleaseAll();
    StoreTestSetCalls(nullptr);
}

// The peer: the same tracked records in a std::unordered_map keyed by file id, the same ready test.
void BM_UnorderedMapRequest(benchmark::State& state) {
    struct Tracked {
        HFile file;
        uint32_t ready;
    };
    const std::vector<uint32_t>& ids = StoreBenchIds();
    std::unordered_map<uint32_t, Tracked> table;
    for (uint32_t id : ids) table.emplace(id, Tracked{reinterpret_cast<HFile>((uintptr_t)id << 4), 1});
    uint32_t resident = 0;
    for (auto _ : state) {
        resident = 0;
        for (uint32_t id : ids) {
            auto found = table.find(id);
            resident += found != table.end() && found->second.ready;
        }
        benchmark::DoNotOptimize(resident);
    }
    if (resident != STORE_BENCH_FILES) state.SkipWithError("not every file answered resident");
}

void BM_StoreShopCartCanAdd(benchmark::State& state) {
    StoreTestSetCalls(&s_storeBenchCalls);
    StoreShopCart cart;
    for (uint32_t entry : {6u, 7u, 14u, 17u, 19u, 31u, 49u, 50u, 51u, 52u, 53u, 54u, 55u, 61u, 69u, 72u, 75u,
                           81u, 88u, 91u})
        StoreShopCartAdd(&cart, entry);
    if (cart.entries.Count() != 20) state.SkipWithError("the cart does not hold 20 rows");
    uint32_t states = 0;
    for (auto _ : state) {
        states = 0;
        for (uint32_t entry = 0; entry < STORE_ENTRIES; ++entry) states += StoreShopCartCanAdd(&cart, entry);
        benchmark::DoNotOptimize(states);
    }
    state.counters["states"] = states;
    StoreTestSetCalls(nullptr);
}

BENCHMARK(BM_StoreFileRequest);
BENCHMARK(BM_UnorderedMapRequest);
BENCHMARK(BM_StoreShopCartCanAdd)->Unit(benchmark::kMicrosecond);

const BenchPair s_storeBenchPairs[] = {{"BM_StoreFileRequest", "BM_UnorderedMapRequest"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_storeBenchPairs)
