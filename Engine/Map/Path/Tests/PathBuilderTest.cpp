// PathBuilderTest.cpp: the trapezoid map builder on small closed outlines: the kept trapezoids tile exactly
// the area the seed encloses, their links are symmetric, shared ends make one vertex, and point location
// agrees with a search over all trapezoids; and the written form of a fixed set of planes stays the same.
#include "Engine/Map/Path/PathBuilder.h"

#include "Base/Rtl/Crc.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/PathBuilderLocal.h"
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

using IPath::IBuild::Trapezoid;

namespace {

struct BuilderFree {
    void operator()(CPathBuilder* b) const { PathBuilderDestroy(b); }
};
using Builder = std::unique_ptr<CPathBuilder, BuilderFree>;

// The closed outline through the points.
void Ring(std::vector<PathSegment>* out, std::vector<PathDPoint> pts) {
    for (size_t i = 0; i < pts.size(); ++i) {
        const PathDPoint &a = pts[i], &b = pts[(i + 1) % pts.size()];
        out->push_back(PathTestSeg(a.x, a.y, b.x, b.y));
    }
}

std::vector<Trapezoid*> Live(const CPathBuilder* b) {
    std::vector<Trapezoid*> out;
    for (Trapezoid* t = PathBuilderFirstTrapezoid(b); t; t = t->next) out.push_back(t);
    return out;
}

double Area(const Trapezoid* t) {
    return (t->top.y - t->bottom.y) * ((t->xTopRight - t->xTopLeft) + (t->xBottomRight - t->xBottomLeft)) / 2;
}

bool Inside(const Trapezoid* t, const PathDPoint& p) {
    if (p.y > t->top.y || p.y < t->bottom.y) return false;
    const double f = t->top.y == t->bottom.y ? 0 : (p.y - t->bottom.y) / (t->top.y - t->bottom.y);
    const double xl = t->xBottomLeft + f * (t->xTopLeft - t->xBottomLeft);
    const double xr = t->xBottomRight + f * (t->xTopRight - t->xBottomRight);
    return p.x >= xl && p.x <= xr;
}

struct Case {
    const char* name;
    std::vector<PathSegment> segments;
    PathDPoint seed;
    double area;
    unsigned vertices;
    bool (*walkable)(double x, double y); // where the kept trapezoids may lie
};

bool InSquare(double x, double y) {
    return x >= 0 && x <= 1000 && y >= 0 && y <= 1000;
}
bool InSquareNotPillar(double x, double y) {
    return InSquare(x, y) && !(x > 400 && x < 600 && y > 400 && y < 600);
}
bool InDiamond(double x, double y) {
    return std::fabs(x - 500) + std::fabs(y - 500) <= 500 + 1e-6;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        Case c = {"room", {}, {100, 100}, 1e6, 4, InSquare};
        Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        cases.push_back(c);
    }
    {
        Case c = {"room with a pillar", {}, {100, 100}, 1e6 - 200 * 200, 8, InSquareNotPillar};
        Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        Ring(&c.segments, {{400, 400}, {600, 400}, {600, 600}, {400, 600}});
        cases.push_back(c);
    }
    {
        // Inserted in an order where every corner is met by a second segment later.
        Case c = {"diamond, shared ends", {}, {500, 400}, 500000, 4, InDiamond};
        c.segments = {PathTestSeg(500, 1000, 1000, 500), PathTestSeg(0, 500, 500, 0),
                      PathTestSeg(1000, 500, 500, 0), PathTestSeg(0, 500, 500, 1000)};
        cases.push_back(c);
    }
    {
        // The bottom wall in three collinear pieces, one lying on another, one overlapping in part.
        Case c = {"collinear pieces", {}, {100, 100}, 1e6, 5, InSquare};
        c.segments = {PathTestSeg(0, 0, 600, 0),        PathTestSeg(200, 0, 400, 0),
                      PathTestSeg(500, 0, 1000, 0),     PathTestSeg(1000, 0, 1000, 1000),
                      PathTestSeg(1000, 1000, 0, 1000), PathTestSeg(0, 1000, 0, 0)};
        cases.push_back(c);
    }
    {
        // Walls stubbing into the room from both sides at one height: the cuts stack on one line.
        Case c = {"stacked cuts", {}, {100, 100}, 1e6, 8, InSquare};
        Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        c.segments.push_back(PathTestSeg(0, 500, 300, 500));
        c.segments.push_back(PathTestSeg(700, 500, 1000, 500));
        cases.push_back(c);
    }
    {
        Case c = {"free-standing horizontal wall", {}, {100, 100}, 1e6, 6, InSquare};
        Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        c.segments.push_back(PathTestSeg(200, 500, 800, 500));
        cases.push_back(c);
    }
    {
        // Inserted before the room, and a second wall above it reaching in from the other side.
        Case c = {"horizontal walls from both sides at two heights", {}, {100, 100}, 1e6, 8, InSquare};
        c.segments = {PathTestSeg(0, 300, 700, 300), PathTestSeg(300, 700, 1000, 700)};
        Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        cases.push_back(c);
    }
    {
        // Walls that meet at T-junctions and then overlap an earlier one in part, before the room: the
        // overlapping part lies in the map already.
        const struct {
            const char* name;
            std::vector<PathSegment> walls;
        } overlaps[] = {
            {"T-junction, then a wall over the stem and beyond",
             {PathTestSeg(450, 300, 450, 150), PathTestSeg(650, 200, 150, 200),
              PathTestSeg(450, 350, 450, 150)}},
            {"T-junction, then a wall over the bar and beyond",
             {PathTestSeg(600, 200, 300, 200), PathTestSeg(450, 300, 450, 100),
              PathTestSeg(650, 200, 300, 200)}},
        };
        for (const auto& o : overlaps) {
            Case c = {o.name, o.walls, {100, 100}, 1e6, 10, InSquare};
            Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
            cases.push_back(c);
        }
    }
    {
        // Walls that rise less than 0.01 over their length, and a wall whose upper end lies within the few
        // hundredths they rise: the corner used to be taken as on the nearly level wall's line, a cut was
        // made outside its trapezoid, and the next wall left the map. In the room, after it.
        const struct {
            const char* name;
            std::vector<PathSegment> walls;
            unsigned vertices;
        } nearlyLevel[] = {
            {"a corner just below a nearly level wall's line",
             {PathTestSeg(219.31282274658344, 60.042504273329868, 230.02688606389964, 60.035524213903386),
              PathTestSeg(239.10900831894153, 60.027669622010869, 239.38187342122012, 49.200975943008196)},
             8},
            {"a corner within a nearly level wall's rise, a wall through it",
             {PathTestSeg(214.6339513573341, 170.32398531343958, 220.21941992428083, 170.32052506023354),
              PathTestSeg(274.97302755329258, 170.32217724132991, 275.32677256495913, 164.81527312176115),
              PathTestSeg(270.25905955263187, 175.18145530234514, 269.86929903495769, 169.60588774226329)},
             10},
        };
        for (const auto& n : nearlyLevel) {
            Case c = {n.name, {}, {100, 100}, 1e6, n.vertices, InSquare};
            Ring(&c.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
            c.segments.insert(c.segments.end(), n.walls.begin(), n.walls.end());
            cases.push_back(c);
        }
    }
    return cases;
}

// Calls pass(lo, hi) for every way up from t into a trapezoid of more than 0.01 height: the stretch of t's
// top line shared by t, that trapezoid and every trapezoid of the line (height 0.01 at most) passed on the
// way (lo > hi: closed).
template <class Pass> void WaysUp(const Trapezoid* t, double lo, double hi, const Pass& pass, int depth = 0) {
    for (const Trapezoid* n : t->above) {
        if (!n || depth > 8) continue;
        const double nlo = std::fmax(lo, n->xBottomLeft), nhi = std::fmin(hi, n->xBottomRight);
        if (n->top.y - n->bottom.y <= 0.01)
            WaysUp(n, std::fmax(nlo, n->xTopLeft), std::fmin(nhi, n->xTopRight), pass, depth + 1);
        else
            pass(nlo, nhi);
    }
}

class PathBuilderCase : public testing::TestWithParam<Case> {};

TEST_P(PathBuilderCase, KeepsExactlyTheEnclosedArea) {
    const Case& c = GetParam();
    Builder owner(PathBuilderCreate());
    CPathBuilder* b = owner.get();
    const PathSeedPoint seed = {c.seed.x, c.seed.y, 0};
    ASSERT_EQ(PathBuilderBuild(b, 0, uint32_t(c.segments.size()), c.segments.data(), 0, nullptr, 1, &seed,
                               nullptr, nullptr),
              1);
    const std::vector<Trapezoid*> live = Live(b);
    ASSERT_FALSE(live.empty());
    const std::set<Trapezoid*> all(live.begin(), live.end());
    double area = 0;
    for (Trapezoid* t : live) {
        area += Area(t);
        const double ym = (t->top.y + t->bottom.y) / 2;
        const double xm = (t->xTopLeft + t->xTopRight + t->xBottomLeft + t->xBottomRight) / 4;
        EXPECT_TRUE(c.walkable(xm, ym)) << "trapezoid centred at " << xm << ", " << ym;
        // In these outlines a zero-height trapezoid is kept only as the passage beside a horizontal wall.
        if (t->top.y == t->bottom.y) {
            const bool besideWall = (t->leftSegment && t->leftSegment->vector.y == 0) ||
                                    (t->rightSegment && t->rightSegment->vector.y == 0);
            EXPECT_TRUE(besideWall) << "zero-height trapezoid at y " << t->top.y;
        } else if (t->top.y - t->bottom.y > 0.01) {
            // No way up from a trapezoid passes through a horizontal wall on its top line.
            WaysUp(t, t->xTopLeft, t->xTopRight, [&](double lo, double hi) {
                if (hi - lo <= 0.01) return;
                for (const PathSegment& s : c.segments)
                    if (s.vector.y == 0 && std::fabs(s.start.y - t->top.y) <= 0.01)
                        EXPECT_LE(std::fmin(hi, s.start.x) - std::fmax(lo, s.end.x), 0.01)
                            << "a way up at y " << t->top.y << " from " << lo << " to " << hi;
            });
        }
        for (int i = 0; i < 2; ++i) {
            if (Trapezoid* n = t->above[i]) {
                EXPECT_TRUE(all.count(n));
                EXPECT_TRUE(n->below[0] == t || n->below[1] == t);
            }
            if (Trapezoid* n = t->below[i]) {
                EXPECT_TRUE(all.count(n));
                EXPECT_TRUE(n->above[0] == t || n->above[1] == t);
            }
        }
        // A zero-height trapezoid holds points of its line only, and the one below a wall none at all.
        if (t->top.y != t->bottom.y) EXPECT_EQ(PathBuilderLocate(b, {xm, ym}), t);
    }
    EXPECT_NEAR(area, c.area, 1e-6);
    EXPECT_EQ(PathBuilderVertexCount(b), c.vertices);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(1, 999);
    for (int i = 0; i < 300; ++i) {
        const PathDPoint p = {coord(rng), coord(rng)};
        Trapezoid* brute = nullptr;
        for (Trapezoid* t : live)
            if (Inside(t, p)) brute = t;
        Trapezoid* found = PathBuilderLocate(b, p);
        if (brute)
            EXPECT_EQ(found, brute) << p.x << ", " << p.y;
        else
            EXPECT_TRUE(!found || !c.walkable(p.x, p.y)) << p.x << ", " << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Outlines, PathBuilderCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(uint8_t(ch))) ch = '_';
                             return name;
                         });

