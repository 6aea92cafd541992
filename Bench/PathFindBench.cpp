// PathFindBench.cpp: path searches (search and smoothing) between 10,000 random pairs of points on the
// shared 1,024 x 1,024-cell maze-and-hills map, beside a graph library's A* over the same plane's trapezoid
// adjacency (edge lengths between trapezoid midpoints, straight-line estimate to the goal's midpoint). Both
// sides get the same pairs; the peer is handed the trapezoids already located. Each query is timed on its
// own so that the median can be given beside the mean. The paths are measured against an 8-connected A*
// over a grid of 96-unit cells of the same walkability (a cell is blocked when a wall crosses its inside or
// its middle lies outside the plane's walkable area; no step crosses a wall, one running along the line
// between two cells included): share_no_longer is the share of queries whose path is
// at most as long as the grid's, to_grid_p50 and to_grid_p95 the median and 95th percentile of the ratio of
// the lengths, through_wall the share of paths with a leg through a wall.
#include "Bench/BenchRatio.h"
#include "Bench/PathMazeMap.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathSearch.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

constexpr unsigned PAIRS = 10000; // queries per benchmark
// Why smaller in a smoke run: the full map's grid and one grid search per pair take minutes to set up; the
// queries then cycle over the fewer pairs.
const unsigned SAMPLES = BenchSmoke() ? 256 : 1024;
const unsigned DISTINCT_PAIRS = BenchSmoke() ? 100 : PAIRS;

struct Pair {
    MapPoint from, to;
    unsigned fromIndex, toIndex; // trapezoid indexes in the plane
    double gridLength;
};

// The 96-unit grid over the map's rectangle: cell (i, j) spans x0 + 96 i .. and y0 + 96 j ..
struct Grid {
    unsigned side = 0;
    float x0 = 0, y0 = 0;
    std::vector<uint8_t> blocked;
    // A wall running along the line between two cells blocks no cell, but the step across it: bit 0 the
    // step to the east neighbour, bit 1 to the north one.
    std::vector<uint8_t> edge;
    // A*'s work areas, stamped per search instead of cleared.
    std::vector<float> g;
    std::vector<uint32_t> seen, closed;
    uint32_t stamp = 0;

    unsigned Cell(float x, float y) const {
        return unsigned((y - y0) / PATH_CELL) * side + unsigned((x - x0) / PATH_CELL);
    }
    MathVec2 Middle(unsigned c) const {
        return {x0 + (float(c % side) + 0.5f) * PATH_CELL, y0 + (float(c / side) + 0.5f) * PATH_CELL};
    }
};

// True when the segment a-b passes through the open square [x0, x1] x [y0, y1] (running along its edge or
// touching a corner is not passing through).
bool CrossesInside(PathDPoint a, PathDPoint b, double x0, double y0, double x1, double y1) {
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double lo[2] = {x0 - a.x, y0 - a.y}, hi[2] = {x1 - a.x, y1 - a.y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (lo[k] >= 0 || hi[k] <= 0) return false;
            continue;
        }
        double ta = lo[k] / d[k], tb = hi[k] / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t1 <= t0) return false;
    const double t = (t0 + t1) / 2, x = a.x + t * d[0], y = a.y + t * d[1];
    return x > x0 && x < x1 && y > y0 && y < y1;
}

// True when the leg a-b passes through the wall s (touching or running along it is no crossing).
bool LegCrossesWall(MathVec2 a, MathVec2 b, const PathSegment& s) {
    const auto side = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double k = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        const double scale = std::hypot(bx - ax, by - ay);
        return scale == 0 ? 0 : std::fabs(k) / scale < 0.02 ? 0 : k > 0 ? 1 : -1;
    };
    return side(a.x, a.y, b.x, b.y, s.start.x, s.start.y) * side(a.x, a.y, b.x, b.y, s.end.x, s.end.y) < 0 &&
           side(s.start.x, s.start.y, s.end.x, s.end.y, a.x, a.y) *
                   side(s.start.x, s.start.y, s.end.x, s.end.y, b.x, b.y) <
               0;
}

