// AvSeqBench.cpp: the agent view's animation lookups beside standard peers doing the same work: the sequence
// fallback table's answers to a stream of (id, attempt) questions beside std::unordered_map holding the same
// rows, and a character animation resolved from an animation set's slot cache beside std::lower_bound
// finding the same animation id's sequence among the model's sorted ids (the answers checked equal first).
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvSeq.h"

#include "Base/Rtl/Time.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

// ---- Sequence fallbacks -----------------------------------------------------------------------------

// The ids of the fallback table's rows.
constexpr uint32_t AV_BENCH_ROW_IDS[] = {
    0x337C96C1, 0x34D2901F, 0x30213BC4, 0x3001DCFE, 0x33E47BF0, 0x3001EFF5, 0x37128598, 0x33E46E31,
    0x370D234D, 0x372F7BDC, 0x30022D0D, 0x3001CE8E, 0x3011E7B1, 0x35B1C59C, 0x365BD0E4, 0x37136D6F,
    0x372D0C35, 0x35A3BF31, 0x365BEA51, 0x371386DC, 0x372D25A2, 0x304ED229, 0x304FEF53, 0x37316AC3,
    0x300025FB, 0x33E48D3C, 0x305EA15B, 0x34249693, 0x30398267, 0x3160244C, 0x305009BE, 0x3176ABA3,
    0x3869A0D8, 0x37306E37, 0x30500FF1, 0x35621277, 0x30321B82, 0x3158BD67, 0x36557AF2, 0x3719E6E0,
    0x300F0B66, 0x3712868A, 0x33D7112B, 0x33E46F23, 0x370D243F, 0x372F7CCE, 0x338019B5, 0x36FF1A97,
    0x304FEF10, 0x33E48DF5, 0x36738A6D, 0x31B7057B, 0x33BBD495, 0x337428C9, 0x3712C1C2, 0x372C6088,
    0x365BE353};
constexpr unsigned AV_BENCH_QUESTIONS = 4096;

uint32_t AvBenchNext(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

struct AvBenchQuestion {
    uint32_t id;
    unsigned attempt; // 1 or 2
};

// Three in four questions about a row, the rest about ids without one, as a character's animations ask.
std::vector<AvBenchQuestion> AvBenchQuestions() {
    std::vector<AvBenchQuestion> questions;
    uint32_t state = 0x2545F491;
    for (unsigned i = 0; i < AV_BENCH_QUESTIONS; ++i) {
        const uint32_t r = AvBenchNext(&state);
        const uint32_t id = r % 4 ? AV_BENCH_ROW_IDS[(r >> 8) % std::size(AV_BENCH_ROW_IDS)] : r;
        questions.push_back({id, 1 + ((r >> 4) & 1)});
    }
    return questions;
}

// The peer: the same rows (read back through attempts 1 and 2) in the standard hash map.
std::unordered_map<uint32_t, std::array<uint32_t, SEQ_FALLBACKS>> AvBenchRowMap() {
    std::unordered_map<uint32_t, std::array<uint32_t, SEQ_FALLBACKS>> map;
    for (uint32_t id : AV_BENCH_ROW_IDS) map[id] = {AvSeqFallback(id, 1), AvSeqFallback(id, 2)};
    return map;
}

uint32_t AvBenchPeerFallback(const std::unordered_map<uint32_t, std::array<uint32_t, SEQ_FALLBACKS>>& map,
                             uint32_t id, unsigned attempt) {
    const auto it = map.find(id);
    return it == map.end() ? AV_SEQ_NONE : it->second[attempt - 1];
}

bool AvBenchFallbacksAgree() {
    const auto map = AvBenchRowMap();
    for (const AvBenchQuestion& q : AvBenchQuestions())
        if (AvSeqFallback(q.id, q.attempt) != AvBenchPeerFallback(map, q.id, q.attempt)) return false;
    return true;
}

void BM_AvSeqFallback(benchmark::State& state) {
    if (!AvBenchFallbacksAgree()) return state.SkipWithError("the fallback answers differ");
    const std::vector<AvBenchQuestion> questions = AvBenchQuestions();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const AvBenchQuestion& q : questions) sum += AvSeqFallback(q.id, q.attempt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * AV_BENCH_QUESTIONS);
}
BENCHMARK(BM_AvSeqFallback);

