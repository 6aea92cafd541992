// MapPropBench.cpp: the props' culling and the occluders' nearby query. 20,000 props of which about 2,000
// stand in visible cells, listed by the prop set from the level-3 visibility bits, beside a plain loop that
// tests every prop's cells against the same bits; 10,000 occluders asked for the ones within 20,000 units
// of a moving camera, beside the library peer's k-d tree radius search over the same centres.
#include "Bench/BenchRatio.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapPropLocal.h"

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// ---- Props ----

constexpr unsigned PROPS = 20000;
// The partition spans 49,152 units a side, so 32 cells make each one 1,536 units wide.
constexpr float HALF = 24576; // 32 x 32 partition cells
const MathRect RECT = {-HALF, -HALF, HALF, HALF};
const MathVec3 EYE = {100, 100, -500};

// One fixed seed drives the whole set-up, so both prop benchmarks see the same props and the same
// bits. The plain loop pairs radii[i] with propArray[i], which holds only while the props stay in
// the order they were added.
struct PropWorld {
    Props* props;
    std::vector<float> radii; // the props' radii as the plain loop reads them
    // Two types of 50 rows each, two 32-bit words to a row. Cell x = 40, y = 24 is bit 8 of word
    // 24 * 2 + 1 = 49.
    uint32_t bits[2][100] = {};
    // These point into this object's own bits, so a copied PropWorld would still read the
    // original's; World() therefore hands out a reference.
    const uint32_t* maps[2] = {bits[0], bits[1]};
    PropWorld() {
        props = PrCreate(RECT);
        std::mt19937 random(58);
        std::uniform_real_distribution<float> position(-HALF, HALF), radius(20, 300);
        for (unsigned i = 0; i < PROPS; ++i) {
            // Drawn and stored before the record is built, because the record takes its radius
            // from radii.back().
            radii.push_back(radius(random));
            const PropRecord record = {
                0, {position(random), position(random), 0}, {0, 0, -1}, {0, 1, 0}, 1, radii.back(), 0, 0};
            PropsAdd(props, record, u"prop.mdl");
        }
        // About a tenth of the cells in reach are visible: the camera's view cone, a few rows deep.
        for (unsigned y = 14; y < 25; ++y)
            for (unsigned x = 20; x < 30; ++x) bits[0][y * 2 + (x >> 5)] |= 1u << (x & 31);
        // The second type gets only row 24, the last of the eleven rows set for the first type, so
        // its list covers far fewer cells.
        for (unsigned x = 20; x < 30; ++x) bits[1][24 * 2 + (x >> 5)] |= 1u << (x & 31);
    }
    // The range test comes first because a prop near the edge can map outside the 50 x 50 window,
    // where the word index could leave the array.
    bool Bit(unsigned type, int x, int y) const {
        return x >= 0 && y >= 0 && x < 50 && y < 50 && (bits[type][y * 2 + (x >> 5)] >> (x & 31)) & 1;
    }
};

PropWorld& World() {
    static PropWorld s_world;
    return s_world;
}

void BM_PrUpdateView(benchmark::State& state) {
    PropWorld& world = World();
    for (auto _ : state) {
        // The target lies 100 units along +y. Rows count down as y grows, so this faces the set
        // rows 14 to 24, just ahead of the eye's own row, 25.
        PrUpdateView(world.props, EYE, {EYE.x, EYE.y + 100, 0}, 30000, world.maps);
        benchmark::DoNotOptimize(PrGetViewList(world.props, 0).Count());
    }
    state.counters["visible"] = (double)PrGetViewList(world.props, 0).Count();
}

// Every prop, its cell rectangle from its circle, and each cell tested against the bits.
void BM_PropsPlainLoop(benchmark::State& state) {
    PropWorld& world = World();
    // For the eye at 100, 100 the column is (100 + 24576) / 96 = 257 and the row, counted down
    // from y1, is (24576 - 100) / 96 = 254. Shifting by 5 gives chunk 8, 7; shifting by 4 gives
    // partition cell 16, 15.
    const unsigned col = (unsigned)((EYE.x - RECT.x0) / 96), row = (unsigned)((RECT.y1 - EYE.y) / 96);
    const int chunkX = (int)(col >> 5), chunkY = (int)(row >> 5);
    const int cx = (int)(col >> 4), cy = (int)(row >> 4);
    const int reach = (int)ceilf(PR_VIEW_DISTANCE / PR_CELL_UNITS);
    std::vector<const IProps::Prop*> lists[2];
    for (auto _ : state) {
        for (auto& list : lists) list.clear();
        for (unsigned i = 0; i < world.props->propArray.Count(); ++i) {
            const IProps::Prop* prop = world.props->propArray[i];
            const float radius = world.radii[i];
            // The circle's cell range is clamped to the reach around the eye's cell. A prop wholly
            // out of reach ends with x0 > x1 or y0 > y1, so its loops do not run and it stays
            // unseen.
            const int x0 =
                std::max((int)floorf((prop->position.x - radius - RECT.x0) / PR_CELL_UNITS), cx - reach);
            const int x1 =
                std::min((int)floorf((prop->position.x + radius - RECT.x0) / PR_CELL_UNITS), cx + reach - 1);
            const int y0 =
                std::max((int)floorf((RECT.y1 - prop->position.y - radius) / PR_CELL_UNITS), cy - reach);
            const int y1 =
                std::min((int)floorf((RECT.y1 - prop->position.y + radius) / PR_CELL_UNITS), cy + reach - 1);
            for (unsigned type = 0; type < 2; ++type) {
                bool seen = false;
                // The window is 25 chunks of two cells a side with the eye's chunk at 12, so
                // partition cells are rebased before the lookup. The eye's cell 16, 15 becomes 0 +
                // (8 - 8 + 12) * 2 = 24 and 1 + (7 - 7 + 12) * 2 = 25. The first set bit ends both
                // loops, so a prop is listed once per type.
                for (int y = y0; y <= y1 && !seen; ++y)
                    for (int x = x0; x <= x1 && !seen; ++x)
                        seen = world.Bit(type, (x & 1) + ((x >> 1) - chunkX + 12) * 2,
                                         (y & 1) + ((y >> 1) - chunkY + 12) * 2);
                if (seen) lists[type].push_back(prop);
            }
        }
        benchmark::DoNotOptimize(lists[0].size());
    }
    state.counters["visible"] = (double)lists[0].size();
}

