// TrnNormalTest.cpp: normals under a point and over a circle, and segments crossing the cell surface.
#include "Engine/Map/Terrain/Tests/TrnQueryTerrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Engine/Map/Tests/MapLogCapture.h"

#include <random>

namespace {

void ExpectVec(const MathVec3& a, const MathVec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

MathVec3 Unit(MathVec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / len, v.y / len, v.z / len};
}

MathVec3 Normal(const TrnTerrain* t, float x, float y) {
    MathVec3 n;
    TrnQueryNormal(t, {x, y}, &n);
    return n;
}

} // namespace

TEST(TrnNormal, TrianglesOfACell) {
    // Tilted only along X: both triangles of a cell share the plane.
    TqTerrain tilt(1, 1, [](unsigned x, unsigned) { return 20.0f * (float)x; });
    ExpectVec(Normal(tilt.t, 5 * TQ_CELL + 10, -(7 * TQ_CELL + 10)),
              Normal(tilt.t, 5 * TQ_CELL + 80, -(7 * TQ_CELL + 80)), 1e-6f);
    ExpectVec(Normal(tilt.t, 5 * TQ_CELL + 10, -(7 * TQ_CELL + 10)),
              Unit({20 * TQ_CELL, 0, -TQ_CELL * TQ_CELL}), 5e-3f);
    // Only the bottom-right corner of cell (3, 3) is raised: its upper-left triangle stays flat.
    TqTerrain corner(1, 1, [](unsigned x, unsigned y) { return x == 4 && y == 4 ? -96.0f : 0.0f; });
    const float left = 3 * TQ_CELL, top = -3 * TQ_CELL;
    ExpectVec(Normal(corner.t, left + 90, top - 5), {0, 0, -1}, 5e-3f); // fx + fy = 95
    ExpectVec(Normal(corner.t, left + 90, top - 10), Unit({-TQ_CELL * 96, TQ_CELL * 96, -TQ_CELL * TQ_CELL}),
              5e-3f);
}

// On or past the right and bottom borders and off the map, a normal reads the nearest edge cell.
TEST(TrnNormal, BorderAndOffMapReadTheNearestEdgeCell) {
    TqTerrain map(1, 1, [](unsigned x, unsigned y) { return (float)(x * x) * 3 + (float)(y * y) * 2; });
    const float w = 32 * TQ_CELL;
    struct Case {
        MathVec2 asked, inside;
    } cases[] = {
        {{w, -100}, {w - 1, -100}},           // on the right border
        {{w + 5000, -100}, {w - 1, -100}},    // past it
        {{100, -w}, {100, -w + 1}},           // on the bottom border
        {{w + 10, -w - 10}, {w - 1, -w + 1}}, // past the bottom-right corner
        {{-50, 60}, {1, -1}},                 // past the top-left corner
        {{-1e30f, -100}, {1, -100}},          // far away
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.asked.x << ", " << k.asked.y);
        ExpectVec(Normal(map.t, k.asked.x, k.asked.y), Normal(map.t, k.inside.x, k.inside.y));
    }
    MapLogCapture log;
    ExpectVec(Normal(map.t, NAN, 0), {0, 0, -1});
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryNormal"), 1u);
}

TEST(TrnNormal, AverageOverACircle) {
    TqTerrain bumpy(1, 1, [](unsigned x, unsigned y) { return (float)((x * 7 + y * 13) % 5) * 30; });
    const MathCircle small = {10 * TQ_CELL + 40, -(9 * TQ_CELL + 20), 95};
    MathVec3 n;
    TrnQueryNormalAverage(bumpy.t, small, &n);
    ExpectVec(n, Normal(bumpy.t, small.x, small.y)); // below one cell: the normal under the centre

    TqTerrain flat(1, 1, [](unsigned, unsigned) { return -40.0f; });
    TrnQueryNormalAverage(flat.t, {1000, -1000, 500}, &n);
    ExpectVec(n, {0, 0, -1}, 5e-3f);
    // A plane: every vertex normal is the plane's.
    TqTerrain plane(1, 1, [](unsigned x, unsigned y) { return 10.0f * (float)x - 5.0f * (float)y; });
    TrnQueryNormalAverage(plane.t, {1500, -1500, 700}, &n);
    ExpectVec(n, Unit({10 * TQ_CELL, 5 * TQ_CELL, -TQ_CELL * TQ_CELL}), 1e-2f);
    // A circle that misses the map is flat ground; a circle that is not finite the same, with an Error line.
    n = {1, 1, 1};
    TrnQueryNormalAverage(plane.t, {-5000, 5000, 200}, &n);
    ExpectVec(n, {0, 0, -1});
    MapLogCapture log;
    TrnQueryNormalAverage(plane.t, {100, -100, -1}, &n);
    ExpectVec(n, {0, 0, -1});
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryNormalAverage"), 1u);
}

