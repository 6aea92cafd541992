// PathHorizontalWallTest.cpp: exactly horizontal walls on built planes. Searches, their smoothing, the
// straight fall-back walk and sliding walks must go round such a wall's ends or through the gap between
// two of them, points on the wall's line are located and walked from, and in an axis-aligned maze no
// search or walk passes through a wall.
#include "Engine/Map/Path/PathLocate.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct Wall {
    double ax, ay, bx, by;
};

// A room 0..1000 square with the walls, seeded at (100, 100).
PathTestPlane RoomWith(const std::vector<Wall>& walls) {
    PathTestPlane plane = PathTestRoomPlane(1000);
    for (const Wall& w : walls) plane.segments.push_back(PathTestSeg(w.ax, w.ay, w.bx, w.by));
    return plane;
}

std::vector<MapPoint> FindRoute(const PathState* path, MapPoint from, MapPoint to, float maxDistance = 1e6f) {
    MapPoint points[64];
    unsigned count = 0;
    PathFindPath(path, from, to, maxDistance, 64, &count, points);
    return {points, points + count};
}

std::vector<MapPoint> Walk(const PathState* path, MapPoint from, MathVec2 direction, float distance,
                           unsigned stop, unsigned* ok = nullptr) {
    MapPoint points[64];
    unsigned count = 0;
    const unsigned result = PathWalkDirection(path, from, direction, distance, stop, 64, &count, points);
    if (ok) *ok = result;
    return {points, points + count};
}

// Every leg from `from` through the points crosses no segment of the plane.
void ExpectNoLegCrossesAWall(const PathTestPlane& plane, MapPoint from, const std::vector<MapPoint>& points) {
    MathVec2 previous = {from.x, from.y};
    for (const MapPoint& p : points) {
        for (const PathSegment& s : plane.segments)
            EXPECT_FALSE(PathTestCrosses(previous, {p.x, p.y}, {float(s.start.x), float(s.start.y)},
                                         {float(s.end.x), float(s.end.y)}))
                << "leg " << previous.x << "," << previous.y << " - " << p.x << "," << p.y << " crosses "
                << s.start.x << "," << s.start.y << " - " << s.end.x << "," << s.end.y;
        previous = {p.x, p.y};
    }
}

void ExpectCorners(const std::vector<MapPoint>& points, const std::vector<MathVec2>& expected) {
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 0.05) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 0.05) << i;
        EXPECT_NE(points[i].trapezoid, 0u) << i;
    }
}

// The distance from a point to the trapezoid it names (0 inside or on its outline; a zero-height trapezoid
// is the stretch of its line that its two edges cover).
double OutsideItsTrapezoid(const PathState* path, const MapPoint& p) {
    const PathMap& map = path->staticData->map[p.plane];
    const PathTrapezoid& t = map.trapezoids[p.trapezoid - 1 - map.trapezoids[0].id];
    auto segment = [&](double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double u = len2 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        return std::hypot(p.x - ax - u * dx, p.y - ay - u * dy);
    };
    if (p.y > t.yBottom && p.y < t.yTop) {
        const double f = (p.y - t.yBottom) / (double(t.yTop) - t.yBottom);
        if (p.x >= t.xBottomLeft + f * (double(t.xTopLeft) - t.xBottomLeft) &&
            p.x <= t.xBottomRight + f * (double(t.xTopRight) - t.xBottomRight))
            return 0;
    }
    return std::fmin(std::fmin(segment(t.xTopLeft, t.yTop, t.xTopRight, t.yTop),
                               segment(t.xTopRight, t.yTop, t.xBottomRight, t.yBottom)),
                     std::fmin(segment(t.xBottomRight, t.yBottom, t.xBottomLeft, t.yBottom),
                               segment(t.xBottomLeft, t.yBottom, t.xTopLeft, t.yTop)));
}

float Length(MapPoint from, const std::vector<MapPoint>& points) {
    float length = 0;
    for (const MapPoint& p : points) {
        length += std::hypot(p.x - from.x, p.y - from.y);
        from = p;
    }
    return length;
}

