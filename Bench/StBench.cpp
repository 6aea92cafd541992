// StBench.cpp: line-of-sight segments of 200 to 20,000 units over 20,000 placed box solids: the sight data's
// kd-tree walk and clip, beside Boost.Geometry's R-tree of the same footprints queried with the segment and
// the same clip of each candidate's solids.
#include "Bench/BenchRatio.h"
#include "Engine/Map/Sight/St.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
typedef bg::model::point<float, 2, bg::cs::cartesian> Point;
typedef bg::model::box<Point> Box;
typedef bg::model::segment<Point> Segment;
typedef std::pair<Box, unsigned> Value;

constexpr unsigned PLACEMENTS = 20000;
constexpr unsigned SEGMENTS = 1000;
// The world is a square 98,304 units on a side centred on the origin; positions are drawn from
// this range.
constexpr float HALF_WORLD = 49152;
const MathRect WORLD = {-HALF_WORLD, -HALF_WORLD, HALF_WORLD, HALF_WORLD};
const uint32_t GUID[4] = {};

// Supplies box geometry by model name, so no model file is needed. A plane is a normal and a
// distance, and a point is inside while n.p + d is not above 0. A wall is 400 x 40 x 300 units and
// a post 80 x 40 x 300, before the placement's scale. The workload later relies on the order of
// the planes: x at 0, y at 2, z at 4.
bool ReadBox(const wchar* name, TArray<uint8_t>* flags, TArray<uint32_t>* counts, TArray<uint8_t>* planes) {
    const float h = name[0] == u'w' ? 200.0f : 40.0f; // walls and posts
    const float box[6][4] = {{1, 0, 0, -h}, {-1, 0, 0, -h}, {0, 1, 0, -20}, {0, -1, 0, -20}, {0, 0, 1, -150},
                             {0, 0, -1, -150}};
    flags->Add(0x0C);
    counts->Add(6);
    planes->Add((const uint8_t*)box, sizeof box);
    return true;
}