TEST(TrnSegment, VerticalSegmentsAndTheFloor) {
    struct Case {
        const char* name;
        float ground;
        uint32_t flags;
        float z0, z1;
        unsigned hit;
        float fraction;
    } cases[] = {
        {"down onto flat ground", 0, 0, -1000, 1000, 1, 0.5f},
        {"up from below", 0, 0, 1000, -1000, 0, 0},
        {"above every chunk", 0, 0, -1000, -10, 0, 0},
        {"floor above the ground", 100, 1, -1000, 1000, 1, 0.5f},
        {"ground above the floor", -100, 1, -1000, 1000, 1, 0.45f},
        {"floor only", 2000, 1, -1000, 1000, 1, 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TqTerrain map(
            2, 1, [&](unsigned, unsigned) { return k.ground; }, k.flags);
        float fraction = -1;
        const MathVec3 p0 = {4000, -1000, k.z0}, p1 = {4000, -1000, k.z1};
        EXPECT_EQ(TrnSegmentIntersect(map.t, p0, p1, 0, &fraction), k.hit);
        EXPECT_NEAR(fraction, k.fraction, 1e-5f);
        EXPECT_EQ(TrnQuerySegment(map.t, p0, p1, &fraction), k.hit);
    }
    // A segment beside the map leaves the fraction as it was.
    TqTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    float fraction = 7;
    EXPECT_EQ(TrnSegmentIntersect(map.t, {-100, 100, -1000}, {-100, 100, 1000}, 0, &fraction), 0u);
    EXPECT_EQ(fraction, 7.0f);
}

TEST(TrnSegment, RangesAndPlanes) {
    struct Range {
        float a, b, lo, hi;
        unsigned overlap;
    } ranges[] = {{1, 2, 2, 3, 1}, {3, 1, 2, 2.5f, 1}, {0, 1, 1.5f, 2, 0}, {5, 4, 1, 3, 0}, {-1, 9, 2, 3, 1}};
    for (const Range& r : ranges)
        EXPECT_EQ(TrnRangesOverlap(r.a, r.b, r.lo, r.hi), r.overlap) << r.a << " " << r.b;
    const MathPlane up = {0, 0, -1, 0};
    float t = -1;
    EXPECT_EQ(TrnSegmentPlaneIntersect(up, {0, 0, -3}, {0, 0, 1}, {0, 0, 1}, 0, &t), 1u);
    EXPECT_FLOAT_EQ(t, 0.75f);
    EXPECT_EQ(TrnSegmentPlaneIntersect(up, {0, 0, -3}, {0, 0, 1}, {0, 0, 1}, 0.8f, &t),
              0u); // below the minimum
    EXPECT_EQ(TrnSegmentPlaneIntersect(up, {0, 0, -3}, {0, 0, -1}, {0, 0, 1}, 0, &t), 0u); // stays above
}

// Random slanted segments over rough ground: a hit lies on the cell surface, and the segment stays above
// the ground before it; a miss stays above the ground all along.
TEST(TrnSegment, RandomSegmentsAgreeWithTheCellSurface) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> height(-300.0f, 300.0f);
    TqTerrain map(2, 2, [&](unsigned, unsigned) { return height(random); });
    std::uniform_real_distribution<float> xy(50.0f, 2 * TQ_CHUNK - 50), z(-700.0f, 700.0f),
        len(20.0f, 3000.0f);
    unsigned hits = 0;
    for (unsigned i = 0; i < 300; ++i) {
        const MathVec3 p0 = {xy(random), -xy(random), z(random)};
        const float a = 6.2831853f * (float)i / 300;
        const float l = len(random);
        MathVec3 p1 = {p0.x + l * std::cos(a), p0.y + l * std::sin(a), z(random)};
        p1.x = std::clamp(p1.x, 1.0f, 2 * TQ_CHUNK - 1), p1.y = std::clamp(p1.y, -2 * TQ_CHUNK + 1, -1.0f);
        if (p0.z > map.CellHeight(p0.x, p0.y)) continue; // starts under the ground
        SCOPED_TRACE(testing::Message() << i);
        float t = -1;
        const unsigned hit = TrnSegmentIntersect(map.t, p0, p1, 0, &t);
        const float end = hit ? t : 1.0f;
        for (unsigned k = 0; k < 200; ++k) {
            const float s = end * (float)k / 200 * 0.999f;
            const MathVec3 p = {p0.x + s * (p1.x - p0.x), p0.y + s * (p1.y - p0.y), p0.z + s * (p1.z - p0.z)};
            ASSERT_LE(p.z, map.CellHeight(p.x, p.y) + 0.5f) << "under the ground at " << s;
        }
        if (!hit) continue;
        ++hits;
        const MathVec3 q = {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), p0.z + t * (p1.z - p0.z)};
        EXPECT_NEAR(q.z, map.CellHeight(q.x, q.y), 0.5f);
    }
    EXPECT_GT(hits, 20u);
}
