// GrBoundTest.cpp: bounds from boxes, points and spheres; box overlap; frustum culling against a
// brute-force inside test on random boxes and cameras; the cone and ray tests of spheres.
#include "Engine/Gr/GrMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float ROOT_TOLERANCE = 0.005f; // relative error of the table-driven roots, with room

void ExpectVec(const MathVec3& actual, const MathVec3& expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

TEST(GrBound, FromBoxPointsAndSpheres) {
    GrBound bound;
    GrBoundFromBox(&bound, {0, 0, 0}, {2, 4, 4});
    ExpectVec(bound.m_center, {1, 2, 2});
    ExpectVec(bound.m_boxExtent, {1, 2, 2});
    EXPECT_NEAR(bound.m_sphereRadius, 3.0f, 3.0f * ROOT_TOLERANCE);

    GrBoundFromPoints(&bound, 0, nullptr, 12);
    const GrBound cleared = {};
    EXPECT_EQ(memcmp(&bound, &cleared, sizeof(bound)), 0);

    const MathVec3 one = {5, -1, 2};
    GrBoundFromPoints(&bound, 1, &one, 12);
    ExpectVec(bound.m_center, one);
    EXPECT_EQ(bound.m_sphereRadius, 0.0f);

    // Points with a stride of 16 bytes: the sphere is centred on the box and reaches the farthest point.
    const float points[][4] = {{0, 0, 0, 99}, {4, 0, 0, 99}, {0, 2, 0, 99}, {3, 2, 2, 99}};
    GrBoundFromPoints(&bound, 4, points, 16);
    ExpectVec(bound.m_center, {2, 1, 1});
    ExpectVec(bound.m_boxExtent, {2, 1, 1});
    EXPECT_NEAR(bound.m_sphereRadius, sqrtf(6.0f), sqrtf(6.0f) * ROOT_TOLERANCE);

    const GrSphere spheres[] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundFromSpheres(&bound, 2, spheres);
    ExpectVec(bound.m_center, {2, 0, 0});
    ExpectVec(bound.m_boxExtent, {3, 1, 1});
    EXPECT_NEAR(bound.m_sphereRadius, sqrtf(11.0f), sqrtf(11.0f) * ROOT_TOLERANCE);
    EXPECT_DEATH(GrBoundFromSpheres(&bound, 0, spheres), "count");
}

// A NaN coordinate drops out of the box and the sphere wherever it stands, the first point included; an
// axis with nothing but NaN stays NaN.
TEST(GrBound, PointsSkipNaNCoordinates) {
    struct Case {
        const char* name;
        float points[3][3];
        MathVec3 center, extent;
        float radius;
    };
    const Case cases[] = {
        {"first", {{NAN, 1, 1}, {2, 3, 5}, {0, 1, 1}}, {1, 2, 3}, {1, 1, 2}, sqrtf(6.0f)},
        {"middle", {{0, 1, 1}, {4, NAN, 3}, {2, 3, 5}}, {2, 2, 3}, {2, 1, 2}, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrBound bound;
        GrBoundFromPoints(&bound, 3, c.points, 12);
        EXPECT_EQ(bound.m_center.x, c.center.x);
        EXPECT_EQ(bound.m_center.y, c.center.y);
        EXPECT_EQ(bound.m_center.z, c.center.z);
        EXPECT_EQ(bound.m_boxExtent.x, c.extent.x);
        EXPECT_EQ(bound.m_boxExtent.y, c.extent.y);
        EXPECT_EQ(bound.m_boxExtent.z, c.extent.z);
        EXPECT_NEAR(bound.m_sphereRadius, c.radius, c.radius * ROOT_TOLERANCE);
    }

    const float allNaN[2][3] = {{NAN, 1, 2}, {NAN, 1, 2}};
    GrBound bound;
    GrBoundFromPoints(&bound, 2, allNaN, 12);
    EXPECT_TRUE(std::isnan(bound.m_center.x));
    EXPECT_EQ(bound.m_center.y, 1.0f);
    EXPECT_EQ(bound.m_center.z, 2.0f);
    EXPECT_EQ(bound.m_sphereRadius, 0.0f);
}

TEST(GrBound, PlaneDistanceAndBoxOverlap) {
    GrBound bound;
    GrBoundFromBox(&bound, {0, 0, 0}, {2, 4, 4});
    EXPECT_FLOAT_EQ(GrBoundPlaneDistance(bound, {0, 0, 1, -5}), -3.0f);

    struct Case {
        MathVec3 min, max;
        unsigned expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, {3, 3, 3}, 1},       // overlaps a corner
        {{2, 0, 0}, {3, 4, 4}, 0},       // touches the face x = 2
        {{-1, -1, -1}, {5, 5, 5}, 1},    // holds the bound
        {{0.5f, 1, 1}, {1, 2, 2}, 1},    // inside the bound
        {{0, 0, 4.5f}, {2, 4, 6}, 0},    // above it
        {{-3, -3, -3}, {-0.1f, 9, 9}, 0} // beside it on x
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrBoundIntersectsBox(bound, c.min, c.max), c.expected)
            << c.min.x << " " << c.min.y << " " << c.min.z;
    }
}

