// DlgOptGrModeBench.cpp: the graphics page's display-mode list built from 500 enumerated modes (40 sizes,
// three colour depths, several rates each, shuffled) beside a std::unordered_map keyed by the same
// {width, height} pair (libstdc++) that groups the same modes and lays out the same entries and rate runs;
// both answers are checked equal before timing.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Times the building of the display-mode list against a version made from standard containers,
// both reading one fixed set of generated modes. Each benchmark first builds both lists and
// compares them, so a timing is only reported for equal answers. In either list an entry refers to
// its refresh rates by a first index and a count into a separate rate array.
constexpr unsigned GR_BENCH_MODES = 500;

std::vector<DlgOptGrMode> GrBenchModes() {
    static const uint32_t RATES[] = {0, 50, 59, 60, 75, 100, 120, 144, 165, 240};
    static const uint32_t DEPTHS[] = {16, 24, 32};
    // The fixed seed gives the same modes on every run, and the braced list below draws the depth
    // before the rate because its elements are evaluated left to right.
    std::mt19937 random(7);
    std::vector<DlgOptGrMode> modes;
    while (modes.size() < GR_BENCH_MODES) {
        const uint32_t size = random() % 40;
        // Size 3 gives 832 x 1472: 3 * 37 % 40 is 31, and 480 + 31 * 32 is 1472. As 37 and 40
        // share no factor, the 40 heights all differ and come in a mixed order.
        modes.push_back(
            {640 + size * 64, 480 + (size * 37 % 40) * 32, DEPTHS[random() % 3], RATES[random() % 10]});
    }
    return modes;
}

const std::vector<DlgOptGrMode>& GrBenchInput() {
    static const std::vector<DlgOptGrMode> s_modes = GrBenchModes();
    return s_modes;
}

struct GrBenchPairHash {
    size_t operator()(const std::pair<uint32_t, uint32_t>& key) const {
        // Width fills the low 32 bits and height the high 32, so different pairs never give the
        // same 64-bit value.
        return std::hash<uint64_t>()((uint64_t)key.first | (uint64_t)key.second << 32);
    }
};

// The same list with the standard containers: groups in first-seen order, each group's rates from the
// default rate 0, ascending, in one run per group; the fullscreen entries sorted by width, then height.
void GrBenchPeer(const std::vector<DlgOptGrMode>& modes, std::vector<DlgOptGrRes>* resolutions,
                 std::vector<uint32_t>* refreshRates) {
    resolutions->clear();
    refreshRates->clear();
    // Windowed entries come first, and all of them share the single rate 0 pushed below at index
    // 0.
    for (uint32_t style = 0; style < DLG_OPT_GR_WINDOWED_ENTRIES; ++style)
        resolutions->push_back({2, style, 0, 0, 0, 1});
    refreshRates->push_back(0);
    std::unordered_map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>, GrBenchPairHash> groups(8);
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (const DlgOptGrMode& mode : modes) {
        // Of the 40 generated sizes, 0, 1 and 2 are too narrow and 0, 13, 26 and 39 too low, which
        // leaves 34 that can be listed.
        if (mode.colorBits < 24 || mode.width < 800 || mode.height < 600) continue;
        // Finds the pair's group or adds an empty one; only a new group gets the default rate and
        // a place in the order.
        const auto [it, added] = groups.try_emplace({mode.width, mode.height});
        if (added) {
            it->second.push_back(0);
            order.push_back(it->first);
        }
        // Repeats are kept: modes at 60, 0 and 60 Hz give the run 0, 0, 60, 60 once the default is
        // counted and the rates are sorted.
        it->second.push_back(mode.refreshRate);
    }
    for (const auto& key : order) {
        std::vector<uint32_t>& rates = groups[key];
        // The entry must be pushed before its rates are inserted, because the current size of the
        // rate array is the index where its run will start.
        resolutions->push_back(
            {0, 0, key.first, key.second, (uint32_t)refreshRates->size(), (uint32_t)rates.size()});
        std::sort(rates.begin(), rates.end());
        refreshRates->insert(refreshRates->end(), rates.begin(), rates.end());
    }
    // Sorting moves only the entries after the windowed ones. The rate runs stay where they are,
    // and each entry still finds its own through its first index.
    std::sort(resolutions->begin() + DLG_OPT_GR_WINDOWED_ENTRIES, resolutions->end(),
              [](const DlgOptGrRes& a, const DlgOptGrRes& b) {
                  return a.width != b.width ? a.width < b.width : a.height < b.height;
              });
}

bool GrBenchSameAnswer() {
    const std::vector<DlgOptGrMode>& modes = GrBenchInput();
    TArray<DlgOptGrRes> ours;
    TArray<uint32_t> ourRates;
    DlgOptGrBuildModeList(modes.data(), (unsigned)modes.size(), &ours, &ourRates);
    std::vector<DlgOptGrRes> peer;
    std::vector<uint32_t> peerRates;
    GrBenchPeer(modes, &peer, &peerRates);
    if (ours.Count() != peer.size() || ourRates.Count() != peerRates.size()) return false;
    for (unsigned i = 0; i < ours.Count(); ++i) {
        const DlgOptGrRes& a = ours[i];
        const DlgOptGrRes& b = peer[i];
        if (a.mode != b.mode || a.windowStyle != b.windowStyle || a.width != b.width ||
            a.height != b.height || a.refreshCount != b.refreshCount)
            return false;
        // The first indices are not compared, since the two sides may lay out their runs in a
        // different order; the rates they lead to must match.
        if (!std::equal(ourRates.Ptr() + a.refreshFirst, ourRates.Ptr() + a.refreshFirst + a.refreshCount,
                        peerRates.begin() + b.refreshFirst))
            return false;
    }
    // Also demands more than 20 fullscreen entries, so two equal but nearly empty lists do not
    // pass.
    return ours.Count() > DLG_OPT_GR_WINDOWED_ENTRIES + 20;
}

void BM_DlgOptGrBuildModeList(benchmark::State& state) {
    // After SkipWithError the timed loop runs no iterations, so no return is needed.
    if (!GrBenchSameAnswer()) state.SkipWithError("the two lists differ");
    const std::vector<DlgOptGrMode>& modes = GrBenchInput();
    for (auto _ : state) {
        // Created inside the loop, so both benchmarks pay for growing and freeing their result
        // arrays in every iteration.
        TArray<DlgOptGrRes> resolutions;
        TArray<uint32_t> rates;
        DlgOptGrBuildModeList(modes.data(), (unsigned)modes.size(), &resolutions, &rates);
        benchmark::DoNotOptimize(resolutions.Ptr());
        benchmark::DoNotOptimize(rates.Ptr());
    }
}

void BM_UnorderedMapModeList(benchmark::State& state) {
    if (!GrBenchSameAnswer()) state.SkipWithError("the two lists differ");
    const std::vector<DlgOptGrMode>& modes = GrBenchInput();
    for (auto _ : state) {
        std::vector<DlgOptGrRes> resolutions;
        std::vector<uint32_t> rates;
        GrBenchPeer(modes, &resolutions, &rates);
        benchmark::DoNotOptimize(resolutions.data());
        benchmark::DoNotOptimize(rates.data());
    }
}

BENCHMARK(BM_DlgOptGrBuildModeList);
BENCHMARK(BM_UnorderedMapModeList);

const BenchPair GR_BENCH_PAIRS[] = {{"BM_DlgOptGrBuildModeList", "BM_UnorderedMapModeList"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(GR_BENCH_PAIRS)
