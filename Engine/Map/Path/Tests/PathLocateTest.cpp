// PathLocateTest.cpp: point location: the descents' ties on hand-made graphs, the snap of points up to 50
// units outside a plane, refusals, and agreement with a brute-force search over every trapezoid.
#include "Engine/Map/Path/PathLocate.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// These tests query planes of two kinds. Hand-made ones are Box trapezoids hung under sink nodes
// and wrapped by HandMade into a one-plane state, so a test decides exactly what each branch
// holds. Built ones come from PathTestBuild and carry real trapezoids, whose ids turn a located
// point back into an array index. The nodes and boxes are locals of the test, and the state keeps
// only a pointer to the root, so they have to outlive each query.
PathTrapezoid Box(uint32_t id, float x0, float y0, float x1, float y1) {
    PathTrapezoid t = {};
    t.id = id;
    // Zero would name portal 0, so both sides need the explicit "none" value.
    t.portalLeft = t.portalRight = PATH_PORTAL_NONE;
    t.xTopLeft = t.xBottomLeft = x0;
    t.xTopRight = t.xBottomRight = x1;
    // y grows upwards: y1 has to be the larger of the two for the top to lie above the bottom.
    t.yTop = y1;
    t.yBottom = y0;
    return t;
}

// A state whose one plane is the graph under root (the caller keeps the nodes and trapezoids alive).
PathTestState HandMade(PathQueryNode* root) {
    PathTestState path(PathCreate(PATH_TEST_MAP_ID, 0, nullptr));
    PathMap map = {};
    map.propIndex = map.propLayer = -1;
    map.root = root;
    // The map's trapezoid count stays 0, so a query on this plane can reach a trapezoid only
    // through the sinks under root.
    path->staticData->map.Add(map);
    path->mapFlags.Add(0);
    return path;
}

