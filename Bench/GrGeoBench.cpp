// GrGeoBench.cpp: vertex conversion and collision queries beside their peers: the specialised conversion
// loops alone beside their target (no standard component converts these vertex formats): at most a third of
// our own component-by-component road on the same vertices, measured first as the target's reference; the
// same-format copy beside memcpy; the ray query over a 10,000-triangle height field beside a brute-force
// Moller-Trumbore loop (the distances checked equal first); and the cone query alone beside its target (no
// standard component tests a cone against triangles): at most the ray loop's time, for scale, not a peer.
// Each target relative to a for-scale figure is printed as a percentage with whether it is met.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Engine/Gr/GrFvfLocal.h"
#include "Engine/Gr/GrGeoset.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned VERTICES = 4096;
constexpr unsigned MATRICES = 32;

// The specialised loops measured, by their place in the table: drop a normal (1), skin by group and drop it
// (3), one matrix over normals and a set (6), skin four sets (16, the models' usual 0x705 <- 0x707), pack a
// tangent frame (35).
constexpr unsigned PATHS[] = {0, 2, 5, 15, 34};

struct Vertices {
    std::vector<uint8_t> bytes;
    GrMatrix matrices[MATRICES];
};

// VERTICES random vertices of fvf (groups below MATRICES, in runs as geosets keep them) and random matrices.
const Vertices& Source(uint32_t fvf) {
    static std::vector<std::pair<uint32_t, Vertices*>> s_made;
    for (auto& made : s_made)
        if (made.first == fvf) return *made.second;
    Vertices* v = new Vertices;
    std::mt19937 rng(fvf);
    std::uniform_real_distribution<float> d(-1, 1);
    v->bytes.resize((size_t)GrFvfGetVertexSize(fvf) * VERTICES);
    for (size_t i = 0; i + 4 <= v->bytes.size(); i += 4) {
        const float f = d(rng);
        memcpy(&v->bytes[i], &f, 4);
    }
    if (fvf & GR_FVF_GROUP) {
        for (unsigned i = 0; i < VERTICES; ++i) {
            // Vertices of a group lie together in a geoset: runs of 128.
            const uint32_t group = i * MATRICES / VERTICES;
            memcpy(&v->bytes[(size_t)i * GrFvfGetVertexSize(fvf) + 12], &group, 4);
        }
    }
    for (GrMatrix& m : v->matrices) {
        for (auto& row : m.m)
            for (float& f : row) f = d(rng);
        m.flags = GR_MATRIX_ROTATION;
    }
    s_made.emplace_back(fvf, v);
    return *v;
}

// The general road's figure for a path, the scale of its specialised loop's target.
std::string GeneralRoadOf(int64_t path) {
    return "general road " + std::to_string(path);
}

// Registered before the specialised loops, whose targets it scales.
void BM_ConvertFvfGeneral(benchmark::State& state) {
    const GrFvfFastPath& path = GrFvfGetFastPaths()[state.range(0)];
    const Vertices& source = Source(path.sourceFvf);
    std::vector<uint8_t> dest((size_t)GrFvfGetVertexSize(path.destFvf) * VERTICES);
    const CBenchCpuClock clock;
    for (auto _ : state) {
        GrFvfConvertGeneral(dest.data(), path.destFvf, source.bytes.data(), path.sourceFvf, VERTICES,
                            source.matrices, path.transform);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    BenchScaleRecord(state, GeneralRoadOf(state.range(0)), clock.Seconds());
    state.SetLabel("ours, for scale: the general road");
    state.SetItemsProcessed(state.iterations() * VERTICES);
}

void BM_ConvertFvfFast(benchmark::State& state) {
    const GrFvfFastPath& path = GrFvfGetFastPaths()[state.range(0)];
    const Vertices& source = Source(path.sourceFvf);
    std::vector<uint8_t> dest((size_t)GrFvfGetVertexSize(path.destFvf) * VERTICES);
    const CBenchCpuClock clock;
    for (auto _ : state) {
        ConvertFvf(dest.data(), 0, path.destFvf, source.bytes.data(), path.sourceFvf, VERTICES,
                   source.matrices, path.transform);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    BenchScalePercent(state, GeneralRoadOf(state.range(0)), clock.Seconds(), "pct_of_general", 33);
    state.SetLabel("no peer; target: at most 0.33 of the general road");
    state.SetItemsProcessed(state.iterations() * VERTICES);
}

void PathArgs(benchmark::internal::Benchmark* b) {
    for (unsigned path : PATHS) b->Arg(path);
}
BENCHMARK(BM_ConvertFvfGeneral)->Apply(PathArgs);
BENCHMARK(BM_ConvertFvfFast)->Apply(PathArgs);

// One destination for both sides of the copy, so that they move the same bytes between the same addresses.
std::vector<uint8_t>& CopyDest() {
    static std::vector<uint8_t> s_dest(Source(0x705).bytes.size());
    return s_dest;
}

// Same format: a byte copy of 0x705 vertices (bytes per second).
void BM_ConvertFvfSameFormat(benchmark::State& state) {
    const Vertices& source = Source(0x705);
    std::vector<uint8_t>& dest = CopyDest();
    for (auto _ : state) {
        ConvertFvf(dest.data(), 0, 0x705, source.bytes.data(), 0x705, VERTICES, nullptr, 0);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)source.bytes.size());
}
BENCHMARK(BM_ConvertFvfSameFormat);

void BM_Memcpy(benchmark::State& state) {
    const Vertices& source = Source(0x705);
    std::vector<uint8_t>& dest = CopyDest();
    for (auto _ : state) {
        memcpy(dest.data(), source.bytes.data(), source.bytes.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)source.bytes.size());
}
BENCHMARK(BM_Memcpy);

// ---- Collision queries ----

struct P3 {
    float x, y, z;
};

// A height field of 101 x 51 points (10,000 triangles) over [0, 100] x [0, 50], facing probes that look
// down (-z), and 64 probes from above it.
struct Field {
    std::vector<P3> points;
    std::vector<uint16_t> indices;
    HGrGeoset geoset = nullptr;
    std::vector<MathVec3> starts;
};

const Field& Terrain() {
    static Field* s_field = [] {
        Field* f = new Field;
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> d(0, 1);
        constexpr unsigned W = 101, H = 51;
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x)
                f->points.push_back(
                    {(float)x, (float)y, 2 * sinf(x * 0.2f) * cosf(y * 0.3f) + 0.3f * d(rng)});
        for (unsigned y = 0; y + 1 < H; ++y) {
            for (unsigned x = 0; x + 1 < W; ++x) {
                const uint16_t a = (uint16_t)(y * W + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + W),
                               e = (uint16_t)(c + 1);
                const uint16_t quad[6] = {a, b, c, b, e, c};
                f->indices.insert(f->indices.end(), quad, quad + 6);
            }
        }
        f->geoset = GrGeosetCreate((unsigned)f->points.size(), GR_FVF_POSITION, f->points.data(),
                                   (unsigned)f->indices.size(), f->indices.data(), 0);
        for (unsigned i = 0; i < 64; ++i) f->starts.push_back({100 * d(rng), 50 * d(rng), 20});
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        return f;
    }();
    return *s_field;
}

