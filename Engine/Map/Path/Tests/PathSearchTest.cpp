// PathSearchTest.cpp: path searches and their smoothing on built planes: the single-point answers, snapped
// and unreachable goals, blocked prop planes, the fall-back walk, corridors, corners at wall ends, equal
// estimates, portal crossings (one at the previous corner's place), a short output array, the step limit,
// and random searches whose scratch is empty afterwards.
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/PathSmooth.h"
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Found {
    MathVec2 at;
    uint32_t plane;
};

std::vector<MapPoint> Find(const PathState* path, MapPoint from, MapPoint to, float maxDistance = 1e6f,
                           unsigned maxCount = 64) {
    MapPoint points[64];
    unsigned count = 99;
    PathFindPath(path, from, to, maxDistance, maxCount, &count, points);
    return {points, points + count};
}

void ExpectPoints(const std::vector<MapPoint>& points, const std::vector<Found>& expected,
                  float tolerance = 0.05f) {
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].at.x, tolerance) << i;
        EXPECT_NEAR(points[i].y, expected[i].at.y, tolerance) << i;
        EXPECT_EQ(points[i].plane, expected[i].plane) << i;
        EXPECT_NE(points[i].trapezoid, 0u) << i;
    }
}

void ExpectScratchEmpty(const PathState* path) {
    EXPECT_EQ(path->openList.Count(), 0u);
    EXPECT_EQ(path->usedNodes.Count(), 0u);
    EXPECT_EQ(path->nodeCache.Count(), 0u);
    EXPECT_EQ(path->planeCrossings.Count(), 0u);
    unsigned left = 0;
    for (unsigned i = 0; i < path->searchNodes.Count(); ++i) left += path->searchNodes[i] != nullptr;
    EXPECT_EQ(left, 0u);
}

// A room 0..1000 square with a wall from the floor up to (500, 800).
PathTestState RoomWithWall() {
    PathTestPlane plane = PathTestRoomPlane(1000);
    plane.segments.push_back(PathTestSeg(500, 0, 500, 800));
    return PathTestBuild({plane});
}

