// GrGeosetCollideTest.cpp: the collision queries: whole-geoset rejection, rays, cylinders and cones on small
// triangles with known contacts, back faces, degenerate triangles, edges parallel to the probe, collecting
// triangles, and rays against a brute-force ray/triangle test on random meshes.
#include "Engine/Gr/GrGeosetLocal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct P3 {
    float x, y, z;
};

class GrGeosetCollide : public ::testing::Test {
protected:
    void SetUp() override { GrTransformSetIdentity(GR_TRANSFORM_WORLD); }
    void TearDown() override {
        for (HGrGeoset g : m_geosets) HandleClose(g);
    }
    HGrGeoset Make(const std::vector<P3>& points, const std::vector<uint16_t>& indices) {
        HGrGeoset g = GrGeosetCreate((unsigned)points.size(), GR_FVF_POSITION, points.data(),
                                     (unsigned)indices.size(), indices.data(), 0);
        m_geosets.push_back(g);
        return g;
    }
    std::vector<HGrGeoset> m_geosets;
};

const MathVec3 ORIGIN = {0, 0, 0}, ALONG_Z = {0, 0, 1};

// Facing a probe along +z: clockwise in x-y.
const std::vector<P3> FLAT_AT_5 = {{-1, -1, 5}, {0, 2, 5}, {2, -1, 5}};
// The plane z = 5 + x, facing the probe.
const std::vector<P3> TILTED = {{-3, -3, 2}, {0, 3, 5}, {3, -3, 8}};

