// TrnAltitudeTest.cpp: the highest ground inside a circle, on the cells and on the drawn triangles, against
// planes whose answer is known and against brute-force scans of generated ground.
#include "Engine/Map/Terrain/Tests/TrnQueryTerrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Engine/Map/Tests/MapLogCapture.h"

#include <random>

namespace {

// The smallest cell-surface height over points strictly inside the circle: rings of samples plus every grid
// point inside it (the corners where a lowest point may sit).
float ScanCells(const TqTerrain& map, const MathCircle& c, unsigned rings, unsigned spokes) {
    float best = INFINITY;
    const float w = (float)map.t->dims.x * TQ_CELL, h = (float)map.t->dims.y * TQ_CELL;
    auto take = [&](float x, float y) {
        if (x >= 0 && x <= w && y <= 0 && y >= -h) best = std::min(best, map.CellHeight(x, y));
    };
    take(c.x, c.y);
    for (unsigned i = 1; i <= rings; ++i) {
        const float r = c.radius * 0.9999f * (float)i / (float)rings;
        for (unsigned k = 0; k < spokes; ++k) {
            const float a = 6.2831853f * (float)k / (float)spokes;
            take(c.x + r * std::cos(a), c.y + r * std::sin(a));
        }
    }
    for (unsigned y = 0; y <= map.t->dims.y; ++y)
        for (unsigned x = 0; x <= map.t->dims.x; ++x) {
            const float dx = TQ_CELL * (float)x - c.x, dy = -TQ_CELL * (float)y - c.y;
            if (dx * dx + dy * dy < c.radius * c.radius * 0.9999f) best = std::min(best, map.H(x, y));
        }
    return best;
}

} // namespace

// On a plane z = sx * column + sy * row the lowest point over a disc lies on its rim along the slope.
TEST(TrnAltitude, DiscOnPlanesGivesTheRimAlongTheSlope) {
    struct Case {
        float sx, sy, radius;
    } cases[] = {{0, 0, 30}, {5, 0, 30}, {0, -7, 20}, {3, 4, 10}, {-6, 2, 40}, {2, 2, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sx << " " << k.sy << " r " << k.radius);
        TqTerrain map(1, 1, [&](unsigned x, unsigned y) { return -200 + k.sx * (float)x + k.sy * (float)y; });
        const MathCircle circle = {10 * TQ_CELL + 30, -(12 * TQ_CELL + 20), k.radius};
        const float r = k.radius < 1 ? 1 : k.radius; // radius 0 acts as 1
        const float a = k.sx / TQ_CELL, b = -k.sy / TQ_CELL;
        const float centre = -200 + k.sx * circle.x / TQ_CELL + k.sy * -circle.y / TQ_CELL;
        float altitude = 0;
        MathVec3 normal;
        ASSERT_EQ(TrnQueryAltitude(map.t, circle, &altitude, &normal), 1u);
        EXPECT_NEAR(altitude, centre - r * std::sqrt(a * a + b * b), 1e-3f);
        // The normal points up, against the slope.
        const float len = std::sqrt(a * a + b * b + 1);
        EXPECT_NEAR(normal.x, a / len, 2e-3f);
        EXPECT_NEAR(normal.y, b / len, 2e-3f);
        EXPECT_NEAR(normal.z, -1 / len, 2e-3f);
        float drawn = 0;
        EXPECT_EQ(TrnQueryAltitudeDrawn(map.t, circle, &drawn), 1u); // no chunk record: the cells
        EXPECT_FLOAT_EQ(drawn, altitude);
    }
}

TEST(TrnAltitude, FloorAndOutsideTheMap) {
    struct Case {
        const char* name;
        float ground;
        uint32_t flags;
        MathCircle circle;
        unsigned result;
        float altitude;
        MathVec3 normal;
    } cases[] = {
        {"outside", -50, 0, {-500, 500, 100}, 0, 0, {0, 0, 0}},
        {"outside with floor", -50, 1, {-500, 500, 100}, 0, 0, {0, 0, 0}},
        {"ground below the floor", 50, 1, {1000, -1000, 100}, 1, 0, {0, 0, -1}},
        {"ground above the floor", -50, 1, {1000, -1000, 100}, 1, -50, {0, 0, -1}},
        {"ground below, no floor", 50, 0, {1000, -1000, 100}, 1, 50, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TqTerrain map(
            1, 1, [&](unsigned, unsigned) { return k.ground; }, k.flags);
        float altitude = 123;
        MathVec3 normal = {9, 9, 9};
        EXPECT_EQ(TrnQueryAltitude(map.t, k.circle, &altitude, &normal), k.result);
        EXPECT_FLOAT_EQ(altitude, k.altitude);
        EXPECT_NEAR(normal.x, k.normal.x, 1e-6f);
        EXPECT_NEAR(normal.y, k.normal.y, 1e-6f);
        EXPECT_NEAR(normal.z, k.normal.z, 1e-6f);
        float drawn = 123;
        EXPECT_EQ(TrnQueryAltitudeDrawn(map.t, k.circle, &drawn), k.result);
        EXPECT_FLOAT_EQ(drawn, k.altitude);
    }
}

// Circles that are not finite answer nothing found with an Error line instead of reaching the grid.
TEST(TrnAltitude, RefusesCirclesThatAreNotFinite) {
    TqTerrain map(
        1, 1, [](unsigned, unsigned) { return -10.0f; }, 1);
    const MathCircle bad[] = {{NAN, -100, 10}, {100, INFINITY, 10}, {100, -100, NAN}, {100, -100, -5}};
    for (const MathCircle& c : bad) {
        MapLogCapture log;
        float altitude = 7;
        EXPECT_EQ(TrnQueryAltitude(map.t, c, &altitude, nullptr), 0u);
        EXPECT_EQ(altitude, 0.0f);
        EXPECT_EQ(TrnQueryAltitudeDrawn(map.t, c, &altitude), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR), 2u);
    }
}