struct RoomCase {
    const char* name;
    std::vector<Wall> walls;
    MapPoint from, to;
    std::vector<MathVec2> path; // the corners and the goal
    float wallY;                // where the straight way meets the first wall
};

std::vector<RoomCase> RoomCases() {
    return {
        {"free-standing wall, round its nearer end",
         {{200, 500, 800, 500}},
         PathTestPoint(450, 400),
         PathTestPoint(450, 600),
         {{200, 500}, {450, 600}},
         500},
        {"the same from above",
         {{200, 500, 800, 500}},
         PathTestPoint(650, 600),
         PathTestPoint(650, 400),
         {{800, 500}, {650, 400}},
         500},
        {"wall from the west wall, round its free end",
         {{0, 500, 800, 500}},
         PathTestPoint(100, 400),
         PathTestPoint(100, 600),
         {{800, 500}, {100, 600}},
         500},
        {"wall from the east wall, round its free end",
         {{200, 500, 1000, 500}},
         PathTestPoint(900, 600),
         PathTestPoint(900, 400),
         {{200, 500}, {900, 400}},
         500},
        {"two collinear walls, through the gap",
         {{0, 500, 400, 500}, {600, 500, 1000, 500}},
         PathTestPoint(100, 400),
         PathTestPoint(100, 600),
         {{400, 500}, {100, 600}},
         500},
        {"two walls from opposite sides, a zigzag",
         {{0, 300, 700, 300}, {300, 700, 1000, 700}},
         PathTestPoint(500, 100),
         PathTestPoint(500, 900),
         {{700, 300}, {300, 700}, {500, 900}},
         300},
    };
}

TEST(PathHorizontalWall, SearchesWalksAndTheFallBackRespectTheWall) {
    for (const RoomCase& c : RoomCases()) {
        SCOPED_TRACE(c.name);
        const PathTestPlane plane = RoomWith(c.walls);
        const PathTestState path = PathTestBuild({plane});
        ASSERT_TRUE(path);

        const std::vector<MapPoint> found = FindRoute(path.get(), c.from, c.to);
        ExpectCorners(found, c.path);
        ExpectNoLegCrossesAWall(plane, c.from, found);

        // Just long enough to reach the wall, too short for the way round: the straight walk of the
        // fall-back stops on the wall.
        const float straight = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y);
        const std::vector<MapPoint> blocked =
            FindRoute(path.get(), c.from, c.to, std::fabs(c.wallY - c.from.y) + 1);
        ASSERT_EQ(blocked.size(), 1u);
        EXPECT_NEAR(blocked[0].y, c.wallY, 0.01);

        // Walking straight at the goal: stopped by the wall, or sliding along it and round its end, never
        // through it.
        MathVec2 direction = {c.to.x - c.from.x, c.to.y - c.from.y};
        MathNormalize(&direction);
        unsigned ok = 0;
        const std::vector<MapPoint> stopped = Walk(path.get(), c.from, direction, straight, 1, &ok);
        EXPECT_EQ(ok, 1u);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_NEAR(stopped[0].y, c.wallY, 0.01);
        const std::vector<MapPoint> slid = Walk(path.get(), c.from, direction, 2 * straight + 1000, 0, &ok);
        EXPECT_EQ(ok, 1u);
        ASSERT_FALSE(slid.empty());
        ExpectNoLegCrossesAWall(plane, c.from, slid);
        // The search's way back is as long as the way there.
        const std::vector<MapPoint> back = FindRoute(path.get(), c.to, c.from);
        ExpectNoLegCrossesAWall(plane, c.to, back);
        EXPECT_NEAR(Length(c.to, back), Length(c.from, found), 0.1);
    }
}

