// GlX11Test.cpp: the back end on a real X11 window, run under a virtual X server (xvfb-run): a device on
// interface 2 is cleared and presented, and a screenshot of the root window (xwd) holds the clear colour
// inside the window.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include "Engine/Gr/Gles3/Tests/GlXwd.h"

#include <vector>

TEST(GlX11Window, ClearedAndPresentedOnScreen) {
    ASSERT_TRUE(PlatWindowIsX11()) << "run under xvfb-run with SDL_VIDEODRIVER=x11";
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
    ASSERT_TRUE(device);
    EXPECT_TRUE(GlBindIsNative());
    GrDeviceSetMode(device, 2);
    GrDeviceSetMetric(device, 2, 6, 0);
    GrDeviceSetMetric(device, 2, 7, 0);
    GrDeviceSetMetric(device, 2, 10, 320);
    GrDeviceSetMetric(device, 2, 11, 200);
    ASSERT_EQ(GrDeviceValidate(device), 1u);
    const uint32_t colour = 0xFF336699;
    GrDeviceClear(device, 1, &colour);
    GrDeviceEndFrame(device);
    // The capture reads the back buffer back through GL as well.
    const GrImageDims dims = {320, 200};
    std::vector<uint8_t> pixels(320 * 200 * 4, 0);
    GrDeviceCapture(device, GR_FORMAT_ABGR8888, &dims, pixels.data());
    GlXwdPicture screen;
    ASSERT_TRUE(GlXwdCapture(&screen));
    EXPECT_EQ(screen.At(160, 100), 0x336699u);
    HandleClose(device);
}