// A camera at origin looking along +z with half angles of 45 degrees: P0..P3 the sides, P4 the eye plane
// (positive behind the eye), so depth grows into the view.
void AxisFrustum(MathPlane planes[GR_FRUSTUM_PLANES]) {
    const float k = sqrtf(0.5f);
    planes[0] = {k, 0, -k, 0};
    planes[1] = {0, k, -k, 0};
    planes[2] = {-k, 0, -k, 0};
    planes[3] = {0, -k, -k, 0};
    planes[4] = {0, 0, -1, 0};
}

TEST(GrBound, CullFrustumCases) {
    MathPlane planes[GR_FRUSTUM_PLANES];
    AxisFrustum(planes);
    struct Case {
        const char* label;
        MathVec3 min, max;
        float range;
        unsigned expected;
    };
    const Case cases[] = {
        {"ahead", {-1, -1, 9}, {1, 1, 11}, 100, 1},
        {"behind the eye", {-1, -1, -11}, {1, 1, -9}, 100, 0},
        {"beyond the range", {-1, -1, 109}, {1, 1, 111}, 100, 0},
        {"left of the view", {-30, -1, 9}, {-20, 1, 11}, 100, 0},
        {"right of the view", {20, -1, 9}, {30, 1, 11}, 100, 0},
        {"above", {-1, 20, 9}, {1, 30, 11}, 100, 0},
        {"below", {-1, -30, 9}, {1, -20, 11}, 100, 0},
        // A flat box whose sphere reaches into the view but whose box does not: culled by the box test.
        {"flat box outside a side", {10.5f, -8, 0}, {11.5f, 8, 10}, 100, 0},
        {"straddles a side", {5, -1, 9}, {15, 1, 11}, 100, 1},
    };
    for (const Case& c : cases) {
        GrBound bound;
        GrBoundFromBox(&bound, c.min, c.max);
        float key = -1;
        EXPECT_EQ(GrBoundCullFrustum(bound, planes, c.range, 0, nullptr, &key), c.expected) << c.label;
        if (c.expected) {
            EXPECT_GT(key, 0.0f) << c.label;
            EXPECT_LE(key, 1.0f) << c.label;
        } else {
            EXPECT_EQ(key, 0.0f) << c.label;
        }
    }
}

TEST(GrBound, CullFrustumDepthKeyAndOccluders) {
    MathPlane planes[GR_FRUSTUM_PLANES];
    AxisFrustum(planes);
    GrBound bound;
    GrBoundFromBox(&bound, {-1, -1, 39}, {1, 1, 41});
    float key;
    ASSERT_EQ(GrBoundCullFrustum(bound, planes, 100, 0, nullptr, &key), 1u);
    const float expected = (-40.0f + 100.0f - bound.m_sphereRadius) * 0.9990234375f / 100.0f + 0.0009765625f;
    EXPECT_EQ(key, expected);

    // Range 0, the centre at its radius from P4: 0 / 0 becomes 1/1024.
    GrBound touching = {{0, 0, 0}, 0, {0, 0, 0}};
    ASSERT_EQ(GrBoundCullFrustum(touching, planes, 0, 0, nullptr, &key), 1u);
    EXPECT_EQ(key, 0.0009765625f);

    // An occluder box from z = 20 to 60 wider than the bound hides it; a narrower one does not.
    auto occluder = [](float half) {
        return GrOccluder{
            {{1, 0, 0, -half}, {-1, 0, 0, -half}, {0, 1, 0, -half}, {0, -1, 0, -half}, {0, 0, 1, -60}}};
    };
    const GrOccluder wide = occluder(5), narrow = occluder(1);
    EXPECT_EQ(GrBoundCullFrustum(bound, planes, 100, 1, &wide, &key), 0u);
    EXPECT_EQ(GrBoundCullFrustum(bound, planes, 100, 1, &narrow, &key), 1u);
}

