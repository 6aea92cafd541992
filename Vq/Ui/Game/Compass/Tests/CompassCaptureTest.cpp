// CompassCaptureTest.cpp: the compass drawn by the GL ES 3 back end headless over white, on scripted modules:
// after a walk that moves its minimap's ring texture over map edges and chunk borders, turning with the camera,
// the picture equals that of a compass made where the walk ends, and the disc shows the map's blocks.
#include "Vq/Ui/Game/Compass/Compass.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Compass/Tests/CompassFrameWorld.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t COMPASS_CAPTURE_FOCUS = 7;

class CompassCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        m_world.Install(&m_calls);
        m_world.focus = COMPASS_CAPTURE_FOCUS;
        m_world.agents[COMPASS_CAPTURE_FOCUS] = {{0, 0}};
        m_world.view = {0.6f, 0.8f, -0.4f};
        CompassSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        CompassSetCallsForTest(nullptr);
        UiCaptureFixture::TearDown();
    }
    // The compass, laid out (the fixture holds no art of its rose, which is then left out).
    uint32_t MakeCompass() {
        const uint32_t frame = FrameCreate(0, 0, 14, CompassFrameProc, 0, nullptr);
        FrameSetRect(frame, {40, 40}, {200, 220});
        DrawWhite();
        return frame;
    }
    void MoveTo(MathVec2 position) {
        m_world.agents[COMPASS_CAPTURE_FOCUS].position = position;
        const float seconds = 0.016f;
        FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr);
    }
    GlPicture At(MathVec2 position) {
        MoveTo(position);
        return DrawWhite();
    }
    // As Draw, over white: the black disc shows.
    GlPicture DrawWhite() {
        FrameRectLayoutPass();
        FrameContentUpdate(0);
        m_gl.Clear(0xFFFFFFFF);
        FrameCacheDraw(0.016f);
        return m_gl.Capture();
    }

    CompassFrameWorld m_world;
    CompassCalls m_calls = {};
};

TEST_F(CompassCapture, AfterAWalkTheMinimapEqualsOneMadeWhereTheWalkEnds) {
    const MathVec2 end = {-20000 + 96 * 40, 25000 - 96 * 500};
    uint32_t frame = MakeCompass();
    // From beyond the map's top-left corner down and right: the window moves over both edges and the
    // world-map chunk borders.
    for (int step = 0; step <= 20; ++step)
        MoveTo({-26000 + (end.x + 26000) * step / 20, 30000 + (end.y - 30000) * step / 20});
    const GlPicture walked = At(end);
    FrameDestroy(frame);

    frame = MakeCompass();
    const GlPicture fresh = At(end);
    ASSERT_EQ(walked.width, fresh.width);
    ASSERT_EQ(walked.height, fresh.height);
    unsigned differing = 0, lit = 0;
    for (unsigned y = 0; y < fresh.height; ++y)
        for (unsigned x = 0; x < fresh.width; ++x) {
            const uint8_t* a = walked.At(x, y);
            const uint8_t* b = fresh.At(x, y);
            differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            lit += b[0] + b[1] + b[2] > 0 && b[0] + b[1] + b[2] < 765;
        }
    if (differing) EXPECT_FALSE(walked.SavePng("CompassCaptureWalked").empty());
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 1000u) << "the disc shows the map";
    FrameDestroy(frame);
}

// Without its art the rose is left out: only the disc covers what lies under the compass (a missing layer
// would sample as black over the whole 200-unit square, hiding the world under it).
TEST_F(CompassCapture, WithoutTheRosesArtOnlyTheDiscCoversTheWorld) {
    const uint32_t frame = MakeCompass();
    const GlPicture picture = At({0, 0});
    unsigned covered = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            covered += p[0] + p[1] + p[2] < 765;
        }
    // A disc fills pi / 4 of the box around what is drawn, a square all of it.
    const GlBox box = picture.Covered(0xFFFFFFFF);
    ASSERT_FALSE(box.Empty());
    const double area = (double)(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
    EXPECT_GT(covered / area, 0.7);
    EXPECT_LT(covered / area, 0.86);
    FrameDestroy(frame);
}

} // namespace
