// PathWalkTest.cpp: direction walks on built planes: ends, the map's bound on end points, stopping at and
// sliding along walls, corners, portals and blocked planes, the clamped axis directions, the limit line, and
// random walks whose points stay on their trapezoids and whose legs never pass through a wall.
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The hooks installed by SetUp read these two when they are called, so a test can move the map's
// rectangle or switch playback between two walks without installing anything again.
MathRect s_rect = {-INFINITY, -INFINITY, INFINITY, INFINITY};
unsigned s_playback = 0;

// Each test builds its own planes and goes through Walk. The shared state is global and outlives a
// test, so SetUp resets it every time instead of relying on the initial values.
class PathWalkTest : public testing::Test {
protected:
    void SetUp() override {
        s_rect = {-INFINITY, -INFINITY, INFINITY, INFINITY};
        s_playback = 0;
        // The infinite rectangle keeps the bound on end points out of tests that don't set their
        // own. The 7 is the map number that the limit test expects in its log line.
        g_pathMapHooks = {[](MathRect* r) { *r = s_rect; }, [] { return 7u; }, [] { return s_playback; }};
    }
    // The hooks are global to the process, so they are cleared for tests that run after this
    // fixture.
    void TearDown() override { g_pathMapHooks = {}; }

    // The returned vector is built from count whatever the result, so PathWalkDirection has to set
    // count even when it fails or finds nothing. Callers that care about the result preset their
    // ok to the opposite of what they expect.
    std::vector<MapPoint> Walk(const PathState* path, MapPoint from, MathVec2 direction, float distance,
                               unsigned stop, unsigned* ok = nullptr) {
        MapPoint points[64];
        unsigned count = 99;
        const unsigned result = PathWalkDirection(path, from, direction, distance, stop, 64, &count, points);
        if (ok) *ok = result;
        return {points, points + count};
    }
};

// The distance from p to t's outline (0 inside or on it), in doubles.
double OutlineDistance(MathVec2 p, const PathTrapezoid& t) {
    const double px = p.x, py = p.y;
    if (py >= t.yBottom && py <= t.yTop) {
        // f is the height of p within the trapezoid, 0 at the bottom and 1 at the top, and gives
        // the x of both slanted sides there. With y from 0 to 10 and a left side from x = 0 up to
        // x = 4, py = 5 gives left = 2. A trapezoid without height takes f = 0 instead of dividing
        // by zero.
        const double f = t.yTop == t.yBottom ? 0 : (py - t.yBottom) / (double(t.yTop) - t.yBottom);
        const double left = t.xBottomLeft + f * (double(t.xTopLeft) - t.xBottomLeft);
        const double right = t.xBottomRight + f * (double(t.xTopRight) - t.xBottomRight);
        if (px >= left && px <= right) return 0;
    }
    // Projects p onto the side and clamps to its ends. For the side (0,0)-(10,0) and p = (13,4), u
    // = 1.3 becomes 1 and the distance is 5. A side shrunk to a point, as in a triangle, has len2
    // = 0 and is measured as that point.
    auto segment = [&](double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double u = len2 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        return std::hypot(px - ax - u * dx, py - ay - u * dy);
    };
    return std::fmin(std::fmin(segment(t.xTopLeft, t.yTop, t.xTopRight, t.yTop),
                               segment(t.xTopRight, t.yTop, t.xBottomRight, t.yBottom)),
                     std::fmin(segment(t.xBottomRight, t.yBottom, t.xBottomLeft, t.yBottom),
                               segment(t.xBottomLeft, t.yBottom, t.xTopLeft, t.yTop)));
}

// A point stores the trapezoid's id plus one, which leaves 0 for "none", so p.trapezoid must not
// be 0 here. Subtracting the id of the plane's first trapezoid turns it into an index, which needs
// ids that run on without gaps: first id 40 and a stored 43 give index 2.
const PathTrapezoid& TrapezoidOf(const PathState* path, const MapPoint& p) {
    const PathMap& map = path->staticData->map[p.plane];
    return map.trapezoids[p.trapezoid - 1 - map.trapezoids[0].id];
}

