// GrMathBench.cpp: matrix products, inverses and point transforms beside glm on the same data; frustum
// culling of bounds per bound (no peer does that work; its figure stands alone).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gr.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Times the engine's matrix, point and bound routines over one set of random data, and glm's
// counterparts where there are any. Shared() holds each matrix and point in both libraries' forms,
// so the two sides of a pair work on the same numbers. The set is read only once built; a
// benchmark that changes values does so in its own copy. Results pass through DoNotOptimize, or
// the compiler could drop the work being timed.
constexpr unsigned COUNT = 1024;

struct Data {
    std::vector<GrMatrix> ours;
    std::vector<glm::mat4> peer;
    std::vector<float> points;
    std::vector<glm::vec4> peerPoints;
    std::vector<GrBound> bounds;
};

// Built on the first call and kept for the whole run. The seed is fixed, and the order of the
// d(rng) calls is part of the data: adding or moving one changes all that is drawn after it.
const Data& Shared() {
    static const Data s_data = [] {
        Data data;
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> d(-1, 1);
        for (unsigned i = 0; i < COUNT; ++i) {
            // The scale k runs from 0.5 to 2.5 and so never reaches zero, which keeps each matrix
            // invertible: its determinant is k cubed, at least 0.125.
            const float angle = 3 * d(rng), c = cosf(angle), s = sinf(angle), k = 1.5f + d(rng);
            const float rows[3][4] = {
                {k * c, -k * s, 0, d(rng)}, {k * s, k * c, 0, d(rng)}, {0, 0, k, d(rng)}};
            GrMatrix m;
            GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
            data.ours.push_back(m);
            glm::mat4 g(1.0f);
            for (unsigned r = 0; r < 3; ++r) {
                // glm indexes by column first, so the translation in rows[r][3] lands in g[3][r].
                // The fourth row isn't written and stays 0, 0, 0, 1 from the identity.
                for (unsigned col = 0; col < 4; ++col) g[col][r] = rows[r][col];
            }
            data.peer.push_back(g);
            const float p[3] = {100 * d(rng), 100 * d(rng), 100 * d(rng)};
            data.points.insert(data.points.end(), p, p + 3);
            data.peerPoints.emplace_back(p[0], p[1], p[2], 1.0f);
            GrBound bound;
            const MathVec3 centre = {200 * d(rng), 200 * d(rng), 200 * d(rng)};
            const float half = 1 + 5 * (d(rng) + 1);
            GrBoundFromBox(&bound, {centre.x - half, centre.y - half, centre.z - half},
                           {centre.x + half, centre.y + half, centre.z + half});
            data.bounds.push_back(bound);
        }
        return data;
    }();
    return s_data;
}

void BM_GrMatrixMultiply(benchmark::State& state) {
    const Data& data = Shared();
    GrMatrix out;
    for (auto _ : state) {
        for (unsigned i = 0; i + 1 < COUNT; ++i) {
            GrMatrixMultiply(&out, data.ours[i], data.ours[i + 1]);
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_GrMatrixMultiply);

void BM_GlmMultiply(benchmark::State& state) {
    const Data& data = Shared();
    glm::mat4 out;
    for (auto _ : state) {
        for (unsigned i = 0; i + 1 < COUNT; ++i) {
            out = data.peer[i] * data.peer[i + 1];
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_GlmMultiply);

void BM_GrMatrixInvert(benchmark::State& state) {
    const Data& data = Shared();
    for (auto _ : state) {
        for (unsigned i = 0; i < COUNT; ++i) {
            // The inverse overwrites its argument, so each one starts from a fresh copy of the
            // shared matrix; that copy is part of the time measured.
            GrMatrix m = data.ours[i];
            GrMatrixInvert(&m);
            benchmark::DoNotOptimize(m);
        }
    }
}
BENCHMARK(BM_GrMatrixInvert);

// glm's inverse for affine matrices: the peer that does the same work as a 3 x 4 inverse.
void BM_GlmAffineInverse(benchmark::State& state) {
    const Data& data = Shared();
    for (auto _ : state) {
        for (unsigned i = 0; i < COUNT; ++i) {
            glm::mat4 m = glm::affineInverse(data.peer[i]);
            benchmark::DoNotOptimize(m);
        }
    }
}
BENCHMARK(BM_GlmAffineInverse);

void BM_GrTransformPoints(benchmark::State& state) {
    const Data& data = Shared();
    GrTransformSetMatrix(GR_TRANSFORM_WORLD, &data.ours[0]);
    // A private copy, three packed floats to a point, because the call needs a writable buffer and
    // the shared set is const.
    std::vector<float> points = data.points;
    for (auto _ : state) {
        GrTransformPoints(GR_TRANSFORM_WORLD, 0, COUNT, points.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GrTransformPoints);

void BM_GlmTransformPoints(benchmark::State& state) {
    const Data& data = Shared();
    std::vector<glm::vec3> points(COUNT);
    for (unsigned i = 0; i < COUNT; ++i) points[i] = glm::vec3(data.peerPoints[i]);
    const glm::mat4 m = data.peer[0];
    for (auto _ : state) {
        for (glm::vec3& p : points) p = glm::vec3(m * glm::vec4(p, 1.0f));
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmTransformPoints);

// Per bound: items per second is bounds culled per second.
void BM_GrBoundCullFrustum(benchmark::State& state) {
    const Data& data = Shared();
    const float k = sqrtf(0.5f);
    // With k = sqrt(0.5) the slanted normals have unit length (0.5 + 0.5 = 1). Normals point out
    // of the view: a point at (0, 0, 10) gives about -7.07 against the four slanted planes and -10
    // against the last, so negative means inside.
    const MathPlane planes[GR_FRUSTUM_PLANES] = {
        {k, 0, -k, 0}, {0, k, -k, 0}, {-k, 0, -k, 0}, {0, -k, -k, 0}, {0, 0, -1, 0}};
    unsigned visible = 0;
    for (auto _ : state) {
        for (const GrBound& bound : data.bounds) {
            float key;
            visible += GrBoundCullFrustum(bound, planes, 150, 0, nullptr, &key);
        }
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_GrBoundCullFrustum);

// The strings are the names BENCHMARK registers, so a renamed function must be renamed here too.
const BenchPair PAIRS[] = {
    {"BM_GrMatrixMultiply", "BM_GlmMultiply"},
    {"BM_GrMatrixInvert", "BM_GlmAffineInverse"},
    {"BM_GrTransformPoints", "BM_GlmTransformPoints"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
