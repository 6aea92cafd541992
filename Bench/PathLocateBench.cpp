// PathLocateBench.cpp: point location on the ground plane of the shared 1,024 x 1,024-cell maze-and-hills
// map, beside a randomized incremental trapezoidal map's point location over an arrangement of the same
// segments (the terrain's walls and the maze's walls the plane was built from). Both locate the same 65,536
// random points over the whole map, one point per iteration; ours also snaps points that lie within 50 units
// of the walkable area, as every path query does.
#include "Bench/BenchRatio.h"
#include "Bench/PathMazeMap.h"
#include "Engine/Map/Map.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using TrapezoidMap = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

constexpr unsigned SAMPLES = 1024;
constexpr unsigned POINTS = 65536;

struct World {
    PathMazeMap map;
    PathMazeState path;
    std::vector<MapPoint> points;
    Arrangement arrangement;
    TrapezoidMap* trapezoids = nullptr;
};

const World& TheWorld() {
    static World* world = [] {
        World* w = new World;
        w->map = PathMazeMapMake(SAMPLES);
        w->path = PathMazeImport(w->map);
        const std::vector<PathSegment> segments = PathMazeSegments(w->map);
        if (!w->path || segments.empty()) abort();
        std::vector<Traits::X_monotone_curve_2> curves;
        for (const PathSegment& s : segments)
            curves.emplace_back(Kernel::Point_2(s.start.x, s.start.y), Kernel::Point_2(s.end.x, s.end.y));
        // Why non-intersecting: the maze's mounds lie inside its cells, so walls meet only at their ends.
        CGAL::insert_non_intersecting_curves(w->arrangement, curves.begin(), curves.end());
        w->trapezoids = new TrapezoidMap(w->arrangement);
        std::mt19937 random(17);
        std::uniform_real_distribution<float> x(w->map.rect.x0, w->map.rect.x1),
            y(w->map.rect.y0, w->map.rect.y1);
        for (unsigned i = 0; i < POINTS; ++i) w->points.push_back({x(random), y(random), 0, 0});
        fprintf(stderr, "maze map: %zu segments, %zu arrangement faces, %u trapezoids of the ground\n",
                segments.size(), size_t(w->arrangement.number_of_faces()),
                w->path->staticData->map[0].trapezoidCount);
        return w;
    }();
    return *world;
}

void BM_PathLocatePoint(benchmark::State& state) {
    const World& w = TheWorld();
    size_t i = 0, located = 0;
    MapPoint out;
    for (auto _ : state) {
        located += PathLocatePoint(w.path.get(), w.points[i++ % POINTS], &out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["located"] = double(located) / double(state.iterations());
}

void BM_TrapezoidMapLocatePeer(benchmark::State& state) {
    const World& w = TheWorld();
    size_t i = 0, faces = 0;
    for (auto _ : state) {
        const MapPoint& p = w.points[i++ % POINTS];
        const auto result = w.trapezoids->locate(Kernel::Point_2(p.x, p.y));
        faces += result.which() == 2;
        benchmark::DoNotOptimize(result);
    }
    state.counters["in_face"] = double(faces) / double(state.iterations());
}

BENCHMARK(BM_PathLocatePoint)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TrapezoidMapLocatePeer)->Unit(benchmark::kNanosecond);

const BenchPair s_pairs[] = {{"BM_PathLocatePoint", "BM_TrapezoidMapLocatePeer"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