struct Workload {
    Sight* sight = nullptr;
    std::vector<MathRect> footprints; // per placement, for the peer
    std::vector<std::pair<MathVec3, MathVec3>> segments;
    Workload() {
        // A fixed seed, so each run of the program gets the same placements and segments. Adding
        // or moving a draw changes everything generated after it.
        std::mt19937 random(2026);
        std::uniform_real_distribution<float> position(-HALF_WORLD, HALF_WORLD), turn(0, 6.2831853f),
            length(200, 20000), scale(0.5f, 2.0f), height(-200, 0);
        std::vector<StSource> sources;
        for (unsigned i = 0; i < PLACEMENTS; ++i) {
            const float a = turn(random);
            // Odd placements are walls and even ones posts, 10,000 of each; ReadBox tells them
            // apart by the first letter of the name.
            sources.push_back({i & 1 ? u"wall.mdl" : u"post.mdl",
                               {position(random), position(random), 0},
                               {std::sin(a), std::cos(a), 0},
                               {0, 0, -1},
                               scale(random),
                               ST_NO_KEY});
        }
        // The hook is set before StBuild so that the two model names are answered by ReadBox.
        g_stReadPlanes = ReadBox;
        TArray<uint8_t> out;
        // The bytes for StImport are put together by hand: 8 bytes of signature and version, then
        // what StBuild appends, then the 5 bytes of end. The order matters.
        const uint32_t header[2] = {ST_SIGNATURE, ST_VERSION};
        out.Add((const uint8_t*)header, 8);
        StBuild(WORLD, sources.data(), (unsigned)sources.size(), &out);
        const uint8_t end[5] = {255, 0, 0, 0, 0};
        out.Add(end, 5);
        sight = StImport(GUID, WORLD, out.Count(), out.Ptr());
        // The peer addresses placements by index and the counts are compared per segment, so a
        // build that dropped any of them would make the comparison meaningless.
        if (!sight || sight->placements.Count() != PLACEMENTS) abort();
        // The footprint of each stored placement: its box's corners taken back to the world.
        for (unsigned p = 0; p < sight->placements.Count(); ++p) {
            const StPlacement& placement = sight->placements[p];
            // A model starts with its number of solids, followed by one 4-byte offset for each.
            // Those offsets count from the start of models, not from the model. Each model here
            // has a single solid, so the word at + 4 is enough.
            const uint8_t* model = sight->models.Ptr() + placement.model;
            uint32_t solid;
            memcpy(&solid, model + 4, 4);
            float planes[6][4];
            // A solid keeps its plane count at + 4 and its planes from + 8. They are copied out
            // with memcpy because the byte array promises no alignment for floats.
            memcpy(planes, sight->models.Ptr() + solid + 8, sizeof planes);
            // The stored distances are negative half sizes, so a wall's -200 gives hx = 200.
            const float hx = -planes[0][3], hy = -planes[2][3], hz = -planes[4][3];
            // The stored matrix maps world to model; its rows' inverse is its transpose scaled by 1 / s^2.
            const float(&m)[3][4] = placement.matrix;
            // The squared scale of the matrix, taken from one row since all three have the same
            // length. For a box placed at twice its size the rows have length 0.5, so s2 is 0.25,
            // and the transpose divided by 0.25 scales by 2 again.
            const float s2 = m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2];
            // Starts inside out, so the first corner sets all four sides.
            MathRect f = {INFINITY, INFINITY, -INFINITY, -INFINITY};
            for (int cx = -1; cx <= 1; cx += 2)
                for (int cy = -1; cy <= 1; cy += 2)
                    for (int cz = -1; cz <= 1; cz += 2) {
                        // The translation is taken off first and the transposed rotation applied
                        // after it, the reverse of the stored mapping. All eight corners are
                        // needed, since a turned box can have its extreme at any of them.
                        const float l[3] = {cx * hx - m[0][3], cy * hy - m[1][3], cz * hz - m[2][3]};
                        const float x = (m[0][0] * l[0] + m[1][0] * l[1] + m[2][0] * l[2]) / s2;
                        const float y = (m[0][1] * l[0] + m[1][1] * l[1] + m[2][1] * l[2]) / s2;
                        f = {std::min(f.x0, x), std::min(f.y0, y), std::max(f.x1, x), std::max(f.y1, y)};
                    }
            // Added in placement order, so the index in this list is also the index into
            // sight->placements.
            footprints.push_back(f);
        }
        for (unsigned i = 0; i < SEGMENTS; ++i) {
            const MathVec3 a = {position(random), position(random), height(random)};
            const float l = length(random), t = turn(random);
            // The far end is not held to the world's bounds; a start near the edge can send it up
            // to 20,000 units outside.
            segments.push_back({a, {a.x + l * std::cos(t), a.y + l * std::sin(t), height(random)}});
        }
    }
};

// Built on the first call, before either timed loop, so both benchmarks test the same sight data
// with the same segments.
const Workload& Shared() {
    static Workload s_workload;
    return s_workload;
}

void BM_SightSegments(benchmark::State& state) {
    const Workload& work = Shared();
    unsigned blocked = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : work.segments) {
            float fraction;
            blocked += StTestSegment(work.sight, from, to, 0, &fraction, 0);
        }
    }
    benchmark::DoNotOptimize(blocked);
    // The sum over all iterations is divided back to the number of blocked segments in one pass of
    // 1,000, a figure to compare with the R-tree's.
    state.counters["blocked"] = (double)blocked / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
}
BENCHMARK(BM_SightSegments)->Unit(benchmark::kMicrosecond);

