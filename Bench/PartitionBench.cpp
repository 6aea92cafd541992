// PartitionBench.cpp: 20,000 circles moving a little every step in a 128 x 128 cell partition, each step
// also asking what lies in 100 view-sized rectangles, beside an R-tree of the library peer doing the same
// work on the same boxes: removing each old box, inserting the new one, querying the same rectangles.
#include "Bench/BenchRatio.h"
#include "Engine/Services/Partition.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <random>
#include <utility>
#include <vector>

// Why: the program builds without exceptions, so the library hands its throws here; the benchmark never
// gives it cause to throw.
namespace boost {
void throw_exception(const std::exception&) {
    abort();
}
} // namespace boost

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
typedef bg::model::point<float, 2, bg::cs::cartesian> Point;
typedef bg::model::box<Point> Box;

constexpr unsigned CIRCLES = 20000;
constexpr unsigned QUERIES = 100;
constexpr float HALF_WORLD = 98304; // 128 cells of 1536 units across
const MathRect WORLD = {-HALF_WORLD, -HALF_WORLD, HALF_WORLD, HALF_WORLD};

struct Circle {
    float x, y, radius, dx, dy;
};

// The circles' paths, every step's boxes and the queries, made once and shared by both sides.
struct Workload {
    std::vector<Circle> start;
    std::vector<MathRect> queries;
    Workload() {
        std::mt19937 random(2026);
        std::uniform_real_distribution<float> position(-HALF_WORLD, HALF_WORLD), radius(30, 400),
            speed(-60, 60);
        for (unsigned i = 0; i < CIRCLES; ++i)
            start.push_back(
                {position(random), position(random), radius(random), speed(random), speed(random)});
        for (unsigned i = 0; i < QUERIES; ++i) {
            const float x = position(random), y = position(random);
            queries.push_back({x - 2500, y - 2500, x + 2500, y + 2500});
        }
    }
    static void Step(Circle& c) {
        c.x += c.dx;
        c.y += c.dy;
        if (c.x < -HALF_WORLD || c.x > HALF_WORLD) c.dx = -c.dx;
        if (c.y < -HALF_WORLD || c.y > HALF_WORLD) c.dy = -c.dy;
    }
    static MathRect RectOf(const Circle& c) {
        return {c.x - c.radius, c.y - c.radius, c.x + c.radius, c.y + c.radius};
    }
};

const Workload& Shared() {
    static Workload s_workload;
    return s_workload;
}

struct Object {
    unsigned index;
    PartitionEntry entry;
};

void BM_PartitionMoveQuery(benchmark::State& state) {
    const Workload& work = Shared();
    std::vector<Circle> circles = work.start;
    std::vector<Object> objects(CIRCLES);
    CPartition partition;
    partition.m_entryOffset = offsetof(Object, entry);
    partition.Create(WORLD, 16);
    for (unsigned i = 0; i < CIRCLES; ++i) {
        objects[i].index = i;
        partition.InsertRect(&objects[i], Workload::RectOf(circles[i]));
    }
    size_t found = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < CIRCLES; ++i) {
            Workload::Step(circles[i]);
            partition.InsertRect(&objects[i], Workload::RectOf(circles[i]));
        }
        for (const MathRect& query : work.queries) {
            partition.Query(partition.GetCellRect(query));
            for (unsigned c = 0; c < partition.Result().Count(); ++c) {
                const PartitionCell* cell = partition.Result()[c];
                for (const IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) ++found;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    for (Object& object : objects) partition.Remove(&object);
    state.SetItemsProcessed(state.iterations() * CIRCLES);
}
BENCHMARK(BM_PartitionMoveQuery)->Unit(benchmark::kMillisecond);

Box BoxOf(const Circle& c) {
    return Box(Point(c.x - c.radius, c.y - c.radius), Point(c.x + c.radius, c.y + c.radius));
}

void BM_RtreeMoveQuery(benchmark::State& state) {
    const Workload& work = Shared();
    std::vector<Circle> circles = work.start;
    typedef std::pair<Box, unsigned> Value;
    bgi::rtree<Value, bgi::rstar<16>> tree;
    for (unsigned i = 0; i < CIRCLES; ++i) tree.insert({BoxOf(circles[i]), i});
    std::vector<Value> result;
    size_t found = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < CIRCLES; ++i) {
            tree.remove(Value{BoxOf(circles[i]), i});
            Workload::Step(circles[i]);
            tree.insert(Value{BoxOf(circles[i]), i});
        }
        for (const MathRect& query : work.queries) {
            result.clear();
            tree.query(bgi::intersects(Box(Point(query.x0, query.y0), Point(query.x1, query.y1))),
                       std::back_inserter(result));
            found += result.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * CIRCLES);
}
BENCHMARK(BM_RtreeMoveQuery)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_PartitionMoveQuery", "BM_RtreeMoveQuery"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