TEST(PathHorizontalWall, PointsOnTheWallsLineAreLocatedAndLeaveOnlyWhereItIsOpen) {
    const PathTestPlane plane = RoomWith({{200, 500, 800, 500}});
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    struct Case {
        const char* name;
        MapPoint from;
        MathVec2 direction;
        float walked; // how far a walk of 100 gets before a wall stops it
    } cases[] = {
        {"beside the wall, up", PathTestPoint(100, 500), {0, 1}, 100},
        {"beside the wall, down", PathTestPoint(100, 500), {0, -1}, 100},
        {"beside the other end, down", PathTestPoint(900, 500), {0, -1}, 100},
        // A point on the wall stands on its lower face: the descent's tie on a wall's line takes the side
        // right of the wall, which runs west.
        {"on the wall, up", PathTestPoint(500, 500), {0, 1}, 0},
        {"on the wall, down", PathTestPoint(500, 500), {0, -1}, 100},
        {"on the wall's end, down", PathTestPoint(800, 500), {0, -1}, 100},
        {"along the line through the wall", PathTestPoint(100, 500), {1, 0}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapPoint located;
        ASSERT_TRUE(PathLocatePoint(path.get(), c.from, &located));
        EXPECT_EQ(located.x, c.from.x);
        EXPECT_EQ(located.y, c.from.y);
        unsigned ok = 0;
        const std::vector<MapPoint> points = Walk(path.get(), c.from, c.direction, 100, 1, &ok);
        EXPECT_EQ(ok, 1u);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(std::hypot(points[0].x - c.from.x, points[0].y - c.from.y), c.walked, 0.01);
        ExpectNoLegCrossesAWall(plane, c.from, points);
    }
    // From the wall's lower face up to the far side: round an end, 300 along the wall and then up.
    const MapPoint on = PathTestPoint(500, 500), above = PathTestPoint(500, 600);
    const std::vector<MapPoint> found = FindRoute(path.get(), on, above);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(std::fabs(found[0].x - 500), 300, 0.05);
    EXPECT_NEAR(found[0].y, 500, 0.05);
    ExpectNoLegCrossesAWall(plane, on, found);
}

TEST(PathHorizontalWall, SlideWritesTheCornerWhereAWallMeetsAHorizontalWallsLine) {
    // A slanted wall rises to the east wall at (1000, 300), the height of a horizontal wall that ends 50
    // units short of it: the sides of the zero-height passage between them have no length.
    const PathTestPlane plane = RoomWith({{900, 200, 1000, 300}, {500, 300, 950, 300}});
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    MathVec2 direction = {1, 0.02f};
    MathNormalize(&direction);
    const MapPoint from = PathTestPoint(815, 228.5f);
    unsigned ok = 0;
    const std::vector<MapPoint> points = Walk(path.get(), from, direction, 2000, 0, &ok);
    EXPECT_EQ(ok, 1u);
    // On the slanted wall, up it to the corner, up the east wall into the corner with the ceiling.
    const float hit = (228.5f + 700 - 815 * 0.02f) / 0.98f;
    ExpectCorners(points, {{hit, hit - 700}, {1000, 300}, {1000, 1000}});
    ExpectNoLegCrossesAWall(plane, from, points);
}

TEST(PathHorizontalWall, HorizontalPortalCarriesSearchesAndWalksOntoTheDeckUnlessItIsBlocked) {
    // The ground: a room 0..3000 square around a closed block 1000..1200 x 1000..2000 whose south face is
    // the crossing onto plane 1, a deck over the block entered through its south end.
    PathTestPlane ground;
    PathTestRoom(&ground.segments, 0, 0, 3000, 3000);
    PathTestRoom(&ground.segments, 1000, 1000, 1200, 2000);
    ground.segments[4].portal = 0;
    ground.portals = {{0, 1, 7, 1, {0, 0}}};
    ground.seeds = {{100, 100, 0}};
    PathTestPlane deck;
    deck.map = 1;
    PathTestRoom(&deck.segments, 1000, 1000, 1200, 2000);
    deck.segments[0].portal = 0;
    deck.portals = {{1, 0, 7, 2, {0, 0}}};
    deck.seeds = {{1100, 1500, 1}};
    for (PathSegment& s : deck.segments) s.map = 1;
    const PathTestState path = PathTestBuild({ground, deck});
    ASSERT_TRUE(path);
    const MapPoint south = PathTestPoint(1100, 500), onDeck = PathTestPoint(1100, 1500, 1);

    std::vector<MapPoint> points = FindRoute(path.get(), south, onDeck);
    ExpectCorners(points, {{1100, 1000}, {1100, 1500}});
    for (const MapPoint& p : points) EXPECT_EQ(p.plane, 1u);
    points = FindRoute(path.get(), onDeck, south);
    ExpectCorners(points, {{1100, 1000}, {1100, 500}});
    for (const MapPoint& p : points) EXPECT_EQ(p.plane, 0u);
    points = Walk(path.get(), south, {0, 1}, 1000, 1);
    ExpectCorners(points, {{1100.5f, 1000}, {1101, 1500}});
    for (const MapPoint& p : points) EXPECT_EQ(p.plane, 1u);

    // Blocked, the deck's end is a wall: the walk stops on it, the search to the deck's far side goes round
    // the block on the ground.
    PathBlockMap(path.get(), 1);
    points = Walk(path.get(), south, {0, 1}, 1000, 1);
    ExpectCorners(points, {{1100.5f, 1000}});
    EXPECT_EQ(points[0].plane, 0u);
    points = FindRoute(path.get(), south, PathTestPoint(1100, 2500));
    ExpectCorners(points, {{1000, 1000}, {1000, 2000}, {1100, 2500}});
    for (const MapPoint& p : points) EXPECT_EQ(p.plane, 0u);
}

// An axis-aligned maze: the jittered maze of the test maps with its corners put back on the grid (the
// jitter is under a tenth of a cell).
PathTestPlane AxisMaze(unsigned cells, double cell, uint32_t seed) {
    PathTestPlane plane = PathTestMaze(cells, cell, seed);
    auto snap = [cell](double v) { return std::round(v / cell) * cell; };
    for (PathSegment& s : plane.segments)
        s = PathTestSeg(snap(s.start.x), snap(s.start.y), snap(s.end.x), snap(s.end.y));
    return plane;
}

// A room of cells x cells squares of side cell with a free-standing horizontal or vertical wall inside most
// cells, so that every part of the room stays reachable.
PathTestPlane AxisScatter(unsigned cells, double cell, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0.15, 0.85);
    PathTestPlane plane;
    PathTestRoom(&plane.segments, 0, 0, cells * cell, cells * cell);
    for (unsigned y = 0; y < cells; ++y)
        for (unsigned x = 0; x < cells; ++x) {
            const unsigned kind = random() % 3;
            const double a = at(random), b = at(random), c = at(random);
            if (kind == 0 || a == b) continue;
            if (kind == 1)
                plane.segments.push_back(
                    PathTestSeg((x + a) * cell, (y + c) * cell, (x + b) * cell, (y + c) * cell));
            else
                plane.segments.push_back(
                    PathTestSeg((x + c) * cell, (y + a) * cell, (x + c) * cell, (y + b) * cell));
        }
    plane.seeds = {{cell * 0.05, cell * 0.05, 0}};
    return plane;
}

