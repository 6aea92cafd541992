// StructBench.cpp: the B-tree against std::multiset, record pools against malloc and free, CRC-32 against
// zlib.
#include "Base/Rtl/BTree.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Pool.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>
#include <zlib.h>

namespace {

// Measures each structure and its peer on identical data, so that paired times can be compared.
// Keys, Shuffled and Mebibyte build their vectors from fixed seeds on first call and keep them in
// function statics, which the benchmarks share as read-only input. The tree and multiset are timed
// on insert, remove and lookup, the allocators on whole batches, the checksums on one buffer.
// s_pairs ties the names together for the main macro.
constexpr unsigned ITEMS = 100000;

const std::vector<uint32_t>& Keys() {
    static const std::vector<uint32_t> s_keys = [] {
        std::vector<uint32_t> keys(ITEMS);
        std::mt19937 rng(42);
        // Keys fall in 0 to 399,999, and the fixed seed draws the same ones on every run.
        for (uint32_t& k : keys) k = rng() % (ITEMS * 4); // some duplicates
        return keys;
    }();
    return s_keys;
}

// The same keys in another order, for removal.
const std::vector<uint32_t>& Shuffled() {
    static const std::vector<uint32_t> s_shuffled = [] {
        std::vector<uint32_t> keys = Keys();
        // Shuffling a copy keeps the values and their duplicates, so each removal has an item left
        // to match.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
        return keys;
    }();
    return s_shuffled;
}

int CompareKey(const void* key, const void* item, void*) {
    uint32_t a = *static_cast<const uint32_t*>(key), b = *static_cast<const uint32_t*>(item);
    // Gives 1, 0 or -1. A plain a - b would wrap: 0 - 4000000000 is 294967296, which reads as
    // greater.
    return (a > b) - (a < b);
}

// Best fit: every item at least as large as the key is equal.
int CompareFits(const void* key, const void* item, void*) {
    // Relies on items sorted by CompareKey, where the answers form a run of 1s and then of 0s: key
    // 9 against 4, 10, 12 gives 1, 0, 0.
    return *static_cast<const uint32_t*>(item) < *static_cast<const uint32_t*>(key) ? 1 : 0;
}

void BM_BTreeInsert(benchmark::State& state) {
    for (auto _ : state) {
        // The tree is built and destroyed inside the timed body, as the multiset is in its peer,
        // so both sides pay for teardown.
        BTree tree(CompareKey, sizeof(uint32_t));
        for (uint32_t k : Keys()) tree.Insert(&k);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_BTreeInsert)->Unit(benchmark::kMillisecond);

void BM_MultisetInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::multiset<uint32_t> set;
        for (uint32_t k : Keys()) set.insert(k);
        benchmark::DoNotOptimize(set.begin());
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_MultisetInsert)->Unit(benchmark::kMillisecond);

void BM_BTreeRemove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that delete can fall in the paused stretch; a local would be destroyed
        // after timing resumes.
        BTree* tree = new BTree(CompareKey, sizeof(uint32_t));
        for (uint32_t k : Keys()) tree->Insert(&k);
        state.ResumeTiming();
        for (uint32_t k : Shuffled()) benchmark::DoNotOptimize(tree->Remove(&k));
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_BTreeRemove)->Unit(benchmark::kMillisecond);

void BM_MultisetRemove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* set = new std::multiset<uint32_t>(Keys().begin(), Keys().end());
        state.ResumeTiming();
        for (uint32_t k : Shuffled()) {
            // Erasing by iterator takes out one item; erase(k) would drop all duplicates of k at
            // once, and later finds of k would miss.
            auto it = set->find(k);
            if (it != set->end()) set->erase(it);
        }
        state.PauseTiming();
        delete set;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_MultisetRemove)->Unit(benchmark::kMillisecond);

void BM_BTreeBestFit(benchmark::State& state) {
    BTree tree(CompareKey, sizeof(uint32_t));
    for (uint32_t k : Keys()) tree.Insert(&k);
    const std::vector<uint32_t>& wanted = Shuffled();
    unsigned i = 0;
    for (auto _ : state) {
        // The wanted keys repeat after 100,000 lookups. Each is also in the tree, so a fitting
        // item exists.
        uint32_t key = wanted[i++ % ITEMS];
        benchmark::DoNotOptimize(tree.Find(&key, CompareFits, nullptr));
    }
}
BENCHMARK(BM_BTreeBestFit);

void BM_MultisetBestFit(benchmark::State& state) {
    std::multiset<uint32_t> set(Keys().begin(), Keys().end());
    const std::vector<uint32_t>& wanted = Shuffled();
    unsigned i = 0;
    for (auto _ : state) {
        uint32_t key = wanted[i++ % ITEMS];
        benchmark::DoNotOptimize(set.lower_bound(key));
    }
}
BENCHMARK(BM_MultisetBestFit);

struct Record {
    uint64_t words[4];
};
constexpr unsigned RECORDS = 1024;

// A batch of records taken and given back, the second half in reverse order, as owners tend to.
void BM_PoolNewDelete(benchmark::State& state) {
    // The pool outlives the iterations, so a batch after the first starts with 1,024 records
    // already given back.
    TPool<Record> pool;
    Record* records[RECORDS];
    for (auto _ : state) {
        for (Record*& r : records) r = pool.New();
        benchmark::DoNotOptimize(records);
        for (unsigned i = 0; i < RECORDS / 2; ++i) pool.Delete(records[i]);
        // The test compares before it decrements, so the body sees i from 1023 down to 512, and
        // with the loop above each record goes back exactly once.
        for (unsigned i = RECORDS; i-- > RECORDS / 2;) pool.Delete(records[i]);
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_PoolNewDelete);

void BM_MallocFree(benchmark::State& state) {
    Record* records[RECORDS];
    for (auto _ : state) {
        for (Record*& r : records) r = static_cast<Record*>(malloc(sizeof(Record)));
        benchmark::DoNotOptimize(records);
        for (unsigned i = 0; i < RECORDS / 2; ++i) free(records[i]);
        for (unsigned i = RECORDS; i-- > RECORDS / 2;) free(records[i]);
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_MallocFree);

const std::vector<unsigned char>& Mebibyte() {
    static const std::vector<unsigned char> s_data = [] {
        std::vector<unsigned char> data(1 << 20);
        std::mt19937 rng(3);
        // The cast keeps the low 8 bits of each 32-bit draw.
        for (unsigned char& b : data) b = (unsigned char)rng();
        return data;
    }();
    return s_data;
}

void BM_CrcCompute(benchmark::State& state) {
    const std::vector<unsigned char>& data = Mebibyte();
    for (auto _ : state) benchmark::DoNotOptimize(CrcCompute(0, data.data(), (unsigned)data.size()));
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_CrcCompute);

void BM_ZlibCrc32(benchmark::State& state) {
    const std::vector<unsigned char>& data = Mebibyte();
    // zlib's checksum of no data is 0, so each pass starts afresh instead of continuing the last.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), (uInt)data.size()));
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_ZlibCrc32);

const BenchPair s_pairs[] = {
    {"BM_BTreeInsert", "BM_MultisetInsert"},   {"BM_BTreeRemove", "BM_MultisetRemove"},
    {"BM_BTreeBestFit", "BM_MultisetBestFit"}, {"BM_PoolNewDelete", "BM_MallocFree"},
    {"BM_CrcCompute", "BM_ZlibCrc32"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
