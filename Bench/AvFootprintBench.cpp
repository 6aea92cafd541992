// AvFootprintBench.cpp: the footprints' projection and the streaks' frame. Projecting 1,000 prints (random
// places, facings, sizes and kinds on rolling terrain) onto the terrain's triangles beside Boost.Geometry
// (libboost-dev) intersecting the same triangles with the same boxes; both cover the same area. And 100
// running streaks updated in one frame on the recording back end, against its 0.2 ms target (no peer).
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvStreak.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;
using BgMultiPolygon = bg::model::multi_polygon<BgPolygon>;

constexpr unsigned FP_BENCH_PRINTS = 1000;
constexpr float FP_BENCH_CELL = 96;
constexpr unsigned STREAK_BENCH_COUNT = 100;
constexpr unsigned STREAK_BENCH_FRAMES = 30;
constexpr float STREAK_BENCH_FRAME = 1.0f / 60;

// One world for the program: its archive is the default one.
MdlBenchWorld& FpBenchWorld() {
    static MdlBenchWorld world("AvFootprintBench");
    return world;
}

// ---- The prints

struct FpBenchPrint {
    MathVec3 position;
    float facing[2];
    float size;
    uint32_t kind;
};

float FpBenchHeight(float x, float y) {
    return 40 * sinf(x * 0.0031f) + 25 * cosf(y * 0.0047f);
}
void FpBenchRect(MathRect* rect) {
    *rect = {-50000, -50000, 50000, 50000};
}
uint32_t FpBenchSurface(const MapPoint&) {
    return 4;
}
void FpBenchNormal(const MapPoint&, MathVec3* normal) {
    *normal = {0, 0, -1};
}
const AvFootprintGround s_fpBenchGround = {FpBenchRect, FpBenchSurface, FpBenchNormal, FpBenchHeight};

const std::vector<FpBenchPrint>& FpBenchPrints() {
    static const std::vector<FpBenchPrint> prints = [] {
        std::vector<FpBenchPrint> out;
        uint32_t seed = 0xF007;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (float)(seed >> 8) / (float)(1u << 24);
        };
        for (unsigned i = 0; i < FP_BENCH_PRINTS; ++i) {
            const float x = next() * 20000 - 10000, y = next() * 20000 - 10000, angle = next() * 6.2831853f;
            out.push_back({{x, y, FpBenchHeight(x, y)}, {cosf(angle), sinf(angle)}, 0.8f + next(), i & 3});
        }
        return out;
    }();
    return prints;
}

// The print's box as AvFootprintAdd lays it on flat ground: its four corners in order.
void FpBenchBox(const FpBenchPrint& p, BgPolygon* box, double bounds[4]) {
    const float fx = p.facing[0], fy = p.facing[1], length = sqrtf(fx * fx + fy * fy);
    const float ax = fx / length * 7 * p.size, ay = fy / length * 7 * p.size; // F
    // W = n x along with n = (0, 0, -1): (ay', -ax') for a unit along; even kinds +W, odd kinds -W.
    const float sign = (p.kind & 1) ? -1.0f : 1.0f;
    const float wx = sign * ay / 7 * 3.5f, wy = sign * -ax / 7 * 3.5f;
    const double corners[4][2] = {{p.position.x - ax, p.position.y - ay},
                                  {p.position.x + ax, p.position.y + ay},
                                  {p.position.x + ax + wx, p.position.y + ay + wy},
                                  {p.position.x - ax + wx, p.position.y - ay + wy}};
    box->clear();
    bounds[0] = bounds[2] = corners[0][0];
    bounds[1] = bounds[3] = corners[0][1];
    for (const auto& c : corners) {
        bg::append(box->outer(), BgPoint(c[0], c[1]));
        bounds[0] = std::min(bounds[0], c[0]), bounds[2] = std::max(bounds[2], c[0]);
        bounds[1] = std::min(bounds[1], c[1]), bounds[3] = std::max(bounds[3], c[1]);
    }
    bg::append(box->outer(), BgPoint(corners[0][0], corners[0][1]));
    bg::correct(*box);
}

// Boost.Geometry: each terrain triangle of the cells under the box intersected with the box; the area
// covered.
double FpBenchBoostProject(const FpBenchPrint& p, BgMultiPolygon* pieces) {
    BgPolygon box;
    double bounds[4];
    FpBenchBox(p, &box, bounds);
    const int i0 = (int)floorf((float)bounds[0] / FP_BENCH_CELL),
              i1 = (int)ceilf((float)bounds[2] / FP_BENCH_CELL);
    const int j0 = (int)floorf((float)bounds[1] / FP_BENCH_CELL),
              j1 = (int)ceilf((float)bounds[3] / FP_BENCH_CELL);
    double area = 0;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const double x0 = i * FP_BENCH_CELL, x1 = x0 + FP_BENCH_CELL, y0 = j * FP_BENCH_CELL,
                         y1 = y0 + FP_BENCH_CELL;
            const double triangles[2][3][2] = {{{x0, y0}, {x1, y1}, {x1, y0}},
                                               {{x0, y0}, {x0, y1}, {x1, y1}}};
            for (const auto& t : triangles) {
                BgPolygon triangle;
                for (const auto& c : t) bg::append(triangle.outer(), BgPoint(c[0], c[1]));
                bg::append(triangle.outer(), BgPoint(t[0][0], t[0][1]));
                bg::correct(triangle);
                pieces->clear();
                bg::intersection(triangle, box, *pieces);
                area += bg::area(*pieces);
            }
        }
    return area;
}

