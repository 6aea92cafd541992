// PathBloatBench.cpp: the whole path bloat (slope classes, flood, border trace, the ground's trapezoid map
// with the maze's collision walls, the written planes and the checksum) on the shared maze-and-hills map,
// beside a plain peer doing the terrain's share of that work on the same heights: a breadth-first flood of
// the walkable cells through a std::queue and the flooded region's border merged into straight runs in a
// std::vector. The peer builds no trapezoid map (PathBuilderBench has the peer for that part), so the ratio
// shows what the plane build adds. Both report the peak heap above their start, sampled at every progress
// report (ours) or step (peer).
#include "Bench/BenchRatio.h"
#include "Bench/PathMazeMap.h"
#include "Engine/Map/Path/PathBloat.h"
#include "Engine/Map/Path/PathWalkable.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tools/Path/PwPath.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

namespace {

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Peak {
    size_t before = 0, peak = 0;
    void Sample() { peak = std::max(peak, HeapInUse()); }
    double Megabytes() const { return double(peak > before ? peak - before : 0) / (1 << 20); }
};

void SampleHeap(void* value, float) {
    static_cast<Peak*>(value)->Sample();
}

float HalfSide(unsigned n) {
    return PATH_CELL * float(n) / 2;
}

// The shared maze-and-hills map of n x n samples, made once per size.
const PathMazeMap& Map(unsigned n) {
    static PathMazeMap maps[2];
    PathMazeMap& m = maps[n > 1024];
    if (m.samples != n) m = PathMazeMapMake(n);
    return m;
}

void BM_PathBloat(benchmark::State& state) {
    const PathMazeMap& map = Map(unsigned(state.range(0)));
    const PathBloatInput in = map.Input();
    Peak peak;
    peak.before = HeapInUse();
    size_t bytes = 0;
    for (auto _ : state) {
        TArray<uint8_t> out;
        MsProgress progress(SampleHeap, &peak);
        if (!PathBloatBuild(in, unsigned(map.strip.size()), map.strip.data(), &progress, &out))
            state.SkipWithError("the bloat failed");
        peak.Sample();
        bytes = out.Count();
    }
    state.counters["peak_MB"] = peak.Megabytes();
    state.counters["out_MB"] = double(bytes) / (1 << 20);
}

// The peer: a cell is walkable when no edge to a 4-neighbour rises more steeply than 33 degrees; a
// breadth-first flood from the seed's cell; then every border edge between a flooded cell and another one,
// merged along its grid line into runs.
void BM_FloodAndBorderPeer(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const PathMazeMap& map = Map(n);
    const std::vector<float>& heights = map.heights;
    const MathVec2 seed = map.seed;
    const float rise = PATH_CELL * tanf(33.0f * 3.14159265f / 180.0f);
    Peak peak;
    peak.before = HeapInUse();
    size_t runs = 0;
    for (auto _ : state) {
        // Cells between samples: (n - 1) x (n - 1), row 0 in the north.
        const unsigned c = n - 1;
        std::vector<uint8_t> walkable(size_t(c) * c), flooded(size_t(c) * c, 0);
        for (unsigned y = 0; y < c; ++y)
            for (unsigned x = 0; x < c; ++x) {
                const float* s = &heights[size_t(y) * n + x];
                const float a = s[0], b = s[1], d = s[n], e = s[n + 1];
                const float steepest = std::max({fabsf(a - b), fabsf(d - e), fabsf(a - d), fabsf(b - e)});
                walkable[size_t(y) * c + x] = steepest <= rise;
            }
        peak.Sample();
        std::queue<std::pair<unsigned, unsigned>> open;
        const unsigned sx = unsigned((seed.x + HalfSide(n)) / PATH_CELL),
                       sy = c - 1 - unsigned((seed.y + HalfSide(n)) / PATH_CELL);
        if (walkable[size_t(sy) * c + sx]) open.push({sx, sy}), flooded[size_t(sy) * c + sx] = 1;
        while (!open.empty()) {
            const auto [x, y] = open.front();
            open.pop();
            const auto visit = [&](unsigned nx, unsigned ny) {
                const size_t i = size_t(ny) * c + nx;
                if (walkable[i] && !flooded[i]) flooded[i] = 1, open.push({nx, ny});
            };
            if (x > 0) visit(x - 1, y);
            if (x + 1 < c) visit(x + 1, y);
            if (y > 0) visit(x, y - 1);
            if (y + 1 < c) visit(x, y + 1);
        }
        peak.Sample();
        // Border runs: horizontal edges above each row and vertical edges left of each column.
        std::vector<std::pair<MathVec2, MathVec2>> border;
        const auto in = [&](int x, int y) {
            return x >= 0 && y >= 0 && unsigned(x) < c && unsigned(y) < c &&
                   flooded[size_t(y) * c + unsigned(x)];
        };
        for (int line = 0; line <= int(c); ++line)
            for (int vertical = 0; vertical < 2; ++vertical) {
                int start = -1;
                for (int i = 0; i <= int(c); ++i) {
                    const bool edge = i < int(c) && (vertical ? in(line - 1, i) != in(line, i)
                                                              : in(i, line - 1) != in(i, line));
                    if (edge && start < 0) start = i;
                    if (edge || start < 0) continue;
                    const float a = float(start) * PATH_CELL, b = float(i) * PATH_CELL,
                                at = float(line) * PATH_CELL;
                    border.push_back(vertical ? std::pair{MathVec2{at, a}, MathVec2{at, b}}
                                              : std::pair{MathVec2{a, at}, MathVec2{b, at}});
                    start = -1;
                }
            }
        peak.Sample();
        runs = border.size();
        benchmark::DoNotOptimize(border.data());
    }
    state.counters["peak_MB"] = peak.Megabytes();
    state.counters["runs"] = double(runs);
}

BENCHMARK(BM_PathBloat)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloodAndBorderPeer)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

const BenchPair s_pairs[] = {
    {"BM_PathBloat/1024/iterations:1", "BM_FloodAndBorderPeer/1024/iterations:1"},
    {"BM_PathBloat/4096/iterations:1", "BM_FloodAndBorderPeer/4096/iterations:1"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