TEST(PathSearch, AnswersWithinOneTrapezoidOrWithoutAStart) {
    const PathTestState path = PathTestBuild({PathTestRoomPlane(1000)});
    ASSERT_TRUE(path);
    ExpectPoints(Find(path.get(), PathTestPoint(100, 100), PathTestPoint(900, 700)), {{{900, 700}, 0}});
    // A goal 30 units outside: the snapped goal, inside the room's outline.
    ExpectPoints(Find(path.get(), PathTestPoint(100, 100), PathTestPoint(500, -30)), {{{500, 0}, 0}});
    EXPECT_TRUE(Find(path.get(), PathTestPoint(-200, 100), PathTestPoint(500, 500)).empty());
    EXPECT_TRUE(Find(path.get(), PathTestPoint(100, 100, 3), PathTestPoint(500, 500)).empty());
    // Without planes nothing is found.
    const PathTestState empty(PathCreate(PATH_TEST_MAP_ID, 0, nullptr));
    EXPECT_TRUE(Find(empty.get(), PathTestPoint(100, 100), PathTestPoint(500, 500)).empty());
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, GoesRoundWallEndsOrWalksStraightWhenTheWayIsTooLong) {
    const PathTestState path = RoomWithWall();
    ASSERT_TRUE(path);
    const MapPoint from = PathTestPoint(250, 100), to = PathTestPoint(750, 100);
    // The way round the wall's top end: that end is the one corner.
    ExpectPoints(Find(path.get(), from, to), {{{500, 800}, 0}, {{750, 100}, 0}});
    // Room for one point: the first corner only.
    ExpectPoints(Find(path.get(), from, to, 1e6f, 1), {{{500, 800}, 0}});
    // Shorter than the way round: the straight walk, which stops at the wall.
    ExpectPoints(Find(path.get(), from, to, 900), {{{500, 100.25f}, 0}});
    // The same wall reached from far away: the goal 30 units outside is snapped, the corner stays.
    ExpectPoints(Find(path.get(), from, PathTestPoint(750, -30)), {{{500, 800}, 0}, {{750, 0}, 0}});
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, AWallEndAHairOverTheStraightWayIsACorner) {
    // A room (500 - 2 half)..(500 + 2 half) x 490..510, a wall from its floor up to (500, 500 + over) and a
    // way along y = 500 from 500 - half to 500 + half, eastward (the wall's end on the walker's right) and
    // westward (on its left). Short legs nearly in line with the wall's end used to count as parallel, so
    // the way went straight through the end.
    const struct {
        float half, over;
    } cases[] = {{5, 0.04f}, {7, 0.06f}, {2, 0.012f}, {0.5f, 0.005f}, {5, -0.04f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "half " << c.half << ", over " << c.over);
        PathTestPlane plane;
        PathTestRoom(&plane.segments, 500 - 2 * c.half, 490, 500 + 2 * c.half, 510);
        plane.segments.push_back(PathTestSeg(500, 490, 500, 500 + double(c.over)));
        plane.seeds = {{500 - c.half, 495, 0}};
        const PathTestState path = PathTestBuild({plane});
        ASSERT_TRUE(path);
        const MapPoint west = PathTestPoint(500 - c.half, 500), east = PathTestPoint(500 + c.half, 500);
        const Found end = {{500, 500 + c.over}, 0};
        for (const bool eastward : {true, false}) {
            SCOPED_TRACE(eastward ? "eastward" : "westward");
            const MapPoint to = eastward ? east : west;
            const Found goal = {{to.x, to.y}, 0};
            const std::vector<Found> expected =
                c.over > 0 ? std::vector<Found>{end, goal} : std::vector<Found>{goal};
            ExpectPoints(Find(path.get(), eastward ? west : east, to), expected, 0.001f);
        }
    }
}

