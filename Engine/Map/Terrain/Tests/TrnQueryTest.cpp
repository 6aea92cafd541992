// TrnQueryTest.cpp: the drawn profile along lines, ray crossings with their search limit, and the
// conversions between world and vertex coordinates.
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/Tests/TrnQueryTerrain.h"

#include "Engine/Map/Tests/MapLogCapture.h"

#include <random>

namespace {

// The drawn triangles of every chunk, read once.
struct DrawnMap {
    // A triangle's x and y range, widened well past what TqHeightIn's border tolerance lets in.
    struct Box {
        float x0, x1, y0, y1;
    };
    std::vector<std::vector<TqTriangle>> chunks;
    std::vector<std::vector<Box>> boxes;
    unsigned w, h;

    explicit DrawnMap(const TqTerrain& map) : w(map.t->gridDims.x), h(map.t->gridDims.y) {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                chunks.push_back(map.Drawn(x, y));
                boxes.emplace_back();
                for (const TqTriangle& tri : chunks.back()) {
                    Box b = {tri[0].x, tri[0].x, tri[0].y, tri[0].y};
                    for (const MathVec3& v : tri) {
                        b.x0 = std::fmin(b.x0, v.x), b.x1 = std::fmax(b.x1, v.x);
                        b.y0 = std::fmin(b.y0, v.y), b.y1 = std::fmax(b.y1, v.y);
                    }
                    const float margin = 0.01f * std::fmax(b.x1 - b.x0, b.y1 - b.y0) + 1;
                    boxes.back().push_back({b.x0 - margin, b.x1 + margin, b.y0 - margin, b.y1 + margin});
                }
            }
    }
    // A drawn triangle of a chunk near point p holds it at its height. Why the boxes: the points are many
    // and the chunks near the camera hold thousands of triangles; only those around p can hold it.
    bool Holds(const MathVec3& p, float tolerance) const {
        const int cx = (int)std::floor(p.x / TQ_CHUNK), cy = (int)std::floor(-p.y / TQ_CHUNK);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= (int)w || y >= (int)h) continue;
                const std::vector<TqTriangle>& tris = chunks[(unsigned)y * w + (unsigned)x];
                const std::vector<Box>& around = boxes[(unsigned)y * w + (unsigned)x];
                for (size_t i = 0; i < tris.size(); ++i) {
                    const Box& b = around[i];
                    if (p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1) continue;
                    const TqTriangle& tri = tris[i];
                    const float z = TqHeightIn(tri, p.x, p.y, 1e-3f);
                    if (!std::isnan(z) && std::fabs(z - p.z) <= tolerance) return true;
                }
            }
        return false;
    }
};

} // namespace

// On a plane far from the camera each chunk draws two triangles: a short line inside one of them gives its
// start at the drawn altitude and its end on the plane.
TEST(TrnQueryLine, LineInsideOneTriangleGivesTwoPoints) {
    TqTerrain map(2, 2, [](unsigned x, unsigned y) { return -100 + 2.0f * (float)x + 1.0f * (float)y; });
    map.Settle({-7000, 7000, -500}); // chunks exist, none near
    auto plane = [](float x, float y) { return -100 + 2.0f * x / TQ_CELL + 1.0f * -y / TQ_CELL; };
    TArray<MathVec3> line;
    const MathVec2 start = {4000, -5500}, end = {4300, -5600};
    ASSERT_EQ(TrnQueryLine(map.t, start, end, &line), 1u);
    ASSERT_EQ(line.Count(), 2u);
    float altitude;
    TrnQueryAltitudeDrawn(map.t, {start.x, start.y, 1}, &altitude);
    EXPECT_FLOAT_EQ(line[0].z, altitude);
    EXPECT_NEAR(line[0].x, start.x, 1e-3f);
    EXPECT_NEAR(line[1].x, end.x, 1e-2f);
    EXPECT_NEAR(line[1].y, end.y, 1e-2f);
    EXPECT_NEAR(line[1].z, plane(end.x, end.y), 1e-2f);
}

// A line off the map gives its two flat ends and result 0; a line that is not finite the same, logged.
TEST(TrnQueryLine, MissesGiveTheFlatEnds) {
    TqTerrain map(1, 1, [](unsigned, unsigned) { return -70.0f; });
    struct Case {
        MathVec2 start, end;
        unsigned errors;
    } cases[] = {
        {{-500, 100}, {-100, 900}, 0}, {{NAN, -100}, {500, -500}, 1}, {{100, -100}, {INFINITY, 0}, 1}};
    for (const Case& k : cases) {
        MapLogCapture log;
        TArray<MathVec3> line;
        line.Add({1, 2, 3});
        EXPECT_EQ(TrnQueryLine(map.t, k.start, k.end, &line), 0u);
        ASSERT_EQ(line.Count(), 2u);
        EXPECT_EQ(line[0].z, 0.0f);
        EXPECT_EQ(line[1].z, 0.0f);
        EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryLine"), k.errors);
    }
}

