// PartitionBench.cpp: 20,000 circles moving a little every step in a 128 x 128 cell partition, each step
// also asking which circles' boxes meet 100 view-sized rectangles, beside an R-tree of the library peer doing
// the same work on the same boxes: removing each old box, inserting the new one, querying the same
// rectangles. The partition answers cells, so ours walks their tags, takes each object once (a stamp per
// query) and keeps those whose box meets the rectangle: both sides answer the same objects (checked first).
#include "Bench/BenchRatio.h"
#include "Engine/Services/Partition.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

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
    unsigned index = 0;
    uint32_t stamp = 0; // the last query that met this object
    MathRect rect;
    PartitionEntry entry;
};

struct PartitionSide {
    std::vector<Circle> circles;
    std::vector<Object> objects;
    CPartition partition;
    uint32_t queries = 0;

    PartitionSide() : circles(Shared().start), objects(CIRCLES) {
        partition.m_entryOffset = offsetof(Object, entry);
        partition.Create(WORLD, 16);
        for (unsigned i = 0; i < CIRCLES; ++i) {
            objects[i].index = i;
            objects[i].rect = Workload::RectOf(circles[i]);
            partition.InsertRect(&objects[i], objects[i].rect);
        }
    }
    ~PartitionSide() {
        for (Object& object : objects) partition.Remove(&object);
    }
    void Move() {
        for (unsigned i = 0; i < CIRCLES; ++i) {
            Workload::Step(circles[i]);
            objects[i].rect = Workload::RectOf(circles[i]);
            partition.InsertRect(&objects[i], objects[i].rect);
        }
    }
    // The objects whose box meets query (edges touching count, as for the R-tree), appended to found.
    void Query(const MathRect& query, std::vector<unsigned>* found) {
        ++queries;
        partition.Query(partition.GetCellRect(query));
        for (unsigned c = 0; c < partition.Result().Count(); ++c) {
            const PartitionCell* cell = partition.Result()[c];
            for (const IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                Object* object = (Object*)tag->object;
                if (object->stamp == queries) continue;
                object->stamp = queries;
                const MathRect& r = object->rect;
                if (r.x0 <= query.x1 && r.x1 >= query.x0 && r.y0 <= query.y1 && r.y1 >= query.y0)
                    found->push_back(object->index);
            }
        }
    }
};

void BM_PartitionMoveQuery(benchmark::State& state) {
    const Workload& work = Shared();
    PartitionSide side;
    std::vector<unsigned> found;
    for (auto _ : state) {
        side.Move();
        found.clear();
        for (const MathRect& query : work.queries) side.Query(query, &found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * CIRCLES);
}
BENCHMARK(BM_PartitionMoveQuery)->Unit(benchmark::kMillisecond);

typedef std::pair<Box, unsigned> Value;
typedef bgi::rtree<Value, bgi::rstar<16>> Rtree;

Box BoxOf(const MathRect& r) {
    return Box(Point(r.x0, r.y0), Point(r.x1, r.y1));
}

Box BoxOf(const Circle& c) {
    return BoxOf(Workload::RectOf(c));
}

// Both sides after one step over the same circles answer every query with the same objects.
bool PartitionSidesAgree() {
    const Workload& work = Shared();
    PartitionSide side;
    side.Move();
    std::vector<Circle> circles = work.start;
    Rtree tree;
    for (Circle& c : circles) Workload::Step(c);
    for (unsigned i = 0; i < CIRCLES; ++i) tree.insert({BoxOf(circles[i]), i});
    std::vector<Value> result;
    for (const MathRect& query : work.queries) {
        std::vector<unsigned> ours, peer;
        side.Query(query, &ours);
        result.clear();
        tree.query(bgi::intersects(BoxOf(query)), std::back_inserter(result));
        for (const Value& v : result) peer.push_back(v.second);
        std::sort(ours.begin(), ours.end());
        std::sort(peer.begin(), peer.end());
        if (ours != peer) return false;
    }
    return true;
}

void BM_RtreeMoveQuery(benchmark::State& state) {
    if (!PartitionSidesAgree()) return state.SkipWithError("the partition and the R-tree answer differently");
    const Workload& work = Shared();
    std::vector<Circle> circles = work.start;
    Rtree tree;
    for (unsigned i = 0; i < CIRCLES; ++i) tree.insert({BoxOf(circles[i]), i});
    std::vector<Value> result;
    for (auto _ : state) {
        for (unsigned i = 0; i < CIRCLES; ++i) {
            tree.remove(Value{BoxOf(circles[i]), i});
            Workload::Step(circles[i]);
            tree.insert(Value{BoxOf(circles[i]), i});
        }
        result.clear();
        for (const MathRect& query : work.queries)
            tree.query(bgi::intersects(BoxOf(query)), std::back_inserter(result));
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * CIRCLES);
}
BENCHMARK(BM_RtreeMoveQuery)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_PartitionMoveQuery", "BM_RtreeMoveQuery"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