TEST(PathSearch, CorridorWithoutCornersGivesTheGoalOnly) {
    // A corridor 0..1000 x 0..300 whose walls have small notches outside the straight line, so that it is
    // cut into many trapezoids.
    PathTestPlane plane;
    plane.segments = {PathTestSeg(0, 0, 0, 300), PathTestSeg(1000, 0, 1000, 300)};
    for (int i = 0; i < 10; ++i) {
        const double x0 = i * 100, x1 = x0 + 100;
        plane.segments.push_back(PathTestSeg(x0, i % 2 ? 10 : 0, x1, i % 2 ? 0 : 10));
        plane.segments.push_back(PathTestSeg(x0, i % 2 ? 290 : 300, x1, i % 2 ? 300 : 290));
    }
    plane.seeds = {{50, 150, 0}};
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    EXPECT_GT(path->staticData->map[0].trapezoidCount, 10u);
    ExpectPoints(Find(path.get(), PathTestPoint(30, 150), PathTestPoint(970, 160)), {{{970, 160}, 0}});
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, CrossesOntoTheDeckAndEndsOnTheGroundWhenTheDeckIsBlocked) {
    const PathTestState path = PathTestBuild(PathTestGroundAndDeck());
    ASSERT_TRUE(path);
    const MapPoint from = PathTestPoint(100, 500);
    // Onto the deck through its west end: the crossing point carries the deck's plane.
    ExpectPoints(Find(path.get(), from, PathTestPoint(1500, 500, 1)), {{{1000, 500}, 1}, {{1500, 500}, 1}});
    // Back from the deck to the ground.
    ExpectPoints(Find(path.get(), PathTestPoint(1500, 500, 1), from), {{{1000, 500}, 0}, {{100, 500}, 0}});

    PathBlockMap(path.get(), 1);
    // The ground under the goal holds its x and y: the path ends there on the ground (round the block).
    const std::vector<MapPoint> ground = Find(path.get(), from, PathTestPoint(1500, 500, 1));
    ASSERT_FALSE(ground.empty());
    EXPECT_EQ(ground.back().x, 1500);
    EXPECT_EQ(ground.back().y, 500);
    for (const MapPoint& p : ground) EXPECT_EQ(p.plane, 0u);
    // Over the block the ground holds nothing: the straight walk, stopped by the block's face.
    ExpectPoints(Find(path.get(), from, PathTestPoint(1050, 500, 1)), {{{1000, 500.9f}, 0}});
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, PortalWithoutAPairIsAWall) {
    // The deck registers no crossing back, so the ground's crossing has no pair.
    std::vector<PathTestPlane> planes = PathTestGroundAndDeck();
    planes[1].segments[2].portal = -1;
    planes[1].portals.clear();
    const PathTestState path = PathTestBuild(planes);
    ASSERT_TRUE(path);
    const PathMap& ground = path->staticData->map[0];
    ASSERT_EQ(ground.portalCount, 1u);
    EXPECT_EQ(ground.portals[0].pair, nullptr);
    const MapPoint from = PathTestPoint(100, 500);
    MapPoint points[8];
    unsigned count = 0;
    ASSERT_TRUE(PathWalkDirection(path.get(), from, {1, 0}, 1500, 1, 8, &count, points));
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(points[0].x, 1000, 0.01);
    EXPECT_EQ(points[0].plane, 0u);
    // The search does not cross either: the goal on the deck is reached on the ground below it.
    const std::vector<MapPoint> found = Find(path.get(), from, PathTestPoint(1500, 500, 1));
    ASSERT_FALSE(found.empty());
    for (const MapPoint& p : found) EXPECT_EQ(p.plane, 0u);
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, AnEqualEstimateReplacesTheParent) {
    // A room with a flat-topped block on the line from start to goal, a mirror image about x = 500: the
    // ways round its west and east sides reach the goal's trapezoid above it with bit-equal costs, both
    // bending at the block's top corners, so that both arrive before that trapezoid is taken. The west side
    // is expanded first, so the east side's equal estimate is the later one and the path keeps it: its
    // first corner is the block's east corner.
    PathTestPlane plane = PathTestRoomPlane(1000);
    const double block[][2] = {{500, 400}, {620, 500}, {600, 600}, {400, 600}, {380, 500}};
    for (unsigned i = 0; i < 5; ++i)
        plane.segments.push_back(
            PathTestSeg(block[i][0], block[i][1], block[(i + 1) % 5][0], block[(i + 1) % 5][1]));
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    ExpectPoints(Find(path.get(), PathTestPoint(500, 100), PathTestPoint(500, 900)),
                 {{{620, 500}, 0}, {{600, 600}, 0}, {{500, 900}, 0}});
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, ACrossingPointAtThePreviousPointsPlaceReplacesIt) {
    // The ground: a room around a block whose west face (x = 1000, y 400..600) is the crossing onto the
    // deck, the block's own outline; its top slopes up to the east. From above the block the way onto the
    // deck turns at the face's top end: that corner is written on the ground, then the crossing point at the
    // same place, on the deck, takes its place.
    const double block[4][2] = {{1000, 400}, {1000, 600}, {1100, 650}, {1100, 350}};
    auto outline = [&](PathTestPlane* p, uint16_t map) {
        for (int i = 0; i < 4; ++i) {
            const auto& a = block[i];
            const auto& b = block[(i + 1) % 4];
            p->segments.push_back(PathTestSeg(a[0], a[1], b[0], b[1], i == 0 ? 0 : -1));
            p->segments.back().map = map;
        }
    };
    PathTestPlane ground;
    PathTestRoom(&ground.segments, 0, 0, 3000, 1000);
    outline(&ground, 0);
    ground.portals = {{0, 1, 7, 1, {0, 0}}};
    ground.seeds = {{100, 100, 0}};
    PathTestPlane deck;
    deck.map = 1;
    outline(&deck, 1);
    deck.portals = {{1, 0, 7, 2, {0, 0}}};
    deck.seeds = {{1050, 500, 1}};
    const PathTestState path = PathTestBuild({ground, deck});
    ASSERT_TRUE(path);
    ExpectPoints(Find(path.get(), PathTestPoint(1050, 900), PathTestPoint(1080, 500, 1)),
                 {{{1000, 600}, 1}, {{1080, 500}, 1}});
    // Straight through the face: the crossing point, then the goal.
    ExpectPoints(Find(path.get(), PathTestPoint(100, 500), PathTestPoint(1080, 500, 1)),
                 {{{1000, 500}, 1}, {{1080, 500}, 1}});
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, SmoothingEndsWithThePointsWrittenAtItsStepLimit) {
    // A corridor 1000 wide and 3,500 long whose west wall zigzags in steps of one unit, so that the way up
    // passes 3,500 trapezoids; near its foot a wall from a corner of the zigzag leaves a gap at the east
    // side only, whose end is a corner.
    PathTestPlane plane;
    const unsigned steps = 3500;
    plane.segments = {PathTestSeg(0, 0, 1000, 0), PathTestSeg(0, steps, 1000, steps),
                      PathTestSeg(1000, 0, 1000, steps), PathTestSeg(0, 40, 950, 45)};
    for (unsigned i = 0; i < steps; ++i)
        plane.segments.push_back(PathTestSeg(i % 2 ? 0.5 : 0, i, (i + 1) % 2 ? 0.5 : 0, i + 1));
    plane.seeds = {{500, 20, 0}};
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    g_pathMapHooks = {nullptr, [] { return 9u; }, nullptr};
    MapLogCapture log;
    const MapPoint from = PathTestPoint(500, 20), to = PathTestPoint(100, 3450);
    ExpectPoints(Find(path.get(), from, to, 1e7f), {{{950, 45}, 0}});
    EXPECT_EQ(log.Count(LOG_PERF, "PathFind: map=9 (0x43fa0000,0x41a00000,0) (0x42c80000,0x4557a000,0)"), 1u);
    // A way with fewer gates is smoothed to its end.
    ExpectPoints(Find(path.get(), from, PathTestPoint(100, 1000), 1e7f), {{{950, 45}, 0}, {{100, 1000}, 0}});
    g_pathMapHooks = {};
    ExpectScratchEmpty(path.get());
}