// The same clip of a segment against a convex solid as the sight's, without a radius.
bool Clip(const uint8_t* planes, uint32_t count, const MathVec3& a, const MathVec3& b, float* t) {
    // tIn = -1 means that no entry has been found yet. The range is narrowed plane by plane: with
    // a wall's plane at x = 200, a start at x = 400 gives s = 200 and an end at x = 0 gives e =
    // -200, so tIn becomes 200 / 400 = 0.5.
    float tIn = -1, tOut = 1;
    bool entering = false, endOutside = false;
    for (uint32_t p = 0; p < count; ++p, planes += 16) {
        float n[4];
        memcpy(n, planes, 16);
        const float s = n[0] * a.x + n[1] * a.y + n[2] * a.z + n[3];
        const float e = n[0] * b.x + n[1] * b.y + n[2] * b.z + n[3];
        // Both ends lie outside the same plane, so the whole segment does, and the solid is
        // missed.
        if (s > 0 && e > 0) return false;
        if (s > 0) entering = true;
        if (!(s < 0 && e < 0)) {
            // A falling distance means the segment goes in through this plane, a rising one that
            // it goes out. Equal distances mean it runs parallel; they change nothing, which also
            // avoids dividing by zero.
            if (s > e)
                tIn = std::max(tIn, (s - 1e-8f) / (s - e));
            else if (s < e)
                tOut = std::min(tOut, (s + 1e-8f) / (s - e));
        }
        if (e > 0) endOutside = true;
    }
    // A start that is outside no plane leaves entering false, so a segment beginning within a
    // solid is not blocked by it. Entering after leaving is a miss only when the end lies outside;
    // an end inside the solid is always a hit if the start was outside.
    if (!entering || (tIn >= tOut && endOutside) || tIn <= -1) return false;
    *t = std::max(tIn, 0.0f);
    return true;
}

void BM_RtreeSegments(benchmark::State& state) {
    const Workload& work = Shared();
    std::vector<Value> values;
    for (unsigned i = 0; i < work.footprints.size(); ++i) {
        const MathRect& f = work.footprints[i];
        values.push_back({Box(Point(f.x0, f.y0), Point(f.x1, f.y1)), i});
    }
    // Built from the whole range at once and outside the timing, as the sight data is; only the
    // queries are measured.
    const bgi::rtree<Value, bgi::rstar<16>> tree(values.begin(), values.end());
    const Sight* sight = work.sight;
    std::vector<Value> result;
    unsigned blocked = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : work.segments) {
            // Clearing keeps the capacity, so after the first passes the query seldom has to
            // allocate.
            result.clear();
            // The test is flat and ignores height, so it also returns placements the segment
            // passes above or below; the clip sorts those out.
            tree.query(bgi::intersects(Segment(Point(from.x, from.y), Point(to.x, to.y))),
                       std::back_inserter(result));
            float fraction = 1;
            for (const Value& v : result) {
                const StPlacement& placement = sight->placements[v.second];
                const float(&m)[3][4] = placement.matrix;
                // Both ends are taken into the model's space, so the planes can be used as stored.
                // The mapping is affine and keeps fractions along the segment, so hits in
                // differently scaled placements can be compared by their t.
                const MathVec3 a = {m[0][0] * from.x + m[0][1] * from.y + m[0][2] * from.z + m[0][3],
                                    m[1][0] * from.x + m[1][1] * from.y + m[1][2] * from.z + m[1][3],
                                    m[2][0] * from.x + m[2][1] * from.y + m[2][2] * from.z + m[2][3]};
                const MathVec3 b = {m[0][0] * to.x + m[0][1] * to.y + m[0][2] * to.z + m[0][3],
                                    m[1][0] * to.x + m[1][1] * to.y + m[1][2] * to.z + m[1][3],
                                    m[2][0] * to.x + m[2][1] * to.y + m[2][2] * to.z + m[2][3]};
                const uint8_t* model = sight->models.Ptr() + placement.model;
                uint32_t solids, solid, count;
                memcpy(&solids, model, 4);
                // All solids of all candidates are clipped without stopping at the first hit,
                // because the smallest fraction is wanted and the R-tree returns its results in no
                // order of distance.
                for (uint32_t s = 0; s < solids; ++s) {
                    memcpy(&solid, model + 4 + 4 * s, 4);
                    memcpy(&count, sight->models.Ptr() + solid + 4, 4);
                    float t;
                    if (Clip(sight->models.Ptr() + solid + 8, count, a, b, &t)) fraction = std::min(fraction, t);
                }
            }
            // fraction stays at 1 when nothing was hit, so anything lower adds one blocked
            // segment.
            blocked += fraction < 1;
        }
    }
    benchmark::DoNotOptimize(blocked);
    state.counters["blocked"] = (double)blocked / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
}
BENCHMARK(BM_RtreeSegments)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_SightSegments", "BM_RtreeSegments"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