TEST(PathHorizontalWall, AxisAlignedMapsSearchesAndWalksPassNoWall) {
    struct Map {
        const char* name;
        PathTestPlane plane;
        float size;
        unsigned corners; // searches that turn at least once
    } maps[] = {{"maze", AxisMaze(8, 250, 9), 2000, 400},
                {"free-standing walls", AxisScatter(10, 200, 4), 2000, 150}};
    for (const Map& m : maps) {
        SCOPED_TRACE(m.name);
        const PathTestState path = PathTestBuild({m.plane});
        ASSERT_TRUE(path);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(1, m.size - 1), angle(0, 6.2831853f),
            length(0, 1500);
        unsigned searches = 0, corners = 0, walks = 0;
        for (unsigned i = 0; i < 600; ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i);
            const MapPoint from = PathTestPoint(coordinate(random), coordinate(random));
            const MapPoint to = PathTestPoint(coordinate(random), coordinate(random));
            MapPoint a, b;
            if (!PathLocatePoint(path.get(), from, &a) || !PathLocatePoint(path.get(), to, &b)) continue;
            // Every part of the room is reachable, so every search reaches its goal.
            const std::vector<MapPoint> found = FindRoute(path.get(), from, to);
            ++searches;
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found.back().x, to.x);
            EXPECT_EQ(found.back().y, to.y);
            corners += found.size() > 1;
            ExpectNoLegCrossesAWall(m.plane, from, found);
            for (const MapPoint& p : found)
                EXPECT_LT(OutsideItsTrapezoid(path.get(), p), 0.01) << p.x << ", " << p.y;
            const float a2 = angle(random);
            unsigned ok = 0;
            const std::vector<MapPoint> walked =
                Walk(path.get(), from, {std::cos(a2), std::sin(a2)}, length(random), i % 2, &ok);
            if (!ok) continue;
            ++walks;
            ExpectNoLegCrossesAWall(m.plane, from, walked);
            for (const MapPoint& p : walked) {
                ASSERT_NE(p.trapezoid, 0u);
                EXPECT_LT(OutsideItsTrapezoid(path.get(), p), 0.01) << p.x << ", " << p.y;
            }
        }
        EXPECT_GT(searches, 500u);
        EXPECT_GT(corners, m.corners);
        EXPECT_GT(walks, 500u);
    }
}