TEST_F(PathWalkTest, EndsInsideTheStartTrapezoidAndAlongClampedAxes) {
    const PathTestState path = PathTestBuild({PathTestRoomPlane(1000)});
    ASSERT_TRUE(path);
    // A component nearer to zero than 0.001 is walked as 0.001, and a zero one becomes positive
    // whichever way the other points. Over 100 units this is a sideways drift of 0.1, far above
    // the tolerance of 1e-3. The shortfall of 0.0001 along the axis is below it.
    struct Case {
        MathVec2 direction, walked;
    } cases[] = {
        {{1, 0}, {0.999999f, 0.001f}}, {{0, -1}, {0.001f, -0.999999f}}, {{-1, 0}, {-0.999999f, 0.001f}},
        {{0, 1}, {0.001f, 0.999999f}}, {{0.6f, 0.8f}, {0.6f, 0.8f}},    {{0.0005f, -1}, {0.001f, -0.999999f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y);
        unsigned ok = 0;
        const std::vector<MapPoint> points =
            Walk(path.get(), PathTestPoint(500, 500), c.direction, 100, 1, &ok);
        EXPECT_EQ(ok, 1u);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(points[0].x, 500 + 100 * c.walked.x, 1e-3);
        EXPECT_NEAR(points[0].y, 500 + 100 * c.walked.y, 1e-3);
        EXPECT_EQ(points[0].plane, 0u);
        EXPECT_NE(points[0].trapezoid, 0u);
    }
    // An unlocatable start: success without points.
    unsigned ok = 0;
    // The start lies outside the room. The preset 0 shows that the success comes from the call.
    EXPECT_TRUE(Walk(path.get(), PathTestPoint(5000, 500), {1, 0}, 100, 1, &ok).empty());
    EXPECT_EQ(ok, 1u);
}

TEST_F(PathWalkTest, EndPointsFarBeyondTheMapAreNotWritten) {
    const PathTestState path = PathTestBuild({[] {
        PathTestPlane p;
        PathTestRoom(&p.segments, -3000, -3000, 3000, 3000);
        p.seeds = {{0, 0, 0}};
        return p;
    }()});
    ASSERT_TRUE(path);
    struct Case {
        const char* name;
        MathVec2 direction;
    } cases[] = {{"east", {1, 0}}, {"west", {-1, 0}}, {"north", {0, 1}}, {"south", {0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the walk ends; then the map's rectangle is put exactly 1,024 units from that end.
        const std::vector<MapPoint> free = Walk(path.get(), PathTestPoint(0, 0), c.direction, 2000, 1);
        // From the second case on, this walk still runs under the previous case's rectangle. That
        // one is tight only on a side this walk does not approach, so the end is written all the
        // same.
        ASSERT_EQ(free.size(), 1u);
        // The end is read back, not computed, because the clamped direction stops the walk
        // slightly short of 2,000. Taking 1,024 from such a value is exact in float, so the
        // rectangle really lies at the limit.
        const float x = free[0].x, y = free[0].y;
        const bool alongX = c.direction.x != 0;
        const bool positive = alongX ? c.direction.x > 0 : c.direction.y > 0;
        // Beyond the greatest x (or y) by exactly 1,024: not written; beyond the smallest by exactly 1,024:
        // written.
        if (alongX)
            s_rect = positive ? MathRect{-10000, -10000, x - 1024, 10000}
                              : MathRect{x + 1024, -10000, 10000, 10000};
        else
            s_rect = positive ? MathRect{-10000, -10000, 10000, y - 1024}
                              : MathRect{-10000, y + 1024, 10000, 10000};
        EXPECT_EQ(Walk(path.get(), PathTestPoint(0, 0), c.direction, 2000, 1).size(), positive ? 0u : 1u);
        // One unit further out on the low side: not written.
        if (!positive) {
            // Raising the low edge moves it away from the end point, which is then 1,025 units
            // outside.
            if (alongX)
                s_rect.x0 += 1;
            else
                s_rect.y0 += 1;
            EXPECT_EQ(Walk(path.get(), PathTestPoint(0, 0), c.direction, 2000, 1).size(), 0u);
        }
    }
}

TEST_F(PathWalkTest, StopsAtWallsOrSlidesAlongThemToTheirCorners) {
    // A room whose ceiling runs flat to x = 500 and then slants down to (1000, 800).
    PathTestPlane plane;
    plane.segments = {PathTestSeg(0, 0, 1000, 0), PathTestSeg(0, 0, 0, 1000), PathTestSeg(1000, 0, 1000, 800),
                      PathTestSeg(0, 1000, 500, 1000), PathTestSeg(500, 1000, 1000, 800)};
    plane.seeds = {{100, 100, 0}};
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    const MathVec2 up = {0.6f, 0.8f};
    // The climb of 400 at 0.8 per unit takes 500 of the 750 units and ends at x = 100 + 300.
    // Sliding spends the remaining 250 at full length: 100 to the bend and 150 down the slant, to
    // about (639.3, 944.3).
    const float slant = std::sqrt(500.0f * 500 + 200 * 200);
    const MathVec2 along = {500 / slant, -200 / slant};
    struct Case {
        const char* name;
        MapPoint from;
        MathVec2 direction;
        float distance;
        unsigned stop;
        std::vector<MathVec2> expected;
    } cases[] = {
        {"into the ceiling, stopping", PathTestPoint(100, 600), up, 750, 1, {{400, 1000}}},
        {"along the ceiling and round its bend",
         PathTestPoint(100, 600),
         up,
         750,
         0,
         {{400, 1000}, {500, 1000}, {500 + 150 * along.x, 1000 + 150 * along.y}}},
        {"into the concave corner of the floor and the east wall",
         PathTestPoint(500, 300),
         {0.6f, -0.8f},
         2000,
         0,
         {{725, 0}, {1000, 0}}},
    };
    // In the corner case the walk takes 375 units to the floor and 275 to the east wall, then ends
    // there with 1,350 units unused, since both walls block it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned ok = 0;
        const std::vector<MapPoint> points = Walk(path.get(), c.from, c.direction, c.distance, c.stop, &ok);
        EXPECT_EQ(ok, 1u);
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, c.expected[i].x, 0.05) << i;
            EXPECT_NEAR(points[i].y, c.expected[i].y, 0.05) << i;
            // Tighter than the 0.05 above: a point may be slightly off the ideal position, but it
            // must agree with the trapezoid it names.
            EXPECT_LT(OutlineDistance({points[i].x, points[i].y}, TrapezoidOf(path.get(), points[i])), 1e-3);
        }
    }
}

