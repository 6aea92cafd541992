// GrCamera.cpp: projections on the projection stack (each with its exact inverse on the inverse stack),
// their conversion to the back ends' 4 x 4 form, and the mappings between screen and world.
#include "Engine/Gr/GrTransformLocal.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

// The near plane sits at this fraction of the far distance, so a depth of 1024 puts it at 1.
constexpr float NEAR_FRACTION = 1.0f / 1024;
// Keeps depth just below 1 at the far plane: 1 + 2^-10 + 2^-20.
constexpr float DEPTH_SCALE = 1.0009775f;
// Past this aspect a diagonal field of view stops shrinking the picture's height.
constexpr float WIDEST_DIAGONAL_ASPECT = 1.777778f;
// The device metrics holding the back buffer's size.
constexpr unsigned GR_METRIC_BACK_BUFFER_WIDTH = 10, GR_METRIC_BACK_BUFFER_HEIGHT = 11;

// Kinds also index the extent table in GrTransformConvertFov, so a value must stay below
// GR_PERSPECTIVE_TYPES.
void CheckKind(unsigned kind) {
    if (kind >= GR_PERSPECTIVE_TYPES) ASSERT_NO_CASE(EGrPerspectiveType);
}

} // namespace

// Transposes the 3 x 4 matrix into 16 floats for row vectors, which moves the translation from the
// last column to out[12] to out[14]. The added last column is 0, 0, 0, 1.
void GrTransformConvertView(const GrMatrix& m, float* out) {
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 3; ++j) out[i * 4 + j] = m.m[j][i];
        out[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
}

// A perspective 3 x 4 as a 4 x 4 for row vectors with depth 0 at depth/1024 and just below 1 at depth.
static void PerspectiveConversion(const GrMatrix& m, float* out) {
    float columns[4][4];
    for (unsigned i = 0; i < 4; ++i) {
        columns[0][i] = m.m[0][i];
        columns[1][i] = m.m[1][i];
        columns[3][i] = m.m[2][i];
        // Subtracting the near fraction from the constant term makes depth 0 at the near plane.
        // For a far distance of 1024, view z 1 gives 0, and z 1024 gives DEPTH_SCALE * 1023 / 1024
        // after the divide by w, just under 1.
        columns[2][i] = DEPTH_SCALE * (m.m[2][i] - (i == 3 ? NEAR_FRACTION : 0.0f));
    }
    // For a projection from GrTransformFrustum this is 1 / depth. Dividing the whole matrix by it
    // leaves the projected points alone and makes w equal to view z, so it must not be 0.
    const float w = columns[3][2]; // element [2][3]
    if (w == 0.0f) ASSERT_TEXT("m[2][3]");
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) out[i * 4 + j] = columns[j][i] / w;
    }
    // These four hold only if the depth row depends on z alone; a projection with rotation or a
    // depth offset on top fails them.
    if (out[0 * 4 + 3] != 0) ASSERT_TEXT("m[0][3] == 0");
    if (out[1 * 4 + 3] != 0) ASSERT_TEXT("m[1][3] == 0");
    if (out[2 * 4 + 3] != 1) ASSERT_TEXT("m[2][3] == 1");
    if (out[3 * 4 + 3] != 0) ASSERT_TEXT("m[3][3] == 0");
}

void GrTransformConvertProjection(const GrMatrix& m, float* out) {
    // An orthographic matrix already yields depth 0 to 1 and needs w to stay 1, so the plain
    // transpose serves.
    if (m.flags & GR_MATRIX_ORTHO) {
        GrTransformConvertView(m, out);
    } else {
        PerspectiveConversion(m, out);
    }
}

namespace {

// Without translation p is treated as a direction, with it as a position.
MathVec3 Through(const GrMatrix& m, const MathVec3& p, bool withTranslation) {
    const float t = withTranslation ? 1.0f : 0.0f;
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3] * t,
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3] * t,
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] * t};
}

GrMatrix ViewInverse() {
    GrMatrix inverse;
    GrTransformRigidInverse(&inverse, *GrTransformGetMatrix(GR_TRANSFORM_VIEW));
    return inverse;
}

} // namespace

void GrTransformFrustum(unsigned transform, const MathRect* rect, float depth) {
    ASSERT(rect);
    if (transform == GR_TRANSFORM_VIEW) ASSERT_TEXT("transform != GR_TRANSFORM_VIEW");
    const float width = rect->x1 - rect->x0, height = rect->y1 - rect->y0;
    // The rect lies at distance depth. For x from 0 to 4 at depth 10, a is 0.5 and b is -0.1, so x
    // = 4 at z = 10 gives 2 - 1 = 1 and x = 0 gives -1. Width, height and depth must not be 0.
    const float a = 2 / width, b = -(rect->x1 + rect->x0) / (width * depth);
    const float c = 2 / height, e = -(rect->y1 + rect->y0) / (height * depth);
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (b != 0 || e != 0) flags |= GR_MATRIX_SHEAR;
    const GrRows op = {{{a, 0, b, 0}, {0, c, e, 0}, {0, 0, 1 / depth, 0}}, flags};
    // Solves the rows backwards: z returns as depth times the projected z, so the shear term to
    // remove is b * depth / a. It has to change whenever op does, because unprojection reads the
    // inverse stack.
    const GrRows inverse = {{{1 / a, 0, -b * depth / a, 0}, {0, 1 / c, -e * depth / c, 0}, {0, 0, depth, 0}},
                            flags};
    GrTransformApply(transform, op, inverse);
}