TEST_F(GrGeosetCollide, ContactsOfEachShape) {
    enum { RAY, CYLINDER, CONE };
    struct Case {
        const char* name;
        const std::vector<P3>* points;
        int shape;
        float param, dist, expected;
    };
    const std::vector<P3> offAxis = {{2, -1, 10}, {3, 1, 10}, {4, -1, 10}};
    const std::vector<P3> steep = {{-0.5f, -0.5f, 4}, {0, 0.5f, 5}, {0.5f, -0.5f, 6}};
    const Case cases[] = {
        {"ray onto the flat triangle", &FLAT_AT_5, RAY, 0, 7, 5},
        {"a closer distance stays", &FLAT_AT_5, RAY, 0, 3, 3},
        {"ray onto the tilted plane", &TILTED, RAY, 0, 100, 5},
        {"cylinder meets the tilted plane low", &TILTED, CYLINDER, 1, 100, 4},
        {"cone meets the tilted plane low", &TILTED, CONE, 0.25f, 100, 4},
        {"cylinder around all vertices: the lowest", &steep, CYLINDER, 10, 100, 4},
        {"cone around all vertices: the lowest", &steep, CONE, 10, 100, 4},
        {"ray misses off the axis", &offAxis, RAY, 0, 100, 100},
        {"narrow cone misses", &offAxis, CONE, 0.1f, 100, 100},
        {"cone reaches an edge", &offAxis, CONE, 0.25f, 100, 10},
        {"wide cone holds it", &offAxis, CONE, 0.5f, 100, 10},
        {"cylinder reaches an edge", &offAxis, CYLINDER, 2.5f, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrGeoset g = Make(*c.points, {0, 1, 2});
        float dist = c.dist;
        unsigned shortened = c.shape == CONE
                                 ? GrGeosetIntersectCone(g, &ORIGIN, &ALONG_Z, c.param, &dist)
                                 : GrGeosetIntersectCylinder(g, &ORIGIN, &ALONG_Z, c.param, &dist);
        EXPECT_NEAR(dist, c.expected, 1e-4f);
        EXPECT_EQ(shortened, c.expected != c.dist ? 1u : 0u);
        // The back face of the same triangle is never touched.
        HGrGeoset back = Make(*c.points, {0, 2, 1});
        dist = c.dist;
        EXPECT_EQ(c.shape == CONE ? GrGeosetIntersectCone(back, &ORIGIN, &ALONG_Z, c.param, &dist)
                                  : GrGeosetIntersectCylinder(back, &ORIGIN, &ALONG_Z, c.param, &dist),
                  0u);
        EXPECT_EQ(dist, c.dist);
    }
}

TEST_F(GrGeosetCollide, BehindTheStartNoTriangleIsTested) {
    HGrGeoset g = Make({{-1, -1, -5}, {0, 2, -5}, {2, -1, -6}}, {0, 1, 2, 0, 1, 2});
    const unsigned before = IGrGeosetTrianglesTested();
    for (float param : {0.0f, 1.0f, 0.5f}) {
        float dist = 100;
        EXPECT_EQ(GrGeosetIntersectCylinder(g, &ORIGIN, &ALONG_Z, param, &dist), 0u);
        EXPECT_EQ(GrGeosetIntersectCone(g, &ORIGIN, &ALONG_Z, param, &dist), 0u);
        EXPECT_EQ(dist, 100);
    }
    EXPECT_EQ(IGrGeosetTrianglesTested(), before);
    // Beyond the distance likewise.
    HGrGeoset far = Make(FLAT_AT_5, {0, 1, 2});
    float dist = 4;
    EXPECT_EQ(GrGeosetIntersectCylinder(far, &ORIGIN, &ALONG_Z, 0, &dist), 0u);
    EXPECT_EQ(IGrGeosetTrianglesTested(), before);
}

TEST_F(GrGeosetCollide, DegenerateAndFarParallelEdgesDoNotTouch) {
    // No area, the axis on its line: skipped rather than fatal.
    HGrGeoset flat = Make({{-1, -1, 5}, {1, 1, 5}, {0, 0, 5}}, {0, 1, 2});
    float dist = 100;
    EXPECT_EQ(GrGeosetIntersectCone(flat, &ORIGIN, &ALONG_Z, 0, &dist), 0u);
    const float nan = NAN, inf = INFINITY;
    HGrGeoset broken = Make({{nan, 0, 5}, {1, inf, 5}, {0, 0, -inf}}, {0, 1, 2});
    for (float param : {0.0f, 1.0f}) {
        dist = 100;
        GrGeosetIntersectCylinder(broken, &ORIGIN, &ALONG_Z, param, &dist);
        GrGeosetIntersectCone(broken, &ORIGIN, &ALONG_Z, param, &dist);
        EXPECT_EQ(dist, 100);
    }
    // Seen edge-on: the edge (3, 0, 4)-(3, 0, 9) runs along the probe three units away and does not count;
    // the other two cross the cylinder, the lower one down to z = 14/3.
    HGrGeoset edgeOn = Make({{3, 0, 4}, {3, 0, 9}, {-3, 0, 6}}, {0, 1, 2});
    dist = 100;
    EXPECT_EQ(GrGeosetIntersectCylinder(edgeOn, &ORIGIN, &ALONG_Z, 1, &dist), 1u);
    EXPECT_NEAR(dist, 14.0f / 3, 1e-4f);
}

TEST_F(GrGeosetCollide, CollectAppendsStoredPointsOfTouchedTriangles) {
    // Two triangles, the second far off the axis; the world moves them, the points come back as stored.
    HGrGeoset g =
        Make({{-1, -1, 5}, {0, 2, 5}, {2, -1, 5}, {20, 20, 5}, {21, 22, 5}, {22, 20, 5}}, {0, 1, 2, 3, 4, 5});
    const MathVec3 up = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &up);
    TArray<MathVec3> points;
    points.Add(MathVec3{7, 7, 7}); // what the caller had stays
    GrGeosetCollectTriangles(g, &ORIGIN, &ALONG_Z, 0, &points);
    ASSERT_EQ(points.Count(), 4u);
    EXPECT_EQ(points[0].x, 7);
    EXPECT_EQ(points[2].y, 2);
    EXPECT_EQ(points[3].z, 5);
    GrGeosetCollectTriangles(g, &ORIGIN, &ALONG_Z, 30, &points);
    EXPECT_EQ(points.Count(), 10u);
    const MathVec3 away = {0, 0, -1};
    GrGeosetCollectTriangles(g, &ORIGIN, &away, 30, &points);
    EXPECT_EQ(points.Count(), 10u);
}

