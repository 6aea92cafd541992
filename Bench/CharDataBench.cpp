// CharDataBench.cpp: the experience curve's range lookup beside std::upper_bound over a table of the curve's
// values doing the same work (the start and end of the range that holds each experience), for experiences
// below the curve's bend (square root) and across the whole 32-bit range (division); the answers are checked
// equal first.
#include "Bench/BenchRatio.h"
#include "Vq/Char/CharData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr unsigned CHAR_BENCH_QUESTIONS = 4096;
constexpr uint32_t CHAR_BENCH_BEND = 182600; // the experience where the curve turns linear

uint32_t CharBenchNext(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

// Experiences spread evenly below limit (0: over all 32 bits).
std::vector<uint32_t> CharBenchExperiences(uint32_t limit) {
    std::vector<uint32_t> experiences;
    uint32_t state = 0x2545F491;
    for (unsigned i = 0; i < CHAR_BENCH_QUESTIONS; ++i) {
        const uint32_t r = CharBenchNext(&state);
        experiences.push_back(limit ? r % limit : r);
    }
    return experiences;
}

// The peer's table: the curve's value for every count up to the first one past 32 bits, so that every 32-bit
// experience has an entry above it.
std::vector<uint64_t> CharBenchCurve() {
    std::vector<uint64_t> curve;
    for (unsigned count = 0; curve.empty() || curve.back() <= UINT32_MAX; ++count)
        curve.push_back(CharDataExperienceGetSkillRequirement(count));
    return curve;
}

void CharBenchPeerRange(const std::vector<uint64_t>& curve, uint32_t experience, uint32_t* start,
                        uint32_t* end) {
    const auto above = std::upper_bound(curve.begin(), curve.end(), (uint64_t)experience);
    *start = (uint32_t)above[-1];
    *end = (uint32_t)std::min<uint64_t>(*above, UINT32_MAX);
}

bool CharBenchRangesAgree(const std::vector<uint64_t>& curve) {
    std::vector<uint32_t> experiences = CharBenchExperiences(0);
    for (uint32_t e : CharBenchExperiences(CHAR_BENCH_BEND)) experiences.push_back(e);
    for (uint32_t e : {0u, 1999u, 2000u, 182599u, 182600u, 4294819896u, UINT32_MAX}) experiences.push_back(e);
    for (uint32_t e : experiences) {
        uint32_t start, end, peerStart, peerEnd;
        CharDataExperienceGetLevelRange(e, &start, &end);
        CharBenchPeerRange(curve, e, &peerStart, &peerEnd);
        if (start != peerStart || end != peerEnd) return false;
    }
    return true;
}

void CharBenchOurs(benchmark::State& state, uint32_t limit) {
    if (!CharBenchRangesAgree(CharBenchCurve())) return state.SkipWithError("the ranges differ");
    const std::vector<uint32_t> experiences = CharBenchExperiences(limit);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t e : experiences) {
            uint32_t start, end;
            CharDataExperienceGetLevelRange(e, &start, &end);
            sum += start ^ end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CHAR_BENCH_QUESTIONS);
}

void CharBenchPeer(benchmark::State& state, uint32_t limit) {
    const std::vector<uint64_t> curve = CharBenchCurve();
    const std::vector<uint32_t> experiences = CharBenchExperiences(limit);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t e : experiences) {
            uint32_t start, end;
            CharBenchPeerRange(curve, e, &start, &end);
            sum += start ^ end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CHAR_BENCH_QUESTIONS);
}

void BM_CharDataLevelRangeBelowBend(benchmark::State& state) {
    CharBenchOurs(state, CHAR_BENCH_BEND);
}
BENCHMARK(BM_CharDataLevelRangeBelowBend);

void BM_StdUpperBoundLevelRangeBelowBend(benchmark::State& state) {
    CharBenchPeer(state, CHAR_BENCH_BEND);
}
BENCHMARK(BM_StdUpperBoundLevelRangeBelowBend);

void BM_CharDataLevelRangeAll(benchmark::State& state) {
    CharBenchOurs(state, 0);
}
BENCHMARK(BM_CharDataLevelRangeAll);

void BM_StdUpperBoundLevelRangeAll(benchmark::State& state) {
    CharBenchPeer(state, 0);
}
BENCHMARK(BM_StdUpperBoundLevelRangeAll);

const BenchPair s_charBenchPairs[] = {
    {"BM_CharDataLevelRangeBelowBend", "BM_StdUpperBoundLevelRangeBelowBend"},
    {"BM_CharDataLevelRangeAll", "BM_StdUpperBoundLevelRangeAll"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_charBenchPairs)