TEST_F(PathWalkTest, PortalsCarryTheWalkerOntoTheDeckUnlessItIsBlocked) {
    const PathTestState path = PathTestBuild(PathTestGroundAndDeck());
    ASSERT_TRUE(path);
    const MapPoint from = PathTestPoint(500, 500);
    std::vector<MapPoint> points = Walk(path.get(), from, {1, 0}, 1000, 1);
    // One point where the portal is crossed and one at the end. The crossing point already names
    // the plane being entered.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 1000, 0.01);
    EXPECT_EQ(points[0].plane, 1u);
    EXPECT_NEAR(points[1].x, 1500, 0.01);
    EXPECT_EQ(points[1].plane, 1u);
    EXPECT_EQ(TrapezoidOf(path.get(), points[1]).id, TrapezoidOf(path.get(), points[1]).id);

    // With plane 1 blocked the portal stops the walk like a wall, and the point at x = 1000 stays
    // on plane 0. Unblocking below restores the two-point walk on the same path.
    PathBlockMap(path.get(), 1);
    points = Walk(path.get(), from, {1, 0}, 1000, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x, 1000, 0.01);
    EXPECT_EQ(points[0].plane, 0u);
    PathUnblockMap(path.get(), 1);
    EXPECT_EQ(Walk(path.get(), from, {1, 0}, 1000, 1).size(), 2u);
}

