// HashBench.cpp: THashTable lookups by 32-bit key against std::unordered_map, both holding 100,000 entries.
#include "Base/Rtl/Hash.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr unsigned ENTRIES = 100000;
constexpr unsigned LOOKUPS = 1 << 16; // a shuffled sample of the keys, looked up in turn

struct Node {
    uint32_t key;
    uint32_t value;
    CHashLink link;
};

// Distinct random keys (sequential ids would favour the identity hash of the peer), and the order in
// which both sides look them up.
struct Keys {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> lookups;
    std::vector<uint32_t> misses;
    Keys() {
        std::mt19937 random(7);
        std::unordered_set<uint32_t> seen;
        std::vector<uint32_t> all;
        while (all.size() < 2 * ENTRIES) {
            uint32_t key = random();
            if (seen.insert(key).second) all.push_back(key);
        }
        keys.assign(all.begin(), all.begin() + ENTRIES);
        misses.assign(all.begin() + ENTRIES, all.begin() + 2 * ENTRIES);
        for (unsigned i = 0; i < LOOKUPS; ++i) lookups.push_back(keys[random() % ENTRIES]);
        misses.resize(LOOKUPS);
    }
};
const Keys& TheKeys() {
    static const Keys s_keys;
    return s_keys;
}

// The table's owner lets it grow as far as the entries need (the default limit of 1,024 slots suits the
// program's small tables, not 100,000 entries): 131,072 slots, where the chains stay short and the slot
// array small; a higher limit gives 524,288 slots, whose 8 MB of slot heads cost more than they save.
struct OurTable {
    std::vector<Node> nodes;
    THashTable<Node> table;
    OurTable() : nodes(ENTRIES) {
        table.Initialize(offsetof(Node, link), 8);
        table.SetSlotLimit(1u << 17);
        for (unsigned i = 0; i < ENTRIES; ++i) {
            nodes[i].key = TheKeys().keys[i];
            nodes[i].value = i;
            table.Add(&nodes[i], HashData(nodes[i].key));
        }
    }
};

// The peer hashes with std::hash (the key itself); SameHash gives it the table's own hash instead, which
// separates the cost of the containers from the cost of the hash function the table must use.
struct SameHash {
    size_t operator()(uint32_t key) const { return HashData(key); }
};
template <class HASH> struct PeerTable {
    std::unordered_map<uint32_t, uint32_t, HASH> map;
    PeerTable() {
        for (unsigned i = 0; i < ENTRIES; ++i) map.emplace(TheKeys().keys[i], i);
    }
};

void BM_HashTableFind(benchmark::State& state) {
    static OurTable ours;
    const std::vector<uint32_t>& lookups = state.range(0) ? TheKeys().lookups : TheKeys().misses;
    unsigned i = 0;
    for (auto _ : state) {
        Node* node = ours.table.FindKey32(lookups[i++ & (LOOKUPS - 1)]);
        benchmark::DoNotOptimize(node ? node->value : 0u);
    }
    state.counters["slots"] = ours.table.SlotCount();
}
BENCHMARK(BM_HashTableFind)->Arg(1)->Arg(0);

template <class HASH> void BM_UnorderedMapFind(benchmark::State& state) {
    static PeerTable<HASH> peer;
    const std::vector<uint32_t>& lookups = state.range(0) ? TheKeys().lookups : TheKeys().misses;
    unsigned i = 0;
    for (auto _ : state) {
        auto it = peer.map.find(lookups[i++ & (LOOKUPS - 1)]);
        benchmark::DoNotOptimize(it != peer.map.end() ? it->second : 0u);
    }
    state.counters["buckets"] = (double)peer.map.bucket_count();
}
BENCHMARK(BM_UnorderedMapFind<std::hash<uint32_t>>)->Arg(1)->Arg(0);
BENCHMARK(BM_UnorderedMapFind<SameHash>)->Arg(1)->Arg(0);

const BenchPair s_pairs[] = {
    {"BM_HashTableFind/1", "BM_UnorderedMapFind<std::hash<uint32_t>>/1"}, // present keys
    {"BM_HashTableFind/0", "BM_UnorderedMapFind<std::hash<uint32_t>>/0"}, // absent keys
    {"BM_HashTableFind/1", "BM_UnorderedMapFind<SameHash>/1"},
    {"BM_HashTableFind/0", "BM_UnorderedMapFind<SameHash>/0"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
