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
// Why smaller in a smoke run: the full map, its grid and one grid search per pair take some seconds to set
// up; the queries then cycle over the fewer pairs.
const unsigned SAMPLES = BenchSmoke() ? 256 : 1024;
const unsigned DISTINCT_PAIRS = BenchSmoke() ? 100 : PAIRS;

struct Pair {
    MapPoint from, to;
    unsigned fromIndex, toIndex; // trapezoid indexes in the plane
    double gridLength;
};

// The eight steps of the grid search; the odd ones are diagonal.
constexpr int GRID_STEP_X[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int GRID_STEP_Y[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// A way's straight and diagonal steps. Why counts: a length is exactly straight + diagonal * sqrt(2) cells,
// where a sum of float steps would depend on their order; two different counts (each below the number of
// cells) differ by far more than a double's rounding, so comparing lengths as doubles orders them exactly,
// and equal lengths are equal to the bit.
struct GridSteps {
    int32_t straight = 0, diagonal = 0;
};

GridSteps operator+(GridSteps a, GridSteps b) {
    return {a.straight + b.straight, a.diagonal + b.diagonal};
}

double GridCells(GridSteps s) {
    return double(s.straight) + double(s.diagonal) * M_SQRT2;
}

// The search's record of one cell, stamped per search instead of cleared.
struct GridNode {
    uint32_t seen = 0;
    GridSteps steps;            // the fewest found so far
    uint8_t todo = 0, done = 0; // directions (bit k: step k) still to scan from the cell, and those scanned
};

constexpr unsigned GRID_NONE = ~0u; // no cell

// The 96-unit grid over the map's rectangle: cell (i, j) spans x0 + 96 i .. and y0 + 96 j ..
struct Grid {
    unsigned side = 0;
    float x0 = 0, y0 = 0;
    std::vector<uint8_t> blocked;
    // A wall running along the line between two cells blocks no cell, but the step across it: bit 0 the
    // step to the east neighbour, bit 1 to the north one.
    std::vector<uint8_t> edge;
    // Bit k: step k is allowed from this cell (onto an open cell, no corner cut, no wall crossed). Why: the
    // search's scans then test one bit a step.
    std::vector<uint8_t> moves;
    std::vector<GridNode> node;
    uint32_t stamp = 0;

    unsigned Cell(float x, float y) const {
        return unsigned((y - y0) / PATH_CELL) * side + unsigned((x - x0) / PATH_CELL);
    }
    MathVec2 Middle(unsigned c) const {
        return {x0 + (float(c % side) + 0.5f) * PATH_CELL, y0 + (float(c / side) + 0.5f) * PATH_CELL};
    }
    unsigned Neighbour(unsigned c, unsigned k) const {
        return c + unsigned(GRID_STEP_Y[k] * int(side) + GRID_STEP_X[k]);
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

// Whether the step by (dx, dy) from the open cell (x, y) is allowed: onto an open cell, cutting no corner
// past a blocked cell, crossing no wall (a diagonal step none between the four cells it touches).
bool GridStepAllowed(const Grid& grid, int x, int y, int dx, int dy) {
    const int side = int(grid.side);
    const auto open = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < side && j < side && !grid.blocked[size_t(j) * grid.side + unsigned(i)];
    };
    // The step between two neighbours along an axis, in either direction, crosses no wall.
    const auto pass = [&](int ax, int ay, int bx, int by) {
        const size_t c = size_t(std::min(ay, by)) * grid.side + unsigned(std::min(ax, bx));
        return !(grid.edge[c] & (ax != bx ? 1 : 2));
    };
    if (!open(x + dx, y + dy) || !open(x + dx, y) || !open(x, y + dy)) return false;
    if (dx && !pass(x, y, x + dx, y)) return false;
    if (dy && !pass(x, y, x, y + dy)) return false;
    return !dx || !dy || (pass(x + dx, y, x + dx, y + dy) && pass(x, y + dy, x + dx, y + dy));
}

void GridMakeMoves(Grid* grid) {
    grid->moves.assign(grid->blocked.size(), 0);
    for (unsigned c = 0; c < grid->moves.size(); ++c) {
        if (grid->blocked[c]) continue;
        const int x = int(c % grid->side), y = int(c / grid->side);
        for (unsigned k = 0; k < 8; ++k)
            grid->moves[c] |= uint8_t(GridStepAllowed(*grid, x, y, GRID_STEP_X[k], GRID_STEP_Y[k]) << k);
    }
}

// The directions of m turned by k: bit j of the result is direction (k + j) mod 8 of m.
uint8_t GridTurn(uint8_t m, unsigned k) {
    return uint8_t(m >> k | m << ((8 - k) & 7));
}

// The directions, turned by k, in which a shortest way that stepped from c to n in direction k may go on
// from n: ahead, and after a diagonal step the two straight ones beside it. After a straight step also a side
// that only n opens: n steps to that side where c has no diagonal step to it (a wall or blocked cell beside
// the line ends here). Any other neighbour of n is reached as soon by a way that does not pass n.
uint8_t GridBranches(const Grid& grid, unsigned c, unsigned n, unsigned k) {
    constexpr uint8_t AHEAD = 0x01, HALF_LEFT = 0x02, LEFT = 0x04, RIGHT = 0x40, HALF_RIGHT = 0x80;
    if (k & 1) return AHEAD | HALF_LEFT | HALF_RIGHT;
    const uint8_t from = GridTurn(grid.moves[c], k), at = GridTurn(grid.moves[n], k);
    const bool left = at & LEFT && !(from & HALF_LEFT), right = at & RIGHT && !(from & HALF_RIGHT);
    return uint8_t(AHEAD | (left ? HALF_LEFT | LEFT : 0) | (right ? HALF_RIGHT | RIGHT : 0));
}

// Scans from c in direction k for the next cell the search must branch at: the goal, a cell with a side
// way of its own, or on a diagonal a cell from which a straight scan finds one. GRID_NONE when the line ends
// first; *run the steps to the cell.
unsigned GridJump(const Grid& grid, unsigned c, unsigned k, unsigned goal, int32_t* run) {
    int32_t unused;
    for (*run = 1; grid.moves[c] >> k & 1; ++*run) {
        const unsigned n = grid.Neighbour(c, k);
        if (n == goal || GridBranches(grid, c, n, k) != 1) return n;
        if (k & 1 && (GridJump(grid, n, k - 1, goal, &unused) != GRID_NONE ||
                      GridJump(grid, n, (k + 1) & 7, goal, &unused) != GRID_NONE))
            return n;
        c = n;
    }
    return GRID_NONE;
}

// The fewest steps between start and goal over the allowed steps, in *steps; false when there is no way.
// A* over the cells where ways branch (jump points): between them the scans pass over the cells that a way
// around would reach as soon, which on open ground is nearly all of them. Why: A* over every cell took some
// 25 ms a pair on the full map, this takes under 1 ms.
bool GridSearch(Grid* grid, unsigned start, unsigned goal, GridSteps* steps) {
    const unsigned side = grid->side;
    const auto estimate = [&](unsigned c) {
        const int dx = std::abs(int(c % side) - int(goal % side)),
                  dy = std::abs(int(c / side) - int(goal / side));
        return GridSteps{std::max(dx, dy) - std::min(dx, dy), std::min(dx, dy)};
    };
    // The f of a cell from its summed counts, so that it is exact too and the same each time it is made.
    const auto f = [&](unsigned c) { return GridCells(grid->node[c].steps + estimate(c)); };
    using Entry = std::pair<double, unsigned>; // f, cell
    const uint32_t stamp = ++grid->stamp;
    std::vector<GridNode>& node = grid->node;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    node[start] = {stamp, {}, grid->moves[start], 0};
    open.push({f(start), start});
    while (!open.empty()) {
        const auto [entered, c] = open.top();
        GridNode& at = node[c];
        open.pop();
        if (entered != f(c)) continue; // a shorter way to the cell came after it
        if (c == goal) {
            *steps = at.steps;
            return true;
        }
        if (!at.todo) continue; // scanned already, from an equally short way
        const uint8_t todo = at.todo;
        at.done |= todo;
        at.todo = 0;
        for (unsigned k = 0; k < 8; ++k) {
            int32_t run;
            const unsigned n = todo >> k & 1 ? GridJump(*grid, c, k, goal, &run) : GRID_NONE;
            if (n == GRID_NONE) continue;
            const GridSteps g = at.steps + (k & 1 ? GridSteps{0, run} : GridSteps{run, 0});
            const unsigned before = grid->Neighbour(n, (k + 4) & 7);
            const uint8_t ways = GridTurn(GridBranches(*grid, before, n, k), 8 - k) & grid->moves[n];
            const double length = GridCells(g);
            GridNode& next = node[n];
            if (next.seen != stamp || length < GridCells(next.steps)) {
                next = {stamp, g, ways, 0};
            } else if (length == GridCells(next.steps) && ways & ~(next.todo | next.done)) {
                // Why a way as short as the one found joins it: it may need other directions scanned.
                next.todo |= ways & ~next.done;
            } else {
                continue;
            }
            open.push({f(n), n});
        }
    }
    return false;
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
    GridMakeMoves(&grid);
    grid.node.assign(cells, {});
    return grid;
}

// The length of the shortest 8-connected way between the cells of a and b (no corner cut past a blocked
// cell), with the legs from a to its cell's middle and from b's cell's middle to b; negative when none.
double GridAStar(Grid* grid, MathVec2 a, MathVec2 b) {
    const unsigned start = grid->Cell(a.x, a.y), goal = grid->Cell(b.x, b.y);
    GridSteps steps;
    if (grid->blocked[start] || grid->blocked[goal] || !GridSearch(grid, start, goal, &steps)) return -1;
    const MathVec2 sa = grid->Middle(start), sb = grid->Middle(goal);
    return double(PATH_CELL) * GridCells(steps) + std::hypot(a.x - sa.x, a.y - sa.y) +
           std::hypot(b.x - sb.x, b.y - sb.y);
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