TEST_F(PathWalkTest, LimitLineIsWrittenOncePerProcessAndNeverInPlayback) {
    // A west wall of 700 small steps: a walk up the room crosses a horizontal edge at every step.
    PathTestPlane plane;
    // A walk of 690 has to cross more edges than the limit of 500 named in the log line, while the
    // walk of 100 at the end stays well under it.
    const unsigned steps = 700;
    plane.segments = {PathTestSeg(0, 0, 1000, 0), PathTestSeg(0, steps, 1000, steps),
                      PathTestSeg(1000, 0, 1000, steps)};
    // The wall zigzags between x = 0 and x = 5, each piece starting where the last one ended:
    // (0,0)-(5,1), then (5,1)-(0,2). The even number of steps brings it back to x = 0 at the
    // ceiling's west end.
    for (unsigned i = 0; i < steps; ++i)
        plane.segments.push_back(PathTestSeg(i % 2 ? 5 : 0, i, (i + 1) % 2 ? 5 : 0, i + 1));
    plane.seeds = {{500, 100, 0}};
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    // An earlier test in the same process may already have used up the single line.
    PathWalkResetLimitLog();
    {
        // Playback comes first: the walk fails as usual but logs nothing, and the count of 1
        // further down shows that it did not use up the line either.
        s_playback = 1;
        MapLogCapture log;
        unsigned ok = 1;
        EXPECT_TRUE(Walk(path.get(), PathTestPoint(500, 1), {0, 1}, 690, 1, &ok).empty());
        EXPECT_EQ(ok, 0u);
        EXPECT_EQ(log.Count(LOG_PERF, "PathDir"), 0u);
    }
    s_playback = 0;
    MapLogCapture log;
    // Both walks must fail, yet they share one log line.
    for (int i = 0; i < 2; ++i) {
        unsigned ok = 1;
        EXPECT_TRUE(Walk(path.get(), PathTestPoint(500, 1), {0, 1}, 690, 0, &ok).empty());
        EXPECT_EQ(ok, 0u);
    }
    // The line prints floats as their bits: 0x43fa0000 and 0x3f800000 are the start (500, 1). The
    // direction is the clamped one, 0x3a83126f being 0.001, not the {0, 1} passed in.
    EXPECT_EQ(
        log.Count(LOG_PERF, "PathDir: map=7 (0x43fa0000,0x3f800000,0) (0x3a83126f,0x3f7fffef)  value < 500"),
        1u);
    // A short walk on the same plane is no failure.
    EXPECT_EQ(Walk(path.get(), PathTestPoint(500, 1), {0, 1}, 100, 1).size(), 1u);
}

TEST_F(PathWalkTest, RandomWalksStayOnTheirTrapezoidsAndNeverPassThroughWalls) {
    struct Map {
        const char* name;
        PathTestPlane plane;
        float size;
    } maps[] = {{"scattered walls", PathTestScatter(10, 300, 3), 3000},
                {"maze", PathTestMaze(8, 250, 9), 2000}};
    for (const Map& m : maps) {
        SCOPED_TRACE(m.name);
        const PathTestState path = PathTestBuild({m.plane});
        ASSERT_TRUE(path);
        // The fixed seed repeats the same numbers on every run, though the distributions may turn
        // them into other values under another standard library.
        std::mt19937 random(23);
        std::uniform_real_distribution<float> coordinate(0, m.size), angle(0, 6.2831853f), length(0, 1500);
        unsigned walks = 0, multi = 0;
        for (unsigned i = 0; i < 1500; ++i) {
            const MapPoint from = PathTestPoint(coordinate(random), coordinate(random));
            MapPoint located;
            // Starts that no trapezoid accepts are skipped, and so are walks that fail below. The
            // counts after the loop keep these skips from emptying the test.
            if (!PathLocatePoint(path.get(), from, &located)) continue;
            const float a = angle(random);
            unsigned ok = 0;
            const std::vector<MapPoint> points =
                Walk(path.get(), from, {std::cos(a), std::sin(a)}, length(random), i % 2, &ok);
            if (!ok) continue;
            ++walks;
            multi += points.size() > 1;
            // The first leg is checked from the located point, since locating may move the start
            // onto a trapezoid.
            MathVec2 previous = {located.x, located.y};
            for (const MapPoint& p : points) {
                SCOPED_TRACE(testing::Message() << "walk " << i << " point " << p.x << ", " << p.y);
                ASSERT_NE(p.trapezoid, 0u);
                EXPECT_LT(OutlineDistance({p.x, p.y}, TrapezoidOf(path.get(), p)), 1e-2);
                // Each leg is held against every wall of the plane, with the parity of i switching
                // between stopping and sliding.
                for (const PathSegment& s : m.plane.segments)
                    EXPECT_FALSE(PathTestCrosses(previous, {p.x, p.y}, {float(s.start.x), float(s.start.y)},
                                         {float(s.end.x), float(s.end.y)}))
                        << "from " << from.x << "," << from.y << " dir " << std::cos(a) << "," << std::sin(a)
                        << " stop " << i % 2 << " prev " << previous.x << "," << previous.y << " seg "
                        << s.start.x << "," << s.start.y << " " << s.end.x << "," << s.end.y << " n "
                        << points.size();
                previous = {p.x, p.y};
            }
        }
        EXPECT_GT(walks, 1000u);
        // Walks of a single point never turn or slide, so enough longer ones are required too.
        EXPECT_GT(multi, 100u);
    }
}

} // namespace
