// PathBuilderBench.cpp: the trapezoid map builder on the walls of a generated maze (axis-aligned, and with
// shifted corners) beside a randomized incremental trapezoidal map over the same segments, with each side's
// heap held when a build ends; then the import of the built plane in MB/s.
#include "Bench/BenchRatio.h"
#include "Bench/PerfectMaze.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuilder.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>
#include <vector>

namespace {

constexpr double CELL = 16.0;

PathSegment Wall(double ax, double ay, double bx, double by) {
    PathDPoint a = {ax, ay}, b = {bx, by};
    if (b.y > a.y || (b.y == a.y && b.x >= a.x)) std::swap(a, b);
    return {a, b, {b.x - a.x, b.y - a.y}, 0, -1};
}

// The walls of an n x n perfect maze (a depth-first spanning tree of the cells) with its outer border, each
// straight run of walls one segment, in a fixed shuffled order as the boundary tracer hands them over.
std::vector<PathSegment> Maze(unsigned n) {
    std::mt19937 random(7);
    // east[y][x]: wall east of cell (x, y); north likewise.
    const PerfectMaze maze = MakePerfectMaze(n, random);
    const std::vector<uint8_t>& east = maze.east;
    const std::vector<uint8_t>& north = maze.north;
    std::vector<PathSegment> walls;
    const double side = n * CELL;
    walls.push_back(Wall(0, 0, side, 0));
    walls.push_back(Wall(0, side, side, side));
    walls.push_back(Wall(0, 0, 0, side));
    walls.push_back(Wall(side, 0, side, side));
    // Runs of inner walls along each grid line.
    for (unsigned line = 1; line < n; ++line) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            unsigned start = 0;
            for (unsigned i = 0; i <= n; ++i) {
                const bool wall = i < n && (vertical ? east[i * n + line - 1] : north[(line - 1) * n + i]);
                if (wall) continue;
                if (i > start) {
                    const double a = start * CELL, b = i * CELL, at = line * CELL;
                    walls.push_back(vertical ? Wall(at, a, at, b) : Wall(a, at, b, at));
                }
                start = i + 1;
            }
        }
    }
    std::shuffle(walls.begin(), walls.end(), random);
    return walls;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Why polled at the end of a build: what the build keeps then (the splitter's tree is freed before, so
// this is not the high-water mark).
void ReportHeld(benchmark::State& state, size_t before, size_t held) {
    state.counters["held_MB"] = double(held > before ? held - before : 0) / (1 << 20);
}

// The walls of an n x n maze of single-cell walls whose inner corners are moved by up to a tenth of a cell:
// no wall is axis-aligned and rows of walls lie almost in line. The cells are larger than the axis-aligned
// maze's: walls of small cells come within the builder's tolerance of horizontal, which it does not build.
// Shuffled, as the boundary tracer hands walls over.
std::vector<PathSegment> ShiftedMaze(unsigned n) {
    std::vector<PathSegment> walls = PathTestMaze(n, 100, 7).segments;
    std::mt19937 random(7);
    std::shuffle(walls.begin(), walls.end(), random);
    return walls;
}

void BuildWalls(benchmark::State& state, const std::vector<PathSegment>& walls) {
    const PathSeedPoint seed = {CELL / 2, CELL / 2, 0};
    size_t before = HeapInUse(), held = 0;
    for (auto _ : state) {
        PathPortalPairTable pairs;
        CPathBuilder* builder = PathBuilderCreate();
        const int ok = PathBuilderBuild(builder, 0, uint32_t(walls.size()), walls.data(), 0, nullptr, 1, &seed,
                                        nullptr, &pairs);
        held = std::max(held, HeapInUse());
        if (!ok) state.SkipWithError("the maze did not build");
        PathBuilderDestroy(builder);
    }
    ReportHeld(state, before, held);
    state.counters["segments"] = double(walls.size());
}

void BM_PathBuilderBuild(benchmark::State& state) {
    BuildWalls(state, Maze(unsigned(state.range(0))));
}

void BM_PathBuilderBuildShifted(benchmark::State& state) {
    BuildWalls(state, ShiftedMaze(unsigned(state.range(0))));
}

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using TrapezoidMap = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

void TrapezoidMapOf(benchmark::State& state, const std::vector<PathSegment>& walls) {
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const PathSegment& w : walls)
        curves.emplace_back(Kernel::Point_2(w.start.x, w.start.y), Kernel::Point_2(w.end.x, w.end.y));
    size_t before = HeapInUse(), held = 0;
    for (auto _ : state) {
        Arrangement arrangement;
        CGAL::insert_non_intersecting_curves(arrangement, curves.begin(), curves.end());
        TrapezoidMap map(arrangement);
        held = std::max(held, HeapInUse());
        benchmark::DoNotOptimize(map);
    }
    ReportHeld(state, before, held);
    state.counters["segments"] = double(walls.size());
}

void BM_TrapezoidMapPeer(benchmark::State& state) {
    TrapezoidMapOf(state, Maze(unsigned(state.range(0))));
}

void BM_TrapezoidMapPeerShifted(benchmark::State& state) {
    TrapezoidMapOf(state, ShiftedMaze(unsigned(state.range(0))));
}

// The maze built into the stored plane form and bloated as the client does, then imported.
void BM_PathCreateFromData(benchmark::State& state) {
    const std::vector<PathSegment> walls = Maze(unsigned(state.range(0)));
    const PathSeedPoint seed = {CELL / 2, CELL / 2, 0};
    PathPortalPairTable pairs;
    TArray<uint8_t> maps, bloated;
    const uint32_t planes = 1;
    maps.Add((const uint8_t*)&planes, 4);
    const std::vector<uint8_t> strip = PwWriteStrip({1, {{CELL / 2, CELL / 2}}, 0});
    const uint16_t propId = 0;
    const PathObstacleGrid grid;
    if (!PathBuildMap(MAP_STAGE_BLOAT, 0, uint32_t(walls.size()), walls.data(), 0, nullptr, 1, &seed, nullptr,
                      &pairs, &maps) ||
        !PathConvert(unsigned(strip.size()), strip.data(), maps, 1, &propId, grid, &bloated)) {
        state.SkipWithError("the maze did not build");
        return;
    }
    for (auto _ : state) {
        PathState* path = PathCreateFromData(PATH_TEST_MAP_ID, bloated.Count(), bloated.Ptr(), nullptr);
        if (!path) state.SkipWithError("the import refused the maze");
        PathDestroy(path);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bloated.Count()));
}

// The maze sizes of the plain builds. Why a smoke run leaves out the largest: one build of it takes about
// 20 s a side.
void BuilderMazeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(256);
    if (!BenchSmoke()) b->Arg(1024);
}

BENCHMARK(BM_PathBuilderBuild)->Apply(BuilderMazeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrapezoidMapPeer)->Apply(BuilderMazeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathBuilderBuildShifted)->Arg(56)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrapezoidMapPeerShifted)->Arg(56)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathCreateFromData)->Arg(256)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_PathBuilderBuild/64", "BM_TrapezoidMapPeer/64"},
    {"BM_PathBuilderBuild/256", "BM_TrapezoidMapPeer/256"},
    {"BM_PathBuilderBuild/1024", "BM_TrapezoidMapPeer/1024"},
    {"BM_PathBuilderBuildShifted/56", "BM_TrapezoidMapPeerShifted/56"},
    {"BM_PathBuilderBuildShifted/256", "BM_TrapezoidMapPeerShifted/256"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
