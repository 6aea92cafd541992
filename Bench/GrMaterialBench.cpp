// GrMaterialBench.cpp: creating a material that already exists (an intern hit: the texture set, the shader
// and the material are all found) beside a std::unordered_map lookup of the same arguments, over the same
// 64 live single-layer interface materials.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrMaterialLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned MATERIALS = 64;

// What a material is made of: the arguments GrMaterialCreate takes for one layer.
struct Key {
    HGrTexture texture;
    uint32_t op, layerFlags;
    int32_t texArray, texTransform;
    uint32_t materialFlags, sortOrder;
    bool operator==(const Key& other) const { return !memcmp(this, &other, sizeof(Key)); }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        size_t h = std::hash<const void*>()(k.texture);
        const uint32_t words[6] = {
            k.op, k.layerFlags, (uint32_t)k.texArray, (uint32_t)k.texTransform, k.materialFlags, k.sortOrder};
        for (uint32_t w : words) h ^= std::hash<uint32_t>()(w) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
};

struct Fixture {
    Fixture() {
        // The smallest texture the core takes: 4 x 4.
        uint32_t texels[16];
        std::fill(std::begin(texels), std::end(texels), 0xFF336699u);
        const GrImageDims dims = {4, 4};
        for (unsigned i = 0; i < MATERIALS; ++i) {
            HGrTexture texture = GrTextureCreate(texels, GR_FORMAT_ARGB8888, &dims, 1, 0);
            const Key key = {texture, i % 2 ? 7u : 0u, 0x12, 0, 0, 0x20003E0, 0};
            keys.push_back(key);
            HGrMaterial material = GrMaterialCreate(1, &key.texture, &key.op, &key.layerFlags, &key.texArray,
                                                    &key.texTransform, key.materialFlags, key.sortOrder);
            held.push_back(material);
            map.emplace(key, IGrMaterialFromHandle(material));
        }
    }
    std::vector<Key> keys;
    std::vector<HGrMaterial> held;
    std::unordered_map<Key, CIGrMaterial*, KeyHash> map;
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

// A new handle on the existing material, closed again.
void BM_MaterialCreateHit(benchmark::State& state) {
    Fixture& f = Shared();
    unsigned i = 0;
    for (auto _ : state) {
        const Key& k = f.keys[i++ % MATERIALS];
        HGrMaterial material = GrMaterialCreate(1, &k.texture, &k.op, &k.layerFlags, &k.texArray,
                                                &k.texTransform, k.materialFlags, k.sortOrder);
        benchmark::DoNotOptimize(material);
        HandleClose(material);
    }
}
BENCHMARK(BM_MaterialCreateHit);

// The same through the object form (texture objects in, a reference out): no handles.
void BM_MaterialCreateFromTexturesHit(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<CIGrTexture*> objects;
    for (const Key& k : f.keys) objects.push_back(IGrTextureFromHandle(k.texture));
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned n = i++ % MATERIALS;
        const Key& k = f.keys[n];
        CIGrMaterial* material = GrMaterialCreateFromTextures(
            1, &objects[n], &k.op, &k.layerFlags, &k.texArray, &k.texTransform, k.materialFlags, k.sortOrder);
        benchmark::DoNotOptimize(material);
        material->DecRef();
    }
}
BENCHMARK(BM_MaterialCreateFromTexturesHit);

// The peer: a lookup of the same arguments in a libstdc++ hash map, taking a reference on what it finds.
void BM_UnorderedMapHit(benchmark::State& state) {
    Fixture& f = Shared();
    unsigned i = 0;
    for (auto _ : state) {
        const Key& k = f.keys[i++ % MATERIALS];
        CIGrMaterial* material = f.map.find(k)->second;
        material->IncRef();
        benchmark::DoNotOptimize(material);
        material->DecRef();
    }
}
BENCHMARK(BM_UnorderedMapHit);

const BenchPair s_pairs[] = {
    {"BM_MaterialCreateHit", "BM_UnorderedMapHit"},
    {"BM_MaterialCreateFromTexturesHit", "BM_UnorderedMapHit"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
