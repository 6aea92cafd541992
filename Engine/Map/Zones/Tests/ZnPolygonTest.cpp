// ZnPolygonTest.cpp: zone polygons: the BSP tree's and the coverage mask's answers against a brute-force
// point-in-polygon, the disc test, the mask rectangle and the coverage of cells of each level.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Services/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const MathRect POLYGON_RECT = {-12288, -12288, 12288, 12288};

struct ZnPolygonTest : ::testing::Test {
    void SetUp() override { zones = ZnCreate(POLYGON_RECT, 0); }
    void TearDown() override { ZnDestroy(zones); }
    const ZnZone* Make(const std::vector<MathVec2>& v) {
        return ZnZoneCreate(zones, nullptr, (unsigned)v.size(), v.data(), 0, 0, -1, nullptr, POLYGON_RECT);
    }
    Zones* zones = nullptr;
};

// Clockwise with y up, so that the inside lies on the right of each edge.
std::vector<MathVec2> Triangle() {
    return {{-300, -200}, {50, 900}, {700, -100}};
}
std::vector<MathVec2> ConcaveL() {
    return {{0, 0}, {0, 2000}, {600, 2000}, {600, 600}, {1800, 600}, {1800, 0}};
}
std::vector<MathVec2> HundredGon() {
    std::vector<MathVec2> v;
    for (unsigned k = 0; k < 100; ++k) {
        const float a = -(float)k * 6.2831855f / 100; // clockwise
        const float r = 1500 + 400 * sinf(7 * a) + 150 * cosf(3 * a);
        v.push_back({300 + r * cosf(a), -200 + r * sinf(a)});
    }
    return v;
}

float DistToEdges(MathVec2 p, const std::vector<MathVec2>& v) {
    float best = INFINITY;
    for (size_t k = 0; k < v.size(); ++k)
        best = fminf(best, sqrtf(MathDistSqToSegment2d(p, v[k], v[(k + 1) % v.size()], nullptr)));
    return best;
}

} // namespace

TEST_F(ZnPolygonTest, TreeAndMaskAgreeWithPointInPolygon) {
    const std::vector<std::vector<MathVec2>> shapes = {Triangle(), ConcaveL(), HundredGon()};
    std::mt19937 rng(5);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<MathVec2>& v = shapes[s];
        const ZnZone* zone = Make(v);
        std::uniform_real_distribution<float> coord(-2500, 2500);
        unsigned inside = 0;
        for (unsigned i = 0; i < 20000; ++i) {
            const MathVec2 p = {coord(rng), coord(rng)};
            if (DistToEdges(p, v) < 0.01f) continue; // on the boundary either answer is right
            const unsigned expected = PointInPolygon(p, v.data(), (unsigned)v.size());
            inside += expected;
            ASSERT_EQ(ZnZonePointInside(zones->set, zone, p), expected) << s << " " << p.x << "," << p.y;
            const unsigned code = ZnMaskCode(zones->set, zone, (int)floorf(p.x / ZN_MASK_UNITS),
                                             (int)floorf(p.y / ZN_MASK_UNITS));
            if (code == 3) ASSERT_EQ(expected, 1u) << s;
            if (code == 0) ASSERT_EQ(expected, 0u) << s;
            ASSERT_NE(code, 2u);
        }
        EXPECT_GT(inside, 300u) << s; // the random points reach the inside
    }
}

TEST_F(ZnPolygonTest, ReversedWindingDescribesTheComplement) {
    std::vector<MathVec2> v = ConcaveL();
    const ZnZone* zone = Make(v);
    std::vector<MathVec2> reversed(v.rbegin(), v.rend());
    const ZnZone* complement = Make(reversed);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> coord(-500, 2500);
    for (unsigned i = 0; i < 5000; ++i) {
        const MathVec2 p = {coord(rng), coord(rng)};
        if (DistToEdges(p, v) < 0.01f) continue;
        ASSERT_NE(ZnZonePointInside(zones->set, zone, p), ZnZonePointInside(zones->set, complement, p));
    }
    EXPECT_EQ(ZnZonePointInside(zones->set, zone, {300, 300}), 1u);
    EXPECT_EQ(ZnZonePointInside(zones->set, zone, {1200, 1200}), 0u); // in the L's notch
}

