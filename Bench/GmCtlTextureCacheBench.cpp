// GmCtlTextureCacheBench.cpp: the skill images' icon texture cache taking, reading and dropping references
// on 10,000 cached icons (add with a texture handle, get, release, in a shuffled order), beside GLib's
// GHashTable of records with a GQueue as the use order doing the same: the same handles duplicated and
// closed, the same counts and the same order of last use, which both must end with.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Rtl/Handle.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned TEXTURE_BENCH_IDS = 10000;

struct TextureBenchWorld {
    CBenchFrameSystem system;
    CBenchArtArchive archive{"GmCtlTextureCacheBench"}; // empty: each icon waits for its file
    std::vector<uint32_t> ids; // 1 .. 10,000 shuffled: the order of the passes
    HGrTexture texture = nullptr; // what every icon shares in the peer
    GmCtlTextureCache cache;
    ~TextureBenchWorld() { HandleClose(texture); }
    TextureBenchWorld() {
        for (uint32_t id = 1; id <= TEXTURE_BENCH_IDS; ++id) ids.push_back(id);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
        const uint32_t white = 0xffffffff;
        texture = GrTextureCreateColor(&white);
        // Loaded once: the passes measure the cache's own work, not the texture loader's.
        for (uint32_t id = 1; id <= TEXTURE_BENCH_IDS; ++id) cache.Preload(id);
    }
};
TextureBenchWorld* s_world = nullptr;
TextureBenchWorld& World() {
    if (!s_world) s_world = new TextureBenchWorld;
    return *s_world;
}

// The peer: records in a GHashTable by id, each with its link in a GQueue whose head is the least recently
// used.
struct PeerRecord {
    uint32_t fileId;
    HGrTexture texture;
    uint32_t referenceCount;
    GList link;
};
class PeerCache {
public:
    PeerCache() : m_table(g_hash_table_new(g_direct_hash, g_direct_equal)) { g_queue_init(&m_order); }
    ~PeerCache() {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, m_table);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            PeerRecord* record = (PeerRecord*)value;
            HandleClose(record->texture);
            delete record;
        }
        g_hash_table_destroy(m_table);
    }
    void Preload(uint32_t id, HGrTexture shared) {
        PeerRecord* record = new PeerRecord{id, HandleCast<HGrTexture>(HandleDuplicate(shared)), 0, {}};
        record->link.data = record;
        g_queue_push_tail_link(&m_order, &record->link);
        g_hash_table_insert(m_table, GUINT_TO_POINTER(id), record);
    }
    void AddReference(uint32_t id, HGrTexture* texture) {
        PeerRecord* record = Find(id);
        ++record->referenceCount;
        *texture = HandleCast<HGrTexture>(HandleDuplicate(record->texture));
        MarkUsed(record);
    }
    void GetTexture(uint32_t id, HGrTexture* texture) {
        PeerRecord* record = Find(id);
        if (!record->referenceCount) abort();
        *texture = HandleCast<HGrTexture>(HandleDuplicate(record->texture));
        MarkUsed(record);
    }
    void Release(uint32_t id) {
        PeerRecord* record = Find(id);
        if (!record->referenceCount) abort();
        --record->referenceCount;
    }
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> ids;
        for (const GList* l = m_order.head; l; l = l->next) ids.push_back(((const PeerRecord*)l->data)->fileId);
        return ids;
    }

private:
    PeerRecord* Find(uint32_t id) const {
        PeerRecord* record = (PeerRecord*)g_hash_table_lookup(m_table, GUINT_TO_POINTER(id));
        if (!record) abort();
        return record;
    }
    void MarkUsed(PeerRecord* record) {
        g_queue_unlink(&m_order, &record->link);
        g_queue_push_tail_link(&m_order, &record->link);
    }
    GHashTable* m_table;
    GQueue m_order;
};
PeerCache* s_peer = nullptr;
PeerCache& Peer() {
    if (!s_peer) {
        s_peer = new PeerCache;
        for (uint32_t id = 1; id <= TEXTURE_BENCH_IDS; ++id) s_peer->Preload(id, World().texture);
    }
    return *s_peer;
}

std::vector<uint32_t> OurOrder(const GmCtlTextureCache& cache) {
    std::vector<uint32_t> ids;
    for (const GmCtlTextureRecord* r = cache.Oldest(); r; r = cache.Newer(r)) ids.push_back(r->fileId);
    return ids;
}

// One pass: every id taken with a handle, read, and released, as a skill image does over its life.
template <class Cache> void TextureBenchPass(Cache& cache, const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) {
        HGrTexture texture = nullptr;
        cache.AddReference(id, &texture);
        HandleClose(texture);
        cache.GetTexture(id, &texture);
        HandleClose(texture);
        cache.Release(id);
    }
}

void TextureBenchFinish(benchmark::State& state, const std::vector<uint32_t>& order) {
    // Both end with every id used once in the pass's order, and nothing referenced.
    if (order != World().ids) state.SkipWithError("the use order is not the pass's");
    state.SetItemsProcessed((int64_t)state.iterations() * TEXTURE_BENCH_IDS);
}

void BM_GmCtlTextureCache(benchmark::State& state) {
    TextureBenchWorld& world = World();
    for (auto _ : state) TextureBenchPass(world.cache, world.ids);
    for (uint32_t id : {1u, 5000u, 10000u})
        if (world.cache.ReferenceCount(id)) state.SkipWithError("a reference is left");
    TextureBenchFinish(state, OurOrder(world.cache));
}

void BM_GHashTableQueue(benchmark::State& state) {
    PeerCache& peer = Peer();
    for (auto _ : state) TextureBenchPass(peer, World().ids);
    TextureBenchFinish(state, peer.Order());
}

BENCHMARK(BM_GHashTableQueue);
BENCHMARK(BM_GmCtlTextureCache);

const BenchPair s_pairs[] = {{"BM_GmCtlTextureCache", "BM_GHashTableQueue"}};

} // namespace

int main(int argc, char** argv) {
    const int result = BenchMainWithRatios(argc, argv, s_pairs, 1);
    // The peer's textures go before the frame system and its device, and the archive with the world.
    delete s_peer;
    delete s_world;
    return result;
}