TEST(PathSearch, RandomSearchesReachTheGoalWithoutPassingWallsAndLeaveTheScratchEmpty) {
    struct Map {
        const char* name;
        PathTestPlane plane;
        float size;
    } maps[] = {{"scattered walls", PathTestScatter(10, 300, 8), 3000},
                {"maze", PathTestMaze(8, 250, 9), 2000}};
    for (const Map& m : maps) {
        SCOPED_TRACE(m.name);
        const PathTestState path = PathTestBuild({m.plane});
        ASSERT_TRUE(path);
        std::mt19937 random(31);
        std::uniform_real_distribution<float> coordinate(0, m.size);
        unsigned searches = 0, corners = 0;
        for (unsigned i = 0; i < 600; ++i) {
            const MapPoint from = PathTestPoint(coordinate(random), coordinate(random));
            const MapPoint to = PathTestPoint(coordinate(random), coordinate(random));
            MapPoint a, b;
            if (!PathLocatePoint(path.get(), from, &a) || !PathLocatePoint(path.get(), to, &b)) continue;
            if (a.x != from.x || b.x != to.x) continue;
            ++searches;
            const std::vector<MapPoint> points = Find(path.get(), from, to);
            ExpectScratchEmpty(path.get());
            ASSERT_FALSE(points.empty());
            EXPECT_EQ(points.back().x, to.x);
            EXPECT_EQ(points.back().y, to.y);
            corners += points.size() > 1;
            MathVec2 previous = {from.x, from.y};
            for (const MapPoint& p : points) {
                for (const PathSegment& s : m.plane.segments)
                    EXPECT_FALSE(PathTestCrosses(previous, {p.x, p.y}, {float(s.start.x), float(s.start.y)},
                                         {float(s.end.x), float(s.end.y)}))
                        << "search " << i << " from " << from.x << "," << from.y << " to " << to.x << ","
                        << to.y << " leg " << previous.x << "," << previous.y << " - " << p.x << "," << p.y;
                previous = {p.x, p.y};
            }
        }
        EXPECT_GT(searches, 400u);
        EXPECT_GT(corners, 100u);
    }
}