TEST_F(ZnPolygonTest, TriangleTreeHasThreeNodes) {
    const unsigned before = zones->set.nodes.Count();
    const ZnZone* zone = Make({{0, 0}, {0, 100}, {100, 0}});
    EXPECT_EQ(zones->set.nodes.Count() - before, 3u);
    EXPECT_EQ(zone->root, (int32_t)before);
}

TEST_F(ZnPolygonTest, DiscInsideIsNeverWrong) {
    const std::vector<std::vector<MathVec2>> shapes = {Triangle(), ConcaveL(), HundredGon()};
    std::mt19937 rng(11);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<MathVec2>& v = shapes[s];
        const ZnZone* zone = Make(v);
        std::uniform_real_distribution<float> coord(-2000, 2000), radius(1, 300);
        unsigned yes = 0;
        for (unsigned i = 0; i < 5000; ++i) {
            const MathVec2 p = {coord(rng), coord(rng)};
            const float r = radius(rng);
            if (!ZnZoneDiscInside(zones->set, zone, p, r)) continue;
            ++yes;
            ASSERT_EQ(PointInPolygon(p, v.data(), (unsigned)v.size()), 1u) << s;
            ASSERT_GE(DistToEdges(p, v), r * 0.99f) << s;
        }
        EXPECT_GT(yes, 50u) << s;
    }
    // A disc well inside the L's foot is inside; one reaching over its edge is not.
    const ZnZone* zone = Make(ConcaveL());
    EXPECT_EQ(ZnZoneDiscInside(zones->set, zone, {300, 300}, 200), 1u);
    EXPECT_EQ(ZnZoneDiscInside(zones->set, zone, {300, 300}, 350), 0u);
}

TEST_F(ZnPolygonTest, MaskRectangleRoundsColumnsToFours) {
    const ZnZone* zone = Make({{0, 0}, {0, 300}, {500, 300}, {500, 0}});
    EXPECT_EQ(zone->maskRect[0], 0);
    EXPECT_EQ(zone->maskRect[1], 0);
    EXPECT_EQ(zone->maskRect[2], 4);
    EXPECT_EQ(zone->maskRect[3], 2);
    EXPECT_TRUE(ZnZoneMaskFits(zones->set, zone));
    // A zone clipped by the map keeps its mask inside the map.
    const ZnZone* wide = Make({{-20000, 0}, {-20000, 100}, {-11000, 100}, {-11000, 0}});
    EXPECT_EQ(wide->maskRect[0], -64);
    // Zones off the map, also far off, get an empty mask and cover nothing.
    for (float at : {20000.0f, 1e30f}) {
        const ZnZone* off = Make({{at, at}, {at, at + 500}, {at + 500, at + 500}, {at + 500, at}});
        EXPECT_TRUE(ZnZoneMaskFits(zones->set, off));
        EXPECT_EQ(off->maskRect[2] - off->maskRect[0], 0);
        EXPECT_EQ(ZnZoneCoverage(zones->set, off, 0, 0, 0), 0u);
    }
    // A zone smaller than a mask cell that touches none of its edges leaves the cell at 0.
    const ZnZone* small = Make({{20, 20}, {20, 60}, {60, 60}, {60, 20}});
    EXPECT_EQ(ZnMaskCode(zones->set, small, 0, 0), 0u);
    // A zone whose edges lie on the cells' edges: its cells along the border are not outside.
    const ZnZone* aligned = Make({{0, 0}, {0, 768}, {768, 768}, {768, 0}});
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(ZnMaskCode(zones->set, aligned, i, 0), 0u) << i;
        EXPECT_NE(ZnMaskCode(zones->set, aligned, 0, i), 0u) << i;
    }
    EXPECT_EQ(ZnMaskCode(zones->set, aligned, 1, 1), 3u);
}

