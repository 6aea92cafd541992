// DdiShaderCacheBench.cpp: finding a vertex program that exists (a cache hit, as every draw item asks) beside
// a std::unordered_map lookup of the same key, over the same 64 generated keys of two texture words.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiShaderCache.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Measures repeated lookups of vertex programs that are already cached, against a hash map holding
// the same entries. A shared fixture requests every key once from the cache and stores the
// returned entry in the map, so both timed loops only ask for keys that exist. The device hooks
// are stubs, which leaves no real shader creation in the setup.
constexpr unsigned KEYS = 64;

// Stands in for the device: every creation returns the handle 1, and Generate succeeds with a
// program made of the end token alone.
struct Hooks final : CDdiShaderCacheHooks {
    DdiDeviceShader CreatePixel(const ShaderProgram&, uint32_t, uint32_t) override { return 1; }
    DdiDeviceShader CreateVertex(const ShaderProgram&, uint32_t, uint32_t) override { return 1; }
    bool Generate(TArray<uint32_t>* tokens, TArray<uint32_t>*, uint32_t, uint32_t, uint32_t, const uint32_t*,
                  uint32_t) override {
        tokens->Add(SHADER_END);
        return true;
    }
    DdiDeviceShader CreateGenerated(const TArray<uint32_t>&, const TArray<uint32_t>&, uint32_t) override {
        return 1;
    }
    void Release(DdiDeviceShader) override {}
    uint32_t MaterialConstant(const char*, uint32_t) override { return 0; }
};

// Only the first texGenCount words count; KeyHash reads the same words, so equal keys hash alike
// whatever the unused slots hold.
struct KeyEqual {
    bool operator()(const VertexShaderKey& a, const VertexShaderKey& b) const {
        return a.shaderFlags == b.shaderFlags && a.vertexFormat == b.vertexFormat &&
               a.vertexShaderId == b.vertexShaderId && a.texGenCount == b.texGenCount &&
               !memcmp(a.texGen, b.texGen, a.texGenCount * sizeof(uint32_t));
    }
};
struct KeyHash {
    size_t operator()(const VertexShaderKey& k) const {
        size_t h = std::hash<uint32_t>()(k.shaderFlags);
        const uint32_t words[3] = {k.vertexFormat, k.vertexShaderId, k.texGenCount};
        for (uint32_t w : words) h ^= std::hash<uint32_t>()(w) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        for (uint32_t i = 0; i < k.texGenCount; ++i)
            h ^= std::hash<uint32_t>()(k.texGen[i]) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
};

struct Fixture {
    Fixture() : cache(&hooks) {
        for (unsigned i = 0; i < KEYS; ++i) {
            // i & 7 and i >> 3 together tell all 64 values of i apart. For i = 13 they are 5 and
            // 1, the vertex format is 0x103 and the first texture word is 1.
            VertexShaderKey key = {0x100 | (i & 7) | (i >> 3) << SHADER_FLAG_PT_SHIFT,
                                   0x102 + (i & 1),
                                   0xFFFFFFFF,
                                   2,
                                   {i & 3, 0x2C, 0, 0, 0, 0, 0, 0}};
            keys.push_back(key);
            map.emplace(
                key, cache.GetVertexShader(0xFFFFFFFF, key.shaderFlags, key.vertexFormat, 2, key.texGen, 0));
        }
    }
    // Must stay declared before cache: members are built in this order and destroyed in reverse,
    // so the hooks outlive the cache that was given their address.
    Hooks hooks;
    CDdiShaderCache cache;
    std::vector<VertexShaderKey> keys;
    std::unordered_map<VertexShaderKey, VertexShaderEntry*, KeyHash, KeyEqual> map;
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_VertexShaderHit(benchmark::State& state) {
    Fixture& f = Shared();
    unsigned i = 0;
    for (auto _ : state) {
        // Cycles through the keys in order; 64 divides 2^32, so the cycle stays unbroken when i
        // wraps.
        const VertexShaderKey& k = f.keys[i++ % KEYS];
        benchmark::DoNotOptimize(
            f.cache.GetVertexShader(0xFFFFFFFF, k.shaderFlags, k.vertexFormat, k.texGenCount, k.texGen, 0));
    }
}
BENCHMARK(BM_VertexShaderHit);

// The peer: the key built the same way, then looked up in a libstdc++ hash map.
void BM_UnorderedMapHit(benchmark::State& state) {
    Fixture& f = Shared();
    unsigned i = 0;
    for (auto _ : state) {
        const VertexShaderKey& k = f.keys[i++ % KEYS];
        VertexShaderKey key = {k.shaderFlags, k.vertexFormat, 0xFFFFFFFF, k.texGenCount, {}};
        memcpy(key.texGen, k.texGen, k.texGenCount * sizeof(uint32_t));
        // The fixture put every one of these keys in the map, so the result is used without a test
        // against end().
        benchmark::DoNotOptimize(f.map.find(key)->second);
    }
}
BENCHMARK(BM_UnorderedMapHit);

const BenchPair s_pairs[] = {{"BM_VertexShaderHit", "BM_UnorderedMapHit"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
