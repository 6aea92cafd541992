// GrClothBench.cpp: one cloth step of 1,000 particles (a 40 x 25 grid hanging from its top row, 1,935
// constraints) with 4 constraint iterations, beside a plain loop doing the same Verlet and constraint passes
// written the obvious way (a square root per constraint). Target: under 50 us a step.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrClothLocal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned COLUMNS = 40;
constexpr unsigned ROWS = 25;
constexpr unsigned ITERATIONS = 4;
constexpr float SPACING = 0.1f;

struct Grid {
    Grid() {
        for (unsigned r = 0; r < ROWS; ++r)
            for (unsigned c = 0; c < COLUMNS; ++c) {
                // Row 0 comes first and each lower row hangs one spacing further down z, so
                // vertices 0 to 39 are the top row that the plain loop pins.
                const float v[5] = {c * SPACING, 0, -(float)r * SPACING, (float)c / COLUMNS, (float)r / ROWS};
                vertices.insert(vertices.end(), v, v + 5);
                const uint16_t i = (uint16_t)(r * COLUMNS + c);
                // The last column has no right neighbour: without the test vertex 39 would be tied
                // to 40, the start of the next row. The links come to 25 x 39 across and 24 x 40
                // down.
                if (c + 1 < COLUMNS) pairs.insert(pairs.end(), {i, (uint16_t)(i + 1)});
                if (r + 1 < ROWS) pairs.insert(pairs.end(), {i, (uint16_t)(i + COLUMNS)});
                if (c + 1 < COLUMNS && r + 1 < ROWS) {
                    // Two triangles of the same winding share the diagonal; for i = 0 they are 0,
                    // 1, 40 and 40, 1, 41.
                    const uint16_t q[6] = {i, (uint16_t)(i + 1), (uint16_t)(i + COLUMNS), (uint16_t)(i + COLUMNS),
                                           (uint16_t)(i + 1), (uint16_t)(i + COLUMNS + 1)};
                    indices.insert(indices.end(), q, q + 6);
                }
            }
        // Two indices make one constraint, so this must follow the loops that fill pairs. Every
        // link spans one spacing, so the grid starts unstretched.
        rests.assign(pairs.size() / 2, SPACING);
    }
    std::vector<float> vertices;
    std::vector<uint16_t> indices, pairs;
    std::vector<float> rests;
};

const MathVec3 GRAVITY = {0, 0, -9.8f};

void BM_ClothStep1000(benchmark::State& state) {
    const Grid grid;
    const uint32_t transform = 0;
    HGrCloth handle = GrClothCreate(1, COLUMNS * ROWS, grid.vertices.data(), (unsigned)grid.indices.size(),
                                    grid.indices.data(), COLUMNS, nullptr, 1, nullptr, 1, &transform, 0);
    GrClothSetConstraints(handle, 0, (unsigned)grid.rests.size(), grid.pairs.data(), grid.rests.data());
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    GrMatrix anchor;
    GrMatrixIdentity(&anchor);
    for (auto _ : state) {
        cloth->Step(&anchor, nullptr, ITERATIONS, GRAVITY, 1);
        benchmark::DoNotOptimize(cloth->m_cps[0].cur.data());
    }
    HandleClose(handle);
}
BENCHMARK(BM_ClothStep1000)->Unit(benchmark::kMicrosecond);

// The same work written plainly: Verlet, then per iteration every constraint corrected with a square root
// and the pinned row put back.
void BM_PlainVerletStep1000(benchmark::State& state) {
    const Grid grid;
    const unsigned count = COLUMNS * ROWS;
    std::vector<MathVec3> cur(count), prev(count), pinned(COLUMNS);
    for (unsigned i = 0; i < count; ++i) cur[i] = {grid.vertices[5 * i], grid.vertices[5 * i + 1], grid.vertices[5 * i + 2]};
    // Equal positions mean no starting velocity: the first step moves each particle by gravity
    // alone, about 0.011 down.
    prev = cur;
    for (unsigned i = 0; i < COLUMNS; ++i) pinned[i] = cur[i];
    const float h2 = (1.0f / 30) * (1.0f / 30);
    const size_t constraints = grid.rests.size();
    // Nothing is reset between iterations, so each step goes on from the pose the last one left.
    for (auto _ : state) {
        for (unsigned i = 0; i < count; ++i) {
            const MathVec3 p = cur[i];
            cur[i] = {2 * p.x - prev[i].x + GRAVITY.x * h2, 2 * p.y - prev[i].y + GRAVITY.y * h2,
                      2 * p.z - prev[i].z + GRAVITY.z * h2};
            prev[i] = p;
        }
        for (unsigned it = 0; it < ITERATIONS; ++it) {
            for (size_t k = 0; k < constraints; ++k) {
                // References, so a later constraint in the same pass sees the ends already moved,
                // and the order of pairs affects the result.
                MathVec3& a = cur[grid.pairs[2 * k]];
                MathVec3& b = cur[grid.pairs[2 * k + 1]];
                const MathVec3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // Each end takes half the error: at length 0.12 and rest 0.1, s is 0.083 and both
                // move 0.01 inwards. Coincident ends have no direction, so they stay put instead
                // of dividing by zero.
                const float s = length > 0 ? 0.5f * (length - grid.rests[k]) / length : 0;
                a = {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s};
                b = {b.x - d.x * s, b.y - d.y * s, b.z - d.z * s};
            }
            // Gravity and the corrections move the top row like any other. Restoring it after each
            // pass gives the next pass fixed anchors and leaves the row no velocity for the next
            // step.
            for (unsigned i = 0; i < COLUMNS; ++i) cur[i] = pinned[i];
        }
        benchmark::DoNotOptimize(cur.data());
    }
}
BENCHMARK(BM_PlainVerletStep1000)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_ClothStep1000", "BM_PlainVerletStep1000"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