// The length of the shortest way from a to b among free-standing walls (none touches another), over the
// walls' ends: the straight legs between ends and the two points that cross no wall.
double ShortestAmongWalls(const std::vector<PathSegment>& walls, MathVec2 a, MathVec2 b) {
    std::vector<MathVec2> at = {a, b};
    for (const PathSegment& s : walls) {
        at.push_back({float(s.start.x), float(s.start.y)});
        at.push_back({float(s.end.x), float(s.end.y)});
    }
    const size_t n = at.size();
    const auto clear = [&](size_t i, size_t j) {
        for (const PathSegment& s : walls)
            if (PathTestCrosses(at[i], at[j], {float(s.start.x), float(s.start.y)},
                                {float(s.end.x), float(s.end.y)}))
                return false;
        return true;
    };
    std::vector<double> best(n, INFINITY);
    std::vector<bool> done(n, false);
    best[0] = 0;
    for (;;) {
        size_t u = n;
        for (size_t i = 0; i < n; ++i)
            if (!done[i] && best[i] < INFINITY && (u == n || best[i] < best[u])) u = i;
        if (u == n || u == 1) break;
        done[u] = true;
        for (size_t v = 0; v < n; ++v) {
            if (done[v]) continue;
            const double d = best[u] + std::hypot(double(at[v].x) - at[u].x, double(at[v].y) - at[u].y);
            if (d < best[v] && clear(u, v)) best[v] = d;
        }
    }
    return best[1];
}

TEST(PathSearch, WaysAmongScatteredWallsAreTheShortest) {
    // Searches between random points among free-standing walls, measured against the shortest way over
    // the walls' ends: a route that looks cheap only because of where it enters a trapezoid (the goal's
    // own one entered from its far side, or a way across many thin trapezoids charged for every entry
    // point) comes out longer.
    PathTestPlane plane = PathTestScatter(6, 300, 12);
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0, 1800);
    unsigned searches = 0, shortestOnes = 0;
    for (unsigned i = 0; i < 150; ++i) {
        const MapPoint from = PathTestPoint(coordinate(random), coordinate(random));
        const MapPoint to = PathTestPoint(coordinate(random), coordinate(random));
        MapPoint a, b;
        if (!PathLocatePoint(path.get(), from, &a) || !PathLocatePoint(path.get(), to, &b)) continue;
        if (a.x != from.x || a.y != from.y || b.x != to.x || b.y != to.y) continue;
        ++searches;
        const std::vector<MapPoint> points = Find(path.get(), from, to);
        ASSERT_FALSE(points.empty());
        double length = 0;
        MathVec2 previous = {from.x, from.y};
        for (const MapPoint& p : points) {
            length += std::hypot(double(p.x) - previous.x, double(p.y) - previous.y);
            previous = {p.x, p.y};
        }
        const double shortest = ShortestAmongWalls(plane.segments, {from.x, from.y}, {to.x, to.y});
        // A trapezoid keeps one entry point, so the chain found may pass a wall end other than the
        // shortest way's when the two differ but little: nearly all ways are the shortest, none is much
        // longer.
        shortestOnes += length <= shortest * 1.001;
        EXPECT_LE(length, shortest * 1.03) << "search " << i << " from " << from.x << "," << from.y << " to "
                                           << to.x << "," << to.y;
    }
    EXPECT_GE(shortestOnes, searches * 9 / 10);
    EXPECT_GT(searches, 100u);
}

} // namespace