void BM_StdUnorderedMapFallback(benchmark::State& state) {
    const auto map = AvBenchRowMap();
    const std::vector<AvBenchQuestion> questions = AvBenchQuestions();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const AvBenchQuestion& q : questions) sum += AvBenchPeerFallback(map, q.id, q.attempt);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * AV_BENCH_QUESTIONS);
}
BENCHMARK(BM_StdUnorderedMapFallback);

// ---- Character animations ---------------------------------------------------------------------------

constexpr uint32_t AV_BENCH_FILE = 500;

// A character model of 300 ids, one sequence each: every animation's first key in four weapon kinds among
// filler ids, sorted as model files list them; its set with every slot resolved once (the cached state).
struct AvBenchCharacter {
    MdlBenchWorld world{"AvSeqBench"};
    std::vector<uint32_t> ids; // sorted
    HModel model = nullptr;
    CCharAnimSet* set = nullptr;
    // The slots that resolve, and the id each resolves to.
    std::vector<std::pair<unsigned, unsigned>> slots; // weapon kind, animation
    std::vector<uint32_t> slotIds;

    AvBenchCharacter() {
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        for (unsigned animation = 0; animation < CHAR_ANIMATIONS; ++animation)
            for (unsigned kind : {0u, 1u, 3u, 7u})
                ids.push_back(AvCharAnimId((uint32_t)AvCharAnimGetRow(animation).keys[0], kind));
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (uint32_t i = 0; ids.size() < 300; ++i) ids.push_back(0x10000000 + 7 * i);
        std::sort(ids.begin(), ids.end());
        MdlDesc desc;
        for (uint32_t id : ids) desc.sequenceRecords.push_back({id, 0, 1000});
        wchar path[FILE_ID_PATH_CHARS];
        MdlBenchWorld::StoreModel(AV_BENCH_FILE, MdlWriteFile(desc), path);
        const MathVec3 origin = {0, 0, 0};
        model = ModelCreate(path, &origin, 0, nullptr);
        set = AvCharAnimGet(model, false);
        for (unsigned animation = 0; animation < CHAR_ANIMATIONS; ++animation)
            for (unsigned kind = 0; kind < AV_WEAPON_KINDS; ++kind) {
                uint32_t id;
                unsigned index;
                if (!AvCharAnimFind(set, kind, animation, &id, &index)) continue;
                slots.push_back({kind, animation});
                slotIds.push_back(id);
            }
    }
    ~AvBenchCharacter() {
        AvCharAnimRelease(set);
        AvCharAnimCacheShutdown();
        HandleClose(model);
    }
};

AvBenchCharacter& AvBenchShared() {
    static AvBenchCharacter s_character;
    return s_character;
}

// The peer's lookup: the sequence of the id among the sorted ids.
unsigned AvBenchPeerIndex(const std::vector<uint32_t>& ids, uint32_t id) {
    return (unsigned)(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
}

bool AvBenchFindsAgree(const AvBenchCharacter& c) {
    if (!ModelIsLoaded(c.model) || c.slots.size() < 100) return false;
    for (size_t i = 0; i < c.slots.size(); ++i) {
        uint32_t id;
        unsigned index;
        AvCharAnimFind(c.set, c.slots[i].first, c.slots[i].second, &id, &index);
        if (id != c.slotIds[i] || index != AvBenchPeerIndex(c.ids, id)) return false;
    }
    return true;
}

void BM_AvCharAnimFindCached(benchmark::State& state) {
    AvBenchCharacter& c = AvBenchShared();
    if (!AvBenchFindsAgree(c)) return state.SkipWithError("the model did not load or the answers differ");
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& [kind, animation] : c.slots) {
            uint32_t id;
            unsigned index;
            AvCharAnimFind(c.set, kind, animation, &id, &index);
            sum += id + index;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)c.slots.size());
}
BENCHMARK(BM_AvCharAnimFindCached);

void BM_StdLowerBoundFind(benchmark::State& state) {
    AvBenchCharacter& c = AvBenchShared();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t id : c.slotIds) sum += id + AvBenchPeerIndex(c.ids, id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)c.slots.size());
}
BENCHMARK(BM_StdLowerBoundFind);

const BenchPair s_avBenchPairs[] = {
    {"BM_AvSeqFallback", "BM_StdUnorderedMapFallback"},
    {"BM_AvCharAnimFindCached", "BM_StdLowerBoundFind"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_avBenchPairs)
