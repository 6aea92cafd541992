// GrTransformLocal.h: what the projections and the camera snapshot share with the transform stacks.
#pragma once

#include "Engine/Gr/Gr.h"

class CDdiObject;

// An operation's matrix as three rows of 4 floats and the flags it adds.
struct GrRows {
    float rows[3][4];
    uint32_t flags;
};

// Composes op onto transform (and, for the projection, inverse before its inverse stack), releasing the
// camera snapshot when the projection or the view changes.
void GrTransformApply(unsigned transform, const GrRows& op, const GrRows& inverse);
// The inverse of a rotation with uniform scale: the transposed 3 x 3 (divided by the squared scale when
// GR_MATRIX_SCALE is set) and -(that x t). Non-uniform scale asserts. out may be &m.
void GrTransformRigidInverse(GrMatrix* out, const GrMatrix& m);
// The current matrix of the projection's inverse stack.
const GrMatrix& GrTransformInverseProjection();
// The projection or the view changed: the current camera snapshot is released.
void GrCameraViewChanged();
// The back ends' 4 x 4 forms for row vectors: a view (or an orthographic projection) transposed with
// (0, 0, 0, 1) as its fourth column; a projection converted by its kind.
void GrTransformConvertView(const GrMatrix& m, float* out16);
void GrTransformConvertProjection(const GrMatrix& m, float* out16);
// The last device went: the current snapshot is released and every unused one deleted.
void GrTransformShutdown();
// Service slot 38: a snapshot's view and projection for the back ends and its eye point.
void DdiCameraGetView(uint32_t cameraId, float* view16, float* projection16, float* eye3);
// The snapshot behind a camera object a back end hands to dynamic geometry (null stays null).
const GrCamera* GrCameraFromObject(const CDdiObject* object);
// The unit world direction the snapshot looks along (view +z).
void GrCameraGetForward(const GrCamera* camera, MathVec3* out);
// A view-space direction turned into a world direction (no translation).
void GrCameraViewToWorld(const GrCamera* camera, MathVec3* out, float x, float y, float z);
// The eye: the view's origin in world space.
void GrCameraGetEye(const GrCamera* camera, MathVec3* out);
