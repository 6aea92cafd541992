// PathBspTest.cpp: the segment splitter's cut points on hand-made cases, and on random segment sets against
// a brute-force pass over every segment stored before.
#include "Engine/Map/Path/PathBsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

PathSegment Seg(double ax, double ay, double bx, double by, int16_t portal = -1) {
    PathDPoint a = {ax, ay}, b = {bx, by};
    if (b.y > a.y || (b.y == a.y && b.x >= a.x)) std::swap(a, b);
    return {a, b, {b.x - a.x, b.y - a.y}, 0, portal};
}

struct Cut {
    double t;
    unsigned flag;
    bool operator==(const Cut& o) const { return std::fabs(t - o.t) < 1e-9 && flag == o.flag; }
};
std::ostream& operator<<(std::ostream& out, const Cut& c) {
    return out << "{" << c.t << ", " << c.flag << "}";
}

std::vector<Cut> Split(PathBsp* bsp, const PathSegment& s, PathSegment* kept = nullptr) {
    PathSegment k;
    TArray<PathCutPoint> cuts;
    PathBspSplit(bsp, s, kept ? kept : &k, &cuts);
    std::vector<Cut> out;
    for (unsigned i = 0; i < cuts.Count(); ++i) out.push_back({cuts[i].t, cuts[i].newVertex});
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
        {"the first segment of a plane is never cut", {}, Seg(0, 0, 10, 10), {{0, 1}, {1, 1}}},
        {"a crossing in both interiors", {Seg(0, 0, 10, 10)}, Seg(0, 10, 10, 0), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"ending inside an earlier one makes a vertex there",
         {Seg(0, 0, 10, 0)},
         Seg(5, 10, 5, 0),
         {{0, 1}, {1, 1}}},
        {"ending at an earlier end point", {Seg(0, 0, 10, 0)}, Seg(10, 10, 10, 0), {{0, 1}, {1, 0}}},
        {"starting at an earlier end point", {Seg(0, 0, 10, 0)}, Seg(0, 0, 5, -10), {{0, 0}, {1, 1}}},
        {"passing through an earlier end point",
         {Seg(0, 0, 10, 0)},
         Seg(0, 5, 0, -5),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"an earlier segment ending on it",
         {Seg(5, 0, 5, -10)},
         Seg(0, 0, 10, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"wholly on an earlier collinear one", {Seg(0, 0, 0, 10)}, Seg(0, 2, 0, 8), {}},
        {"the same segment again", {Seg(0, 0, 0, 10)}, Seg(0, 10, 0, 0), {}},
        {"covered by two earlier pieces", {Seg(0, 0, 0, 5), Seg(0, 5, 0, 10)}, Seg(0, 1, 0, 9), {}},
        {"overlapping in part", {Seg(0, 0, 0, 10)}, Seg(0, 5, 0, 15), {{0, 1}, {0.5, 0}}},
        {"overlapping in the middle",
         {Seg(0, 4, 0, 6)},
         Seg(0, 0, 0, 10),
         {{0, 1}, {0.4, 0}, {0.6, 0}, {1, 1}}},
        {"equal cuts collapse, flag 1 only when all are 1",
         {Seg(0, 0, 10, 10), Seg(5, 0, 5, 5)},
         Seg(0, 10, 10, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"equal new-vertex cuts stay new",
         {Seg(0, 0, 10, 10), Seg(0, 10, 10, 0)},
         Seg(5, 10, 5, 0),
         {{0, 1}, {0.5, 1}, {1, 1}}},
        {"parallel segments meet nowhere", {Seg(0, 0, 10, 0)}, Seg(0, 1, 10, 1), {{0, 1}, {1, 1}}},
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
    Split(bsp, Seg(0, 0, 0, 10));
    PathSegment kept;
    // From (0, 15) down to (0, -5): the part from 10 to 0 lies on the first segment, but its ends are borders
    // of the covered range, so the kept segment is the whole one.
    EXPECT_EQ(Split(bsp, Seg(0, 15, 0, -5), &kept), (std::vector<Cut>{{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}}));
    EXPECT_EQ(kept.start.y, 15);
    EXPECT_EQ(kept.end.y, -5);
    // Starting inside the covered range: the start is dropped and the kept part begins at the range's end.
    EXPECT_EQ(Split(bsp, Seg(0, -2, 0, -10), &kept), (std::vector<Cut>{{0.375, 0}, {1, 1}}));
    EXPECT_EQ(kept.start.y, -5);
    EXPECT_EQ(kept.end.y, -10);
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
        PathSegment kept = s;
        kept.start = {s.start.x + out.front().t * s.vector.x, s.start.y + out.front().t * s.vector.y};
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
    // wide sets are crossings in general position. Segments are short against the area, as pathing segments
    // are: a segment that straddles a stored one's line is stored on both sides of it, so long segments
    // across a crowded area would grow the tree without bound.
    const struct {
        int range, reach;
        unsigned segments;
    } sets[] = {{12, 2, 120}, {40, 3, 200}, {5000, 300, 200}};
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
                const PathSegment s = Seg(ax, ay, bx, by);
                ASSERT_EQ(Split(bsp, s), brute.Split(s))
                    << "range " << set.range << " trial " << trial << " segment " << i << ": (" << ax << ", "
                    << ay << ") to (" << bx << ", " << by << ")";
            }
            PathBspDestroy(bsp);
        }
    }
}

} // namespace