TEST(PathLocate, DescentTiesExploreTheUpperAndRightBranchesFirst) {
    // The boxes share the edge y = 0, so (5, 0) lies on both and the result shows which branch was
    // taken first.
    PathTrapezoid upper = Box(0, 0, 0, 10, 10), lower = Box(1, 0, -10, 10, 0);
    PathSinkNode upperSink = {}, lowerSink = {};
    upperSink.type = lowerSink.type = SINK_NODE;
    upperSink.id = 2, lowerSink.id = 3;
    upperSink.trapezoid = &upper;
    lowerSink.trapezoid = &lower;
    PathYNode y = {};
    // y and x may share id 1 because each case uses only one of them as its root.
    y.type = Y_NODE, y.id = 1;
    y.point = {5, 0};
    y.aboveChild = &upperSink;
    y.belowChild = &lowerSink;
    PathXNode x = {};
    x.type = X_NODE, x.id = 1;
    x.origin = {5, 10};
    // The line x = 5 runs downwards from (5, 10). Its left child stands for smaller x, whichever
    // way the direction points.
    x.direction = {0, -20};
    // The sinks are placed without regard to their boxes: (4, 3) lies inside upper, yet the case
    // expects lower. The plain descent goes by the nodes alone and does not test the trapezoid it
    // ends at.
    x.leftChild = &lowerSink;
    x.rightChild = &upperSink;

    struct Case {
        const char* name;
        PathQueryNode* root;
        MathVec2 point;
        const PathTrapezoid* expected;
    } cases[] = {
        {"on the vertex: above first", &y, {5, 0}, &upper},
        {"same y, greater x: above", &y, {6, 0}, &upper},
        {"same y, smaller x: below", &y, {4, 0}, &lower},
        {"below the vertex", &y, {5, -1}, &lower},
        {"on the wall's line: right first", &x, {5, 3}, &upper},
        {"left of the wall", &x, {4, 3}, &lower},
        {"right of the wall", &x, {6, 3}, &upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathTestState path = HandMade(c.root);
        EXPECT_EQ(PathFindTrapezoid(path.get(), 0, c.point), c.expected);
    }
    // A pruned upper branch leaves the lower one on the stack.
    y.aboveChild = nullptr;
    // The state sees the change to y through the root pointer. The same point gave upper in the
    // first case.
    const PathTestState path = HandMade(&y);
    EXPECT_EQ(PathFindTrapezoid(path.get(), 0, {5, 0}), &lower);
}

TEST(PathLocate, TolerantDescentEndsAtAContainingTrapezoid) {
    // Two sinks: the first seen lies 10 units away, the second holds the point.
    PathTrapezoid near = Box(0, 0, 0, 10, 10), holding = Box(1, 20, 0, 30, 10);
    PathSinkNode a = {}, b = {};
    a.type = b.type = SINK_NODE;
    a.id = 2, b.id = 3;
    a.trapezoid = &near;
    b.trapezoid = &holding;
    PathXNode x = {};
    x.type = X_NODE, x.id = 1;
    x.origin = {15, 10};
    x.direction = {0, -10};
    x.leftChild = &a;
    x.rightChild = &b;
    const PathTestState path = HandMade(&x);
    // (25, 5) lies 10 units right of the dividing line x = 15, and near ends 15 units away, inside
    // the 50-unit tolerance. The box that contains the point still has to win.
    EXPECT_EQ(PathFindBufferTrapezoid(path.get(), 0, {25, 5}), &holding);
    // The search may leave nothing in the state's node cache, neither after a hit nor after the
    // null result below.
    EXPECT_EQ(path->nodeCache.Count(), 0u);
    // Outside both: the nearer one within 50 units.
    EXPECT_EQ(PathFindBufferTrapezoid(path.get(), 0, {12, 5}), &near);
    // The point is 60 units from near's left side at x = 0 and 80 from holding's at x = 20, both
    // beyond 50.
    EXPECT_EQ(PathFindBufferTrapezoid(path.get(), 0, {-60, 5}), nullptr);
    EXPECT_EQ(path->nodeCache.Count(), 0u);
}

TEST(PathLocate, PointsOutsideAreSnappedWithinFiftyUnits) {
    // A room whose sides slant inwards towards the top.
    PathTestPlane plane;
    plane.segments = {PathTestSeg(0, 0, 1000, 0), PathTestSeg(200, 1000, 800, 1000),
                      PathTestSeg(0, 0, 200, 1000), PathTestSeg(1000, 0, 800, 1000)};
    plane.seeds = {{500, 500, 0}};
    const PathTestState path = PathTestBuild({plane});
    ASSERT_TRUE(path);

    // Inside: unchanged.
    MapPoint located;
    ASSERT_TRUE(PathLocatePoint(path.get(), PathTestPoint(500, 500), &located));
    EXPECT_EQ(located.x, 500);
    EXPECT_EQ(located.y, 500);
    // A located trapezoid is stored as its id plus 1, so that 0 can mean "none".
    EXPECT_NE(located.trapezoid, 0u);

    // 30 units below the bottom edge: onto it.
    ASSERT_TRUE(PathLocatePoint(path.get(), PathTestPoint(500, -30), &located));
    EXPECT_EQ(located.x, 500);
    EXPECT_EQ(located.y, 0);

    // 30 units out from the right slanted side, along its normal: onto the side, inside the trapezoid.
    const float nx = 1000 / std::sqrt(1000.0f * 1000 + 200 * 200),
                ny = 200 / std::sqrt(1000.0f * 1000 + 200 * 200);
    // The right side runs from (1000, 0) to (800, 1000). Its outward normal is about (0.981,
    // 0.196), so 30 units out from its middle (900, 500) is about (929.4, 505.9).
    const MapPoint outside = PathTestPoint(900 + 30 * nx, 500 + 30 * ny, 0);
    ASSERT_TRUE(PathLocatePoint(path.get(), outside, &located));
    EXPECT_NEAR(std::hypot(located.x - outside.x, located.y - outside.y), 30, 0.05);
    const PathTrapezoid& t =
        path->staticData->map[0]
            .trapezoids[located.trapezoid - 1 - path->staticData->map[0].trapezoids[0].id];
    // PathTrapezoidDistance returns a squared distance, so 1e-4 stands for 0.01 units. The step
    // back along the normal allows for a snapped point that rounding put just outside.
    EXPECT_LT(PathTrapezoidDistance({located.x - nx * 0.01f, located.y - ny * 0.01f}, t), 1e-4f);

    // Next to a corner of the bottom edge the snapped point keeps 0.01 inside the edge's end on the side.
    const MapPoint corner = PathTestPoint(1030, 10, 0);
    ASSERT_TRUE(PathLocatePoint(path.get(), corner, &located));
    // Geometrically the nearest point of the plane is about (999.23, 3.85) on the slanted side.
    // The extra 0.001 allows for float rounding.
    EXPECT_LE(located.x, 1000 - 0.01f + 0.001f);
    EXPECT_GE(located.y, 0.0f);

    // 60 units out: not located, the point comes back unchanged.
    struct Refused {
        const char* name;
        MapPoint point;
    } refused[] = {
        {"60 units below", PathTestPoint(500, -60)},
        {"60 units right", PathTestPoint(1060 + 60 * nx, 0)},
        {"plane = plane count", PathTestPoint(500, 500, 1)},
        {"plane far beyond", PathTestPoint(500, 500, 0xFFFFFFFF)},
        {"not a number", PathTestPoint(NAN, 500)},
        {"infinite", PathTestPoint(500, INFINITY)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // Filled with other values first, so a refusal that leaves the output unwritten is
        // noticed.
        located = {1, 2, 3, 4};
        EXPECT_EQ(PathLocatePoint(path.get(), r.point, &located), 0u);
        // NaN never equals itself, so that row needs its own test.
        EXPECT_TRUE(located.x == r.point.x || (std::isnan(located.x) && std::isnan(r.point.x)));
        EXPECT_EQ(located.y, r.point.y);
        EXPECT_EQ(located.plane, r.point.plane);
        EXPECT_EQ(located.trapezoid, 0u);
    }
    EXPECT_EQ(path->nodeCache.Count(), 0u);
}

TEST(PathLocate, AgreesWithBruteForceOnRandomPoints) {
    const PathTestState path = PathTestBuild({PathTestScatter(12, 250, 5)});
    ASSERT_TRUE(path);
    const PathMap& map = path->staticData->map[0];
    std::mt19937 random(17);
    // The room spans 0 to 3000, so points land up to 120 units beyond each wall and reach all
    // three branches below.
    std::uniform_real_distribution<float> coordinate(-120, 3120);
    unsigned inside = 0, snapped = 0, refused = 0;
    for (unsigned i = 0; i < 4000; ++i) {
        const MathVec2 p = {coordinate(random), coordinate(random)};
        // Kept squared, like the results of PathTrapezoidDistance; the limits below are squared to
        // match.
        float nearest = INFINITY;
        bool contained = false;
        for (uint32_t k = 0; k < map.trapezoidCount; ++k) {
            contained = contained || PathTrapezoidContains(p, map.trapezoids[k]);
            nearest = std::fmin(nearest, PathTrapezoidDistance(p, map.trapezoids[k]));
        }
        MapPoint located;
        const unsigned found = PathLocatePoint(path.get(), PathTestPoint(p.x, p.y), &located);
        SCOPED_TRACE(testing::Message()
                     << "point " << p.x << ", " << p.y << " nearest " << std::sqrt(nearest));
        if (contained) {
            ++inside;
            ASSERT_TRUE(found);
            const PathTrapezoid& t = map.trapezoids[located.trapezoid - 1 - map.trapezoids[0].id];
            // A point on a shared edge lies in more than one trapezoid, so any one that contains
            // it is accepted.
            EXPECT_TRUE(PathTrapezoidContains(p, t));
            EXPECT_EQ(located.x, p.x);
            EXPECT_EQ(located.y, p.y);
        } else if (nearest < 45 * 45) {
            ++snapped;
            ASSERT_TRUE(found);
            const PathTrapezoid& t = map.trapezoids[located.trapezoid - 1 - map.trapezoids[0].id];
            // At 20 units nearest is 400 and the limit 404.01, which is 20.1 units: another
            // trapezoid may be chosen only if it is practically as near.
            EXPECT_LE(PathTrapezoidDistance(p, t), nearest * 1.01f + 0.01f);
            EXPECT_LE(std::hypot(located.x - p.x, located.y - p.y), std::sqrt(nearest) + 0.05f);
        } else if (nearest > 55 * 55) {
            // Points between 45 and 55 units are not checked, as rounding near the 50-unit limit
            // may decide them either way.
            ++refused;
            EXPECT_FALSE(found);
        }
    }
    // These floors keep a branch from passing because no point reached it. The standard does not
    // fix the distribution's algorithm, so exact counts can differ between libraries.
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(snapped, 20u);
    EXPECT_GT(refused, 20u);
}

} // namespace
