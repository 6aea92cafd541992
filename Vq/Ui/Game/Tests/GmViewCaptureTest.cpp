// GmViewCaptureTest.cpp: the game view drawn headless by the GL ES 3 back end over the fixture map (the
// fixture in GmViewCaptureFixture.h): the picture is the map as the map itself draws it from the camera's
// view, and a turn of the wheel moves the camera and changes the picture.
#include "Vq/Ui/Game/Tests/GmViewCaptureFixture.h"

namespace {

TEST_F(GmViewCapture, TheFollowCameraShowsTheTerrainAndTheWheelMovesIt) {
    const GlPicture near = Draw(16);
    EXPECT_GT(GmCaptureLit(near), 0.5) << "the terrain under the follow camera";
    FrameMsgMouse wheel = {};
    wheel.amount = -480; // four steps out
    FrameMsgSend(FrameArg(m_view), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&wheel, nullptr);
    const GlPicture far = Draw(16);
    EXPECT_GT(GmCaptureLit(far), 0.5);
    EXPECT_GT(GmCaptureDifference(near, far), 2.0) << "the camera moved back";
    // The map drawn by itself from the camera's view gives the same picture: the view shows the map from
    // where its follow camera is.
    MathVec3 eye, target;
    float fov = 0;
    GmCamGetView(&eye, &target, &fov);
    const GlPicture map = DrawMap(eye, target, fov);
    EXPECT_LT(GmCaptureDifference(far, map), 1.0);
}

} // namespace
