// PathShiftedMazeTest.cpp: searches and walks in mazes whose inner corners are moved by up to a tenth of a
// cell (no wall axis-aligned, rows of walls nearly in line, small cells whose walls rise by less than the
// builder's 0.01): no leg passes through a wall or cuts a wall's corner.
#include "Engine/Map/Path/PathLocate.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Point {
    double x, y;
};

// How far the leg p0-p1 reaches through the wall q0-q1: 0 when they do not cross, else the least move of a
// leg end or a wall end that would undo the crossing (the distance of that end from the other's line).
double Reach(Point p0, Point p1, Point q0, Point q1) {
    auto side = [](Point a, Point b, Point c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const double lp = std::hypot(p1.x - p0.x, p1.y - p0.y), lq = std::hypot(q1.x - q0.x, q1.y - q0.y);
    if (lp == 0 || lq == 0) return 0;
    const double q0p = side(p0, p1, q0), q1p = side(p0, p1, q1), p0q = side(q0, q1, p0),
                 p1q = side(q0, q1, p1);
    if (!((q0p < 0) != (q1p < 0) && q0p != 0 && q1p != 0 && (p0q < 0) != (p1q < 0) && p0q != 0 && p1q != 0))
        return 0;
    return std::fmin(std::fmin(std::fabs(q0p), std::fabs(q1p)) / lp,
                     std::fmin(std::fabs(p0q), std::fabs(p1q)) / lq);
}

struct Legs {
    unsigned runs = 0, through = 0; // searches or walks checked; those with a leg through a wall beyond the
                                    // tolerance
    double worst = 0;               // the deepest reach
    std::string first;              // the first leg through a wall
};

// Checks the legs from `from` through points against every wall of the plane.
void CheckLegs(const PathTestPlane& plane, double tolerance, MapPoint from,
               const std::vector<MapPoint>& points, const char* what, unsigned index, Legs* legs) {
    Point previous = {from.x, from.y};
    ++legs->runs;
    bool through = false;
    // Why the walls' boxes once a path: each leg is held against every wall, and the box test alone
    // rules out nearly all of them.
    struct Box {
        double x0, x1, y0, y1;
    };
    std::vector<Box> boxes;
    boxes.reserve(plane.segments.size());
    for (const PathSegment& s : plane.segments)
        boxes.push_back({std::fmin(s.start.x, s.end.x), std::fmax(s.start.x, s.end.x),
                         std::fmin(s.start.y, s.end.y), std::fmax(s.start.y, s.end.y)});
    for (const MapPoint& p : points) {
        const Point next = {p.x, p.y};
        double deepest = 0;
        const PathSegment* wall = nullptr;
        const Box leg = {std::fmin(previous.x, next.x), std::fmax(previous.x, next.x),
                         std::fmin(previous.y, next.y), std::fmax(previous.y, next.y)};
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.x1 < leg.x0 || b.x0 > leg.x1 || b.y1 < leg.y0 || b.y0 > leg.y1) continue;
            const PathSegment& s = plane.segments[i];
            const double reach = Reach(previous, next, {s.start.x, s.start.y}, {s.end.x, s.end.y});
            if (reach > deepest) deepest = reach, wall = &s;
        }
        legs->worst = std::fmax(legs->worst, deepest);
        if (deepest > tolerance && !through) {
            through = true;
            if (!legs->through++) {
                char text[256];
                snprintf(text, sizeof text,
                         "%s %u: leg %.9g,%.9g - %.9g,%.9g reaches %.4g through %.9g,%.9g - %.9g,%.9g", what,
                         index, previous.x, previous.y, next.x, next.y, deepest, wall->start.x, wall->start.y,
                         wall->end.x, wall->end.y);
                legs->first = text;
            }
        }
        previous = next;
    }
}

TEST(PathShiftedMaze, SearchesAndWalksPassNoWallCorner) {
    // Between cell centres a leg may touch a wall only within the rounding of the stored corners: they are
    // f32, and a leg through two of them may stray from the f64 walls by a few units in the last place of
    // the largest coordinate (8 of them allowed: 0.002 at 2,400). From any point the allowance is the
    // builder's 0.01: the point-location graph stores wall ends on the 0.01 grid, so a point that close to a
    // wall may be located on its far side, and the way starts or ends there. 0.04 across a corner or 0.4
    // past a wall is a fault either way.
    const struct {
        unsigned cells;
        double cell;
        uint32_t seed;
    } mazes[] = {{12, 100, 1}, {24, 100, 2}, {12, 10, 3}, {24, 10, 4},
                 {24, 10, 5},  {12, 5, 6},   {24, 5, 7},  {24, 5, 8}};
    for (const auto& m : mazes) {
        SCOPED_TRACE(testing::Message() << m.cells << " cells of " << m.cell << ", seed " << m.seed);
        const PathTestPlane plane = PathTestMaze(m.cells, m.cell, m.seed);
        const PathTestState path = PathTestBuild({plane});
        ASSERT_TRUE(path);
        const double size = m.cells * m.cell;
        std::mt19937 random(m.seed);
        std::uniform_int_distribution<unsigned> cellOf(0, m.cells - 1);
        std::uniform_real_distribution<float> anywhere(0, float(size)), angle(0, 6.2831853f),
            length(0, float(size));
        const auto centre = [&] {
            return PathTestPoint(float((cellOf(random) + 0.5) * m.cell),
                                 float((cellOf(random) + 0.5) * m.cell));
        };
        // A point where it is located (not snapped onto a trapezoid).
        const auto onThePlane = [&] {
            for (;;) {
                const MapPoint p = PathTestPoint(anywhere(random), anywhere(random));
                MapPoint located;
                if (PathLocatePoint(path.get(), p, &located) && located.x == p.x && located.y == p.y)
                    return p;
            }
        };
        const struct {
            const char* name;
            bool centres;
            unsigned runs;
            double tolerance;
        } kinds[] = {{"cell centres", true, 300, 8 * std::ldexp(1.0, std::ilogb(size) - 23)},
                     {"any points", false, 100, 0.01}};
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.name);
            Legs searches, walks;
            for (unsigned i = 0; i < k.runs; ++i) {
                const MapPoint from = k.centres ? centre() : onThePlane(),
                               to = k.centres ? centre() : onThePlane();
                MapPoint points[1024];
                unsigned count = 0;
                PathFindPath(path.get(), from, to, 1e6f, 1024, &count, points);
                // A perfect maze has a way between any two cells.
                ASSERT_GT(count, 0u) << "search " << i;
                EXPECT_EQ(points[count - 1].x, to.x) << "search " << i;
                EXPECT_EQ(points[count - 1].y, to.y) << "search " << i;
                CheckLegs(plane, k.tolerance, from, {points, points + count}, "search", i, &searches);

                const float a = angle(random);
                if (!PathWalkDirection(path.get(), from, {std::cos(a), std::sin(a)}, length(random), i % 2,
                                       64, &count, points))
                    continue;
                CheckLegs(plane, k.tolerance, from, {points, points + count}, "walk", i, &walks);
            }
            printf(
                "[ figures  ] %u cells of %g, seed %u, %s: searches %u of %u through (worst %.3g), walks %u "
                "of %u (worst %.3g), tolerance %.3g\n",
                m.cells, m.cell, m.seed, k.name, searches.through, searches.runs, searches.worst,
                walks.through, walks.runs, walks.worst, k.tolerance);
            EXPECT_EQ(searches.through, 0u) << searches.first;
            EXPECT_EQ(walks.through, 0u) << walks.first;
            EXPECT_GT(walks.runs, k.runs * 2 / 3);
        }
    }
}

} // namespace
