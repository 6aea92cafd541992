// GrCameraTest.cpp: projections by kind, field-of-view conversion, the back ends' 4 x 4 forms, and the
// mappings between screen and world.
#include "Engine/Gr/Gr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// These tests set the shared projection and view transforms through the Gr calls, read results
// back, and compare them with values worked out by hand or with the inverse call. The transforms
// outlive a test, so a test that reads them sets them first: SetCamera gives a perspective camera,
// and the identity or an orthographic projection replaces it where a case needs that. WIDEST is
// the aspect at which the expected diagonal projections stop widening the angle's divisor.
constexpr float WIDEST = 1.777778f;

// A perspective camera at (1, 2, 3) looking towards (4, 2, 9).
void SetCamera(unsigned kind = GR_PERSPECTIVE_VERTICAL) {
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 200, 1.5f, kind);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 eye = {1, 2, 3}, target = {4, 2, 9}, up = {0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}

TEST(GrCamera, PerspectiveKinds) {
    struct Case {
        unsigned kind;
        float aspect;
        float halfWidth, halfHeight; // tangents of the half angles, for fov 1
    };
    const float t = tanf(0.5f);
    // A diagonal angle is split by sqrt(a * a + 1), where a is the aspect held to at most WIDEST.
    // At aspect 2 the divisor is about 2.04 rather than sqrt(5), so the half height is 0.5463 /
    // 2.04 = 0.268, and the half width is still twice that.
    const Case cases[] = {
        {GR_PERSPECTIVE_DIAGONAL, 2.0f, 2 * t / sqrtf(WIDEST * WIDEST + 1), t / sqrtf(WIDEST * WIDEST + 1)},
        {GR_PERSPECTIVE_DIAGONAL, 1.0f, t / sqrtf(2.0f), t / sqrtf(2.0f)},
        {GR_PERSPECTIVE_HORIZONTAL, 2.0f, t, t / 2},
        {GR_PERSPECTIVE_VERTICAL, 2.0f, 2 * t, t},
    };
    for (const Case& c : cases) {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 300, c.aspect, c.kind);
        float tangents[2];
        GrTransformGetFovTangents(tangents);
        EXPECT_NEAR(tangents[0], c.halfWidth, 1e-6f) << c.kind << " at " << c.aspect;
        EXPECT_NEAR(tangents[1], c.halfHeight, 1e-6f) << c.kind << " at " << c.aspect;
    }
    // EXPECT_DEATH runs its statement in a child process, so the projection set by the loop stays
    // as it was here.
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 1, 1, 3),
                 "No valid case for switch variable 'EGrPerspectiveType'");
    const MathRect rect = {-1, -1, 1, 1};
    EXPECT_DEATH(GrTransformFrustum(GR_TRANSFORM_VIEW, &rect, 1), "transform != GR_TRANSFORM_VIEW");
}

TEST(GrCamera, ConvertFovRoundTripsEveryPair) {
    for (float aspect : {0.75f, 1.0f, 16.0f / 9, 2.4f}) {
        for (unsigned from = 0; from < GR_PERSPECTIVE_TYPES; ++from) {
            // Equal kinds must hand the angle back bit for bit; a trip through tangent and
            // arctangent could round it.
            EXPECT_EQ(GrTransformConvertFov(0.9f, aspect, from, from), 0.9f);
            for (unsigned to = 0; to < GR_PERSPECTIVE_TYPES; ++to) {
                const float there = GrTransformConvertFov(0.9f, aspect, from, to);
                EXPECT_NEAR(GrTransformConvertFov(there, aspect, to, from), 0.9f, 1e-5f)
                    << from << "->" << to;
            }
        }
    }
    // A 90-degree horizontal angle at aspect 2 is 2 atan(1/2) vertically and 2 atan(sqrt(5)/2) diagonally.
    const float quarter = 3.14159265f / 2;
    // Round trips would miss an error that both directions share, so fixed values are needed too.
    // The aspect counts in full here, even above WIDEST: half width 1 gives half height 1/2 and
    // half diagonal sqrt(1 + 1/4) = sqrt(5) / 2.
    EXPECT_NEAR(GrTransformConvertFov(quarter, 2, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_VERTICAL),
                2 * atanf(0.5f), 1e-6f);
    EXPECT_NEAR(GrTransformConvertFov(quarter, 2, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_DIAGONAL),
                2 * atanf(sqrtf(5.0f) / 2), 1e-6f);
    EXPECT_DEATH(GrTransformConvertFov(1, 1, 0, 3), "EGrPerspectiveType");
}