Grid MakeGrid(const PathMazeMap& m, const PathState* path, const std::vector<PathSegment>& segments) {
    Grid grid;
    grid.side = m.samples;
    grid.x0 = m.rect.x0;
    grid.y0 = m.rect.y0;
    const size_t cells = size_t(grid.side) * grid.side;
    grid.blocked.assign(cells, 0);
    for (unsigned c = 0; c < cells; ++c) {
        const MathVec2 p = grid.Middle(c);
        MapPoint located;
        grid.blocked[c] =
            !PathLocatePoint(path, {p.x, p.y, 0, 0}, &located) || located.x != p.x || located.y != p.y;
    }
    for (const PathSegment& s : segments) {
        const auto cell = [&](double v, double origin) {
            return std::clamp(int(std::floor((v - origin) / PATH_CELL)), 0, int(grid.side) - 1);
        };
        const int i0 = cell(std::min(s.start.x, s.end.x), grid.x0),
                  i1 = cell(std::max(s.start.x, s.end.x), grid.x0);
        const int j0 = cell(std::min(s.start.y, s.end.y), grid.y0),
                  j1 = cell(std::max(s.start.y, s.end.y), grid.y0);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double x = grid.x0 + double(i) * PATH_CELL, y = grid.y0 + double(j) * PATH_CELL;
                if (CrossesInside(s.start, s.end, x, y, x + PATH_CELL, y + PATH_CELL))
                    grid.blocked[size_t(j) * grid.side + unsigned(i)] = 1;
            }
    }
    grid.edge.assign(cells, 0);
    for (const PathSegment& s : segments) {
        const auto cell = [&](double v, double origin) {
            return std::clamp(int(std::floor((v - origin) / PATH_CELL)), 0, int(grid.side) - 1);
        };
        const int i0 = std::max(cell(std::min(s.start.x, s.end.x), grid.x0) - 1, 0),
                  i1 = cell(std::max(s.start.x, s.end.x), grid.x0);
        const int j0 = std::max(cell(std::min(s.start.y, s.end.y), grid.y0) - 1, 0),
                  j1 = cell(std::max(s.start.y, s.end.y), grid.y0);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const unsigned c = unsigned(j) * grid.side + unsigned(i);
                const MathVec2 mid = grid.Middle(c);
                if (i + 1 < int(grid.side) && LegCrossesWall(mid, grid.Middle(c + 1), s)) grid.edge[c] |= 1;
                if (j + 1 < int(grid.side) && LegCrossesWall(mid, grid.Middle(c + grid.side), s))
                    grid.edge[c] |= 2;
            }
    }
    grid.g.assign(cells, 0);
    grid.seen.assign(cells, 0);
    grid.closed.assign(cells, 0);
    return grid;
}

// The length of the shortest 8-connected way between the cells of a and b (no corner cut past a blocked
// cell), with the legs from a to its cell's middle and from b's cell's middle to b; negative when none.
double GridAStar(Grid* grid, MathVec2 a, MathVec2 b) {
    const unsigned start = grid->Cell(a.x, a.y), goal = grid->Cell(b.x, b.y);
    if (grid->blocked[start] || grid->blocked[goal]) return -1;
    const unsigned side = grid->side;
    const int gx = int(goal % side), gy = int(goal / side);
    const float diagonal = PATH_CELL * float(M_SQRT2);
    const auto estimate = [&](unsigned c) {
        const int dx = std::abs(int(c % side) - gx), dy = std::abs(int(c / side) - gy);
        return PATH_CELL * float(std::max(dx, dy) - std::min(dx, dy)) + diagonal * float(std::min(dx, dy));
    };
    const uint32_t stamp = ++grid->stamp;
    using Entry = std::pair<float, unsigned>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    grid->g[start] = 0;
    grid->seen[start] = stamp;
    open.push({estimate(start), start});
    while (!open.empty()) {
        const unsigned c = open.top().second;
        open.pop();
        if (grid->closed[c] == stamp) continue;
        grid->closed[c] = stamp;
        if (c == goal) {
            const MathVec2 sa = grid->Middle(start), sb = grid->Middle(goal);
            return double(grid->g[c]) + std::hypot(a.x - sa.x, a.y - sa.y) +
                   std::hypot(b.x - sb.x, b.y - sb.y);
        }
        const int x = int(c % side), y = int(c / side);
        const auto open_ = [&](int nx, int ny) {
            return nx >= 0 && ny >= 0 && nx < int(side) && ny < int(side) &&
                   !grid->blocked[size_t(ny) * side + unsigned(nx)];
        };
        // Whether the step from (ax, ay) to its east (dx = 1) or north neighbour crosses no wall.
        const auto step = [&](int ax, int ay, int dx) {
            return !(grid->edge[size_t(ay) * side + unsigned(ax)] & (dx ? 1 : 2));
        };
        // The step between two neighbours along an axis, in either direction.
        const auto pass = [&](int ax, int ay, int bx, int by) {
            return step(std::min(ax, bx), std::min(ay, by), ax != bx);
        };
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((!dx && !dy) || !open_(x + dx, y + dy)) continue;
                if (dx && dy && (!open_(x + dx, y) || !open_(x, y + dy))) continue;
                if (!dy && !pass(x, y, x + dx, y)) continue;
                if (!dx && !pass(x, y, x, y + dy)) continue;
                // A diagonal step may cut no wall between the four cells it touches.
                if (dx && dy &&
                    (!pass(x, y, x + dx, y) || !pass(x, y, x, y + dy) || !pass(x + dx, y, x + dx, y + dy) ||
                     !pass(x, y + dy, x + dx, y + dy)))
                    continue;
                const unsigned n = unsigned(y + dy) * side + unsigned(x + dx);
                if (grid->closed[n] == stamp) continue;
                const float g = grid->g[c] + (dx && dy ? diagonal : PATH_CELL);
                if (grid->seen[n] == stamp && grid->g[n] <= g) continue;
                grid->seen[n] = stamp;
                grid->g[n] = g;
                open.push({g + estimate(n), n});
            }
    }
    return -1;
}

