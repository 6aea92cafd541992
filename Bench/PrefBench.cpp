// PrefBench.cpp: a full account preference block built and read back (every account row set away from its
// default).
#include "Bench/BenchRatio.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <benchmark/benchmark.h>

namespace {

// The store on quiet seams, every account row changed, so that the block holds every section in full.
void StartStore() {
    // Both benchmarks call this, possibly several times each; the static initialiser makes the
    // setup run once per process.
    static bool s_started = [] {
        // Starts as a copy of the current seams, so those not replaced below keep their behaviour.
        // It is static so that the pointer handed to PrefSetSeams stays valid after the lambda
        // returns.
        static PrefSeams seams = PrefGetSeams();
        seams.broadcast = [](uint32_t, const PrefMsg*) {};
        seams.setTimer = [](uint32_t, uint32_t) {};
        seams.killTimer = [](uint32_t) {};
        seams.nowMs = [] { return 0u; };
        seams.isPlayback = [] { return 0u; };
        // Reports success for any block that is not empty without sending it.
        seams.sendAccount = [](unsigned bytes, const void* data) {
            benchmark::DoNotOptimize(data);
            return bytes != 0 ? 1u : 0u;
        };
        seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
        seams.localCopyPath = u"/nonexistent/Prefs.ini";
        // The seams go in before the reset and the initialisation, so both already run on the
        // quiet ones.
        PrefSetSeams(&seams);
        ParamResetForTest();
        PrInitialize();
        // Odd flags are set to 1 and even ones to 0.
        for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
            if (s_flagInfo[pref].location == PREF_LOCATION_ACCT) PrSetFlag(pref, pref % 2);
        PrSetString(PREF_STRING_SLOT_ORDER, std::u16string(200, u'x').c_str());
        for (uint32_t pref : {3u, 4u, 5u, 6u, 28u}) PrSetValue(pref, 40000 + pref);
        for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
            const PrWindow record = {0x45, (float)pref, 300.0f + pref, 600.0f, 900.0f};
            if (s_windowInfo[pref].location == PREF_LOCATION_ACCT) PrSetWindow(pref, &record);
        }
        uint32_t keys[PREF_KEYS];
        for (uint32_t i = 0; i < PREF_KEYS; ++i) keys[i] = 1000 + i;
        PrSetKeys(PREF_KEYS, keys);
        return true;
    }();
    (void)s_started;
}

void BM_PrWriteBlock(benchmark::State& state) {
    StartStore();
    for (auto _ : state) benchmark::DoNotOptimize(PrWriteBlock(PREF_LOCATION_ACCT));
    // A separate build after the timing, just to report the block's size.
    uint8_t block[PREF_BLOCK_MAX_BYTES];
    state.counters["bytes"] = PrBuildBlock(PREF_LOCATION_ACCT, block, sizeof(block));
}
BENCHMARK(BM_PrWriteBlock);

void BM_PrReadBlock(benchmark::State& state) {
    StartStore();
    uint8_t block[PREF_BLOCK_MAX_BYTES];
    // Built once outside the loop, so only the reading is timed, and each pass reads the same
    // bytes.
    const unsigned bytes = PrBuildBlock(PREF_LOCATION_ACCT, block, sizeof(block));
    for (auto _ : state) benchmark::DoNotOptimize(PrReadBlock(PREF_LOCATION_ACCT, bytes, block));
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_PrReadBlock);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