// Random lines over rough ground, near and far from the camera: every point of the profile lies on a drawn
// triangle (the first at the drawn altitude within radius 1), consecutive points are more than 0.1 apart,
// and the profile runs from the start toward the end.
TEST(TrnQueryLine, ProfilePointsLieOnDrawnTriangles) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> height(-300.0f, 0.0f);
    TqTerrain map(3, 3, [&](unsigned x, unsigned y) {
        return (x + y) % 7 == 0 ? height(random)
                                : -150 + 40 * std::sin((float)x * 0.3f) * std::cos((float)y * 0.2f);
    });
    map.Settle({TQ_CHUNK * 1.5f, -TQ_CHUNK * 1.5f, -800});
    std::uniform_real_distribution<float> xy(-500.0f, 3 * TQ_CHUNK + 500);
    const DrawnMap drawn(map);
    unsigned points = 0;
    for (unsigned i = 0; i < 40; ++i) {
        const MathVec2 start = {xy(random), -xy(random)}, end = {xy(random), -xy(random)};
        // Starting on a cell border (a triangle side) too.
        const MathVec2 s = i % 4 == 0 ? MathVec2{TQ_CELL * 40, start.y} : start;
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.y << " -> " << end.x << ", " << end.y);
        TArray<MathVec3> line;
        if (!TrnQueryLine(map.t, s, end, &line)) continue;
        ASSERT_GE(line.Count(), 2u);
        for (unsigned k = 0; k < line.Count(); ++k) {
            EXPECT_TRUE(drawn.Holds(line[k], k == 0 ? 8.0f : 0.05f)) << "point " << k;
            if (k + 1 < line.Count()) {
                const MathVec3 &p = line[k], &q = line[k + 1];
                EXPECT_TRUE(std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f ||
                            std::fabs(p.z - q.z) > 0.1f);
                // Along the line: the distance from the start does not shrink by more than a step.
                const float dp = std::hypot(p.x - s.x, p.y - s.y), dq = std::hypot(q.x - s.x, q.y - s.y);
                EXPECT_GE(dq, dp - 1.5f);
            }
        }
        points += line.Count();
    }
    EXPECT_GT(points, 200u);
}