// Random cameras and boxes: a box with a point inside every plane (and within range) is never culled.
TEST(GrBound, CullFrustumNeverCullsWhatIsInside) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    unsigned insideSeen = 0;
    for (unsigned round = 0; round < 2000; ++round) {
        MathVec3 eye = {unit(rng) * 50, unit(rng) * 50, unit(rng) * 50};
        MathVec3 forward = {unit(rng), unit(rng), unit(rng)};
        MathNormalize(&forward);
        if (forward.x == 0 && forward.y == 0 && forward.z == 0) continue;
        const MathVec3 hint = fabsf(forward.y) > fabsf(forward.x) ? MathVec3{0, 1, 0} : MathVec3{1, 0, 0};
        GrMatrix view;
        GrMatrixLookAlong(&view, eye, forward, hint);
        const MathVec3 right = {view.m[0][0], view.m[0][1], view.m[0][2]};
        const MathVec3 up = {view.m[1][0], view.m[1][1], view.m[1][2]};
        const float halfX = 0.3f + 0.5f * (unit(rng) + 1), halfY = 0.3f + 0.5f * (unit(rng) + 1);
        const float range = 20 + 40 * (unit(rng) + 1);
        // Side plane normals point out: side * cos - forward * sin, through the eye.
        auto side = [&](const MathVec3& axis, float sign, float half) {
            MathVec3 n = {sign * axis.x * cosf(half) - forward.x * sinf(half),
                          sign * axis.y * cosf(half) - forward.y * sinf(half),
                          sign * axis.z * cosf(half) - forward.z * sinf(half)};
            MathNormalize(&n);
            return MathPlane{n.x, n.y, n.z, -(n.x * eye.x + n.y * eye.y + n.z * eye.z)};
        };
        MathPlane planes[GR_FRUSTUM_PLANES] = {
            side(right, 1, halfX),
            side(up, 1, halfY),
            side(right, -1, halfX),
            side(up, -1, halfY),
            {-forward.x, -forward.y, -forward.z, forward.x * eye.x + forward.y * eye.y + forward.z * eye.z}};
        const MathVec3 centre = {unit(rng) * 80, unit(rng) * 80, unit(rng) * 80};
        const MathVec3 extent = {1 + 10 * (unit(rng) + 1), 1 + 10 * (unit(rng) + 1),
                                 1 + 10 * (unit(rng) + 1)};
        GrBound bound;
        GrBoundFromBox(&bound, {centre.x - extent.x, centre.y - extent.y, centre.z - extent.z},
                       {centre.x + extent.x, centre.y + extent.y, centre.z + extent.z});
        float key;
        const unsigned visible = GrBoundCullFrustum(bound, planes, range, 0, nullptr, &key);
        // Brute force over a grid of the box shrunk a little (the sphere's radius is approximate).
        bool inside = false;
        for (int i = -4; i <= 4 && !inside; ++i) {
            for (int j = -4; j <= 4 && !inside; ++j) {
                for (int k = -4; k <= 4 && !inside; ++k) {
                    const MathVec3 p = {centre.x + extent.x * 0.99f * i / 4,
                                        centre.y + extent.y * 0.99f * j / 4,
                                        centre.z + extent.z * 0.99f * k / 4};
                    bool in = true;
                    for (const MathPlane& plane : planes) {
                        in = in && plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d <= 0;
                    }
                    const float depth =
                        -(planes[4].nx * p.x + planes[4].ny * p.y + planes[4].nz * p.z + planes[4].d);
                    inside = in && depth <= range * 0.99f;
                }
            }
        }
        if (inside) {
            ++insideSeen;
            EXPECT_EQ(visible, 1u) << "round " << round;
        }
    }
    EXPECT_GT(insideSeen, 50u); // the random cases reach the interesting side
}

TEST(GrBound, SphereConeAndRay) {
    const MathVec3 origin = {0, 0, 0}, along = {1, 0, 0};
    struct Case {
        GrSphere sphere;
        float slope;
        unsigned cone;
        float ray;
    };
    const Case cases[] = {
        {{10, 0, 0, 1}, 0.0f, 1, 9.0f},      // on the axis
        {{10, 3, 0, 1}, 0.1f, 0, INFINITY},  // beside: the cone reaches 1 + 1 < 3
        {{10, 3, 0, 1}, 0.25f, 1, INFINITY}, // a wider cone reaches it
        {{0.5f, 0, 0, 2}, 0.0f, 1, 0.0f},    // the origin inside
        {{-3, 0, 0, 4}, 0.0f, 1, 0.0f},      // behind, holding the origin: measured from the origin
        {{-10, 0, 0, 1}, 1.0f, 0, INFINITY}, // behind the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrSphereIntersectsCone(c.sphere, origin, along, c.slope), c.cone)
            << c.sphere.x << "," << c.sphere.y;
        const float distance = GrSphereRayDistance(c.sphere, origin, along);
        if (std::isinf(c.ray)) {
            EXPECT_TRUE(std::isinf(distance));
        } else {
            EXPECT_NEAR(distance, c.ray, 0.01f);
        }
    }
}

} // namespace
