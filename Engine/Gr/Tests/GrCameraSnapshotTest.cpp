// GrCameraSnapshotTest.cpp: the camera snapshot on the recording back end: ids across view changes while
// models hold it, the frustum it derives (checked by culling bounds), occluders, service slot 38, and the
// shut-down with the last device.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrTransformLocal.h"

#include <cmath>

namespace {

class GrCameraSnapshot : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        // Eye at (1, 2, 3) looking along +x, 90 degrees vertically, far plane at 200.
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 200, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 eye = {1, 2, 3}, target = {11, 2, 3}, up = {0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    static uint32_t Id(const GrCamera* camera) {
        uint32_t id;
        const MathPlane* planes;
        const MathPlane* occluders;
        float span;
        unsigned count;
        GrCameraGetCullData(camera, &id, &planes, &span, &count, &occluders);
        return id;
    }
    // Culls a box of half size half around centre against the camera's frustum and occluders.
    static unsigned Visible(const GrCamera* camera, const MathVec3& centre, float half) {
        uint32_t id;
        const MathPlane* planes;
        const MathPlane* occluders;
        float span, key;
        unsigned count;
        GrCameraGetCullData(camera, &id, &planes, &span, &count, &occluders);
        GrBound bound;
        GrBoundFromBox(&bound, {centre.x - half, centre.y - half, centre.z - half},
                       {centre.x + half, centre.y + half, centre.z + half});
        return GrBoundCullFrustum(bound, planes, span, count / 5,
                                  reinterpret_cast<const GrOccluder*>(occluders), &key);
    }
};

TEST_F(GrCameraSnapshot, IdsAcrossViewChanges) {
    GrCamera* held = GrTransformGetCamera();
    EXPECT_EQ(GrTransformGetCamera(), held);
    const uint32_t heldId = Id(held);
    EXPECT_TRUE(DdiIdIsValid(DDI_CAMERA, heldId));
    GrCameraAddRef(held); // a model draws with it

    const MathVec3 step = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &step);
    EXPECT_EQ(Id(held), heldId); // the holder keeps its id
    EXPECT_TRUE(DdiIdIsValid(DDI_CAMERA, heldId));
    GrCamera* next = GrTransformGetCamera();
    EXPECT_NE(next, held);
    EXPECT_NE(Id(next), heldId);

    // The holder's release takes the id away; with no holder a view change recycles the snapshot.
    GrTransformReleaseCamera(held);
    EXPECT_FALSE(DdiIdIsValid(DDI_CAMERA, heldId));
    const uint32_t nextId = Id(next);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    EXPECT_FALSE(DdiIdIsValid(DDI_CAMERA, nextId));
    GrCamera* again = GrTransformGetCamera();
    EXPECT_TRUE(again == held || again == next);
    EXPECT_TRUE(DdiIdIsValid(DDI_CAMERA, Id(again)));
}

TEST_F(GrCameraSnapshot, FrustumCullsAndOccludes) {
    GrCamera* camera = GrTransformGetCamera();
    const MathVec3* points;
    GrCameraGetFrustum(camera, nullptr, &points);
    EXPECT_NEAR(points[0].x, 1, 1e-4f);
    EXPECT_NEAR(points[0].y, 2, 1e-4f);
    EXPECT_NEAR(points[0].z, 3, 1e-4f);
    EXPECT_NEAR(points[1].x, 201, 1e-3f); // the far corners at depth 200 along +x
    uint32_t id;
    const MathPlane* planes;
    const MathPlane* occluders;
    float span;
    unsigned count;
    GrCameraGetCullData(camera, &id, &planes, &span, &count, &occluders);
    EXPECT_NEAR(span, 200 - 200.0f / 1024, 1e-3f);
    EXPECT_EQ(count, 0u);

    struct Case {
        const char* label;
        MathVec3 centre;
        unsigned visible;
    };
    const Case cases[] = {
        {"ahead", {50, 2, 3}, 1},
        {"behind the eye", {-20, 2, 3}, 0},
        {"beyond the far plane", {260, 2, 3}, 0},
        {"far left", {20, 2, 60}, 0},
        {"far above", {20, 60, 3}, 0},
        {"near the edge", {20, 2, 22}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Visible(camera, c.centre, 1), c.visible) << c.label;

    // A 20 x 20 wall at x = 30 hides a box behind it, not one beside it.
    const float wall[12] = {30, -8, -7, 30, 12, -7, 30, 12, 13, 30, -8, 13};
    GrTransformAddOccluders(1, wall);
    GrCameraGetCullData(camera, &id, &planes, &span, &count, &occluders);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(Visible(camera, {60, 2, 3}, 1), 0u);
    EXPECT_EQ(Visible(camera, {60, 2, 50}, 1), 1u);
    EXPECT_EQ(Visible(camera, {20, 2, 3}, 1), 1u); // in front of the wall
}

TEST_F(GrCameraSnapshot, ServiceSlotGivesViewProjectionAndEye) {
    GrCamera* camera = GrTransformGetCamera();
    float view[16], projection[16], eye[3];
    DdiRecordServices()->cameraGetView(Id(camera), view, projection, eye);
    EXPECT_NEAR(eye[0], 1, 1e-5f);
    EXPECT_NEAR(eye[1], 2, 1e-5f);
    EXPECT_NEAR(eye[2], 3, 1e-5f);
    float currentView[16], currentProjection[16];
    GrTransformGetViewProjection(currentView, currentProjection);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(view[i], currentView[i]) << i;
        EXPECT_EQ(projection[i], currentProjection[i]) << i;
    }
    EXPECT_EQ(GrCameraGetViewMatrix(camera)->m[0][3], GrTransformGetMatrix(GR_TRANSFORM_VIEW)->m[0][3]);
}

TEST_F(GrCameraSnapshot, PerspectiveAtTheBackBufferAspect) {
    GrDeviceSetMode(m_device, 0);
    struct Case {
        uint32_t width, height;
        float aspect;
    };
    const Case cases[] = {{1600, 800, 2.0f}, {1024, 0, 1.0f}, {0, 768, 1.0f}, {600, 800, 0.75f}};
    for (const Case& c : cases) {
        GrDeviceSetMetric(m_device, 0, 10, c.width);
        GrDeviceSetMetric(m_device, 0, 11, c.height);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveViewport(GR_TRANSFORM_PROJECTION, 1.0f, 100, GR_PERSPECTIVE_VERTICAL);
        float tangents[2];
        GrTransformGetFovTangents(tangents);
        EXPECT_NEAR(tangents[0] / tangents[1], c.aspect, 1e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR(tangents[1], tanf(0.5f), 1e-6f);
    }
}

TEST_F(GrCameraSnapshot, TheLastDeviceTakesEverySnapshot) {
    GrCamera* first = GrTransformGetCamera();
    const uint32_t firstId = Id(first);
    const MathVec3 step = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &step); // first goes to the spare list
    const uint32_t secondId = Id(GrTransformGetCamera());
    HandleClose(m_device);
    m_device = nullptr;
    EXPECT_FALSE(DdiIdIsValid(DDI_CAMERA, firstId));
    EXPECT_FALSE(DdiIdIsValid(DDI_CAMERA, secondId));
    EXPECT_DEATH(GrTransformGetCamera(), "IGrDeviceGetCount\\(\\)");
}

} // namespace