const MathVec3 DOWN = {0, 0, -1};

// The nearest front-facing triangle along the ray (clockwise seen along it), every triangle tested.
float MollerTrumbore(const Field& f, const MathVec3& o, const MathVec3& dir) {
    float best = INFINITY;
    for (size_t i = 0; i + 3 <= f.indices.size(); i += 3) {
        const P3 &a = f.points[f.indices[i]], &b = f.points[f.indices[i + 1]],
                 &c = f.points[f.indices[i + 2]];
        const P3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
        const P3 q = {dir.y * e2.z - dir.z * e2.y, dir.z * e2.x - dir.x * e2.z, dir.x * e2.y - dir.y * e2.x};
        const float det = e1.x * q.x + e1.y * q.y + e1.z * q.z;
        if (det <= 1e-8f) continue;
        const float inv = 1 / det;
        const P3 s = {o.x - a.x, o.y - a.y, o.z - a.z};
        const float u = (s.x * q.x + s.y * q.y + s.z * q.z) * inv;
        if (u < 0 || u > 1) continue;
        const P3 r = {s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const float v = (dir.x * r.x + dir.y * r.y + dir.z * r.z) * inv;
        if (v < 0 || u + v > 1) continue;
        const float t = (e2.x * r.x + e2.y * r.y + e2.z * r.z) * inv;
        if (t >= 0 && t < best) best = t;
    }
    return best;
}

// Every probe's distance from the query equals the loop's, else the two answer different questions.
bool GeoBenchRaysAgree(const Field& f) {
    for (const MathVec3& start : f.starts) {
        float dist = 1000;
        GrGeosetIntersectCone(f.geoset, &start, &DOWN, 0, &dist);
        if (!(std::fabs(dist - MollerTrumbore(f, start, DOWN)) <= 1e-3f)) return false;
    }
    return true;
}

void BM_GeosetRay(benchmark::State& state) {
    const Field& f = Terrain();
    if (!GeoBenchRaysAgree(f)) return state.SkipWithError("the query and the loop find different distances");
    unsigned i = 0;
    for (auto _ : state) {
        float dist = 1000;
        GrGeosetIntersectCone(f.geoset, &f.starts[i++ & 63], &DOWN, 0, &dist);
        benchmark::DoNotOptimize(dist);
    }
}
BENCHMARK(BM_GeosetRay);

// The ray's peer, and the scale of the cone query's target (registered before it).
void BM_MollerTrumboreRay(benchmark::State& state) {
    const Field& f = Terrain();
    unsigned i = 0;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        float dist = MollerTrumbore(f, f.starts[i++ & 63], DOWN);
        benchmark::DoNotOptimize(dist);
    }
    BenchScaleRecord(state, "ray loop", clock.Seconds());
}
BENCHMARK(BM_MollerTrumboreRay);

// No standard component finds a cone's first contact with triangles; the ray loop does other work and only
// gives the target its scale.
void BM_GeosetCone(benchmark::State& state) {
    const Field& f = Terrain();
    unsigned i = 0;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        float dist = 1000;
        GrGeosetIntersectCone(f.geoset, &f.starts[i++ & 63], &DOWN, 0.05f, &dist);
        benchmark::DoNotOptimize(dist);
    }
    BenchScalePercent(state, "ray loop", clock.Seconds(), "pct_of_ray_loop", 100);
    state.SetLabel("no peer; target: at most the ray loop (for scale, not a peer)");
}
BENCHMARK(BM_GeosetCone);

const BenchPair PAIRS[] = {
    {"BM_ConvertFvfSameFormat", "BM_Memcpy"},
    {"BM_GeosetRay", "BM_MollerTrumboreRay"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
