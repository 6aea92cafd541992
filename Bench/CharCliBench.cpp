// CharCliBench.cpp: the character client's sorted agent tables with 10,000 agents inserted, found and removed
// (each in its own shuffled order) beside boost::container::flat_map and flat_set doing the same work: the
// display list of announced agents {agent, team, class} and the set of listed agents. The tables are checked
// to hold the peer's contents first.
#include "Bench/BenchRatio.h"
#include "Vq/Char/Cli/ChCliLocal.h"

#include <benchmark/benchmark.h>
#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Four timed rows share one set of id orders, built on first use, so a table and its peer do
// identical work. Each run function starts from an empty container, fills, searches and empties
// it, and folds what it reads into a sum. That sum keeps the work from being optimised away and
// lets the two sides be compared. Every row calls the check before its timing loop, and a mismatch
// ends the process before any figure is taken.
constexpr unsigned CHAR_BENCH_AGENTS = 10000;

struct CharBenchOrders {
    std::vector<uint32_t> insert, find, remove;
};

// Agent ids 1 to 10,000 in three shuffled orders.
const CharBenchOrders& CharBenchGetOrders() {
    // The fixed seed and the single initialisation give every row the same three orders.
    static const CharBenchOrders s_orders = [] {
        CharBenchOrders orders;
        std::vector<uint32_t> ids(CHAR_BENCH_AGENTS);
        for (unsigned i = 0; i < CHAR_BENCH_AGENTS; ++i) ids[i] = i + 1;
        std::mt19937 random(90);
        // Each shuffle starts from the order before it and the generator runs on, so the three
        // orders differ while holding the same ids.
        for (std::vector<uint32_t>* order : {&orders.insert, &orders.find, &orders.remove}) {
            std::shuffle(ids.begin(), ids.end(), random);
            *order = ids;
        }
        return orders;
    }();
    return s_orders;
}

// Agent 123 gets team 861 and the monster base plus 23; teams are distinct per agent, while
// classes repeat every 50 agents.
CharCliDisplay CharBenchRecord(uint32_t agent) {
    return {agent, agent * 7, CHAR_CLASS_MONSTER_BASE + agent % 50};
}

// ---- Ours

// Inserts every agent, finds every agent (summing the classes found), then removes every agent.
uint64_t CharBenchDisplayRun(const CharBenchOrders& orders, TArray<CharCliDisplay>* list) {
    uint64_t sum = 0;
    for (uint32_t agent : orders.insert) CharCliDisplayInsert(list, CharBenchRecord(agent));
    // The result is dereferenced directly, which relies on find holding only ids that insert has
    // put in.
    for (uint32_t agent : orders.find) sum += CharCliDisplayFind(list, agent)->classId;
    CharCliDisplay removed;
    for (uint32_t agent : orders.remove) {
        CharCliDisplayRemove(list, agent, &removed);
        sum += removed.teamToken;
    }
    return sum;
}

uint64_t CharBenchListedRun(const CharBenchOrders& orders, TArray<uint32_t>* list) {
    uint64_t sum = 0;
    for (uint32_t agent : orders.insert) CharCliListedInsert(list, agent);
    for (uint32_t agent : orders.find) sum += list->FindSorted(agent, nullptr) ? agent : 0;
    // The return values must total what the peer's erase returns, 1 for each key removed: 10,000
    // on top of 50,005,000 from the finds.
    for (uint32_t agent : orders.remove) sum += CharCliListedRemove(list, agent);
    return sum;
}

// ---- The peer

using CharBenchPeerMap = boost::container::flat_map<uint32_t, CharCliDisplay>;
using CharBenchPeerSet = boost::container::flat_set<uint32_t>;

uint64_t CharBenchPeerDisplayRun(const CharBenchOrders& orders, CharBenchPeerMap* map) {
    uint64_t sum = 0;
    for (uint32_t agent : orders.insert) map->emplace(agent, CharBenchRecord(agent));
    for (uint32_t agent : orders.find) sum += map->find(agent)->second.classId;
    for (uint32_t agent : orders.remove) {
        const auto found = map->find(agent);
        // The team is read before the erase, which moves the later elements down over this
        // position.
        sum += found->second.teamToken;
        map->erase(found);
    }
    return sum;
}