TEST_F(ZnPolygonTest, CoverageOfCellsOfEachLevel) {
    // A square a little wider than 0-3072 in both axes: mask cells 0-15 inside, -1 and 16 on its edge.
    const ZnZone* zone = Make({{-10, -10}, {-10, 3082}, {3082, 3082}, {3082, -10}});
    struct Case {
        unsigned level;
        int x, y;
        unsigned coverage;
    } cases[] = {
        {0, 5, 5, 3},   {0, 31, 31, 3}, {0, 32, 5, 1}, {0, 34, 5, 0}, {0, -1, 5, 1}, {0, -3, 5, 0},
        {1, 15, 15, 3}, {1, 16, 0, 1},  {1, 17, 0, 0}, {4, 0, 0, 3},  {4, 1, 1, 3},  {4, 2, 0, 1},
        {4, 3, 0, 0},   {4, -1, 0, 1},  {3, 3, 3, 3},  {3, 4, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZnZoneCoverage(zones->set, zone, c.level, c.x, c.y), c.coverage)
            << c.level << " " << c.x << "," << c.y;
    // Clipped by the mask rectangle: a level-4 cell with only some mask cells inside counts as crossing.
    const ZnZone* corner = Make({{-10, -10}, {-10, 778}, {778, 778}, {778, -10}});
    EXPECT_EQ(ZnZoneCoverage(zones->set, corner, 4, 0, 0), 1u);
    EXPECT_EQ(ZnZoneCoverage(zones->set, corner, 3, 0, 0), 3u);
}

// The coverage of every cell of every level near three zones, against the mask codes the cell spans read one
// by one: crossing when one is on an edge or the cell leaves the mask rectangle with some inside, inside when
// all are. Odd offsets and widths put cells across the mask's byte boundaries.
TEST_F(ZnPolygonTest, CoverageAgreesWithTheMaskCodes) {
    const std::vector<std::vector<MathVec2>> shapes = {
        HundredGon(), ConcaveL(), {{-1450, -700}, {-1450, 2650}, {1010, 2650}, {1010, -700}}};
    for (const std::vector<MathVec2>& shape : shapes) {
        const ZnZone* zone = Make(shape);
        const int* r = zone->maskRect;
        for (unsigned level = 0; level < 5; ++level) {
            const int n = level ? 1 << (level - 1) : 1; // mask cells across a cell (level 0: half of one)
            const auto first = [&](int c) { return level ? c * n : c >> 1; };
            // Cells from two mask cells before the rectangle to two after it.
            const auto lowest = [&](int i) { return level ? (i - 2 * n) / n - 1 : 2 * (i - 2); };
            const auto highest = [&](int i) { return level ? (i + 2 * n) / n + 1 : 2 * (i + 2); };
            for (int cy = lowest(r[1]); cy <= highest(r[3]); ++cy)
                for (int cx = lowest(r[0]); cx <= highest(r[2]); ++cx) {
                    unsigned edge = 0, inside = 0, outsideRect = 0;
                    for (int j = first(cy); j < first(cy) + n; ++j)
                        for (int i = first(cx); i < first(cx) + n; ++i) {
                            const unsigned code = ZnMaskCode(zones->set, zone, i, j);
                            edge += code == 1;
                            inside += code == 3;
                            outsideRect += i < r[0] || i >= r[2] || j < r[1] || j >= r[3];
                        }
                    const unsigned expected = edge ? 1 : !inside ? 0 : outsideRect ? 1 : 3;
                    ASSERT_EQ(ZnZoneCoverage(zones->set, zone, level, cx, cy), expected)
                        << "level " << level << " cell " << cx << "," << cy;
                }
        }
    }
}