TEST(PathBuilder, HorizontalSegmentTakesItsBoundsFromTheCorners) {
    std::vector<PathSegment> segs;
    Ring(&segs, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    Builder owner(PathBuilderCreate());
    CPathBuilder* b = owner.get();
    const PathSeedPoint seed = {500, 500, 0};
    ASSERT_EQ(
        PathBuilderBuild(b, 0, uint32_t(segs.size()), segs.data(), 0, nullptr, 1, &seed, nullptr, nullptr),
        1);
    const std::vector<Trapezoid*> live = Live(b);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->xTopLeft, 0);
    EXPECT_EQ(live[0]->xTopRight, 1000);
    EXPECT_EQ(live[0]->xBottomLeft, 0);
    EXPECT_EQ(live[0]->xBottomRight, 1000);
    EXPECT_EQ(live[0]->top.y, 1000);
    EXPECT_EQ(live[0]->bottom.y, 0);
}

// The builder's vertices lie on a 0.01 grid: points in one cell are one vertex, also either side of zero
// (a point just below zero truncates to -0).
TEST(PathBuilder, PointsInOneGridCellAreOneVertex) {
    Builder owner(PathBuilderCreate());
    CPathBuilder* b = owner.get();
    const PathDPoint points[] = {{-0.004, 5}, {0.003, 5}, {0, 5}, {5, -0.002}, {5, 0.009}, {-0.0, -0.0}};
    for (const PathDPoint& p : points) PathBuilderAddVertex(b, p);
    ASSERT_EQ(PathBuilderVertexCount(b), 3u);
    for (const PathDPoint& p : points) EXPECT_GE(PathBuilderFindVertex(b, p), 0) << p.x << " " << p.y;
    EXPECT_EQ(PathBuilderFindVertex(b, points[0]), PathBuilderFindVertex(b, points[1]));
    EXPECT_EQ(PathBuilderFindVertex(b, points[3]), PathBuilderFindVertex(b, points[4]));
    for (uint32_t i = 0; i < PathBuilderVertexCount(b); ++i)
        EXPECT_FALSE(std::signbit(PathBuilderVertices(b)[i].x) || std::signbit(PathBuilderVertices(b)[i].y));
}

