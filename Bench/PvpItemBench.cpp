// PvpItemBench.cpp: filtering and filling the PvP item list over 340 items and an unlock list over 390
// unlocks, every row used and fitting, each refill a new filter (target 2 ms each). No peer: no standard
// component keeps these tables.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

TBitArray s_pvpBenchBits;

void PvpBenchSetUp() {
    static const bool loaded = [] {
        // Items: one-handed weapons of page 0 (type 5), any profession; some with a requirement.
        // Unlocks: types that fit type 5, half of them owned.
        const bool ok = PvpItemTestLoad([](uint32_t) { return PvpItemTestItemRow{true, 5, 11, 0, 1}; },
                                        [](uint32_t i) {
                                            const uint32_t types[] = {5, 37, 38, 40};
                                            return PvpItemTestUnlockRow{true, types[i % 4], 0, 1, 0, 11};
                                        });
        for (unsigned bit = 0; bit < ITEM_PVP_UNLOCK_COUNT; bit += 2) s_pvpBenchBits.SetBit(bit);
        return ok;
    }();
    if (!loaded) abort();
    PvpItemListCalls calls{};
    calls.controlledAgent = [] { return 1u; };
    calls.chapterMaskPvp = [] { return 0xFu; };
    calls.unlockBits = []() -> const TBitArray* { return &s_pvpBenchBits; };
    calls.agentInventory = [](uint32_t agent) { return agent + 100; };
    calls.equipped = [](uint32_t, uint32_t) { return 0u; };
    calls.itemFlags = [](uint32_t) { return 0u; };
    calls.requirement = [](uint32_t item, uint32_t* attribute, uint32_t* level) {
        *attribute = item % 40, *level = item % 13;
        return item % 3 ? 1u : 0u;
    };
    calls.attributeRank = [](uint32_t, uint32_t attribute) { return attribute % 13; };
    PvpItemListSetCallsForTest(&calls);
}

void BM_PvpItemListFill(benchmark::State& state) {
    PvpBenchSetUp();
    PvpItemList list(1, 1, false);
    uint32_t profession = 0;
    for (auto _ : state) {
        profession = (profession + 1) % 10; // a new filter each time: every row again
        list.Filter({1, 0, PVP_ITEM_TYPE_ANY, profession, 0});
        benchmark::DoNotOptimize(list.Rows().data());
    }
    if (list.Rows().size() != ITEM_PVP_ITEM_COUNT) state.SkipWithError("not every item was listed");
}
BENCHMARK(BM_PvpItemListFill)->Unit(benchmark::kMicrosecond);

void BM_PvpUnlockListFill(benchmark::State& state) {
    PvpBenchSetUp();
    PvpItemList list(1, 1, true);
    uint32_t profession = 0;
    for (auto _ : state) {
        profession = (profession + 1) % 10;
        list.Filter({1, 0, 5, profession, 0});
        benchmark::DoNotOptimize(list.Rows().data());
    }
    if (list.Rows().size() != ITEM_PVP_UNLOCK_COUNT) state.SkipWithError("not every unlock was listed");
}
BENCHMARK(BM_PvpUnlockListFill)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
