// UiIconCacheBench.cpp: icon cache lookups, 90 % of them hits, over 200 ids in front of a cache of 89 (the
// item icons' size), beside a least-recently-used cache of std::list and std::unordered_map (libstdc++)
// answering the same lookups with the same creation and closing of textures; both must create the same
// textures and end with the same order. A second pair looks up cached ids only and counts the allocations a
// hit makes (the program's heap, which serves operator new too).
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Controls/UiIcon.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/MemLocal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <malloc.h>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Counting allocations: the program's heap serves MemAlloc and operator new alike, so one counting heap
// sees both caches' allocations.
bool s_counting = false;
uint64_t s_allocs = 0;
const MemHeap s_countingHeap = {
    [](size_t bytes) {
        if (s_counting) ++s_allocs;
        return malloc(bytes);
    },
    [](void* block, size_t bytes) {
        if (s_counting) ++s_allocs;
        return realloc(block, bytes);
    },
    [](void* block) { free(block); },
    [](void* block) { return malloc_usable_size(block); },
};

constexpr unsigned ICON_BENCH_MAX = 89;
constexpr unsigned ICON_BENCH_IDS = 200;
constexpr unsigned ICON_BENCH_HOT = 80; // ids 1..80 take 90 % of the lookups
constexpr unsigned ICON_BENCH_LOOKUPS = 10000;

// The one texture every icon shares: a creation is one more reference to it, a deletion one fewer.
HGrTexture s_texture = nullptr;
uint64_t s_created = 0;
HGrTexture BenchCreate(uint32_t) {
    ++s_created;
    return HandleCast<HGrTexture>(HandleDuplicate(s_texture));
}

struct IconBenchWorld {
    CBenchFrameSystem system;
    std::vector<uint32_t> lookups; // mixed: 90 % among the hot ids
    std::vector<uint32_t> hits;    // hot ids only, all cached after a first pass
    IconBenchWorld() {
        const uint32_t white = 0xffffffff;
        s_texture = GrTextureCreateColor(&white);
        std::mt19937 random(7);
        for (unsigned i = 0; i < ICON_BENCH_LOOKUPS; ++i) {
            const bool hot = random() % 10 != 0;
            lookups.push_back(hot ? 1 + random() % ICON_BENCH_HOT
                                  : ICON_BENCH_HOT + 1 + random() % (ICON_BENCH_IDS - ICON_BENCH_HOT));
            hits.push_back(1 + random() % ICON_BENCH_HOT);
        }
    }
};
IconBenchWorld& World() {
    static IconBenchWorld s_world;
    return s_world;
}

// The peer: the textbook LRU.
class PeerLru {
public:
    explicit PeerLru(size_t maxCount) : m_max(maxCount) { m_map.reserve(maxCount * 2); }
    ~PeerLru() {
        for (auto& entry : m_list) HandleClose(entry.second);
    }
    HGrTexture Get(uint32_t id) {
        auto found = m_map.find(id);
        if (found != m_map.end()) {
            m_list.splice(m_list.begin(), m_list, found->second);
            return found->second->second;
        }
        m_list.emplace_front(id, BenchCreate(id));
        m_map.emplace(id, m_list.begin());
        if (m_list.size() > m_max) {
            HandleClose(m_list.back().second);
            m_map.erase(m_list.back().first);
            m_list.pop_back();
        }
        return m_list.front().second;
    }
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> keys;
        for (const auto& entry : m_list) keys.push_back(entry.first);
        return keys;
    }

private:
    size_t m_max;
    std::list<std::pair<uint32_t, HGrTexture>> m_list;
    std::unordered_map<uint32_t, std::list<std::pair<uint32_t, HGrTexture>>::iterator> m_map;
};

std::vector<uint32_t> OurOrder(const UiIconCache& cache) {
    std::vector<uint32_t> keys;
    for (const UiIconCacheNode* node = cache.Newest(); node; node = cache.Older(node)) keys.push_back(node->key);
    return keys;
}

// The answers both must agree on: the textures created and the final order.
struct IconBenchAnswer {
    uint64_t created = 0;
    std::vector<uint32_t> order;
};
IconBenchAnswer s_ours, s_peer;

