// GrMath.h: the graphics core's arithmetic on bounds and affine matrices: building bounds from boxes,
// points and spheres, testing them against boxes, planes, frusta, occluders, rays and cones, and building,
// multiplying, inverting and reducing 3 x 4 matrices that carry flags saying what kind of transform they are.
// Plain functions on plain data; any thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// An axis-aligned box and a sphere around one centre. A cleared bound is all zeros.
struct GrBound {
    MathVec3 m_center;
    float m_sphereRadius;
    MathVec3 m_boxExtent; // half sizes of the box around m_center
};

// Slack (world units) allowed when checking that a bound's sphere encloses its box along at least one axis.
constexpr float GR_BOUND_TOLERANCE = 1.0f;

struct GrSphere {
    float x, y, z, r;
};

// Five planes (positive distance = outside) an object wholly inside of is hidden.
struct GrOccluder {
    MathPlane planes[5];
};

// The view volume: P0/P2 and P1/P3 are opposite side pairs, P4 the plane depth is measured from.
constexpr unsigned GR_FRUSTUM_PLANES = 5;

void GrBoundClear(GrBound* bound);
// Centre and half sizes of the box; the sphere is the box's half diagonal.
void GrBoundFromBox(GrBound* bound, const MathVec3& min, const MathVec3& max);
// The box around count points (each three floats, stride bytes apart) and the sphere around its centre
// that holds them all; count 0 clears the bound.
void GrBoundFromPoints(GrBound* bound, unsigned count, const void* points, unsigned stride);
// As GrBoundFromPoints without asserting that the sphere holds the box (bad coordinates can break that);
// for bounds measured ahead of use and checked with GrBoundSphereHoldsBox when used.
void GrBoundMeasurePoints(GrBound* bound, unsigned count, const void* points, unsigned stride);
// The sphere reaches at least one of the box's half sizes (with GR_BOUND_TOLERANCE).
bool GrBoundSphereHoldsBox(const GrBound& bound);
// The box around count (> 0) spheres and its half diagonal; a bound the check above fails is cleared.
void GrBoundFromSpheres(GrBound* bound, unsigned count, const GrSphere* spheres);
// Signed distance of the bound's centre to plane.
float GrBoundPlaneDistance(const GrBound& bound, const MathPlane& plane);
// 1 when the bound's box and the box min-max overlap (touching boxes do not).
unsigned GrBoundIntersectsBox(const GrBound& bound, const MathVec3& min, const MathVec3& max);
// 1 when the bound may be visible in the frustum (planes P0..P4) up to depth range and hidden by no
// occluder, with depthKey about 1 at P4 and about 0 at depth range; 0 when culled.
unsigned GrBoundCullFrustum(const GrBound& bound, const MathPlane* frustum, float range,
                            unsigned occluderCount, const GrOccluder* occluders, float* depthKey);

// 1 when the sphere touches the cone from origin along the unit direction that widens by slope per unit.
unsigned GrSphereIntersectsCone(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction,
                                float slope);
// Distance along the ray (unit direction) to the sphere, 0 from inside, +infinity on a miss.
float GrSphereRayDistance(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction);

// ---- Matrices -------------------------------------------------------------------------------------------

enum EGrMatrixFlags : uint32_t {
    GR_MATRIX_ROTATION = 0x1,          // an off-diagonal term of the 3 x 3 part is not zero
    GR_MATRIX_SCALE = 0x2,             // a row's squared length differs from 1 by more than 0.01
    GR_MATRIX_NON_UNIFORM_SCALE = 0x4, // the rows' squared lengths differ from each other (with 0x2)
    GR_MATRIX_SHEAR = 0x8,             // set only by the transform stacks
    GR_MATRIX_ORTHO = 0x10,            // an orthographic projection
};

// Masks of GrMatrixRemove.
enum EGrMatrixRemove : unsigned {
    GR_MATRIX_REMOVE_TRANSLATION = 0x1,
    GR_MATRIX_REMOVE_ROTATION = 0x2,
    GR_MATRIX_REMOVE_SCALE = 0x4,
};

// Three rows {m_i0, m_i1, m_i2, t_i}: p maps to (row_i . (p, 1)).
struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};

void GrMatrixIdentity(GrMatrix* m);
// dst = a x b (b applied first); dst may be a or b.
void GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b);
// dst = R x src with R the three rows given; dst may be src.
void GrMatrixPreMultiplyRows(GrMatrix* dst, const float* row0, const float* row1, const float* row2,
                             uint32_t flags, const GrMatrix& src);
// dst = src x R; dst may be src.
void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float* row0, const float* row1,
                              const float* row2, uint32_t flags);
// dst = translation(offset) x src.
void GrMatrixPreTranslate(GrMatrix* dst, const MathVec3& offset, const GrMatrix& src);
// dst = src x translation(offset).
void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const MathVec3& offset);
// Copies the rows (4 floats each) and derives the flags.
void GrMatrixFromRows(GrMatrix* m, const float* row0, const float* row1, const float* row2);
// The 2D transform rowX {xa, xb, tx}, rowY {ya, yb, ty} with z kept; flags derived in two dimensions.
void GrMatrixFrom2d(GrMatrix* m, const float* rowX, const float* rowY);
// Into the frame of an eye at origin looking along direction; hint must not be parallel to direction.
void GrMatrixLookAlong(GrMatrix* m, const MathVec3& origin, const MathVec3& direction, const MathVec3& hint);
// General inverse in place; a matrix of determinant 1e-8 or less (any mirror) becomes all zeros.
void GrMatrixInvert(GrMatrix* m);
// Inverse of a rotation with uniform scale (no non-uniform scale or shear: asserts), in place.
void GrMatrixInvertFast(GrMatrix* m);
// The largest row length; 1 when GR_MATRIX_SCALE is clear.
float GrMatrixGetMaxScale(const GrMatrix& m);
// Strips translation, rotation and/or scale (EGrMatrixRemove bits).
void GrMatrixRemove(GrMatrix* m, unsigned mask);
