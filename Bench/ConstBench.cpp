// ConstBench.cpp: the constant tables: loading the full-size placeholder image (every table at its exact
// count; no standard component reads these records, so the figure stands beside its 10 ms target with no
// peer, and a copy of the image's bytes is printed as a floor); the start-up index sort beside glibc qsort on
// the same keys; manifest membership over manifest 1's 5,643 ids beside glibc bsearch on the same list.
// Before timing, each pair is checked to give the same answers.
#include "Bench/BenchRatio.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Const/ConstText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---- Loading the image ----

std::vector<uint8_t> ConstBenchPlaceholder() {
    TArray<uint8_t> image;
    ConstImageWritePlaceholder(&image);
    return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
}

void BM_ConstLoadPlaceholderImage(benchmark::State& state) {
    const std::vector<uint8_t> image = ConstBenchPlaceholder();
    for (auto _ : state)
        if (!ConstLoadTables((unsigned)image.size(), image.data())) {
            state.SkipWithError("the placeholder image was refused");
            break;
        }
    state.counters["image_bytes"] = (double)image.size();
    state.counters["target_ms"] = 10;
    state.SetLabel("no peer");
}
BENCHMARK(BM_ConstLoadPlaceholderImage)->Unit(benchmark::kMillisecond);

void BM_ConstImageCopyFloor(benchmark::State& state) {
    const std::vector<uint8_t> image = ConstBenchPlaceholder();
    std::vector<uint8_t> copy(image.size());
    for (auto _ : state) {
        memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("floor: a copy of the image's bytes");
}
BENCHMARK(BM_ConstImageCopyFloor)->Unit(benchmark::kMillisecond);

// ---- The start-up sort ----

// Entries in table order with keys from a small range, so that many are equal, as professions and
// categories are.
std::vector<ConstSortEntry> ConstBenchSortInput(unsigned count) {
    std::mt19937 random(count);
    std::vector<ConstSortEntry> entries(count);
    for (unsigned i = 0; i < count; ++i) entries[i] = {(uint32_t)(random() % (count / 4 + 1)), i};
    return entries;
}

int ConstBenchCompareKeys(const void* a, const void* b) {
    const uint32_t x = ((const ConstSortEntry*)a)->key, y = ((const ConstSortEntry*)b)->key;
    return (x > y) - (x < y);
}

// Both sorts of the input give the same keys in order, each with its own record.
bool ConstBenchSortsAgree(const std::vector<ConstSortEntry>& input) {
    std::vector<ConstSortEntry> ours = input, peer = input;
    ConstSortIndex(ours.data(), (unsigned)ours.size());
    qsort(peer.data(), peer.size(), sizeof(ConstSortEntry), ConstBenchCompareKeys);
    std::vector<unsigned> seen(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        if (ours[i].key != peer[i].key || (i && ours[i - 1].key > ours[i].key)) return false;
        if (input[ours[i].index].key != ours[i].key || seen[ours[i].index]++) return false;
    }
    return true;
}

void BM_ConstSortIndex(benchmark::State& state) {
    const std::vector<ConstSortEntry> input = ConstBenchSortInput((unsigned)state.range(0));
    if (!ConstBenchSortsAgree(input)) state.SkipWithError("the sorts disagree");
    std::vector<ConstSortEntry> entries(input.size());
    for (auto _ : state) {
        memcpy(entries.data(), input.data(), input.size() * sizeof(ConstSortEntry));
        ConstSortIndex(entries.data(), (unsigned)entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_ConstSortIndex)->Arg(51)->Arg(101);

void BM_GlibcQsortIndex(benchmark::State& state) {
    const std::vector<ConstSortEntry> input = ConstBenchSortInput((unsigned)state.range(0));
    std::vector<ConstSortEntry> entries(input.size());
    for (auto _ : state) {
        memcpy(entries.data(), input.data(), input.size() * sizeof(ConstSortEntry));
        qsort(entries.data(), entries.size(), sizeof(ConstSortEntry), ConstBenchCompareKeys);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_GlibcQsortIndex)->Arg(51)->Arg(101);

// ---- Manifest membership ----

constexpr unsigned CONST_BENCH_MANIFEST = 1;
constexpr unsigned CONST_BENCH_QUERIES = 4096;

// Ids around manifest 1's range in random order, about half of them in it.
std::vector<uint32_t> ConstBenchQueries() {
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(CONST_BENCH_MANIFEST, &count);
    const uint32_t low = ids[0] - count, high = ids[count - 1] + count;
    std::mt19937 random(5643);
    std::vector<uint32_t> queries(CONST_BENCH_QUERIES);
    for (uint32_t& query : queries) query = low + random() % (high - low + 1);
    return queries;
}

int ConstBenchCompareIds(const void* a, const void* b) {
    const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
    return (x > y) - (x < y);
}

// The peer as a caller holding the list would search it.
struct ConstBenchList {
    const uint32_t* ids;
    unsigned count;
};
ConstBenchList ConstBenchManifest() {
    ConstBenchList list;
    list.ids = ConstManifestGet(CONST_BENCH_MANIFEST, &list.count);
    return list;
}
bool ConstBenchGlibcContains(const ConstBenchList& list, uint32_t id) {
    return bsearch(&id, list.ids, list.count, sizeof(uint32_t), ConstBenchCompareIds) != nullptr;
}

// Times contains(id) over the queries.
template <typename Contains> void ConstBenchTimeMembership(benchmark::State& state, Contains contains) {
    const std::vector<uint32_t> queries = ConstBenchQueries();
    unsigned found = 0;
    for (auto _ : state)
        for (uint32_t id : queries) found += contains(id);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed((int64_t)state.iterations() * CONST_BENCH_QUERIES);
}

void BM_ConstManifestContains(benchmark::State& state) {
    const ConstBenchList list = ConstBenchManifest();
    for (uint32_t id : ConstBenchQueries())
        if (ConstManifestContains(CONST_BENCH_MANIFEST, id) != ConstBenchGlibcContains(list, id))
            return state.SkipWithError("the searches disagree");
    ConstBenchTimeMembership(state,
                             [](uint32_t id) { return ConstManifestContains(CONST_BENCH_MANIFEST, id); });
}
BENCHMARK(BM_ConstManifestContains)->Unit(benchmark::kMicrosecond);

void BM_GlibcBsearchManifest(benchmark::State& state) {
    const ConstBenchList list = ConstBenchManifest();
    ConstBenchTimeMembership(state, [&list](uint32_t id) { return ConstBenchGlibcContains(list, id); });
}
BENCHMARK(BM_GlibcBsearchManifest)->Unit(benchmark::kMicrosecond);

const BenchPair CONST_BENCH_PAIRS[] = {
    {"BM_ConstSortIndex/51", "BM_GlibcQsortIndex/51"},
    {"BM_ConstSortIndex/101", "BM_GlibcQsortIndex/101"},
    {"BM_ConstManifestContains", "BM_GlibcBsearchManifest"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(CONST_BENCH_PAIRS)
