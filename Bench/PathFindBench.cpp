// PathFindBench.cpp: path searches (search and smoothing) between 10,000 random pairs of points on a
// generated map of free-standing slanted walls, beside a graph library's A* over the same plane's
// trapezoid adjacency (edge lengths between trapezoid midpoints, straight-line estimate to the goal's
// midpoint). Both sides get the same pairs; the peer is handed the trapezoids already located.
#include "Bench/BenchRatio.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

struct Pair {
    MapPoint from, to;
    unsigned fromIndex, toIndex; // trapezoid indexes in the plane
};

struct World {
    PathTestState path;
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
        constexpr unsigned CELLS = 40;
        constexpr double CELL = 250;
        w->path = PathTestBuild({PathTestScatter(CELLS, CELL, 11)});
        if (!w->path) abort();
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
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(0, float(CELLS * CELL));
        while (w->pairs.size() < 10000) {
            const MapPoint a = PathTestPoint(coordinate(random), coordinate(random));
            const MapPoint b = PathTestPoint(coordinate(random), coordinate(random));
            MapPoint la, lb;
            if (!PathLocatePoint(w->path.get(), a, &la) || !PathLocatePoint(w->path.get(), b, &lb)) continue;
            if (la.x != a.x || la.y != a.y || lb.x != b.x || lb.y != b.y) continue;
            w->pairs.push_back({a, b, la.trapezoid - 1 - first, lb.trapezoid - 1 - first});
        }
        return w;
    }();
    return *world;
}

void BM_PathFindPath(benchmark::State& state) {
    const World& w = TheWorld();
    MapPoint points[64];
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Pair& p = w.pairs[i++ % w.pairs.size()];
        unsigned count = 0;
        PathFindPath(w.path.get(), p.from, p.to, 1e7f, 64, &count, points);
        found += count;
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(found) / double(state.iterations());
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
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Pair& p = w.pairs[i++ % w.pairs.size()];
        try {
            boost::astar_search(w.graph, p.fromIndex, Straight(w.middle, p.toIndex),
                                boost::predecessor_map(predecessor.data())
                                    .distance_map(distance.data())
                                    .visitor(GoalVisitor(p.toIndex)));
        } catch (const FoundGoal&) {
            ++found;
        }
        benchmark::DoNotOptimize(predecessor.data());
    }
    state.counters["reached"] = double(found) / double(state.iterations());
}

BENCHMARK(BM_PathFindPath)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphAStarPeer)->Iterations(10000)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {{"BM_PathFindPath/iterations:10000", "BM_GraphAStarPeer/iterations:10000"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