uint64_t CharBenchPeerListedRun(const CharBenchOrders& orders, CharBenchPeerSet* set) {
    uint64_t sum = 0;
    for (uint32_t agent : orders.insert) set->insert(agent);
    for (uint32_t agent : orders.find) sum += set->count(agent) ? agent : 0;
    for (uint32_t agent : orders.remove) sum += set->erase(agent);
    return sum;
}

// After the inserts both hold the same sorted records; a whole run gives the same sums.
bool CharBenchAgree() {
    const CharBenchOrders& orders = CharBenchGetOrders();
    TArray<CharCliDisplay> list;
    CharBenchPeerMap map;
    for (uint32_t agent : orders.insert) {
        CharCliDisplayInsert(&list, CharBenchRecord(agent));
        map.emplace(agent, CharBenchRecord(agent));
    }
    // Equal counts keep list[i] in range in the walk below.
    if (list.Count() != map.size()) return false;
    unsigned i = 0;
    // The map iterates in ascending agent order, so matching it index by index also proves the
    // list sorted. The index advances in the second comparison, which is reached only when the
    // agents match.
    for (const auto& [agent, record] : map)
        if (list[i].agent != agent || list[i++].classId != record.classId) return false;
    // Both are emptied because the runs below insert every agent again and expect to end with
    // nothing left.
    list.Clear();
    map.clear();
    TArray<uint32_t> listed;
    CharBenchPeerSet set;
    // Each && finishes the runs on its left first, so Count sees the list after its removals.
    return CharBenchDisplayRun(orders, &list) == CharBenchPeerDisplayRun(orders, &map) && !list.Count() &&
           CharBenchListedRun(orders, &listed) == CharBenchPeerListedRun(orders, &set) && !listed.Count();
}

void CharBenchCheck() {
    // The static makes the comparison run once per process, however often the library re-enters
    // the benchmark functions.
    static const bool s_agree = CharBenchAgree();
    if (!s_agree) abort();
}

void BM_CharCliDisplayList(benchmark::State& state) {
    CharBenchCheck();
    const CharBenchOrders& orders = CharBenchGetOrders();
    for (auto _ : state) {
        // A fresh table per iteration puts growth from empty and the final release inside the
        // timing, as for the peer's map.
        TArray<CharCliDisplay> list;
        list.SetChunk(21);
        benchmark::DoNotOptimize(CharBenchDisplayRun(orders, &list));
    }
}
BENCHMARK(BM_CharCliDisplayList)->Unit(benchmark::kMillisecond);

void BM_BoostFlatMapDisplay(benchmark::State& state) {
    CharBenchCheck();
    const CharBenchOrders& orders = CharBenchGetOrders();
    for (auto _ : state) {
        CharBenchPeerMap map;
        benchmark::DoNotOptimize(CharBenchPeerDisplayRun(orders, &map));
    }
}
BENCHMARK(BM_BoostFlatMapDisplay)->Unit(benchmark::kMillisecond);

void BM_CharCliListedAgents(benchmark::State& state) {
    CharBenchCheck();
    const CharBenchOrders& orders = CharBenchGetOrders();
    for (auto _ : state) {
        TArray<uint32_t> list;
        benchmark::DoNotOptimize(CharBenchListedRun(orders, &list));
    }
}
BENCHMARK(BM_CharCliListedAgents)->Unit(benchmark::kMillisecond);

void BM_BoostFlatSetListed(benchmark::State& state) {
    CharBenchCheck();
    const CharBenchOrders& orders = CharBenchGetOrders();
    for (auto _ : state) {
        CharBenchPeerSet set;
        benchmark::DoNotOptimize(CharBenchPeerListedRun(orders, &set));
    }
}
BENCHMARK(BM_BoostFlatSetListed)->Unit(benchmark::kMillisecond);

// Each pair names our row first and its peer second; the strings must match the function names
// that BENCHMARK registers, so a rename has to be made here too.
const BenchPair CHAR_BENCH_PAIRS[] = {
    {"BM_CharCliDisplayList", "BM_BoostFlatMapDisplay"},
    {"BM_CharCliListedAgents", "BM_BoostFlatSetListed"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(CHAR_BENCH_PAIRS)