void GrTransformOrthoOffCenter(unsigned transform, const MathRect* rect, float depth) {
    ASSERT(rect);
    const float width = rect->x1 - rect->x0, height = rect->y1 - rect->y0;
    // The centring term is a constant offset here, not a multiple of z as in GrTransformFrustum. A
    // rect from 0 to 800 gives a = 1/400 and tx = -1, so 800 maps to 1 at any depth.
    const float a = 2 / width, tx = -(rect->x1 + rect->x0) / width;
    const float c = 2 / height, ty = -(rect->y1 + rect->y0) / height;
    const uint32_t flags = GR_MATRIX_ORTHO | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    const GrRows op = {{{a, 0, 0, tx}, {0, c, 0, ty}, {0, 0, 1 / depth, 0}}, flags};
    const GrRows inverse = {{{1 / a, 0, 0, -tx / a}, {0, 1 / c, 0, -ty / c}, {0, 0, depth, 0}}, flags};
    GrTransformApply(transform, op, inverse);
}

void GrTransformPerspective(unsigned transform, float fov, float depth, float aspect, unsigned kind) {
    CheckKind(kind);
    // fov is the full angle in radians; w and h below are half sizes at the far distance.
    const float t = tanf(fov / 2);
    float w, h;
    switch (kind) {
    case GR_PERSPECTIVE_HORIZONTAL:
        w = depth * t;
        h = w / aspect;
        break;
    case GR_PERSPECTIVE_VERTICAL:
        h = depth * t;
        w = h * aspect;
        break;
    default: {
        const float clamped = fminf(aspect, WIDEST_DIAGONAL_ASPECT);
        // depth * t is the half diagonal. If it is 5 and the aspect 4:3, the root is 5/3, so h is
        // 3 and w is 4. On wider screens than the limit h stays put and w alone grows.
        h = depth * t / sqrtf(clamped * clamped + 1);
        w = h * aspect;
        break;
    }
    }
    const MathRect rect = {-w, -h, w, h};
    GrTransformFrustum(transform, &rect, depth);
}

void GrTransformPerspectiveViewport(unsigned transform, float fov, float depth, unsigned kind) {
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_HEIGHT);
    // A back buffer with no width or height counts as square, which avoids a division by zero.
    const float aspect = width && height ? (float)width / (float)height : 1.0f;
    GrTransformPerspective(transform, fov, depth, aspect, kind);
}

float GrTransformConvertFov(float fov, float aspect, unsigned fromKind, unsigned toKind) {
    CheckKind(fromKind);
    CheckKind(toKind);
    if (fromKind == toKind) return fov;
    // The half extents of each kind's angle on a screen of the aspect, up to a common factor.
    const float diagonal = sqrtf(aspect * aspect + 1);
    // The order must match the values of the kinds: diagonal, horizontal, vertical.
    const float extent[GR_PERSPECTIVE_TYPES] = {diagonal, aspect, 1.0f};
    // Angles scale through their tangents: a vertical 90 degrees at aspect 4:3 becomes 2 *
    // atan(4/3), about 106.3 degrees horizontally.
    return 2 * atanf(tanf(fov / 2) * extent[toKind] / extent[fromKind]);
}

void GrTransformGetFovTangents(float* out) {
    const GrMatrix& p = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    // (1 / depth) / (2 / width) is the half width over the depth, the tangent of half the
    // horizontal angle: width 8 at depth 4 gives 1.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

MathVec3* GrTransformUnproject(MathVec3* out, float x, float y, unsigned far) {
    ASSERT(out);
    const float v = far ? 1.0f : NEAR_FRACTION;
    // In a perspective x and y are stored before the divide by depth, so the screen position is
    // multiplied by v first.
    const MathVec3 view = Through(GrTransformInverseProjection(), {x * v, y * v, v}, true);
    *out = Through(ViewInverse(), view, true);
    return out;
}

MathVec3* GrTransformScreenRay(MathVec3* out, float x, float y) {
    ASSERT(out);
    // Leaving out both translations gives the direction from the eye instead of a point.
    const MathVec3 view = Through(GrTransformInverseProjection(), {x, y, 1}, false);
    const MathVec3 world = Through(ViewInverse(), view, false);
    float k = world.x * world.x + world.y * world.y + world.z * world.z;
    MathFastRecipSqrt(&k);
    *out = {world.x * k, world.y * k, world.z * k};
    return out;
}

void GrTransformProjectPoint(float* out, const MathVec3* point) {
    ASSERT(out && point);
    const GrMatrix& p = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const MathVec3 view = Through(*GrTransformGetMatrix(GR_TRANSFORM_VIEW), *point, true);
    const MathVec3 clip = Through(p, view, true);
    // clip.z is the view depth as a fraction of the far distance and must not be 0, as in the
    // plane of the eye.
    out[0] = clip.x / clip.z;
    out[1] = clip.y / clip.z;
}

void GrTransformProjectPoints4(unsigned count, float* points) {
    float m[16];
    PerspectiveConversion(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), m);
    for (unsigned n = 0; n < count; ++n) {
        float* v = points + 4 * n;
        // The result is built aside because each output needs all four original inputs; the points
        // are then overwritten, undivided by w.
        float out[4];
        for (unsigned j = 0; j < 4; ++j)
            out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
        for (unsigned j = 0; j < 4; ++j) v[j] = out[j];
    }
}

// Each output needs room for 16 floats, in the same row-vector layout.
void GrTransformGetViewProjection(float* view, float* projection) {
    ASSERT(view && projection);
    GrTransformConvertView(*GrTransformGetMatrix(GR_TRANSFORM_VIEW), view);
    GrTransformConvertProjection(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), projection);
}
