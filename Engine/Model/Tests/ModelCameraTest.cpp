// The animated cameras of a model file: sampled at the time of the model's main sequence, the initial
// outputs kept for an unknown id, and content with key times out of order answered without an assertion.
#include "Engine/Model/Tests/MdlModelFixture.h"

namespace {

using ModelCameraTest = MdlModelFixture;

constexpr uint32_t FLIGHT = 0x300016BD;

// A rig whose sequence FLIGHT runs two seconds and whose camera 0 flies from the origin to (100, 200, -300).
MdlDesc CameraRig() {
    MdlDesc desc = MdlFixtureModel();
    desc.sequenceRecords = {{FLIGHT, 0, 200000}};
    MdlDescCamera camera;
    camera.id = 0;
    camera.position = {7, 7, 7};
    camera.rotation = {0, 0, 0, 1};
    camera.fov = 0.9f;
    camera.positionKeys = {{0.0f, {0, 0, 0}}, {2.0f, {100, 200, -300}}};
    MdlDescCamera other = camera;
    other.id = 5;
    other.positionKeys = {};
    desc.cameras = {other, camera};
    return desc;
}

void ExpectInitial(const MathVec3& p, const float q[4], float fov) {
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(q[0], -0.70710677f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_FLOAT_EQ(q[3], 0.70710677f);
    EXPECT_EQ(fov, 1.0f);
}

} // namespace

TEST_F(ModelCameraTest, KeyedPositionFollowsTheMainSequenceAndOwnValuesFillTheRest) {
    HModel rig = Create(700, CameraRig());
    ModelPlaySequence(rig, FLIGHT, 0);
    ModelAnimate(rig, 0.5f, nullptr, 0);
    MathVec3 p;
    float q[4], fov;
    ASSERT_EQ(ModelGetCamera(rig, 0, &p, q, &fov), 1u);
    EXPECT_NEAR(p.x, 25.0f, 1e-3f);
    EXPECT_NEAR(p.y, 50.0f, 1e-3f);
    EXPECT_NEAR(p.z, -75.0f, 1e-3f);
    EXPECT_EQ(q[3], 1.0f); // no rotation keys: the camera's own rotation
    EXPECT_FLOAT_EQ(fov, 0.9f);
    // Later in the flight; the camera before it in the file has one zero key of each track, which wins over
    // its own values.
    ModelAnimate(rig, 1.0f, nullptr, 0);
    ASSERT_EQ(ModelGetCamera(rig, 0, &p, q, &fov), 1u);
    EXPECT_NEAR(p.y, 150.0f, 1e-3f);
    ASSERT_EQ(ModelGetCamera(rig, 5, &p, q, &fov), 1u);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(fov, 0.0f);
}

TEST_F(ModelCameraTest, UnknownIdsAndModelsWithoutCamerasKeepTheInitialOutputs) {
    MdlDesc none = MdlFixtureModel();
    HModel models[] = {Create(701, CameraRig()), Create(702, none)};
    for (HModel model : models) {
        GrLogCapture log;
        MathVec3 p = {9, 9, 9};
        float q[4] = {9, 9, 9, 9}, fov = 9;
        EXPECT_EQ(ModelGetCamera(model, 3, &p, q, &fov), 0u);
        ExpectInitial(p, q, fov);
        EXPECT_EQ(log.Count(LOG_ERROR, "Animated camera 3 not found"), 1u);
    }
}

TEST_F(ModelCameraTest, KeyTimesOutOfOrderKeepTheCamerasOwnPosition) {
    MdlDesc desc = CameraRig();
    desc.cameras[1].positionKeys = {{1.0f, {1, 1, 1}}, {0.5f, {2, 2, 2}}};
    HModel rig = Create(703, desc);
    GrLogCapture log;
    MathVec3 p;
    float q[4], fov;
    EXPECT_EQ(ModelGetCamera(rig, 0, &p, q, &fov), 1u);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(log.Count(LOG_ERROR, "ModelGetCamera"), 1u);
}