double FpBenchOursProject(const FpBenchPrint& p, double* area) {
    unsigned vertices = 0, triangles = 0;
    const MathVec3 up = {0, 0, -1};
    AvFootprintProject(p.position, up, p.facing, p.size, p.kind, &vertices, &triangles, area);
    return triangles;
}

void FpBenchCheck() {
    static const bool checked = [] {
        AvFootprintSetGroundForTest(&s_fpBenchGround);
        BgMultiPolygon pieces;
        for (const FpBenchPrint& p : FpBenchPrints()) {
            double ours = 0;
            FpBenchOursProject(p, &ours);
            const double peer = FpBenchBoostProject(p, &pieces);
            if (std::fabs(ours - peer) > 1e-3 * std::max(1.0, peer)) {
                fprintf(stderr,
                        "AvFootprintBench: the print at %g,%g covers %g here, %g with Boost.Geometry\n",
                        (double)p.position.x, (double)p.position.y, ours, peer);
                abort();
            }
        }
        return true;
    }();
    (void)checked;
}

void BM_FootprintProject1000(benchmark::State& state) {
    FpBenchWorld();
    FpBenchCheck();
    AvFootprintSetGroundForTest(&s_fpBenchGround);
    const std::vector<FpBenchPrint>& prints = FpBenchPrints();
    for (auto _ : state) {
        double triangles = 0;
        for (const FpBenchPrint& p : prints) triangles += FpBenchOursProject(p, nullptr);
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_FootprintProject1000)->Unit(benchmark::kMicrosecond);

void BM_FootprintProject1000Boost(benchmark::State& state) {
    FpBenchCheck();
    const std::vector<FpBenchPrint>& prints = FpBenchPrints();
    BgMultiPolygon pieces;
    for (auto _ : state) {
        double area = 0;
        for (const FpBenchPrint& p : prints) area += FpBenchBoostProject(p, &pieces);
        benchmark::DoNotOptimize(area);
    }
}
BENCHMARK(BM_FootprintProject1000Boost)->Unit(benchmark::kMicrosecond);

// ---- The streaks

MathVec3 s_streakBenchAt = {0, 0, 0};

// The emitter sweeps: every streak samples a blade moving along a circle.
unsigned StreakBenchPoints(HModel, unsigned, MathVec3 points[2]) {
    s_streakBenchAt.x += 0.37f;
    const float a = s_streakBenchAt.x * 0.05f;
    points[0] = {40 * cosf(a), 40 * sinf(a), -60};
    points[1] = {70 * cosf(a), 70 * sinf(a), -60};
    return 1;
}

class StreakBenchModel : public CRefObject {};

// 100 sword swings of class 5 (0.2 s fade) over 0.6 s, seen for their first half second at 60 frames a
// second: each frame makes segments and fades the older ones. The time of one frame's update.
void BM_StreakUpdate100(benchmark::State& state) {
    FpBenchWorld();
    AvStreakSetPointSourceForTest(StreakBenchPoints);
    HModel emitter = HandleCast<HModel>(HandleCreate(new StreakBenchModel, "HModel", 0, nullptr, nullptr));
    TArray<HGrModel> drawn;
    for (auto _ : state) {
        for (unsigned i = 0; i < STREAK_BENCH_COUNT; ++i) AvStreakCreate(5, emitter, 0.6f, 1, 1);
        double seconds = 0;
        for (unsigned frame = 0; frame < STREAK_BENCH_FRAMES; ++frame) {
            drawn.Trim(0);
            const auto start = std::chrono::steady_clock::now();
            AvStreakUpdateAll(STREAK_BENCH_FRAME, &drawn);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (drawn.Count() != STREAK_BENCH_COUNT) {
                fprintf(stderr, "AvFootprintBench: %u streaks drawn, not %u\n", drawn.Count(),
                        STREAK_BENCH_COUNT);
                abort();
            }
        }
        AvStreakShutdown();
        state.SetIterationTime(seconds / STREAK_BENCH_FRAMES);
    }
    HandleClose(emitter);
    AvStreakSetPointSourceForTest(nullptr);
}
BENCHMARK(BM_StreakUpdate100)->UseManualTime()->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_FootprintProject1000", "BM_FootprintProject1000Boost"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