TEST(PathBuilder, PlaneThatNoSeedReachesFails) {
    std::vector<PathSegment> segs;
    Ring(&segs, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    const PathSeedPoint otherPlane = {500, 500, 3};
    Builder owner(PathBuilderCreate());
    CPathBuilder* b = owner.get();
    EXPECT_EQ(PathBuilderBuild(b, 0, uint32_t(segs.size()), segs.data(), 0, nullptr, 1, &otherPlane, nullptr,
                               nullptr),
              0);
    EXPECT_EQ(PathBuilderFirstTrapezoid(b), nullptr);
    EXPECT_EQ(PathBuilderLocate(b, {500, 500}), nullptr);
}

// Walls along a grid of n x n cells of side 16, each cell edge a wall at random, straight runs joined into
// one segment, inside a border, shuffled: corners shared by many segments, T-junctions and long runs.
PathTestPlane GridWalls(unsigned n, uint32_t seed) {
    std::mt19937 random(seed);
    PathTestPlane p;
    const double side = n * 16.0;
    PathTestRoom(&p.segments, 0, 0, side, side);
    for (unsigned line = 1; line < n; ++line)
        for (int vertical = 0; vertical < 2; ++vertical) {
            unsigned start = 0;
            for (unsigned i = 0; i <= n; ++i) {
                if (i < n && random() % 2) continue;
                if (i > start) {
                    const double a = start * 16.0, b = i * 16.0, at = line * 16.0;
                    p.segments.push_back(vertical ? PathTestSeg(at, a, at, b) : PathTestSeg(a, at, b, at));
                }
                start = i + 1;
            }
        }
    std::shuffle(p.segments.begin(), p.segments.end(), random);
    p.seeds = {{8, 8, 0}};
    return p;
}

// The maps chunk the planes write, built in order with one portal-pair table.
uint32_t WrittenCrc(const std::vector<PathTestPlane>& planes) {
    PathPortalPairTable pairs;
    TArray<uint8_t> maps;
    for (const PathTestPlane& p : planes)
        if (!PathBuildMap(MAP_STAGE_BLOAT, p.map, uint32_t(p.segments.size()), p.segments.data(),
                          uint32_t(p.portals.size()), p.portals.data(), uint32_t(p.seeds.size()),
                          p.seeds.data(), nullptr, &pairs, &maps))
            return 0;
    return CrcCompute(0, maps.Ptr(), maps.Count());
}

// Why: the stored planes are covered by the map's checksum, so the same walls must give the same bytes on
// every build and after every change to how the builder keeps its trapezoids and query graph. A change that
// is meant to alter the written form updates these figures in the same commit.
TEST(PathBuilder, WritesTheSameBytesForTheSameWalls) {
    struct Plan {
        const char* name;
        std::vector<PathTestPlane> planes;
        uint32_t crc;
    };
    std::vector<Plan> plans = {
        {"ground and deck", PathTestGroundAndDeck(), 0xe96aa39a},
        {"shifted maze", {PathTestMaze(24, 100, 7)}, 0x9c741129},
        {"grid walls", {GridWalls(40, 3)}, 0x0280bfbf},
        {"scattered walls", {PathTestScatter(24, 100, 5)}, 0x035a0c94},
    };
    // In the order of the outlines above.
    const uint32_t outlines[] = {0xf56b1ef8, 0x0f1e3d6f, 0x531ab442, 0xc1e9b9ac, 0x9688cd8c, 0x868d5c73,
                                 0xa683def4, 0xe6d2b55a, 0x4847f782, 0xa2da8cf8, 0x2c36e8cf};
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(cases.size(), std::size(outlines));
    for (size_t i = 0; i < cases.size(); ++i) {
        PathTestPlane p;
        p.segments = cases[i].segments;
        p.seeds = {{cases[i].seed.x, cases[i].seed.y, 0}};
        plans.push_back({cases[i].name, {p}, outlines[i]});
    }
    for (const Plan& plan : plans) {
        const uint32_t crc = WrittenCrc(plan.planes);
        EXPECT_NE(crc, 0u) << plan.name << " did not build";
        EXPECT_EQ(crc, plan.crc) << plan.name << std::hex << ": 0x" << crc;
    }
}

// Right after insertion, before the clean-up: records of replaced trapezoids and sinks are handed out
// again while segments go in, so a link or a graph leaf left at a replaced one would now lead to an
// unrelated trapezoid. Every link of a live trapezoid leads to a live one that links back, and every
// point located lands in a live trapezoid whose sink is the leaf that found it.
TEST(PathBuilder, InsertionLeavesLinksAndSinksConsistent) {
    const struct {
        const char* name;
        PathTestPlane plane;
    } plans[] = {
        {"grid walls", GridWalls(40, 3)},
        {"shifted maze", PathTestMaze(16, 100, 7)},
        {"scattered walls", PathTestScatter(16, 100, 5)},
    };
    for (const auto& plan : plans) {
        SCOPED_TRACE(plan.name);
        Builder owner(PathBuilderCreate());
        CPathBuilder* b = owner.get();
        const std::vector<PathSegment>& segs = plan.plane.segments;
        PathBuilderInsertAll(b, uint32_t(segs.size()), segs.data(), nullptr);
        const std::vector<Trapezoid*> live = Live(b);
        const std::set<Trapezoid*> all(live.begin(), live.end());
        unsigned asymmetric = 0, dangling = 0;
        for (Trapezoid* t : live) {
            EXPECT_FALSE(t->freed);
            EXPECT_EQ(t->sink->trapezoid, t);
            for (Trapezoid* n : {t->above[0], t->above[1]})
                if (n) dangling += !all.count(n), asymmetric += n->below[0] != t && n->below[1] != t;
            for (Trapezoid* n : {t->below[0], t->below[1]})
                if (n) dangling += !all.count(n), asymmetric += n->above[0] != t && n->above[1] != t;
        }
        EXPECT_EQ(dangling, 0u);
        EXPECT_EQ(asymmetric, 0u);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> coord(-50, 1650);
        for (int i = 0; i < 2000; ++i) {
            Trapezoid* t = PathBuilderLocate(b, {coord(rng), coord(rng)});
            ASSERT_NE(t, nullptr);
            EXPECT_TRUE(all.count(t));
            EXPECT_EQ(t->sink->trapezoid, t);
        }
    }
}

} // namespace
