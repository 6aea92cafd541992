// GrBatchGoldenTest.cpp: whole batch streams of small scenes drawn through GrDeviceDrawModels on the
// recording back end, compared with the golden files in Tests/Golden (GrGolden.h tells how to regenerate
// them). The focused tests of each rule are in GrDrawBatchTest.cpp; these catch any change of the stream.
#include "Engine/Gr/Tests/GrGolden.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/GrLight.h"

namespace {

const uint8_t WHITE_RGB[3] = {255, 255, 255};

class GrBatchGoldenTest : public GrModelFixture {
protected:
    void TearDown() override {
        for (HGrLight light : m_lights) HandleClose(light);
        GrModelFixture::TearDown();
    }

    // A 3D view in the right three quarters of the screen: opaque items of two shaders at three depths,
    // translucent items far and near, a colour-modulated item, a lit item, then an overlay drawn by itself.
    std::string ThreeDView() {
        const MathRect view = {0.25f, 0, 1, 1};
        GrDeviceSetViewport(m_device, &view);
        HGrMaterial stone = Material(0, 1, 0xFF406080), wood = Material(0, 1, 0xFF804020, 0x1);
        HGrMaterial glass = Material(7, 5, 0x8020A0FF);
        HGrModel stoneNear = Model(Triangle(), stone, {0, 0, 10});
        HGrModel woodMid = Model(Triangle(), wood, {1, 0, 50});
        HGrModel stoneFar = Model(Triangle(), stone, {-1, 0, 90});
        HGrModel glassNear = Model(Triangle(), glass, {0, 1, 20});
        HGrModel glassFar = Model(Triangle(), glass, {0, -1, 70});
        HGrModel tinted = Model(Triangle(), Material(0, 2, 0xFFFFFFFF, 0x2000), {2, 0, 30});
        const uint32_t grey = 0xFF808080;
        GrModelSetColor(tinted, &grey);
        m_lights.push_back(GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, WHITE_RGB, 1));
        HGrModel lit = Model(Triangle(), Material(0, 2, 0xFFFFFFFF, 0, GR_TEST_LIT_LAYER), {-2, 0, 40});
        HGrModel overlay = Model(Triangle(), Material(7, 16, 0x80FFFFFF), {0, 0, 5});
        const HGrModel world[] = {glassNear, stoneFar, overlay, woodMid, lit, glassFar, tinted, stoneNear};
        GrDeviceDrawModels(m_device, 8, world, 0);
        GrDeviceDrawModels(m_device, 1, &overlay, 0x2);
        GrDeviceFlush(m_device);
        return GrGoldenBatchStream();
    }

    std::vector<HGrLight> m_lights;
};

} // namespace

TEST_F(GrBatchGoldenTest, ThreeDViewMatchesTheGoldenStream) {
    GrGoldenCheck(GR_TEST_GOLDEN, "GrBatch3dView", ThreeDView());
}

// The stream names objects by first appearance: objects made beforehand, which move every id the pools hand
// out, leave it as it was.
TEST_F(GrBatchGoldenTest, StreamDoesNotDependOnTheIdsHandedOut) {
    const std::string fresh = ThreeDView();
    ASSERT_FALSE(fresh.empty());
    for (HGrModel model : m_models) HandleClose(model);
    m_models.clear();
    GrDeviceFlush(m_device);
    for (int i = 0; i < 3; ++i) Model(Triangle(), Material(0, 3, 0xFF000000u + i), {0, 0, 10});
    DdiRecordClearCalls();
    for (HGrLight light : m_lights) HandleClose(light);
    m_lights.clear();
    EXPECT_EQ(ThreeDView(), fresh);
}