// A ray that meets flat ground 45,000 units away is not found with any distance: the search stops at
// 40,000. One that meets it at 30,000 is found there.
TEST(TrnQueryIntersect, SearchesAtMost40000Units) {
    TqTerrain map(16, 1, [](unsigned, unsigned) { return 0.0f; });
    struct Case {
        float hitAt, distance;
        unsigned hit;
    } cases[] = {{45000, 100000, 0}, {30000, 100000, 1}, {30000, 20000, 0}, {1000, 100000, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.hitAt << " " << k.distance);
        const float s = 500.0f / k.hitAt, c = std::sqrt(1 - s * s);
        float distance = k.distance;
        EXPECT_EQ(TrnQueryIntersect(map.t, {100, -1500, -500}, {c, 0, s}, &distance), k.hit);
        EXPECT_NEAR(distance, k.hit ? k.hitAt : k.distance, k.hitAt * 1e-3f);
    }
    MapLogCapture log;
    float distance = NAN;
    EXPECT_EQ(TrnQueryIntersect(map.t, {100, -1500, -500}, {0, 0, 1}, &distance), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryIntersect"), 1u);
}

TEST(TrnQueryBasics, ElementSizesAndVertexRects) {
    EXPECT_EQ(TrnQueryElementSize(0).x, 3072.0f);
    EXPECT_EQ(TrnQueryElementSize(1).y, 96.0f);
    const TrnRect all = TrnQueryVertexRectAll({64, 32});
    EXPECT_EQ(all.x1, 65u);
    EXPECT_EQ(all.y1, 33u);

    TqTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    struct Case {
        const char* name;
        MathRect world;
        unsigned alignment, result;
        TrnRect rect;
        TrnDims centre, dims;
    } cases[] = {
        {"snapped", {100, -500, 300, -300}, 1, 1, {1, 3, 4, 6}, {2, 4}, {3, 3}},
        {"aligned to 4", {100, -500, 300, -300}, 4, 1, {0, 0, 4, 8}, {2, 4}, {3, 3}},
        {"clipped at the right", {3000, -200, 3200, -100}, 1, 1, {31, 1, 33, 4}, {32, 2}, {3, 3}},
        {"aligned past the map", {3000, -200, 3200, -100}, 16, 1, {16, 0, 32, 16}, {32, 2}, {3, 3}},
        {"off the map", {-1000, -500, -800, -300}, 1, 0, {0, 0, 0, 0}, {0, 4}, {3, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TrnRect rect;
        TrnDims centre, dims;
        EXPECT_EQ(TrnQueryRect(map.t, k.world, k.alignment, &rect, &centre, &dims), k.result);
        if (k.result) {
            EXPECT_EQ(rect.x0, k.rect.x0);
            EXPECT_EQ(rect.y0, k.rect.y0);
            EXPECT_EQ(rect.x1, k.rect.x1);
            EXPECT_EQ(rect.y1, k.rect.y1);
        }
        EXPECT_EQ(centre.x, k.centre.x);
        EXPECT_EQ(centre.y, k.centre.y);
        EXPECT_EQ(dims.x, k.dims.x);
        EXPECT_EQ(dims.y, k.dims.y);
    }
    MapLogCapture log;
    TrnRect rect;
    EXPECT_EQ(TrnQueryRect(map.t, {NAN, 0, 1, 1}, 1, &rect, nullptr, nullptr), 0u);
    EXPECT_EQ(TrnQueryRect(map.t, {5, 0, 1, 1}, 1, &rect, nullptr, nullptr), 0u); // x1 below x0
    EXPECT_EQ(log.Count(LOG_ERROR, "TrnQueryRect"), 2u);
}

TEST(TrnQueryBasics, VertexAtAcceptsHalfACellOutside) {
    TqTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    struct Case {
        MathVec2 point;
        unsigned result;
        TrnDims coord;
    } cases[] = {
        {{-48, 48}, 1, {0, 0}},     {{-48.5f, 0}, 0, {}},
        {{0, 48.5f}, 0, {}},        {{3072 + 47, -3072 - 47}, 1, {32, 32}},
        {{3072 + 48, -100}, 0, {}}, {{200, -250}, 1, {2, 3}},
        {{NAN, -100}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.point.x << ", " << k.point.y);
        TrnDims coord = {99, 99};
        EXPECT_EQ(TrnQueryVertexAt(map.t, k.point, &coord), k.result);
        if (k.result) {
            EXPECT_EQ(coord.x, k.coord.x);
            EXPECT_EQ(coord.y, k.coord.y);
        }
    }
}

TEST(TrnQueryBasics, ShadowWithoutLightMapsAndOutlines) {
    TqTerrain map(1, 1, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_EQ(TrnQueryPointShadowed(map.t, {-10, -10}), 0u);   // off the map
    EXPECT_EQ(TrnQueryPointShadowed(map.t, {100, -100}), 0u);  // no chunk, so no light map
    EXPECT_EQ(TrnQueryPointShadowed(map.t, {3072, -100}), 0u); // the right border is outside
    EXPECT_EQ(map.t->showOutlines, 0u);
    TrnToggleOutlines(map.t);
    EXPECT_EQ(map.t->showOutlines, 1u);
    TrnToggleOutlines(map.t);
    EXPECT_EQ(map.t->showOutlines, 0u);
}

// Far but finite arguments reach no undefined conversion and leave the terrain as it was.
TEST(TrnQueryBasics, FarArgumentsStaySafe) {
    TqTerrain map(2, 2, [](unsigned x, unsigned y) { return -(float)((x * 3 + y) % 7) * 10; });
    map.Settle({TQ_CHUNK, -TQ_CHUNK, -400});
    const float far[] = {1e30f, -1e30f, 3e9f, -3e9f};
    for (float f : far) {
        SCOPED_TRACE(f);
        float altitude;
        MathVec3 normal;
        TrnQueryAltitude(map.t, {f, -100, 50}, &altitude, &normal);
        TrnQueryAltitude(map.t, {100, -100, std::fabs(f)}, &altitude, &normal);
        TrnQueryAltitudeDrawn(map.t, {f, f, 10}, &altitude);
        TrnQueryNormal(map.t, {f, f}, &normal);
        TrnQueryNormalAverage(map.t, {100, -100, std::fabs(f)}, &normal);
        EXPECT_NEAR(normal.z, -1, 0.5f);
        float fraction;
        TrnSegmentIntersect(map.t, {f, -100, -500}, {100, f, 500}, 0, &fraction);
        float distance = std::fabs(f);
        TrnQueryIntersect(map.t, {100, -100, -500}, {0.6f, -0.6f, 0.52915f}, &distance);
        TArray<MathVec3> line;
        TrnQueryLine(map.t, {f, -100}, {100, f}, &line);
        EXPECT_GE(line.Count(), 2u);
        TrnRect rect;
        TrnDims coord;
        TrnQueryRect(map.t, {f < 0 ? f : 0, f < 0 ? f : 0, f < 0 ? 0 : f, f < 0 ? 0 : f}, 4, &rect, &coord,
                     &coord);
        TrnQueryVertexAt(map.t, {f, f}, &coord);
        TrnQueryPointShadowed(map.t, {f, -f});
        HGrGeoset geoset = nullptr;
        uint32_t signature = 0;
        unsigned changed;
        const MathVec2 quad[4] = {{-f, f}, {f, f}, {f, -f}, {-f, -f}};
        TrnQueryGeoQuad(map.t, quad, &geoset, &signature, &changed);
        HandleCloseIfValid(geoset);
    }
    EXPECT_EQ(map.H(5, 5), -(float)((5 * 3 + 5) % 7) * 10);
}
