// DdiBufferBench.cpp: the back ends' buffer allocator beside glibc: a frame's allocations of geoset and
// dynaset sizes, their release and the per-frame upkeep beside malloc and free of the same sizes; and the
// depth sort of 10,000 triangles beside std::sort with the same order on the same keys.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---- Allocate, release, upkeep ----------------------------------------------------------------------------

struct Request {
    bool vertex, dynamic;
    uint32_t stride, count;
};

// One frame's requests: vertices of 12 to 40 bytes and 16-bit indices, 3 to 2,000 elements, a third
// dynamic.
const std::vector<Request>& Requests() {
    static std::vector<Request> s_requests = [] {
        std::mt19937 rng(7);
        const uint32_t strides[] = {12, 20, 24, 32, 36, 40};
        std::vector<Request> requests;
        for (unsigned i = 0; i < 256; ++i) {
            const bool vertex = i % 2 == 0;
            requests.push_back({vertex, rng() % 3 == 0, vertex ? strides[rng() % 6] : 2u, (uint32_t)(3 + rng() % 1998)});
        }
        return requests;
    }();
    return s_requests;
}

// The graphics interface does nothing here: the allocator's own cost is measured.
bool Create(void*, DdiBuffer*) {
    return true;
}
void Nothing(void*, DdiBuffer*) {}
void* Open(void*, DdiBufferAlloc*) {
    return nullptr;
}
void Close(void*, DdiBufferAlloc*) {}
uint32_t Same(uint32_t fvf) {
    return fvf;
}
constexpr CDdiBufferHooks s_hooks = {Create, Nothing, Nothing, Open, Close, Same};

void BM_BufferAllocateReleaseFrame(benchmark::State& state) {
    CDdiBufferAllocator allocator(s_hooks, nullptr);
    const std::vector<Request>& requests = Requests();
    std::vector<DdiBufferAlloc*> allocs(requests.size());
    for (auto _ : state) {
        for (size_t i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            allocs[i] = allocator.Allocate(r.vertex, r.stride, r.count, r.dynamic);
            allocator.Touch(allocs[i]);
        }
        for (size_t i = 0; i < requests.size(); ++i)
            if (!requests[i].dynamic) allocator.Release(allocs[i]);
        allocator.Frame();
        benchmark::DoNotOptimize(allocs.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)requests.size());
}
BENCHMARK(BM_BufferAllocateReleaseFrame);

void BM_MallocFree(benchmark::State& state) {
    const std::vector<Request>& requests = Requests();
    std::vector<void*> blocks(requests.size());
    for (auto _ : state) {
        for (size_t i = 0; i < requests.size(); ++i)
            blocks[i] = malloc((size_t)requests[i].stride * requests[i].count);
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks) free(block);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)requests.size());
}
BENCHMARK(BM_MallocFree);

// ---- Depth sort ---------------------------------------------------------------------------------------

constexpr unsigned TRIANGLES = 10000;

struct SortInput {
    std::vector<uint16_t> indices;
    std::vector<float> depths;
};

// A mesh of 10,000 triangles over 6,000 vertices with random depths, some triangles sharing keys.
const SortInput& Input() {
    static SortInput s_input = [] {
        SortInput input;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> depth(0, 100);
        for (unsigned v = 0; v < 6000; ++v) input.depths.push_back(v % 10 == 0 ? 50.0f : depth(rng));
        for (unsigned i = 0; i < 3 * TRIANGLES; ++i) input.indices.push_back((uint16_t)(rng() % 6000));
        return input;
    }();
    return s_input;
}

void BM_DdiSortTriangles(benchmark::State& state) {
    const SortInput& input = Input();
    std::vector<uint16_t> indices(input.indices.size());
    for (auto _ : state) {
        memcpy(indices.data(), input.indices.data(), indices.size() * 2);
        DdiSortTriangles(indices.data(), (uint32_t)indices.size(), input.depths.data(), DDI_SORT_CENTRE);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * TRIANGLES);
}
BENCHMARK(BM_DdiSortTriangles);

// The same order with the float keys as they are: descending sum, then ascending index triple.
void BM_StdSortTriangles(benchmark::State& state) {
    struct Triangle {
        float key;
        uint16_t i[3];
    };
    const SortInput& input = Input();
    std::vector<uint16_t> indices(input.indices.size());
    std::vector<Triangle> triangles(TRIANGLES);
    for (auto _ : state) {
        memcpy(indices.data(), input.indices.data(), indices.size() * 2);
        const float* d = input.depths.data();
        for (unsigned t = 0; t < TRIANGLES; ++t) {
            const uint16_t* i = &indices[3 * t];
            triangles[t] = {d[i[0]] + d[i[1]] + d[i[2]], {i[0], i[1], i[2]}};
        }
        std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
            if (a.key != b.key) return a.key > b.key;
            if (a.i[0] != b.i[0]) return a.i[0] < b.i[0];
            if (a.i[1] != b.i[1]) return a.i[1] < b.i[1];
            return a.i[2] < b.i[2];
        });
        for (unsigned t = 0; t < TRIANGLES; ++t) memcpy(&indices[3 * t], triangles[t].i, 6);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * TRIANGLES);
}
BENCHMARK(BM_StdSortTriangles);

const BenchPair PAIRS[] = {
    {"BM_BufferAllocateReleaseFrame", "BM_MallocFree"},
    {"BM_DdiSortTriangles", "BM_StdSortTriangles"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
