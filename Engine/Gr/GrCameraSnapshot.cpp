// GrCameraSnapshot.cpp: the camera snapshot, an object the back ends name (type DDI_CAMERA) that freezes the
// current view and projection with the frustum derived from them. It is built on demand, released whenever
// the projection or the view changes, kept alive while models draw with it, and then reused without an id.
#include "Engine/Gr/GrTransformLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <cmath>
#include <cstring>

class GrCamera : public CDdiObject {
public:
    float m_depthSpan = 0;
    GrMatrix m_view = {};
    GrMatrix m_projection = {};
    MathPlane m_planes[GR_FRUSTUM_PLANES] = {};
    MathVec3 m_points[GR_FRUSTUM_PLANES] = {};
    TArray<MathPlane> m_occluders;
};

namespace {

constexpr unsigned OCCLUDER_CHUNK = 16;
constexpr unsigned OCCLUDER_PLANES = 5;

GrCamera* s_currentCamera;
TArray<GrCamera*> s_spare; // unused snapshots, each holding the module's one reference and no id

MathVec3 TransformPoint(const GrMatrix& m, const MathVec3& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

MathVec3 Minus(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float DotProduct(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The plane through u, a and c with normal (c - a) x (u - a), made unit length with the fast root.
MathPlane PlaneThrough(const MathVec3& u, const MathVec3& a, const MathVec3& c) {
    MathVec3 n;
    MathVec3Cross(&n, Minus(c, a), Minus(u, a));
    float k = DotProduct(n, n);
    if (k > 0) MathFastRecipSqrt(&k);
    n = {n.x * k, n.y * k, n.z * k};
    return {n.x, n.y, n.z, -DotProduct(n, u)};
}

// Projection space to world: the inverse projection, then the view's inverse.
MathVec3 ToWorld(const GrMatrix& viewInverse, const MathVec3& p) {
    return TransformPoint(viewInverse, TransformPoint(GrTransformInverseProjection(), p));
}

void Build(GrCamera* camera) {
    camera->AssignId(DDI_CAMERA);
    camera->m_view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    camera->m_projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    GrMatrix viewInverse;
    GrTransformRigidInverse(&viewInverse, camera->m_view);
    static const MathVec3 SPACE_POINTS[GR_FRUSTUM_PLANES] = {
        {0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    MathVec3* p = camera->m_points;
    for (unsigned i = 0; i < GR_FRUSTUM_PLANES; ++i) p[i] = ToWorld(viewInverse, SPACE_POINTS[i]);
    if (camera->m_projection.flags & GR_MATRIX_ORTHO) {
        static const MathVec3 NEAR_CORNERS[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        MathVec3 near[4];
        for (unsigned i = 0; i < 4; ++i) near[i] = ToWorld(viewInverse, NEAR_CORNERS[i]);
        camera->m_planes[0] = PlaneThrough(near[3], p[1], p[4]);
        camera->m_planes[1] = PlaneThrough(near[0], p[2], p[1]);
        camera->m_planes[2] = PlaneThrough(near[1], p[3], p[2]);
        camera->m_planes[3] = PlaneThrough(near[2], p[4], p[3]);
        camera->m_planes[4] = PlaneThrough(p[3], p[4], p[1]);
    } else {
        camera->m_planes[0] = PlaneThrough(p[0], p[1], p[4]);
        camera->m_planes[1] = PlaneThrough(p[0], p[2], p[1]);
        camera->m_planes[2] = PlaneThrough(p[0], p[3], p[2]);
        camera->m_planes[3] = PlaneThrough(p[0], p[4], p[3]);
        camera->m_planes[4] = PlaneThrough(p[1], p[2], p[3]);
    }
    const MathVec3 nearCentre = ToWorld(viewInverse, {0, 0, 1.0f / 1024});
    const MathVec3 farCentre = {(p[1].x + p[2].x + p[3].x + p[4].x) / 4,
                                (p[1].y + p[2].y + p[3].y + p[4].y) / 4,
                                (p[1].z + p[2].z + p[3].z + p[4].z) / 4};
    const MathVec3 span = Minus(farCentre, nearCentre);
    camera->m_depthSpan = sqrtf(DotProduct(span, span));
}

} // namespace

GrCamera* GrTransformGetCamera() {
    if (s_currentCamera) return s_currentCamera;
    if (!IGrDeviceGetCount()) ASSERT_TEXT("IGrDeviceGetCount()");
    if (s_spare.Count()) {
        s_currentCamera = *s_spare.Top();
        s_spare.Trim(s_spare.Count() - 1);
    } else {
        s_currentCamera = new GrCamera;
        s_currentCamera->m_occluders.SetChunk(OCCLUDER_CHUNK);
        s_currentCamera->IncRef();
    }
    if (s_currentCamera->RefCount() != 1) ASSERT_TEXT("m_current->GetRefCount() == 1");
    if (s_currentCamera->m_id != DDI_INVALID_ID) ASSERT_TEXT("m_id == DDI_INVALID_ID");
    if (s_currentCamera->m_type != DDI_IDS) ASSERT_TEXT("m_type == DDI_IDS");
    Build(s_currentCamera);
    return s_currentCamera;
}

void GrTransformReleaseCamera(GrCamera* camera) {
    ASSERT(camera);
    if (camera->RefCount() > 1) {
        camera->DecRef();
        return;
    }
    // The last reference: the snapshot gives up its id (the back ends are told) and waits for reuse.
    camera->ReleaseId();
    camera->m_occluders.Trim(0);
    s_spare.Add(camera);
}

void GrCameraViewChanged() {
    if (!s_currentCamera) return;
    GrCamera* camera = s_currentCamera;
    s_currentCamera = nullptr;
    GrTransformReleaseCamera(camera);
}

void GrCameraAddRef(GrCamera* camera) {
    ASSERT(camera);
    camera->IncRef();
}

void GrTransformShutdown() {
    GrCameraViewChanged();
    for (unsigned i = 0; i < s_spare.Count(); ++i) {
        GrCamera* curr = s_spare[i];
        if (curr->m_id != DDI_INVALID_ID) ASSERT_TEXT("curr->GetId() == DDI_INVALID_ID");
        if (curr->m_type != DDI_IDS) ASSERT_TEXT("curr->GetType() == DDI_IDS");
        if (curr->RefCount() != 1) ASSERT_TEXT("curr->GetRefCount() == 1");
        curr->DecRef();
    }
    s_spare.Clear();
}

void GrTransformAddOccluders(unsigned count, const float* points) {
    GrCamera* camera = GrTransformGetCamera();
    ASSERT(points || !count);
    camera->m_occluders.Trim(0);
    const MathVec3 eye = camera->m_points[0];
    for (unsigned i = 0; i < count; ++i) {
        MathVec3 quad[4];
        memcpy(quad, points + 12 * i, sizeof(quad));
        MathPlane* planes = camera->m_occluders.New(OCCLUDER_PLANES);
        // The quad's own plane, turned so that the eye lies on its positive side.
        planes[0] = PlaneThrough(quad[0], quad[1], quad[2]);
        if (planes[0].nx * eye.x + planes[0].ny * eye.y + planes[0].nz * eye.z + planes[0].d < 0) {
            planes[0] = {-planes[0].nx, -planes[0].ny, -planes[0].nz, -planes[0].d};
        }
        // One plane through the eye and each edge, facing away from the quad's inside.
        MathVec3 centre = {0, 0, 0};
        for (const MathVec3& q : quad) centre = {centre.x + q.x / 4, centre.y + q.y / 4, centre.z + q.z / 4};
        for (unsigned e = 0; e < 4; ++e) {
            MathPlane side = PlaneThrough(eye, quad[e], quad[(e + 1) % 4]);
            if (side.nx * centre.x + side.ny * centre.y + side.nz * centre.z + side.d > 0) {
                side = {-side.nx, -side.ny, -side.nz, -side.d};
            }
            planes[1 + e] = side;
        }
    }
}

void GrCameraGetFrustum(const GrCamera* camera, const MathPlane** planes, const MathVec3** points) {
    ASSERT(camera);
    if (planes) *planes = camera->m_planes;
    if (points) *points = camera->m_points;
}

void GrCameraGetCullData(const GrCamera* camera, uint32_t* id, const MathPlane** planes, float* depthSpan,
                         unsigned* occluderPlaneCount, const MathPlane** occluderPlanes) {
    ASSERT(camera);
    *id = camera->m_id;
    *planes = camera->m_planes;
    *depthSpan = camera->m_depthSpan;
    *occluderPlaneCount = camera->m_occluders.Count();
    *occluderPlanes = camera->m_occluders.Count() ? &const_cast<GrCamera*>(camera)->m_occluders[0] : nullptr;
}

const GrMatrix* GrCameraGetViewMatrix(const GrCamera* camera) {
    ASSERT(camera);
    return &camera->m_view;
}

const GrCamera* GrCameraFromObject(const CDdiObject* object) {
    return static_cast<const GrCamera*>(object);
}

void GrCameraGetForward(const GrCamera* camera, MathVec3* out) {
    ASSERT(camera);
    const GrMatrix& v = camera->m_view;
    // Why: the view's third row is view +z in world space, scaled by the view's scale; made unit length.
    MathVec3 f = {v.m[2][0], v.m[2][1], v.m[2][2]};
    const float length = sqrtf(DotProduct(f, f));
    *out = length > 0 ? MathVec3{f.x / length, f.y / length, f.z / length} : f;
}

void GrCameraViewToWorld(const GrCamera* camera, MathVec3* out, float x, float y, float z) {
    ASSERT(camera);
    GrMatrix inverse;
    GrTransformRigidInverse(&inverse, camera->m_view);
    const GrMatrix& m = inverse;
    *out = {m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z, m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z,
            m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z};
}

void GrCameraGetEye(const GrCamera* camera, MathVec3* out) {
    ASSERT(camera);
    GrMatrix inverse;
    GrTransformRigidInverse(&inverse, camera->m_view);
    *out = {inverse.m[0][3], inverse.m[1][3], inverse.m[2][3]};
}

// Service slot 38: the snapshot's view and projection as the back ends take them, and the eye.
void DdiCameraGetView(uint32_t cameraId, float* view16, float* projection16, float* eye3) {
    const GrCamera* camera = static_cast<const GrCamera*>(DdiIdDeref(DDI_CAMERA, cameraId));
    GrTransformConvertView(camera->m_view, view16);
    GrTransformConvertProjection(camera->m_projection, projection16);
    GrMatrix inverse;
    GrTransformRigidInverse(&inverse, camera->m_view);
    eye3[0] = inverse.m[0][3];
    eye3[1] = inverse.m[1][3];
    eye3[2] = inverse.m[2][3];
}