// Random discs over rough ground: the answer is at most every sampled height inside the disc (exactly the
// grid points inside it included) and no more than the sampling's reach below the lowest sample.
TEST(TrnAltitude, RandomDiscsAgreeWithAScanOfTheCells) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> height(-300.0f, 300.0f);
    TqTerrain map(2, 2, [&](unsigned, unsigned) { return height(random); });
    std::uniform_real_distribution<float> x(-300.0f, 2 * TQ_CHUNK + 300), r(1.0f, 400.0f);
    for (unsigned i = 0; i < 150; ++i) {
        const MathCircle c = {x(random), -x(random), r(random)};
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " r " << c.radius);
        const float scan = ScanCells(map, c, 60, 240);
        float altitude = 0;
        const unsigned found = TrnQueryAltitude(map.t, c, &altitude, nullptr);
        if (scan == INFINITY) continue; // no sample on the map; the rim may still graze it
        ASSERT_EQ(found, 1u);
        EXPECT_LE(altitude, scan + 1e-2f);
        // Slopes reach 600 / 96 per unit; samples lie at most 2 pi r / 240 apart.
        EXPECT_GE(altitude, scan - 6.25f * (6.2831853f * c.radius / 240 + c.radius / 60) - 1e-2f);
    }
}

// The drawn ground of built chunks: the answer is at most every height of the drawn triangles inside the
// disc, and a chunk without a record answers as its cells.
TEST(TrnAltitude, DrawnQueryFollowsTheDrawnTriangles) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> height(-300.0f, 0.0f);
    TqTerrain map(3, 3, [&](unsigned, unsigned) { return height(random); });
    map.Settle({TQ_CHUNK * 0.5f, -TQ_CHUNK * 0.5f, -500}); // near the top-left chunk, far from the others
    std::vector<TqTriangle> drawn;
    for (unsigned cy = 0; cy < 3; ++cy)
        for (unsigned cx = 0; cx < 3; ++cx) {
            std::vector<TqTriangle> d = map.Drawn(cx, cy);
            drawn.insert(drawn.end(), d.begin(), d.end());
        }
    ASSERT_FALSE(drawn.empty());
    std::uniform_real_distribution<float> x(0.0f, 3 * TQ_CHUNK), r(1.0f, 300.0f);
    for (unsigned i = 0; i < 60; ++i) {
        const MathCircle c = {x(random), -x(random), r(random)};
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " r " << c.radius);
        float altitude = 0;
        ASSERT_EQ(TrnQueryAltitudeDrawn(map.t, c, &altitude), 1u);
        std::vector<TqTriangle> near;
        for (const TqTriangle& tri : drawn) {
            const float x0 = std::min({tri[0].x, tri[1].x, tri[2].x}),
                        x1 = std::max({tri[0].x, tri[1].x, tri[2].x});
            const float y0 = std::min({tri[0].y, tri[1].y, tri[2].y}),
                        y1 = std::max({tri[0].y, tri[1].y, tri[2].y});
            if (x1 >= c.x - c.radius && x0 <= c.x + c.radius && y1 >= c.y - c.radius && y0 <= c.y + c.radius)
                near.push_back(tri);
        }
        for (unsigned k = 0; k < 64; ++k) {
            const float a = 6.2831853f * (float)k / 64, rr = c.radius * 0.999f * (float)(k % 8) / 8;
            const float px = c.x + rr * std::cos(a), py = c.y + rr * std::sin(a);
            for (const TqTriangle& tri : near) {
                const float z = TqHeightIn(tri, px, py);
                if (!std::isnan(z)) EXPECT_LE(altitude, z + 1e-2f);
            }
        }
    }
    // Without the chunk record, the same circle answers from the cells.
    const MathCircle c = {TQ_CHUNK * 2.5f, -TQ_CHUNK * 2.5f, 150};
    float cells = 0, drawnAltitude = 0;
    TrnQueryAltitude(map.t, c, &cells, nullptr);
    TrnChunkDestroy(map.t, {2, 2});
    ASSERT_EQ(TrnQueryAltitudeDrawn(map.t, c, &drawnAltitude), 1u);
    EXPECT_FLOAT_EQ(drawnAltitude, cells);
}

// A corner inside the disc whose sides leave it is the lowest point: the answer is that corner's height.
TEST(TrnAltitude, CornerInsideTheDiscCounts) {
    const MathVec3 a = {0, 0, -100}, b = {500, 0, 0}, c = {0, -500, 0};
    float minZ = INFINITY;
    ASSERT_EQ(TrnTriangleDiscQuery(a, b, c, 50, TRN_DISC_ALTITUDE, &minZ, nullptr), 1u);
    EXPECT_FLOAT_EQ(minZ, -100);
}
