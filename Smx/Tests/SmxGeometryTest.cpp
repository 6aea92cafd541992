// The occlusion engine through its internal interface: the empty manager, one-sided and two-sided
// polygons, factors that multiply, the walk's early stop, degenerate polygons, and placed geometry.
#include "Smx/src/SmxGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

namespace {

// A square at z = depth over x, y in -1..1 whose normal points to -z (its front faces the origin).
void AddSquare(GeometryObject& g, float depth, float direct, float reverb, bool oneSided) {
    const float v[] = {-1, -1, depth, -1, 1, depth, 1, 1, depth, 1, -1, depth};
    ASSERT_EQ(g.addPolygon(direct, reverb, oneSided, 4, v, nullptr), RESULT_OK);
}

struct Occlusion {
    float direct = -1, reverb = -1;
};

Occlusion Query(GeometryManager& m, const float from[3], const float to[3]) {
    Occlusion o;
    EXPECT_EQ(m.getOcclusion(from, to, &o.direct, &o.reverb), RESULT_OK);
    return o;
}

const float ORIGIN[3] = {0, 0, 0};
const float AHEAD[3] = {0, 0, 10};

TEST(SmxGeometry, WithoutGeometryNothingIsBlocked) {
    GeometryManager m;
    EXPECT_TRUE(m.changed);
    EXPECT_EQ(m.worldTree, nullptr);
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-1e6f, 0, 1e6f}};
    for (const auto& from : points)
        for (const auto& to : points) {
            const Occlusion o = Query(m, from, to);
            EXPECT_EQ(o.direct, 0.0f);
            EXPECT_EQ(o.reverb, 0.0f);
        }
}

TEST(SmxGeometry, PolygonsBlockByTheirFactors) {
    struct Case {
        const char* what;
        bool oneSided;
        bool fromBehind;
        float offset; // the path moved sideways
        float direct, reverb;
    };
    const Case cases[] = {
        {"one-sided from its front", true, false, 0, 0.6f, 0.3f},
        {"one-sided from behind", true, true, 0, 0, 0},
        {"two-sided from behind", false, true, 0, 0.6f, 0.3f},
        {"beside it", false, false, 3, 0, 0},
        {"through its edge region", false, false, 0.99f, 0.6f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryManager m;
        GeometryObject g;
        AddSquare(g, 5, 0.6f, 0.3f, c.oneSided);
        ASSERT_EQ(m.addGeometry(&g), RESULT_OK);
        const float a[3] = {c.offset, 0, 0}, b[3] = {c.offset, 0, 10};
        const Occlusion o = c.fromBehind ? Query(m, b, a) : Query(m, a, b);
        EXPECT_NEAR(o.direct, c.direct, 1e-6);
        EXPECT_NEAR(o.reverb, c.reverb, 1e-6);
        m.removeGeometry(&g);
    }
}

TEST(SmxGeometry, FactorsMultiplyAndTheWalkStopsWhenBothAreSmall) {
    GeometryManager m;
    GeometryObject two, three;
    AddSquare(two, 3, 0.5f, 0.2f, true);
    AddSquare(two, 6, 0.5f, 0.5f, true);
    ASSERT_EQ(m.addGeometry(&two), RESULT_OK);
    Occlusion o = Query(m, ORIGIN, AHEAD);
    EXPECT_NEAR(o.direct, 0.75f, 1e-6);
    EXPECT_NEAR(o.reverb, 1 - 0.8f * 0.5f, 1e-6);
    m.removeGeometry(&two);

    // 0.1 × 0.1 is below the limit after two hits: the third square is never reached.
    for (float depth : {2.0f, 4.0f, 6.0f}) AddSquare(three, depth, 0.9f, 0.9f, false);
    ASSERT_EQ(m.addGeometry(&three), RESULT_OK);
    o = Query(m, ORIGIN, AHEAD);
    EXPECT_NEAR(o.direct, 0.99f, 1e-5);
    EXPECT_NEAR(o.reverb, 0.99f, 1e-5);
    m.removeGeometry(&three);
}

TEST(SmxGeometry, ADegeneratePolygonNeverHits) {
    GeometryManager m;
    GeometryObject g;
    const float line[] = {-1, 0, 5, 0, 0, 5, 1, 0, 5}; // three points on one line
    ASSERT_EQ(g.addPolygon(1, 1, false, 3, line, nullptr), RESULT_OK);
    const float few[] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(g.addPolygon(1, 1, false, 2, few, nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(m.addGeometry(&g), RESULT_OK);
    const Occlusion o = Query(m, ORIGIN, AHEAD);
    EXPECT_EQ(o.direct, 0.0f);
    EXPECT_TRUE(g.polygons[0].flags & POLYGON_DEGENERATE);
    m.removeGeometry(&g);
}

TEST(SmxGeometry, PlacedGeometryIsFoundWhereItWasPut) {
    GeometryManager m;
    GeometryObject g;
    AddSquare(g, 0, 1.0f, 1.0f, false); // in its own space: the square through the origin, facing -z
    const float forward[3] = {1, 0, 1}, up[3] = {0, 1, 0}, place[3] = {10, 2, 0};
    ASSERT_EQ(g.setRotation(forward, up), RESULT_OK);
    ASSERT_EQ(g.setPosition(place), RESULT_OK);
    ASSERT_EQ(m.addGeometry(&g), RESULT_OK);
    ASSERT_EQ(m.flushPendingUpdates(), RESULT_OK);
    EXPECT_TRUE(m.pendingUpdates.empty());
    // Every rotated vertex lies inside the world box.
    const GeometryPolygon& p = g.polygons[0];
    for (int v = 0; v < p.vertexCount; ++v)
        for (int row = 0; row < 3; ++row) {
            float world = g.position[row];
            for (int col = 0; col < 3; ++col) world += g.rotation[row * 3 + col] * p.vertices[3 * v + col];
            EXPECT_GE(world, g.worldBounds.min[row] - 1e-5f) << v << " " << row;
            EXPECT_LE(world, g.worldBounds.max[row] + 1e-5f) << v << " " << row;
        }
    // The square now stands across the line from (8, 2, -2) to (12, 2, 2), at right angles to it.
    const float a[3] = {8, 2, -2}, b[3] = {12, 2, 2};
    EXPECT_NEAR(Query(m, a, b).direct, 1.0f, 1e-6);
    EXPECT_EQ(Query(m, ORIGIN, AHEAD).direct, 0.0f);
    // Moved away, it blocks that line no more.
    const float away[3] = {100, 2, 0};
    g.setPosition(away);
    EXPECT_EQ(Query(m, a, b).direct, 0.0f);
    m.removeGeometry(&g);
    const float zero[3] = {0, 0, 0};
    EXPECT_EQ(g.setRotation(zero, up), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(g.setRotation(up, up), RESULT_BAD_ARGUMENT);
}

} // namespace