// A room of cells x cells squares with walls along the grid lines between random grid points: walls meet
// in T-junctions, cross, run along the room's border and overlap each other in part on one line.
PathTestPlane RectilinearPlan(unsigned cells, double cell, unsigned walls, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> at(0, int(cells) - 1), length(1, int(cells) / 2);
    PathTestPlane plane;
    PathTestRoom(&plane.segments, 0, 0, cells * cell, cells * cell);
    for (unsigned i = 0; i < walls; ++i) {
        const int x = at(random), y = at(random), l = length(random);
        const double ex = std::min(x + l, int(cells)) * cell, ey = std::min(y + l, int(cells)) * cell;
        if (random() % 2)
            plane.segments.push_back(PathTestSeg(x * cell, y * cell, ex, y * cell));
        else
            plane.segments.push_back(PathTestSeg(x * cell, y * cell, x * cell, ey));
    }
    plane.seeds = {{cell / 2, cell / 2, 0}};
    return plane;
}

// Random searches on a built plane: none of their legs crosses a wall. Returns how many found a way.
unsigned SearchesPassNoWall(const PathTestPlane& plane, const PathState* path, float size, uint32_t seed,
                            unsigned searches) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0.5f, size - 0.5f);
    unsigned found = 0;
    for (unsigned i = 0; i < searches; ++i) {
        const MapPoint from = PathTestPoint(coordinate(random), coordinate(random));
        const MapPoint to = PathTestPoint(coordinate(random), coordinate(random));
        // Points in closed-off parts of the plane are located on a nearby kept trapezoid: left out.
        MapPoint a, b;
        if (!PathLocatePoint(path, from, &a) || !PathLocatePoint(path, to, &b)) continue;
        if (a.x != from.x || a.y != from.y || b.x != to.x || b.y != to.y) continue;
        const std::vector<MapPoint> points = FindRoute(path, from, to);
        found += !points.empty();
        ExpectNoLegCrossesAWall(plane, from, points);
    }
    return found;
}

TEST(PathHorizontalWall, RandomRectilinearPlansBuildAndSearchesPassNoWall) {
    // Many of these plans used to fail to build: a wall overlapping an earlier one in part after a junction.
    unsigned found = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "plan " << seed);
        const PathTestPlane plane = RectilinearPlan(10, 100, 24, seed);
        const PathTestState path = PathTestBuild({plane});
        ASSERT_TRUE(path);
        found += SearchesPassNoWall(plane, path.get(), 1000, seed, 10);
    }
    EXPECT_GT(found, 600u);
}

} // namespace