TEST(GrCamera, UnprojectAndProject) {
    SetCamera();
    for (const MathVec2& screen : {MathVec2{0, 0}, MathVec2{0.5f, -0.25f}, MathVec2{-1, 1}}) {
        MathVec3 near, far, ray;
        GrTransformUnproject(&near, screen.x, screen.y, 0);
        GrTransformUnproject(&far, screen.x, screen.y, 1);
        // The near point lies at 1/1024 of the way from the eye to the far point.
        const MathVec3 eye = {1, 2, 3};
        EXPECT_NEAR(near.x - eye.x, (far.x - eye.x) / 1024, 1e-4f);
        EXPECT_NEAR(near.y - eye.y, (far.y - eye.y) / 1024, 1e-4f);
        EXPECT_NEAR(near.z - eye.z, (far.z - eye.z) / 1024, 1e-4f);
        GrTransformScreenRay(&ray, screen.x, screen.y);
        // The ray is a direction without an origin, so it is compared with the unit vector from
        // the eye to the far point.
        MathVec3 along = {far.x - eye.x, far.y - eye.y, far.z - eye.z};
        MathNormalize(&along);
        EXPECT_NEAR(ray.x, along.x, 0.005f);
        EXPECT_NEAR(ray.y, along.y, 0.005f);
        EXPECT_NEAR(ray.z, along.z, 0.005f);
        float back[2];
        GrTransformProjectPoint(back, &far);
        EXPECT_NEAR(back[0], screen.x, 1e-4f);
        EXPECT_NEAR(back[1], screen.y, 1e-4f);
    }
    // The identity projection's near depth.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    MathVec3 near;
    EXPECT_EQ(GrTransformUnproject(&near, 0, 0, 0)->z, 1.0f / 1024);
}

TEST(GrCamera, BackEndConversions) {
    SetCamera();
    float view[16], projection[16];
    GrTransformGetViewProjection(view, projection);
    // With row vectors these two entries make clip w equal to view z, which gives the perspective
    // divide.
    EXPECT_EQ(projection[2 * 4 + 3], 1.0f);
    EXPECT_EQ(projection[3 * 4 + 3], 0.0f);
    // Depth: 0 at depth/1024, just below 1 at depth (view z, row vectors).
    auto depthAt = [&](float z) {
        // The loops add into clip, so it must start at zero. The lambda reads projection by
        // reference: calls after the array is refilled would use the new matrix.
        float clip[4] = {0, 0, 0, 0};
        const float v[4] = {0, 0, z, 1};
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned i = 0; i < 4; ++i) clip[j] += v[i] * projection[i * 4 + j];
        }
        return clip[2] / clip[3];
    };
    EXPECT_NEAR(depthAt(200.0f / 1024), 0.0f, 1e-6f);
    EXPECT_LT(depthAt(200), 1.0f);
    EXPECT_GT(depthAt(200), 0.999f);
    // The view is the transpose with (0, 0, 0, 1) as its fourth column.
    const GrMatrix* v = GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    EXPECT_EQ(view[3 * 4 + 0], v->m[0][3]);
    EXPECT_EQ(view[1 * 4 + 2], v->m[2][1]);
    EXPECT_EQ(view[3 * 4 + 3], 1.0f);
    // GrTransformProjectPoints4 multiplies by the same 4 x 4.
    float point[4] = {0, 0, 200, 1};
    // The point is overwritten in place and left undivided. It is taken as a view-space point:
    // applying the view as well would change its depth, as the eye is not at the origin.
    GrTransformProjectPoints4(1, point);
    EXPECT_NEAR(point[2] / point[3], depthAt(200), 1e-6f);

    // An orthographic projection converts plainly: view z 0..depth onto 0..1.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const MathRect rect = {-4, -2, 4, 2};
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &rect, 50);
    // The arrays are copies, so they must be fetched again after the projection changes.
    GrTransformGetViewProjection(view, projection);
    EXPECT_FLOAT_EQ(projection[2 * 4 + 2], 1.0f / 50);
    // Here w stays 1, so depth is linear: view z 25 gives 25 / 50 = 0.5.
    EXPECT_EQ(projection[3 * 4 + 3], 1.0f);
    // The rectangle is 8 wide, and 2 / 8 = 0.25 maps x from -4..4 onto -1..1.
    EXPECT_FLOAT_EQ(projection[0], 0.25f);
}

} // namespace
