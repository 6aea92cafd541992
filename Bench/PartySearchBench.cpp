// PartySearchBench.cpp: the party search list over 200 listings in five categories: filled from the party
// module's table (target 10 ms), filtered again after the all-languages switch (target 1 ms), and the order
// of one category's entries beside std::stable_sort of the same listings with the same comparison (target at
// most 3x); and a tournament instance of 64 parties laid out in pairs (target 2 ms). The models alone: the
// frames that draw them are not measured here.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"
#include "Vq/Ui/Game/Party/PtSearchList.h"
#include "Vq/Ui/Game/Party/PtSearchLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned SEARCH_BENCH_LISTINGS = 200;

struct SearchBenchWorld {
    std::vector<std::unique_ptr<PartySearchEntry>> listings; // index = search id - 1
    bool allLanguages = false;
};
SearchBenchWorld s_world;

const PartySearchEntry* SearchBenchEntry(uint32_t id) {
    return id && id <= s_world.listings.size() ? s_world.listings[id - 1].get() : nullptr;
}

PtSearchCalls SearchBenchCalls() {
    PtSearchCalls c = PtSearchDefaultCalls();
    c.entry = SearchBenchEntry;
    c.next = [](unsigned* cursor) -> const PartySearchEntry* {
        if (*cursor >= s_world.listings.size()) return nullptr;
        return s_world.listings[(*cursor)++].get();
    };
    c.ownSearchId = [] { return 0u; };
    // Every seventh listing asked the own party, every eleventh was asked.
    c.hasIncoming = [](uint32_t id) { return id % 7 == 0; };
    c.hasOutgoing = [](uint32_t id) { return id % 11 == 0; };
    c.territory = [] { return 2u; };
    c.districtLanguage = [] { return 1u; };
    c.districtInstance = [] { return 1; };
    c.allLanguages = [] { return s_world.allLanguages; };
    return c;
}

void SearchBenchSetUp() {
    static PtSearchCalls s_calls = SearchBenchCalls();
    PtSearchSetCallsForTest(&s_calls);
    if (!s_world.listings.empty()) return;
    for (uint32_t id = 1; id <= SEARCH_BENCH_LISTINGS; ++id) {
        auto entry = std::make_unique<PartySearchEntry>();
        *entry = {};
        entry->searchId = id;
        entry->category = id % PT_SEARCH_CATEGORIES;
        entry->byteC = id % 3; // a third in the district's language
        entry->district = 1;
        entry->size = 1 + id % 4;
        entry->number = (id * 37) % 23; // many equal order values
        s_world.listings.push_back(std::move(entry));
    }
}

void BM_PartySearchFill(benchmark::State& state) {
    SearchBenchSetUp();
    CPtSearchList list;
    for (auto _ : state) {
        list.Fill();
        benchmark::DoNotOptimize(list.GetSelection());
    }
}
BENCHMARK(BM_PartySearchFill)->Unit(benchmark::kMicrosecond);

void BM_PartySearchRefilter(benchmark::State& state) {
    SearchBenchSetUp();
    CPtSearchList list;
    list.Fill();
    for (auto _ : state) {
        s_world.allLanguages = !s_world.allLanguages;
        list.Refilter();
        benchmark::DoNotOptimize(list.GetHeading(0));
    }
    s_world.allLanguages = false;
}
BENCHMARK(BM_PartySearchRefilter)->Unit(benchmark::kMicrosecond);

// The list's entry order: one category's entries added one by one as the messages bring them.
void BM_PartySearchOrder(benchmark::State& state) {
    SearchBenchSetUp();
    CPtSearchList list;
    for (auto _ : state) {
        list.Clear();
        for (const auto& entry : s_world.listings) list.OnAdded(entry.get());
        benchmark::DoNotOptimize(list.GetItems(0).data());
    }
}
BENCHMARK(BM_PartySearchOrder)->Unit(benchmark::kMicrosecond);

// The peer: the same listings, flags read the same way, put in order by std::stable_sort per category.
void BM_PartySearchOrderStableSort(benchmark::State& state) {
    SearchBenchSetUp();
    const PtSearchCalls& calls = PtSearchCallsGet();
    std::vector<PtSearchItem> items[PT_SEARCH_CATEGORIES];
    for (auto _ : state) {
        for (auto& category : items) category.clear();
        for (const auto& entry : s_world.listings) {
            const uint32_t requests = (calls.hasIncoming(entry->searchId) ? PT_SEARCH_REQUEST_IN : 0) |
                                      (calls.hasOutgoing(entry->searchId) ? PT_SEARCH_REQUEST_OUT : 0);
            items[entry->category].push_back({entry->searchId, requests, true});
        }
        for (auto& category : items) {
            std::stable_sort(category.begin(), category.end(), [&calls](const PtSearchItem& a, const PtSearchItem& b) {
                return CPtSearchList::SortsAfter(calls.entry(b.searchId), b.requests, calls.entry(a.searchId), a.requests);
            });
        }
        benchmark::DoNotOptimize(items[0].data());
    }
}
BENCHMARK(BM_PartySearchOrderStableSort)->Unit(benchmark::kMicrosecond);

// A tournament in state 2 (both categories) whose 64 parties are paired 0-1, 2-3, ... except every eighth,
// whose opponent points elsewhere.
constexpr unsigned ATN_BENCH_PARTIES = 64;
AtnTournament s_atnTournament;
std::vector<AtnParty> s_atnParties;

void BM_AutoTournPairs(benchmark::State& state) {
    s_atnTournament = {};
    s_atnTournament.id = 1, s_atnTournament.instances = 1, s_atnTournament.period = 2;
    s_atnTournament.n1 = 4, s_atnTournament.n2 = 1;
    s_atnParties.assign(ATN_BENCH_PARTIES, AtnParty{});
    for (unsigned i = 0; i < ATN_BENCH_PARTIES; ++i) {
        AtnParty& party = s_atnParties[i];
        party.name = u"Party", party.tag = u"", party.status = 1 + i % 13, party.group = i % 3 != 0;
        party.opponent = i % 8 == 7 ? (int32_t)((i + 3) % ATN_BENCH_PARTIES) : (int32_t)(i ^ 1);
    }
    AtnCalls calls = AtnDefaultCalls();
    calls.tournament = [](uint32_t) -> const AtnTournament* { return &s_atnTournament; };
    calls.instanceState = [](uint32_t, uint32_t) { return 1u; };
    calls.party = [](uint32_t, uint32_t, unsigned i) -> const AtnParty* {
        return i < s_atnParties.size() ? &s_atnParties[i] : nullptr;
    };
    AtnSetCallsForTest(&calls);
    for (auto _ : state) {
        const AtnPartyFill fill = AtnFillParties(1, 1, ATN_SORT_PAIRED);
        benchmark::DoNotOptimize(fill.rows.data());
    }
    AtnSetCallsForTest(nullptr);
}
BENCHMARK(BM_AutoTournPairs)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_PartySearchOrder", "BM_PartySearchOrderStableSort"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
