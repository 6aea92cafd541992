// PathBspTest.cpp: the segment splitter's cut points on hand-made cases, and on random segment sets against
// a brute-force pass over every segment stored before; its tree's size and the builder's result on mazes
// with shifted corners.
#include "Engine/Map/Path/PathBsp.h"
#include "Engine/Map/Path/PathBuilder.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Cut {
    double t;
    unsigned flag;
    unsigned covered = 0; // the part up to the next cut lies on earlier segments
    bool operator==(const Cut& o) const {
        return std::fabs(t - o.t) < 1e-9 && flag == o.flag && covered == o.covered;
    }
};
std::ostream& operator<<(std::ostream& out, const Cut& c) {
    return out << "{" << c.t << ", " << c.flag << ", " << c.covered << "}";
}

std::vector<Cut> Split(PathBsp* bsp, const PathSegment& s, PathSegment* kept = nullptr) {
    PathSegment k;
    TArray<PathCutPoint> cuts;
    PathBspSplit(bsp, s, kept ? kept : &k, &cuts);
    std::vector<Cut> out;
    for (unsigned i = 0; i < cuts.Count(); ++i) out.push_back({cuts[i].t, cuts[i].newVertex, cuts[i].covered});
    return out;
}

TEST(PathBsp, CutsAgainstEarlierSegments) {
    // Each case inserts the earlier segments, then the last one, whose cut points are checked. Segments are
    // oriented from their upper end, so t runs downwards (or leftwards on a horizontal segment).
    const struct {
        const char* name;
        std::vector<PathSegment> earlier;
        PathSegment last;
        std::vector<Cut> cuts;
    } cases[] = {
        {"the first segment of a plane is never cut", {}, PathTestSeg(0, 0, 10, 10), {{0, 1}, {1, 1}}},
        {"a crossing in both interiors",
         {PathTestSeg(0, 0, 10, 10)},
         PathTestSeg(0, 10, 10, 0),
         {{0, 1}, {0.5, 1}, {1, 1}}},
        {"ending inside an earlier one makes a vertex there",
         {PathTestSeg(0, 0, 10, 0)},
         PathTestSeg(5, 10, 5, 0),
         {{0, 1}, {1, 1}}},
        {"ending at an earlier end point",
         {PathTestSeg(0, 0, 10, 0)},
         PathTestSeg(10, 10, 10, 0),
         {{0, 1}, {1, 0}}},
        {"starting at an earlier end point",
         {PathTestSeg(0, 0, 10, 0)},
         PathTestSeg(0, 0, 5, -10),
         {{0, 0}, {1, 1}}},
        {"passing through an earlier end point",
         {PathTestSeg(0, 0, 10, 0)},
         PathTestSeg(0, 5, 0, -5),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"an earlier segment ending on it",
         {PathTestSeg(5, 0, 5, -10)},
         PathTestSeg(0, 0, 10, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"wholly on an earlier collinear one", {PathTestSeg(0, 0, 0, 10)}, PathTestSeg(0, 2, 0, 8), {}},
        {"the same segment again", {PathTestSeg(0, 0, 0, 10)}, PathTestSeg(0, 10, 0, 0), {}},
        {"covered by two earlier pieces",
         {PathTestSeg(0, 0, 0, 5), PathTestSeg(0, 5, 0, 10)},
         PathTestSeg(0, 1, 0, 9),
         {}},
        {"overlapping in part", {PathTestSeg(0, 0, 0, 10)}, PathTestSeg(0, 5, 0, 15), {{0, 1}, {0.5, 0}}},
        {"overlapping in the middle",
         {PathTestSeg(0, 4, 0, 6)},
         PathTestSeg(0, 0, 0, 10),
         {{0, 1}, {0.4, 0, 1}, {0.6, 0}, {1, 1}}},
        {"overlapping at the end",
         {PathTestSeg(0, 0, 0, 10)},
         PathTestSeg(0, 20, 0, 0),
         {{0, 1}, {0.5, 0, 1}, {1, 0}}},
        {"overlapping two earlier ones apart",
         {PathTestSeg(0, 2, 0, 4), PathTestSeg(0, 6, 0, 8)},
         PathTestSeg(0, 0, 0, 10),
         {{0, 1}, {0.2, 0, 1}, {0.4, 0}, {0.6, 0, 1}, {0.8, 0}, {1, 1}}},
        {"equal cuts collapse, flag 1 only when all are 1",
         {PathTestSeg(0, 0, 10, 10), PathTestSeg(5, 0, 5, 5)},
         PathTestSeg(0, 10, 10, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"equal new-vertex cuts stay new",
         {PathTestSeg(0, 0, 10, 10), PathTestSeg(0, 10, 10, 0)},
         PathTestSeg(5, 10, 5, 0),
         {{0, 1}, {0.5, 1}, {1, 1}}},
        {"parallel segments meet nowhere",
         {PathTestSeg(0, 0, 10, 0)},
         PathTestSeg(0, 1, 10, 1),
         {{0, 1}, {1, 1}}},
        // Off the axes the crossing parameters round (here to 1 - 2^-52 or 1 + 2^-52 along the last segment,
        // or to just under 1 along the earlier one): no second cut a hair from the end, no new vertex on it.
        {"a slanted corner shared at the end, rounding inside",
         {PathTestSeg(-1.1, 8.7, 6.7, 3.6)},
         PathTestSeg(6.7, 3.6, 14.5, 9.0),
         {{0, 1}, {1, 0}}},
        {"a slanted corner shared at the end, rounding along the earlier one",
         {PathTestSeg(-8.6, 6.6, 5.9, 2.2)},
         PathTestSeg(5.9, 2.2, 12.8, 8.3),
         {{0, 1}, {1, 0}}},
        {"a slanted corner shared at the end, rounding past it",
         {PathTestSeg(-1.1, 8.8, 8.4, 6.8)},
         PathTestSeg(8.4, 6.8, 15.5, 7.8),
         {{0, 1}, {1, 0}}},
        // The earlier segment is stored as it was given: start + 1 * vector would miss (1.46, 2.52) by an
        // ulp.
        {"a slanted corner shared with a stored segment",
         {PathTestSeg(100, 100, 110, 100), PathTestSeg(-8.66, 6.73, 1.46, 2.52)},
         PathTestSeg(1.46, 2.52, 10.63, 5.36),
         {{0, 1}, {1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathBsp* bsp = PathBspCreate();
        for (const PathSegment& s : c.earlier) Split(bsp, s);
        EXPECT_EQ(Split(bsp, c.last), c.cuts);
        PathBspDestroy(bsp);
    }
}

TEST(PathBsp, TheKeptPartRunsBetweenTheOuterCuts) {
    PathBsp* bsp = PathBspCreate();
    Split(bsp, PathTestSeg(0, 0, 0, 10));
    PathSegment kept;
    // From (0, 15) down to (0, -5): the part from 10 to 0 lies on the first segment, but its ends are borders
    // of the covered range, so the kept segment is the whole one.
    EXPECT_EQ(Split(bsp, PathTestSeg(0, 15, 0, -5), &kept),
              (std::vector<Cut>{{0, 1}, {0.25, 0, 1}, {0.75, 0}, {1, 1}}));
    EXPECT_EQ(kept.start.y, 15);
    EXPECT_EQ(kept.end.y, -5);
    // Starting inside the covered range: the start is dropped and the kept part begins at the range's end.
    EXPECT_EQ(Split(bsp, PathTestSeg(0, -2, 0, -10), &kept), (std::vector<Cut>{{0.375, 0}, {1, 1}}));
    EXPECT_EQ(kept.start.y, -5);
    EXPECT_EQ(kept.end.y, -10);
    PathBspDestroy(bsp);
}

TEST(PathBsp, ASegmentThatIsNotFiniteIsLeftOut) {
    PathBsp* bsp = PathBspCreate();
    Split(bsp, PathTestSeg(0, 0, 10, 0));
    for (const double bad : {NAN, INFINITY}) {
        EXPECT_EQ(Split(bsp, PathTestSeg(bad, 5, 5, -5)), (std::vector<Cut>{{0, 1}, {1, 1}}));
        EXPECT_EQ(PathBspNodeCount(bsp), 1u);
    }
    // The tree still answers: a crossing of the first segment.
    EXPECT_EQ(Split(bsp, PathTestSeg(5, 5, 5, -5)), (std::vector<Cut>{{0, 1}, {0.5, 1}, {1, 1}}));
    PathBspDestroy(bsp);
}

// The splitter's rules applied to every stored segment in turn, without the tree.
class BruteForce {
public:
    std::vector<Cut> Split(const PathSegment& s) {
        std::vector<Cut> cuts = {{0, 1}, {1, 1}};
        std::vector<std::pair<double, double>> ranges;
        for (const PathSegment& n : m_stored) {
            const double d = s.vector.x * n.vector.y - s.vector.y * n.vector.x;
            auto isEnd = [&](const PathDPoint& p) {
                return (p.x == n.start.x && p.y == n.start.y) || (p.x == n.end.x && p.y == n.end.y);
            };
            if (d == 0) {
                if ((n.end.y - s.start.y) * s.vector.x != s.vector.y * (n.end.x - s.start.x)) continue;
                if (isEnd(s.start)) cuts[0].flag = 0;
                if (isEnd(s.end)) cuts[1].flag = 0;
                const bool byY = std::fabs(s.vector.x) <= std::fabs(s.vector.y);
                auto param = [&](const PathDPoint& p) {
                    return byY ? (p.y - s.start.y) / s.vector.y : (p.x - s.start.x) / s.vector.x;
                };
                double t1 = param(n.start), t2 = param(n.end);
                if (t2 < t1) std::swap(t1, t2);
                if (t1 > 0 && t1 < 1) cuts.push_back({t1, 0});
                if (t2 > 0 && t2 < 1) cuts.push_back({t2, 0});
                if (t2 > 0 && t1 < 1) ranges.push_back({t1, t2});
                continue;
            }
            // Lines that meet at a shared end meet nowhere else.
            if (isEnd(s.start) || isEnd(s.end)) {
                if (isEnd(s.start)) cuts[0].flag = 0;
                if (isEnd(s.end)) cuts[1].flag = 0;
                continue;
            }
            const double wx = s.start.x - n.start.x, wy = s.start.y - n.start.y;
            const double t = (n.vector.x * wy - n.vector.y * wx) / d;
            const double u = (s.vector.x * wy - s.vector.y * wx) / d;
            const bool atEnd = u == 0 || u == 1;
            if (t == 0 && atEnd)
                cuts[0].flag = 0;
            else if (t == 1 && atEnd)
                cuts[1].flag = 0;
            else if (t > 0 && t < 1 && atEnd)
                cuts.push_back({t, 0});
            else if (t > 0 && t < 1 && u > 0 && u < 1)
                cuts.push_back({t, 1});
        }
        // The union of the ranges, as sorted disjoint intervals.
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<double, double>> merged;
        for (const auto& r : ranges) {
            if (!merged.empty() && r.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        for (const auto& r : merged)
            if (r.first <= 0 && r.second >= 1) return {};
        std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
        std::vector<Cut> out;
        for (const Cut& c : cuts) {
            if (std::any_of(merged.begin(), merged.end(),
                            [&](const auto& r) { return r.first < c.t && c.t < r.second; }))
                continue;
            if (!out.empty() && out.back().t == c.t)
                out.back().flag &= c.flag;
            else
                out.push_back(c);
        }
        // A part between two cuts is covered when one range holds both of its ends.
        for (size_t i = 0; i + 1 < out.size(); ++i)
            out[i].covered = std::any_of(merged.begin(), merged.end(), [&](const auto& r) {
                return r.first <= out[i].t && out[i + 1].t <= r.second;
            });
        PathSegment kept = s;
        if (out.front().t != 0)
            kept.start = {s.start.x + out.front().t * s.vector.x, s.start.y + out.front().t * s.vector.y};
        if (out.back().t != 1)
            kept.end = {s.start.x + out.back().t * s.vector.x, s.start.y + out.back().t * s.vector.y};
        kept.vector = {kept.end.x - kept.start.x, kept.end.y - kept.start.y};
        m_stored.push_back(kept);
        return out;
    }

private:
    std::vector<PathSegment> m_stored;
};

TEST(PathBsp, RandomSetsAgreeWithBruteForce) {
    // Small integer coordinates make shared ends, collinear overlaps and crossings at end points common; the
    // wide sets are crossings in general position; the last has segments as long as the area, which cross
    // the lines of many stored ones.
    const struct {
        int range, reach;
        unsigned segments;
    } sets[] = {{12, 2, 120}, {40, 3, 200}, {5000, 300, 200}, {60, 60, 150}};
    std::mt19937 random(12345);
    for (const auto& set : sets) {
        for (unsigned trial = 0; trial < 20; ++trial) {
            std::uniform_int_distribution<int> coord(0, set.range), offset(-set.reach, set.reach);
            PathBsp* bsp = PathBspCreate();
            BruteForce brute;
            for (unsigned i = 0; i < set.segments; ++i) {
                const int ax = coord(random), ay = coord(random), bx = ax + offset(random),
                          by = ay + offset(random);
                if (ax == bx && ay == by) continue;
                const PathSegment s = PathTestSeg(ax, ay, bx, by);
                ASSERT_EQ(Split(bsp, s), brute.Split(s))
                    << "range " << set.range << " trial " << trial << " segment " << i << ": (" << ax << ", "
                    << ay << ") to (" << bx << ", " << by << ")";
            }
            PathBspDestroy(bsp);
        }
    }
}

TEST(PathBsp, ShiftedLatticeAgreesWithBruteForce) {
    // Walls between neighbouring corners of a lattice whose corners are moved a little: ends are shared off
    // the axes, where the crossing parameters round, and many walls lie almost in line.
    constexpr unsigned N = 12;
    std::mt19937 random(99);
    std::uniform_real_distribution<double> jitter(-1.5, 1.5);
    for (unsigned trial = 0; trial < 10; ++trial) {
        PathDPoint corner[N][N];
        for (unsigned y = 0; y < N; ++y)
            for (unsigned x = 0; x < N; ++x)
                corner[y][x] = {x * 10 + jitter(random), y * 10 + jitter(random)};
        const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        PathBsp* bsp = PathBspCreate();
        BruteForce brute;
        for (unsigned i = 0; i < 200; ++i) {
            const unsigned x = random() % (N - 1), y = 1 + random() % (N - 2);
            const int* step = steps[random() % 4];
            const PathDPoint a = corner[y][x], b = corner[y + step[1]][x + step[0]];
            const PathSegment s = PathTestSeg(a.x, a.y, b.x, b.y);
            ASSERT_EQ(Split(bsp, s), brute.Split(s)) << "trial " << trial << " segment " << i;
        }
        PathBspDestroy(bsp);
    }
}

TEST(PathBsp, RunsAlongOneLineAreStoredOncePerPiece) {
    // A straight border cut at every corner, handed over piece by piece: each piece lies on the lines of the
    // ones before it. Stored on both sides of each of those lines, the copies would double with every piece.
    constexpr unsigned PIECES = 24;
    const struct {
        const char* name;
        double dx, dy;
    } lines[] = {{"horizontal", 10, 0}, {"vertical", 0, 10}, {"slanted", 30, 10}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        PathBsp* bsp = PathBspCreate();
        for (unsigned i = 0; i < PIECES; ++i) {
            const PathSegment s = PathTestSeg(i * line.dx, i * line.dy, (i + 1) * line.dx, (i + 1) * line.dy);
            const std::vector<Cut> expected = {{0, i == 0 ? 1u : 0u}, {1, 1}};
            const std::vector<Cut> flipped = {{0, 1}, {1, i == 0 ? 1u : 0u}};
            const std::vector<Cut> cuts = Split(bsp, s);
            // The shared end is the lower one of a rising run and the upper one of a horizontal run.
            EXPECT_TRUE(cuts == expected || cuts == flipped) << "piece " << i;
        }
        EXPECT_EQ(PathBspNodeCount(bsp), PIECES);
        PathBspDestroy(bsp);
    }
}

// The pieces between consecutive cut points of every segment, as the builder inserts them.
struct Pieces {
    std::vector<PathSegment> pieces;
    uint32_t nodes = 0;
};

Pieces SplitAll(const std::vector<PathSegment>& segments) {
    Pieces out;
    PathBsp* bsp = PathBspCreate();
    for (const PathSegment& s : segments) {
        const std::vector<Cut> cuts = Split(bsp, s);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const PathDPoint a = {s.start.x + cuts[i].t * s.vector.x, s.start.y + cuts[i].t * s.vector.y};
            const PathDPoint b = {s.start.x + cuts[i + 1].t * s.vector.x,
                                  s.start.y + cuts[i + 1].t * s.vector.y};
            out.pieces.push_back(PathTestSeg(a.x, a.y, b.x, b.y));
        }
    }
    out.nodes = PathBspNodeCount(bsp);
    PathBspDestroy(bsp);
    return out;
}

// True when the two pieces pass through each other; touching (within rounding) is no crossing.
bool PiecesCross(const PathSegment& p, const PathSegment& q) {
    auto side = [](const PathSegment& s, const PathDPoint& c) {
        const double k = s.vector.x * (c.y - s.start.y) - s.vector.y * (c.x - s.start.x);
        const double scale =
            std::hypot(s.vector.x, s.vector.y) * std::hypot(c.x - s.start.x, c.y - s.start.y);
        return std::fabs(k) <= 1e-9 * scale ? 0 : k > 0 ? 1 : -1;
    };
    return side(p, q.start) * side(p, q.end) < 0 && side(q, p.start) * side(q, p.end) < 0;
}

TEST(PathBsp, ShiftedMazesSplitAndBuild) {
    // Mazes whose inner corners are moved by up to a tenth of a cell, so that no wall is axis-aligned and
    // rows of walls lie almost in line. The splitter used to store copies without bound on these (past
    // 20 GB at 56 x 56 cells) and to cut walls a hair from their shared corners, which the builder could not
    // insert; the builder used to miss shared corners by a unit in the last place (the small cells). In the
    // smallest cells walls rise by less than 0.01 between corners that lie within that rise.
    const struct {
        unsigned cells;
        double cell;
        uint32_t seed;
    } mazes[] = {{10, 100, 1}, {10, 100, 2}, {10, 100, 3}, {24, 100, 1},
                 {24, 100, 2}, {12, 16, 10}, {24, 16, 8}, {48, 10, 4}, {64, 5, 3}};
    for (const auto& m : mazes) {
        SCOPED_TRACE(testing::Message() << m.cells << " cells of " << m.cell << ", seed " << m.seed);
        const PathTestPlane plane = PathTestMaze(m.cells, m.cell, m.seed);
        const Pieces split = SplitAll(plane.segments);
        // Walls meet only at corners, so no wall is cut.
        EXPECT_EQ(split.pieces.size(), plane.segments.size());
        EXPECT_LE(split.nodes, 8 * plane.segments.size());
        // Why the boxes first: pieces that cross pass through each other, so their boxes overlap; the
        // exact test on the few pairs that do keeps the pairwise look cheap on the large mazes.
        const auto apart = [](const PathSegment& p, const PathSegment& q) {
            return std::fmax(p.start.x, p.end.x) < std::fmin(q.start.x, q.end.x) ||
                   std::fmax(q.start.x, q.end.x) < std::fmin(p.start.x, p.end.x) ||
                   std::fmax(p.start.y, p.end.y) < std::fmin(q.start.y, q.end.y) ||
                   std::fmax(q.start.y, q.end.y) < std::fmin(p.start.y, p.end.y);
        };
        for (size_t i = 0; i < split.pieces.size(); ++i) {
            const PathSegment& p = split.pieces[i];
            ASSERT_GT(std::hypot(p.vector.x, p.vector.y), 0.5 * m.cell) << "piece " << i;
            for (size_t j = 0; j < i; ++j) {
                if (!apart(p, split.pieces[j])) {
                    ASSERT_FALSE(PiecesCross(p, split.pieces[j])) << "pieces " << j << " and " << i;
                }
            }
        }

        PathPortalPairTable pairs;
        CPathBuilder* builder = PathBuilderCreate();
        ASSERT_EQ(PathBuilderBuild(builder, 0, uint32_t(plane.segments.size()), plane.segments.data(), 0,
                                   nullptr, uint32_t(plane.seeds.size()), plane.seeds.data(), nullptr,
                                   &pairs),
                  1);
        // A perfect maze reaches every cell from the seed, so every cell's centre lies in a kept trapezoid.
        for (unsigned y = 0; y < m.cells; ++y)
            for (unsigned x = 0; x < m.cells; ++x)
                EXPECT_NE(PathBuilderLocate(builder, {(x + 0.5) * m.cell, (y + 0.5) * m.cell}), nullptr)
                    << "cell " << x << ", " << y;
        PathBuilderDestroy(builder);
    }
}

TEST(PathBsp, ACornerSharedOffTheAxesBuilds) {
    // Two walls rising from one corner. 14.478184479702888 + (31.277743422106926 - 14.478184479702888) is
    // 31.27774342210693: the first wall's end, taken as start + vector, lay a unit in the last place east
    // of the corner, and the second wall cut a trapezoid of no height there and could not be inserted.
    PathTestPlane plane = PathTestRoomPlane(1000);
    plane.segments.push_back(
        PathTestSeg(14.478184479702888, 129.1418593236049, 31.277743422106926, 128.669139088251));
    plane.segments.push_back(
        PathTestSeg(47.538471494174743, 128.94178899641264, 31.277743422106926, 128.669139088251));
    PathPortalPairTable pairs;
    CPathBuilder* builder = PathBuilderCreate();
    EXPECT_EQ(PathBuilderBuild(builder, 0, uint32_t(plane.segments.size()), plane.segments.data(), 0, nullptr,
                               uint32_t(plane.seeds.size()), plane.seeds.data(), nullptr, &pairs),
              1);
    EXPECT_NE(PathBuilderFindVertex(builder, {31.277743422106926, 128.669139088251}), -1);
    PathBuilderDestroy(builder);
}

} // namespace