struct World {
    PathMazeMap map;
    PathMazeState path;
    std::vector<PathSegment> segments; // the ground's, as the plane was built from them
    Graph graph;
    std::vector<MathVec2> middle;
    std::vector<Pair> pairs;
};

MathVec2 Middle(const PathTrapezoid& t) {
    return {(t.xTopLeft + t.xTopRight + t.xBottomLeft + t.xBottomRight) / 4, (t.yTop + t.yBottom) / 2};
}

const World& TheWorld() {
    static World* world = [] {
        World* w = new World;
        w->map = PathMazeMapMake(SAMPLES);
        w->path = PathMazeImport(w->map);
        w->segments = PathMazeSegments(w->map);
        const std::vector<PathSegment>& segments = w->segments;
        if (!w->path || segments.empty()) abort();
        const PathMap& map = w->path->staticData->map[0];
        const uint32_t first = map.trapezoids[0].id;
        w->graph = Graph(map.trapezoidCount);
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) w->middle.push_back(Middle(map.trapezoids[i]));
        for (uint32_t i = 0; i < map.trapezoidCount; ++i)
            for (const PathTrapezoid* n : map.trapezoids[i].above) {
                if (!n) continue;
                const MathVec2 a = w->middle[i], b = w->middle[n->id - first];
                boost::add_edge(i, n->id - first, std::hypot(a.x - b.x, a.y - b.y), w->graph);
            }
        Grid grid = MakeGrid(w->map, w->path.get(), segments);
        // Both ends inside the maze, on the plane where it is walkable and in a grid cell that is open, and
        // the grid joining them.
        std::mt19937 random(5);
        const float margin = PATH_CELL * PATH_MAZE_MARGIN;
        std::uniform_real_distribution<float> x(w->map.rect.x0 + margin, w->map.rect.x1 - margin);
        std::uniform_real_distribution<float> y(w->map.rect.y0 + margin, w->map.rect.y1 - margin);
        unsigned tried = 0;
        while (w->pairs.size() < DISTINCT_PAIRS) {
            ++tried;
            const MapPoint a = {x(random), y(random), 0, 0}, b = {x(random), y(random), 0, 0};
            MapPoint la, lb;
            if (!PathLocatePoint(w->path.get(), a, &la) || !PathLocatePoint(w->path.get(), b, &lb)) continue;
            if (la.x != a.x || la.y != a.y || lb.x != b.x || lb.y != b.y) continue;
            const double length = GridAStar(&grid, {a.x, a.y}, {b.x, b.y});
            if (length < 0) continue;
            w->pairs.push_back({a, b, la.trapezoid - 1 - first, lb.trapezoid - 1 - first, length});
        }
        fprintf(stderr, "maze map: %u trapezoids, %zu segments, %zu pairs of %u tried\n", map.trapezoidCount,
                segments.size(), w->pairs.size(), tried);
        return w;
    }();
    return *world;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Why: the peer's run reads ours to print the ratio of the medians; ours is registered first.
double s_ourMedian = 0;