BENCHMARK(BM_PrUpdateView);
BENCHMARK(BM_PropsPlainLoop);

// ---- Occluders ----

constexpr unsigned OCCLUDERS = 10000;
constexpr float SPREAD = 200000;
constexpr unsigned STOPS = 64;

// Occluder i sits at index i of the array and centres[i] is its centre, so an index found by the
// k-d tree also picks the occluder.
struct OccluderWorld {
    Occluders* occluders;
    std::vector<MathVec3> centres, stops;
    OccluderWorld() {
        occluders = OccCreate();
        std::mt19937 random(2026);
        std::uniform_real_distribution<float> position(-SPREAD, SPREAD), height(-2000, 0);
        for (unsigned i = 0; i < OCCLUDERS; ++i) {
            const MathVec3 c = {position(random), position(random), height(random)};
            Occluder* occluder = new Occluder{i, {}, c};
            occluder->points.Add({c.x - 100, c.y, c.z});
            occluder->points.Add({c.x + 100, c.y, c.z});
            occluder->points.Add({c.x + 100, c.y, c.z - 200});
            occluder->points.Add({c.x - 100, c.y, c.z - 200});
            occluders->occluders.Add(occluder);
            centres.push_back(c);
        }
        for (unsigned i = 0; i < STOPS; ++i) stops.push_back({position(random), position(random), -500});
    }
};

OccluderWorld& Occ() {
    static OccluderWorld s_world;
    return s_world;
}

void BM_OccGetNear(benchmark::State& state) {
    OccluderWorld& world = Occ();
    TArray<MathVec3> points;
    unsigned stop = 0, count = 0, found = 0;
    for (auto _ : state) {
        points.Trim(0);
        OccGetNear(world.occluders, world.stops[stop++ % STOPS], &points, &count);
        found += count;
        benchmark::DoNotOptimize(points.Ptr());
    }
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}

// The adaptor nanoflann reads coordinates through. It borrows the vector, which must outlive the
// tree.
struct Cloud {
    const std::vector<MathVec3>* points;
    size_t kdtree_get_point_count() const { return points->size(); }
    float kdtree_get_pt(size_t i, size_t dim) const {
        const MathVec3& p = (*points)[i];
        return dim == 0 ? p.x : dim == 1 ? p.y : p.z;
    }
    // Returning false makes nanoflann work out the bounding box from the points itself.
    template <class BBOX> bool kdtree_get_bbox(BBOX&) const { return false; }
};
typedef nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3> Tree;

// The same query: the centres within range, then their four points each.
void BM_KdTreeRadius(benchmark::State& state) {
    OccluderWorld& world = Occ();
    Cloud cloud = {&world.centres};
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    // Built before the timed loop, so the row measures queries alone.
    tree.buildIndex();
    std::vector<std::pair<unsigned, float>> matches;
    TArray<MathVec3> points;
    unsigned stop = 0, found = 0;
    for (auto _ : state) {
        points.Trim(0);
        const MathVec3& q = world.stops[stop++ % STOPS];
        const float at[3] = {q.x, q.y, q.z};
        // The L2 adaptor compares squared distances, so the range is squared too. The search
        // parameters ask for exact matches (eps 0) left unsorted.
        const size_t n = tree.radiusSearch(at, OCC_NEAR_RANGE * OCC_NEAR_RANGE, matches,
                                           nanoflann::SearchParams(32, 0, false));
        for (size_t i = 0; i < n; ++i) {
            const Occluder* occluder = world.occluders->occluders[(unsigned)matches[i].first];
            points.Add(occluder->points.Ptr(), occluder->points.Count());
        }
        found += (unsigned)n;
        benchmark::DoNotOptimize(points.Ptr());
    }
    // The average per query. With a range of 20,000 units, a stop well inside the field should
    // find about 10,000 * pi * 20,000² / 400,000², or 79 occluders; stops near the edge find
    // fewer.
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_OccGetNear);
BENCHMARK(BM_KdTreeRadius);

// In each pair our benchmark comes first and its reference second, spelled exactly as BENCHMARK
// registers the functions.
const BenchPair s_pairs[] = {
    {"BM_PrUpdateView", "BM_PropsPlainLoop"},
    {"BM_OccGetNear", "BM_KdTreeRadius"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