// Möller-Trumbore, front faces only (clockwise seen along the ray); the distance to the nearest, or
// +infinity. near is set when a hit or a miss lies within a hair of an edge (the two tests may differ there).
float BruteForce(const std::vector<P3>& p, const std::vector<uint16_t>& idx, const MathVec3& o,
                 const MathVec3& d, bool* near) {
    float best = INFINITY;
    for (size_t i = 0; i + 3 <= idx.size(); i += 3) {
        const P3 &a = p[idx[i]], &b = p[idx[i + 1]], &c = p[idx[i + 2]];
        const P3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z}, e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
        const P3 q = {d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        const double det = (double)e1.x * q.x + (double)e1.y * q.y + (double)e1.z * q.z;
        const double area = sqrt((double)e1.x * e1.x + e1.y * e1.y + e1.z * e1.z) *
                            sqrt((double)e2.x * e2.x + e2.y * e2.y + e2.z * e2.z);
        if (fabs(det) < 1e-3 * area) *near = true; // seen almost edge-on
        if (det <= 0) continue;
        const P3 s = {o.x - a.x, o.y - a.y, o.z - a.z};
        const double u = ((double)s.x * q.x + (double)s.y * q.y + (double)s.z * q.z) / det;
        const P3 r = {s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const double v = ((double)d.x * r.x + (double)d.y * r.y + (double)d.z * r.z) / det;
        const double t = ((double)e2.x * r.x + (double)e2.y * r.y + (double)e2.z * r.z) / det;
        const double margin = 1e-3;
        if (fabs(u) < margin || fabs(v) < margin || fabs(1 - u - v) < margin) *near = true;
        if (u < 0 || v < 0 || u + v > 1) continue;
        if (t < best) best = (float)t;
    }
    return best;
}

TEST_F(GrGeosetCollide, RaysMatchBruteForceOnRandomMeshes) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> unit(-1, 1);
    unsigned hits = 0, compared = 0;
    for (unsigned trial = 0; trial < 600; ++trial) {
        std::vector<P3> points(24);
        for (P3& p : points) p = {unit(rng), unit(rng), unit(rng)};
        std::vector<uint16_t> indices(3 * 16);
        for (uint16_t& i : indices) i = (uint16_t)(rng() % points.size());
        // From outside the unit box towards a point inside it.
        MathVec3 start = {unit(rng), unit(rng), unit(rng)};
        MathNormalize(&start);
        start = {start.x * 5, start.y * 5, start.z * 5};
        MathVec3 dir = {unit(rng) * 0.5f - start.x, unit(rng) * 0.5f - start.y, unit(rng) * 0.5f - start.z};
        MathNormalize(&dir);
        bool near = false;
        const float expected = BruteForce(points, indices, start, dir, &near);
        if (near) continue;
        HGrGeoset g = Make(points, indices);
        float dist = 100;
        const unsigned shortened = GrGeosetIntersectCone(g, &start, &dir, 0, &dist);
        ++compared;
        if (expected == INFINITY) {
            EXPECT_EQ(shortened, 0u) << trial;
            EXPECT_EQ(dist, 100) << trial;
        } else {
            ++hits;
            EXPECT_EQ(shortened, 1u) << trial;
            EXPECT_NEAR(dist, expected, 1e-3f) << trial;
        }
    }
    EXPECT_GT(compared, 250u);
    EXPECT_GT(hits, 50u); // the random cases reach both sides
    EXPECT_LT(hits, compared);
}

TEST_F(GrGeosetCollide, GroupMatricesPlaceEachGroup) {
    // Two groups of one triangle each; the second is lifted to z = 3 by its matrix and becomes the nearest.
    struct PosGroup {
        float p[3];
        uint32_t group;
    };
    const PosGroup vertices[6] = {{{-1, -1, 5}, 0}, {{0, 2, 5}, 0}, {{2, -1, 5}, 0},
                                  {{-1, -1, 5}, 1}, {{0, 2, 5}, 1}, {{2, -1, 5}, 1}};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset grouped = GrGeosetCreateGrouped(6, GR_FVF_POSITION | GR_FVF_GROUP, vertices, 6, indices, 2,
                                              nullptr, 0, nullptr, 0);
    m_geosets.push_back(grouped);
    GrMatrix matrices[2];
    GrMatrixIdentity(&matrices[0]);
    GrMatrixIdentity(&matrices[1]);
    matrices[1].m[2][3] = -2;
    float dist = 100;
    EXPECT_EQ(IGrGeosetIntersectCone(IGrGeosetFromHandle(grouped), matrices, &ORIGIN, &ALONG_Z, 0, &dist),
              1u);
    EXPECT_EQ(dist, 3);
}

} // namespace