void BM_PathFindPath(benchmark::State& state) {
    const World& w = TheWorld();
    MapPoint points[256];
    std::vector<double> times, ratios;
    times.reserve(PAIRS);
    // Every query's points, kept for the checks after the timed loop.
    std::vector<MapPoint> found;
    std::vector<size_t> ends;
    found.reserve(PAIRS * 32);
    ends.reserve(PAIRS);
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = w.pairs[i++ % w.pairs.size()];
        unsigned count = 0;
        const Clock::time_point begin = Clock::now();
        PathFindPath(w.path.get(), p.from, p.to, 1e7f, 256, &count, points);
        times.push_back(Microseconds(Clock::now() - begin));
        benchmark::DoNotOptimize(points);
        found.insert(found.end(), points, points + count);
        ends.push_back(found.size());
    }
    size_t reached = 0, noLonger = 0, crossing = 0;
    for (size_t q = 0; q < ends.size(); ++q) {
        const Pair& p = w.pairs[q % w.pairs.size()];
        const MapPoint* first = found.data() + (q ? ends[q - 1] : 0);
        const MapPoint* last = found.data() + ends[q];
        if (first == last || last[-1].x != p.to.x || last[-1].y != p.to.y) continue;
        ++reached;
        double length = 0;
        bool crosses = false;
        MathVec2 at = {p.from.x, p.from.y};
        for (const MapPoint* k = first; k != last; ++k) {
            length += std::hypot(double(k->x) - at.x, double(k->y) - at.y);
            for (const PathSegment& s : w.segments) crosses = crosses || LegCrossesWall(at, {k->x, k->y}, s);
            at = {k->x, k->y};
        }
        noLonger += length <= p.gridLength * (1 + 1e-6);
        crossing += crosses;
        ratios.push_back(length / p.gridLength);
    }
    const double n = double(state.iterations());
    s_ourMedian = Median(times);
    state.counters["median_us"] = s_ourMedian;
    state.counters["points"] = double(found.size()) / n;
    state.counters["reached"] = double(reached) / n;
    state.counters["share_no_longer"] = double(noLonger) / n;
    // Paths with a leg through a wall: none on a sound plane.
    state.counters["through_wall"] = double(crossing) / n;
    // How much longer than the grid's the paths are: the median and the 95th percentile of the ratio.
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["to_grid_p50"] = ratios[ratios.size() / 2];
        state.counters["to_grid_p95"] = ratios[ratios.size() * 95 / 100];
    }
}

struct FoundGoal {};

class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(unsigned goal) : m_goal(goal) {}
    void examine_vertex(unsigned v, const Graph&) {
        if (v == m_goal) throw FoundGoal();
    }

private:
    unsigned m_goal;
};

class Straight : public boost::astar_heuristic<Graph, float> {
public:
    Straight(const std::vector<MathVec2>& middle, unsigned goal) : m_middle(middle), m_goal(middle[goal]) {}
    float operator()(unsigned v) const {
        return std::hypot(m_middle[v].x - m_goal.x, m_middle[v].y - m_goal.y);
    }

private:
    const std::vector<MathVec2>& m_middle;
    MathVec2 m_goal;
};

void BM_GraphAStarPeer(benchmark::State& state) {
    const World& w = TheWorld();
    const size_t n = boost::num_vertices(w.graph);
    std::vector<unsigned> predecessor(n);
    std::vector<float> distance(n);
    std::vector<double> times;
    times.reserve(PAIRS);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Pair& p = w.pairs[i++ % w.pairs.size()];
        const Clock::time_point begin = Clock::now();
        try {
            boost::astar_search(w.graph, p.fromIndex, Straight(w.middle, p.toIndex),
                                boost::predecessor_map(predecessor.data())
                                    .distance_map(distance.data())
                                    .visitor(GoalVisitor(p.toIndex)));
        } catch (const FoundGoal&) {
            ++found;
        }
        times.push_back(Microseconds(Clock::now() - begin));
        benchmark::DoNotOptimize(predecessor.data());
    }
    const double median = Median(times);
    state.counters["median_us"] = median;
    state.counters["reached"] = double(found) / double(state.iterations());
    if (s_ourMedian > 0) state.counters["ours_over_peer_median"] = s_ourMedian / median;
}

BENCHMARK(BM_PathFindPath)->Iterations(PAIRS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphAStarPeer)->Iterations(PAIRS)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_PathFindPath/iterations:10000", "BM_GraphAStarPeer/iterations:10000"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