void Report(benchmark::State& state, const IconBenchAnswer& mine, const IconBenchAnswer& other, uint64_t hits,
            uint64_t allocs) {
    state.counters["created"] = (double)mine.created;
    state.counters["allocs_per_hit"] = hits ? (double)allocs / (double)hits : 0;
    if (!other.order.empty() && (mine.created != other.created || mine.order != other.order))
        state.SkipWithError("ours and the peer disagree on the cache's contents");
    state.SetItemsProcessed((int64_t)state.iterations() * ICON_BENCH_LOOKUPS);
}

void BM_UiIconCacheMixed(benchmark::State& state) {
    IconBenchWorld& world = World();
    IconBenchAnswer answer;
    for (auto _ : state) {
        state.PauseTiming();
        UiIconCache cache(ICON_BENCH_MAX, BenchCreate);
        s_created = 0;
        state.ResumeTiming();
        for (uint32_t id : world.lookups) benchmark::DoNotOptimize(cache.Get(id));
        state.PauseTiming();
        answer = {s_created, OurOrder(cache)};
        cache.Clear();
        state.ResumeTiming();
    }
    s_ours = answer;
    Report(state, s_ours, s_peer, 0, 0);
}

void BM_StdLruMixed(benchmark::State& state) {
    IconBenchWorld& world = World();
    IconBenchAnswer answer;
    for (auto _ : state) {
        state.PauseTiming();
        PeerLru* cache = new PeerLru(ICON_BENCH_MAX);
        s_created = 0;
        state.ResumeTiming();
        for (uint32_t id : world.lookups) benchmark::DoNotOptimize(cache->Get(id));
        state.PauseTiming();
        answer = {s_created, cache->Order()};
        delete cache;
        state.ResumeTiming();
    }
    s_peer = answer;
    Report(state, s_peer, s_ours, 0, 0);
}

// The hot lookups alone on a warmed cache, ours or the peer, counting the heap blocks they take.
template <class Cache> void IconBenchHits(benchmark::State& state, const IconBenchWorld& world, Cache& cache) {
    for (uint32_t id = 1; id <= ICON_BENCH_HOT; ++id) cache.Get(id);
    MemSetHeap(&s_countingHeap);
    s_allocs = 0;
    s_counting = true;
    uint64_t hits = 0;
    for (auto _ : state) {
        for (uint32_t id : world.hits) benchmark::DoNotOptimize(cache.Get(id));
        hits += world.hits.size();
    }
    s_counting = false;
    MemSetHeap(nullptr);
    const IconBenchAnswer none;
    Report(state, none, none, hits, s_allocs);
}

void BM_UiIconCacheHits(benchmark::State& state) {
    IconBenchWorld& world = World();
    UiIconCache cache(ICON_BENCH_MAX, BenchCreate);
    IconBenchHits(state, world, cache);
    cache.Clear();
}

void BM_StdLruHits(benchmark::State& state) {
    IconBenchWorld& world = World();
    PeerLru cache(ICON_BENCH_MAX);
    IconBenchHits(state, world, cache);
}

// Why: a lookup takes a few nanoseconds; a second of each keeps other work on a shared machine from
// deciding the ratio.
const double s_minTime = BenchSmoke() ? 0.01 : 1.0;
BENCHMARK(BM_StdLruMixed)->MinTime(s_minTime);
BENCHMARK(BM_UiIconCacheMixed)->MinTime(s_minTime);
BENCHMARK(BM_StdLruHits)->MinTime(s_minTime);
BENCHMARK(BM_UiIconCacheHits)->MinTime(s_minTime);

} // namespace

int main(int argc, char** argv) {
    // The names carry the minimum time as Google Benchmark prints it.
    char suffix[32];
    snprintf(suffix, sizeof(suffix), "/min_time:%.3f", s_minTime);
    const std::string names[4] = {std::string("BM_UiIconCacheMixed") + suffix, std::string("BM_StdLruMixed") + suffix,
                                  std::string("BM_UiIconCacheHits") + suffix, std::string("BM_StdLruHits") + suffix};
    const BenchPair pairs[] = {{names[0].c_str(), names[1].c_str()}, {names[2].c_str(), names[3].c_str()}};
    return BenchMainWithRatios(argc, argv, pairs, 2);
}
